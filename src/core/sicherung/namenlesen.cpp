/*
 * Splits a backup file name into base, date and time, and cuts the five tagged cells out of an
 * action-log line, filling empty or partial parts for short or odd text.
 */
#include "core/sicherung/namenlesen.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"

namespace wlq {

QString SicherungsEintrag::zeile() const { return basis + FeldTrenner + datum + FeldTrenner + zeit; }

SicherungsEintrag LeseSicherungsName(const QString& dateiName)
{
    const QString marke = QStringLiteral("_S_");
    SicherungsEintrag e;
    e.datei = dateiName;
    e.basis = CopyTextBefore(marke, dateiName, true);
    const QString rest = CopyTextAfter(marke, dateiName, true);
    // Positions counted from 1 in "yyyy_mm_dd-hh_mm_ss".
    const auto teil = [&rest](int von, int laenge) { return rest.mid(von - 1, laenge); };
    // Positions 9–10, 6–7 and 1–4 of "yyyy_mm_dd" become "dd.mm.yyyy"; mid past the end gives
    // empty text, so a short rest gives partial parts.
    e.datum = teil(9, 2) + u'.' + teil(6, 2) + u'.' + teil(1, 4);
    e.zeit = teil(12, 2) + u':' + teil(15, 2) + u':' + teil(18, 2);
    return e;
}

QStringList ProtokollZellen(const QString& zeile)
{
    const auto zwischen = [&zeile](const char* tag) {
        const QString name = QString::fromLatin1(tag);
        return CopyTextBetween(u'<' + name + u'>', QStringLiteral("</") + name + u'>', zeile, true);
    };
    QString nachricht = zwischen("m");
    // The page writer escapes the cell itself.
    nachricht.replace(QStringLiteral("&lt;/m&gt;"), QStringLiteral("</m>"));
    return {zwischen("d"), zwischen("s"), zwischen("a"), nachricht, zwischen("b")};
}

} // namespace wlq
