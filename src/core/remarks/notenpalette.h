#pragma once
// Decisions of the grade palette: its 24 buttons, the grades allowed for a row, the points
// labels and what a click enters.
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace wlq {

struct NotenKnopf {
    QString code;    // the grade code the button enters
    QString hinweis; // its hint
    int zeile = 0;   // 0..7
    int spalte = 0;  // 0..2
};
// The buttons in reading order (row by row).
const QList<NotenKnopf>& NotenKnoepfe();

// Points label of a grade code: "1+" 15, "1" 14, ... "5-" 1, "6" 0; '' for the codes that
// keep their own caption in points mode.
QString PunkteBeschriftung(const QString& code);
// What a button shows: its code, or in points mode its points label where it has one.
QString NotenKnopfBeschriftung(const QString& code, bool pktModus);
// The grade code a caption stands for: the caption itself, or in points mode, for the
// captions "0" to "16", the catalogue's grade with those points ('' when there is none).
QString NotenKnopfCode(const QString& beschriftung, bool pktModus);

// The three allowed sets (each a comma-separated list, "x" = delete).
struct NotenAuswahlSets {
    QString noten;      // "x," + the codes of slNoten2
    QString erweitert;  // "x," + the codes of slNoten
    QString ag;         // "E1,E2,E3,NT,x"
};
NotenAuswahlSets InitNotenAuswahl(const QStringList& slNoten2, const QStringList& slNoten);

// The row the palette acts on, as the grade grid has it.
struct NotenPaletteZeile {
    int zeile = -1;    // real row of the grade grid
    QString kursArt;   // course-type cell
    QString jahrgang;  // the pupil's year level
    QString note;      // grade cell
};
// The set in force: '' without a row; the AG set for course type "AGGT"; the plain grades
// in lower secondary without the extended-grades right; all grades otherwise.
QString ErlaubteNoten(const NotenAuswahlSets& sets, const std::optional<NotenPaletteZeile>& zeile, bool sekI,
                      bool zeigeErwNotenSI);

struct NotenKnopfAussehen {
    bool aktiv = false;
    int schriftgroesse = 8;
    QColor farbe; // invalid: the style's
};
// Enabled and bold when the code is in the set; font size 70 % of the row height for the
// grade rows 0..4 and "6", else 10 (8 when disabled); green for grades 1 and 2, red for 5
// and 6.
NotenKnopfAussehen NotenKnopfStil(const QString& code, int knopfZeile, const QString& erlaubt, int zeilenhoehe);

// What a click enters: nothing (nullopt) for a caption without a grade, '' for "x"
// (delete), otherwise the grade code.
std::optional<QString> NotenKlickWert(const QString& beschriftung, bool pktModus);

} // namespace wlq
