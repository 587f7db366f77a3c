/*
 * Decides what the grade palette shows and enters. It holds a fixed table of 8 rows of 3 buttons,
 * built once, and translates between grade codes and points labels. It also picks the allowed set
 * for the current row and the style of each button. A click runs from the caption through
 * NotenKnopfCode to NotenKlickWert; in points mode the code comes from the grade catalogue
 * WLQDat.slNoten.
 */
#include "core/remarks/notenpalette.h"

#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

namespace wlq {

const QList<NotenKnopf>& NotenKnoepfe()
{
    // The static is initialised once by the lambda. The buttons are appended row by row, so button
    // z, s sits at index z * 3 + s.
    static const QList<NotenKnopf> knoepfe = [] {
        const char* const codes[8][3][2] = {
            {{"1+", "sehr gut (plus)"}, {"1", "sehr gut"}, {"1-", "sehr gut (minus)"}},
            {{"2+", "gut (plus)"}, {"2", "gut"}, {"2-", "gut (minus)"}},
            {{"3+", "befriedigend (plus)"}, {"3", "befriedigend"}, {"3-", "befriedigend (minus)"}},
            {{"4+", "ausreichend (plus)"}, {"4", "ausreichend"}, {"4-", "ausreichend (minus)"}},
            {{"5+", "mangelhaft (plus)"}, {"5", "mangelhaft"}, {"5-", "mangelhaft (minus)"}},
            {{"NT", "Nicht teilgenommen"}, {"6", "ungenügend"}, {"x", "Eintrag löschen"}},
            {{"E1", "Mit besonderem Erfolg teilgenommen"}, {"E2", "Mit Erfolg teilgenommen"}, {"E3", "teilgenommen"}},
            {{"NE", "Nicht erteilt"}, {"AT", "Ärztliches Attest"}, {"NB", "Nicht beurteilbar"}},
        };
        QList<NotenKnopf> out;
        for (int z = 0; z < 8; ++z)
            for (int s = 0; s < 3; ++s)
                out.append({QString::fromUtf8(codes[z][s][0]), QString::fromUtf8(codes[z][s][1]), z, s});
        return out;
    }();
    return knoepfe;
}

QString PunkteBeschriftung(const QString& code)
{
    static const QStringList noten = {QStringLiteral("6"),  QStringLiteral("5-"), QStringLiteral("5"),
                                      QStringLiteral("5+"), QStringLiteral("4-"), QStringLiteral("4"),
                                      QStringLiteral("4+"), QStringLiteral("3-"), QStringLiteral("3"),
                                      QStringLiteral("3+"), QStringLiteral("2-"), QStringLiteral("2"),
                                      QStringLiteral("2+"), QStringLiteral("1-"), QStringLiteral("1"),
                                      QStringLiteral("1+")};
    // The position in the list is the points value, from "6" at 0 to "1+" at 15. Codes such as
    // "NT", "E1" or "x" are not in the list and give ''.
    const qsizetype punkte = noten.indexOf(code);
    return punkte < 0 ? QString() : QString::number(punkte);
}

QString NotenKnopfBeschriftung(const QString& code, bool pktModus)
{
    if (!pktModus)
        return code;
    const QString punkte = PunkteBeschriftung(code);
    return punkte.isEmpty() ? code : punkte;
}

QString NotenKnopfCode(const QString& beschriftung, bool pktModus)
{
    if (!pktModus)
        return beschriftung;
    bool zahl = false;
    const int punkte = beschriftung.toInt(&zahl);
    // Only the plain decimal form of 0 to 16 counts as points. "09" or "+9" differ from
    // QString::number and are returned unchanged.
    if (!zahl || punkte < 0 || punkte > 16 || beschriftung != QString::number(punkte))
        return beschriftung;
    // The catalogue writes points with two digits ("09") or one ("9"); the label has no
    // leading zero, so the points are compared as numbers.
    for (const QString& line : WLQDat.slNoten) {
        const QString p = TrimText(GetField(4, FeldTrenner, line));
        bool katZahl = false;
        const int katPunkte = p.toInt(&katZahl);
        // Catalogue points written with a sign are skipped even where they read as a number. The
        // first matching line gives its field 1 as the grade code.
        if (katZahl && katPunkte == punkte && !p.startsWith(u'+') && !p.startsWith(u'-'))
            return ListLineField1(line);
    }
    // '' here makes NotenKlickWert enter nothing.
    return {};
}

NotenAuswahlSets InitNotenAuswahl(const QStringList& slNoten2, const QStringList& slNoten)
{
    auto set = [](const QStringList& liste) {
        // Each set starts with "x," so deleting is always allowed, and each code is followed by a
        // comma. Example: lines coded "1" and "2" give "x,1,2,".
        QString s = QStringLiteral("x,");
        for (const QString& zeile : liste)
            s += ListLineField1(zeile) + QLatin1Char(',');
        return s;
    };
    return {set(slNoten2), set(slNoten), QStringLiteral("E1,E2,E3,NT,x")};
}

QString ErlaubteNoten(const NotenAuswahlSets& sets, const std::optional<NotenPaletteZeile>& zeile, bool sekI,
                      bool zeigeErwNotenSI)
{
    if (!zeile)
        return {};
    // The course type is compared exactly, before the lower-secondary check, so AG rows get the AG
    // set at every stage.
    if (zeile->kursArt == u"AGGT")
        return sets.ag;
    if (sekI && !zeigeErwNotenSI)
        return sets.noten;
    return sets.erweitert;
}

NotenKnopfAussehen NotenKnopfStil(const QString& code, int knopfZeile, const QString& erlaubt, int zeilenhoehe)
{
    NotenKnopfAussehen a;
    // A code outside the set keeps the defaults: disabled, font size 8 and the style's colour.
    if (!IsItemInList(code, erlaubt, true, QStringLiteral(",")))
        return a;
    a.aktiv = true;
    // Example: a row height of 20 gives 14 for button rows 0 to 4 and for "6", by integer
    // division.
    a.schriftgroesse = knopfZeile <= 4 || code == u"6" ? zeilenhoehe * 7 / 10 : 10;
    // Checking the first character also covers "1+" and "1-"; "E1" starts with "E" and keeps the
    // style's colour.
    if (code.startsWith(u'1') || code.startsWith(u'2'))
        a.farbe = QColor(0, 128, 0);
    else if (code.startsWith(u'5') || code.startsWith(u'6'))
        a.farbe = QColor(255, 0, 0);
    return a;
}

std::optional<QString> NotenKlickWert(const QString& beschriftung, bool pktModus)
{
    const QString wert = NotenKnopfCode(beschriftung, pktModus);
    if (wert.isEmpty())
        return std::nullopt;
    // An empty string means "delete the grade", while nullopt means "enter nothing".
    if (wert == u"x")
        return QString();
    return wert;
}

} // namespace wlq
