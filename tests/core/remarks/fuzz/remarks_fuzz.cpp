// libFuzzer target over the remark texts. The input's first line is a remark as a teacher
// types it, the other lines are phrase lines (fields separated by " — ", as the grade file
// gives them) and competence lines. Checked on every input:
//   - expansion with every sex code and both first-name modes ends without a crash; a text
//     without "#", "$" and "&" comes back unchanged;
//   - the choice among several phrases is asked for at most once per abbreviation;
//   - a competence line gets at most one level suffix, and its bare line stays the same.
#include "core/remarks/floskeln.h"
#include "core/remarks/kompetenzen.h"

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
    QStringList zeilen = eingabe.split(u'\n');
    const QString text = zeilen.takeFirst();
    const QStringList floskeln = zeilen;

    int fragen = 0;
    SetFloskelAuswahl([&](const QStringList& angebot, const QString&, const QString&, const QString&) {
        ++fragen;
        return int(angebot.size()) - 1;
    });
    tKaltorSchueler s;
    s.Vorname = floskeln.value(0).left(12);
    s.NachName = QStringLiteral("Muster");
    s.Klasse = QStringLiteral("5a");
    for (int geschlecht : {0, 3, 4}) {
        s.Geschlecht = geschlecht;
        for (bool einmal : {false, true}) {
            fragen = 0;
            const QString aus = ExpandFloskeln(text, s, floskeln, einmal);
            pruefe(fragen <= FloskelKuerzel(text).size());
            if (!text.contains(u'#') && !text.contains(u'$') && !text.contains(u'&'))
                pruefe(aus == text);
        }
    }
    SetFloskelAuswahl({});

    const QChar k = u'|';
    for (const QString& zeile : zeilen) {
        const QString ohne = KompetenzOhneStufe(zeile, k);
        for (int stufe = 0; stufe <= 5; ++stufe) {
            const QString mit = KompetenzZeile(zeile, stufe, QStringLiteral("X"), k);
            pruefe(KompetenzOhneStufe(mit, k) == ohne);
            pruefe(mit.count(QStringLiteral("|KN:")) <= ohne.count(QStringLiteral("|KN:")) + 1);
        }
        QString wert = zeile.left(3);
        KompetenzWertGueltig(wert);
    }
    return 0;
}
