/*
 * Builds and appends action-log lines. WriteProtokoll stamps a message with the time, the learning
 * section from WLQDat.LAPara and a teacher id. FormatProtokollZeile wraps these fields in their
 * tags, escaping the text with EscapeProtokollText, and AppendLineToFile writes the line to
 * WLQDat.LProtFN. Before sign-on the id comes from one function-local static, which each
 * VorlaeufigesKuerzel sets for its lifetime and restores when it is destroyed.
 */
#include "core/log/actionlog.h"

#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/textcodec.h"

#include <QFile>

#include <sys/stat.h>

namespace wlq {

QString EscapeProtokollText(const QString& text)
{
    QString s = text;
    // CR LF is replaced first; replacing the single CR and LF before it would turn one break into
    // two "<br>".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    s.replace(u'\r', QStringLiteral("<br>"));
    s.replace(u'\n', QStringLiteral("<br>"));
    s.replace(QStringLiteral("</m>"), QStringLiteral("&lt;/m&gt;"), Qt::CaseInsensitive);
    return s;
}

QString FormatProtokollZeile(const QDateTime& when, int schulJahr, int abschnitt,
                             const QString& text, const QString& kuerzel)
{
    return QStringLiteral("<d>") + when.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" / ")
        + when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("</d><s>") + QString::number(schulJahr)
        + QStringLiteral("</s><a>") + QString::number(abschnitt) + QStringLiteral("</a><m>")
        + EscapeProtokollText(text) + QStringLiteral("</m><b>") + EscapeProtokollText(kuerzel)
        + QStringLiteral("</b>");
}

namespace {
QString& vorlaeufigesKuerzel()
{
    // Shared by nested VorlaeufigesKuerzel objects: each constructor keeps the value it replaces
    // in vorher_ for its destructor.
    static QString kuerzel;
    return kuerzel;
}
} // namespace

VorlaeufigesKuerzel::VorlaeufigesKuerzel(const QString& kuerzel) : vorher_(vorlaeufigesKuerzel())
{
    vorlaeufigesKuerzel() = kuerzel;
}

VorlaeufigesKuerzel::~VorlaeufigesKuerzel() { vorlaeufigesKuerzel() = vorher_; }

void WriteProtokoll(const QString& text)
{
    // A signed-on teacher's Kuerzel wins over any provisional one.
    const QString& kuerzel = WLQDat.Lehrer.Kuerzel.isEmpty() ? vorlaeufigesKuerzel() : WLQDat.Lehrer.Kuerzel;
    AppendLineToFile(FormatProtokollZeile(Clock::now(), WLQDat.LAPara.SchulJahr, WLQDat.LAPara.Abschnitt, text,
                                          kuerzel),
                     WLQDat.LProtFN);
}

void AppendProtokollZeile(const QString& zeile)
{
    AppendLineToFile(zeile, WLQDat.LProtFN);
}

bool AppendLineToFile(const QString& line, const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    // The action log names pupils and grades: the teacher's alone, whatever the umask.
    ::fchmod(f.handle(), 0600);
    const QByteArray bytes = encodeWindows1252(line) + "\r\n";
    // True only when every byte was written and the flush succeeded.
    const bool ok = f.write(bytes) == bytes.size() && f.flush();
    f.close();
    return ok;
}

} // namespace wlq
