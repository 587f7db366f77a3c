// libFuzzer target over the texts the backup list and the protocol report read back: the
// input is taken as a backup file name and as a line of the action log. Checked on every
// input:
//   - reading never crashes, and date and time hold at most their own characters;
//   - a name the program builds from the input as base reads back to that base, date and time;
//   - a line the log writer makes of the input as message reads back to that message
//     (line breaks as "<br>"), whatever tags the message holds.
#include "core/log/actionlog.h"
#include "core/sicherung/namenlesen.h"

#include <QDateTime>

#include <cstdint>
#include <cstdlib>

using namespace wlq;

namespace {

void pruefe(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString eingabe = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const SicherungsEintrag e = LeseSicherungsName(eingabe);
    pruefe(e.datum.size() <= 10 && e.zeit.size() <= 8);
    const QString basis = QString(eingabe).remove(QStringLiteral("_S_"));
    if (!basis.contains(QStringLiteral("_S")) && !basis.endsWith(u'_')) {
        const SicherungsEintrag r = LeseSicherungsName(basis + QStringLiteral("_S_2022_01_31-14_05_09.wlqs"));
        pruefe(r.basis == basis && r.datum == QStringLiteral("31.01.2022") && r.zeit == QStringLiteral("14:05:09"));
    }

    const QStringList zellen = ProtokollZellen(eingabe);
    pruefe(zellen.size() == 5);
    const QString zeile = FormatProtokollZeile(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)), 2025, 1, eingabe,
                                               QStringLiteral("MUE"));
    const QStringList gelesen = ProtokollZellen(zeile);
    pruefe(gelesen.value(0) == QStringLiteral("07.03.2026 / 08:05:09"));
    pruefe(QString(gelesen.value(3)).replace(QStringLiteral("</m>"), QStringLiteral("&lt;/m&gt;"))
           == EscapeProtokollText(eingabe));
    return 0;
}
