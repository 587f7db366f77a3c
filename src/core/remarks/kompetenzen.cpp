/*
 * Writes and strips the level suffix of competence lines. KompetenzOhneStufe cuts the suffix off,
 * KompetenzZeile puts a new one on, and KompetenzZeilenBauen chooses the step for each editor
 * entry. The pick list, the step hints and the checking of typed values feed the competence
 * editor.
 */
#include "core/remarks/kompetenzen.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"

namespace wlq {

namespace {
// With the separator "|" the marker is "|KN:".
QString stufenMarke(QChar kDel) { return QString(kDel) + QStringLiteral("KN:"); }
} // namespace

QStringList KompetenzWerte()
{
    return {QStringLiteral("X") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (ohne Niveaustufe)"),
            QStringLiteral("1") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (Niveaustufe = 1)"),
            QStringLiteral("2") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (Niveaustufe = 2)"),
            QStringLiteral("3") + FeldTrenner + QStringLiteral("Kompetenzstufe erreicht (Niveaustufe = 3)")};
}

QString KompetenzStufeHinweis(int stufe)
{
    switch (stufe) {
    case 1: return QStringLiteral("Kompetenzstufe: \"Darin bist du sicher\"");
    case 2: return QStringLiteral("Kompetenzstufe: \"Gelingt dir recht gut\"");
    case 3: return QStringLiteral("Kompetenzstufe: \"Darin bist du unsicher\"");
    case 4: return QStringLiteral("Kompetenzstufe: \"Gelingt dir noch nicht\"");
    default: return {};
    }
}

QString KompetenzOhneStufe(const QString& zeile, QChar kDel)
{
    const qsizetype p = zeile.indexOf(stufenMarke(kDel));
    return p < 0 ? zeile : zeile.left(p);
}

QString KompetenzZeile(const QString& zeile, int stufe, const QString& wert, QChar kDel)
{
    const QString ohne = KompetenzOhneStufe(zeile, kDel);
    if (stufe < 1 || stufe > 4 || wert.isEmpty())
        return ohne;
    // Example: "A|Deutsch|Lesen|KN:1:X" with step 2 and value "X" becomes
    // "A|Deutsch|Lesen|KN:2:X"; the old suffix never survives.
    return ohne + stufenMarke(kDel) + QString::number(stufe) + QLatin1Char(':') + wert;
}

QStringList KompetenzZeilenBauen(const QList<KompetenzEintrag>& eintraege, QChar kDel)
{
    QStringList out;
    for (const KompetenzEintrag& e : eintraege) {
        int stufe = 0;
        QString wert;
        // Should several cells hold a value, the last one counts.
        for (int s = 0; s < 4 && s < e.stufen.size(); ++s)
            if (!e.stufen[s].isEmpty()) {
                stufe = s + 1;
                wert = e.stufen[s];
            }
        out << KompetenzZeile(e.zeile, stufe, wert, kDel);
    }
    return out;
}

bool KompetenzWertGueltig(QString& wert)
{
    // Writes the normalised value back even when it is rejected. Example: " x " becomes "X" and is
    // valid, while "4" is invalid.
    wert = UpperCaseText(TrimText(wert));
    return wert.isEmpty() || wert == u"1" || wert == u"2" || wert == u"3" || wert == u"X";
}

} // namespace wlq
