#pragma once
// The decisions of the class overview, without widgets: the class named by an overview
// file, the table the window shows (one or two columns per subject, grades or points, the
// information lines), the colour of a grade cell and the print title.
#include "core/state/records.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace wlq {

// The class of an overview file "<Kuerzel>_<Klasse>_<Jahr>_<Abschnitt>.kd": the text between
// the teacher id followed by "_" and the next "_", taken from the file's name only (never
// from its folders). '' when the name does not hold it.
QString KUeKlasseAusDatei(const QString& pfad, const QString& kuerzel);

// Columns per subject of the radio index "einspaltig" (0) / "zweispaltig" (1 and above).
int KUeSpaltenJeFach(int anzahlSpalten);
// Grade column of subject k (from 0) with s columns per subject: (k + 1) * s + 2. With two
// columns the information column stands just before it.
int KUeNotenSpalte(int k, int s);

// The information column of a subject row: teacher, course, course kind (not "PUK"),
// absences "hours/unexcused" (when there are any) and the marks "[F]" (subject remark) and
// "[W]" (warning); lines trimmed, empty ones left out, separated by "\n".
QString KUeInfoText(const tKUeLeistung& l);

// Colour of a grade cell's text: grades "1…"/"2…" green, "5…"/"6…" and exactly "4-" red;
// points 10 and more green, 4 and less red (a text that is no number counts as 0). Black
// otherwise and for an empty cell.
QColor KUeNotenFarbe(const QString& text, bool punkte);

// The grid of the overview as texts: titles, one row per pupil (unsorted, in the order of
// dicLS; column 0 left empty for the running number), the grade columns and the S_GUID
// column (the last).
struct KUeTabelle {
    QStringList titel;
    QList<QStringList> zeilen;
    QSet<int> notenSpalten;
    int guidSpalte = 3;
};
KUeTabelle BaueKUeTabelle(const TKlassenUebersichtsdaten& d, int anzahlSpalten, int notenPunkte);

// "Leistungsdaten: Klassenübersicht: <class> (<year> / <section>)".
QString KUeDruckTitel(const QString& klasse, int schuljahr, int abschnitt);

} // namespace wlq
