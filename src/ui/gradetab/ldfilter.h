#pragma once
// Decisions of the grade grid's filter, sort and column choice, free of widgets.
//
// Filter: WLQDat.LDFilter (tLDFilter) holds the chosen texts. A filter is a list of
// conditions, one per column; a condition holds one or more allowed texts. A row is shown
// when every condition holds (AND over the columns) and a condition holds when the row's
// cell equals one of its texts (OR within a column). Several classes or course types come
// as a comma list ("5a,5b", "GK,LK"), as a merged learning group holds them.
//
// Column choice: the headers of the columns the settings leave visible (sSichtbareLDSpalten)
// and the headers the teacher chose among them (sBenSichtbareLDSpalten) are texts of
// "header;" entries. Headers are the grid's full captions, part-grade markers included, as
// the settings file keeps them.
#include "core/config/sortsettings.h"
#include "core/state/records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// ---- Filter ------------------------------------------------------------------------------

struct LDFilterBedingung {
    int spalte = -1;     // real column of the grade grid
    QStringList werte;   // allowed texts (trimmed); the empty text stands for an empty cell
    bool operator==(const LDFilterBedingung&) const = default;
};

// True when no text is set and "without grade" is off: such a filter removes the filter.
bool LDFilterLeer(const tLDFilter& f);

// The conditions of a filter. A course number filters by "Nr." alone (the other texts are
// left out); otherwise one condition per set text on "JG", "Klasse", "Fach", "Kurs", "Art",
// classes and course types split at ",". "Without grade" adds an empty "Note".
QList<LDFilterBedingung> LDFilterBedingungen(const tLDFilter& f, const tSpalten& sp);

// Whether a row passes: `zelle` gives the row's text of a real column ('' for -1).
bool LDFilterPasst(const QList<LDFilterBedingung>& bedingungen, const std::function<QString(int spalte)>& zelle);

// The lines of the filter display, one per set criterion ("Jahrg.= ", "Klasse= ", "Fach  = ",
// "Kurs  = ", "Art   = ", "Ohne Noteneintrag"); empty when nothing is set. The course
// number gets no line.
QStringList LDFilterAnzeige(const tLDFilter& f);
// The display of no filter: two empty lines and "-- kein Filter gesetzt --".
QStringList LDFilterAnzeigeLeer();

// The filter of a learning-group line (slLerngruppen: classes, subject, course types,
// course, course number, sort key). A course without number of an ordinary course type holds
// a year group in field 1, which filters "JG" then. "Without grade" stays as it was.
tLDFilter LDFilterAusLerngruppe(const QString& zeile, const tLDFilter& bisher);

// ---- Sort orders -------------------------------------------------------------------------

enum class LDSortierung { NameFach, FachName, KlasseName, KlasseFach };
// The ascending keys of a sort order; a column the grid lacks is left out.
QList<SortKey> LDSortSchluessel(LDSortierung s, const tSpalten& sp);

// ---- Column choice -----------------------------------------------------------------------

// "a;b;" contains header h as an entry.
bool LDSpaltenListeEnthaelt(const QString& liste, const QString& header);

// One column of the grade grid as the column choice sees it.
struct LDSpaltenStand {
    QString header;      // full caption
    bool fest = false;   // one of the fixed columns ("#", "Klasse", "Name")
    bool hidden = false;
};

// sSichtbareLDSpalten: every non-fixed column not hidden now, "header;" each.
QString SichtbareLDSpalten(const QList<LDSpaltenStand>& spalten);

// The columns the choice offers (indexes into `spalten`): non-fixed ones whose header is in
// `sichtbare`.
QList<int> LDSpaltenAngebot(const QList<LDSpaltenStand>& spalten, const QString& sichtbare);

// Which columns a stored choice shows and hides: for every offered column, shown when its
// header is in `gewaehlt`. Nothing (empty result) when `gewaehlt` is empty: no choice made.
struct LDSpaltenSichtbarkeit {
    int index = -1;
    bool zeigen = false;
    bool operator==(const LDSpaltenSichtbarkeit&) const = default;
};
QList<LDSpaltenSichtbarkeit> LDSpaltenWahlAnwenden(const QList<LDSpaltenStand>& spalten, const QString& sichtbare,
                                                 const QString& gewaehlt);

} // namespace wlq
