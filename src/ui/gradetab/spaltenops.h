#pragma once
// Decisions of the grade grid's column operations, free of widgets: copying one grade to
// every shown row, the competence lines of a row, and what the remark and competence editors
// are handed.
#include "core/state/records.h"
#include "ui/gradetab/celledit.h"

#include <QChar>
#include <functional>
#include <QString>
#include <QStringList>

namespace wlq {

// ---- Copying one grade to every shown row ("Kopieren") -----------------------------------

enum class NoteCopyErgebnis {
    Schreiben,      // write the grade into this row
    Auslassen,      // nothing to do (keeps its grade, or already holds the value)
    Gesperrt,       // the row's grade cell may not be edited (read-only section, fixed row)
    AndererKatalog, // the grade is not a code of this row's catalogue
};

// The copy of grade `g` (trimmed; empty: delete the grades) into a row whose grade cell
// holds `zielNote`. `ueberschreiben`: grades already entered are replaced. The grade must
// be a code of the row's own catalogue exactly as it stands (no completion to another code).
NoteCopyErgebnis NoteCopyEntscheidung(const QString& g, bool ueberschreiben, const QString& zielNote,
                                      bool editierbar, const NotenKontext& ziel);

// The message for the rows a copy left out ('' when none was refused).
QString NoteCopyMeldung(const QString& g, int gesperrt, int andererKatalog);

// ---- Competences -------------------------------------------------------------------------

// The competence lines of a row: its "Komp." cell split at CR LF, or, when that is empty and
// the year group is 5 to 10, every line of that year group's list whose second field
// (separated by `kDel`) is the row's subject, in list order.
QStringList GetFachKompetenzen(const QString& kompZelle, const QString& fach, const QString& jahrgang,
                               const TRangeArray<QStringList, 5, 10>& kompetenzen, QChar kDel);

// ---- Editors -----------------------------------------------------------------------------

// What the remark editor is handed for a subject remark ("FACH") or a part-grade remark
// ("kF", no phrase area).
struct KaltorMemoAufruf {
    QString caption;      // row text with subject and course
    QString text;         // the cell's whole text
    QString extraGruppe;  // "FACH" or "kF"
    tLGInfo kontext;      // the row's subject and year group
    int maxZeichen = 0;   // MaxZB of the grade file's user row, at most what the column holds
    int fontSize = 0;
    // Stores the saved text; false (told why) keeps the editor open with it. An editor that
    // does not call it hands the text back, and the grade tab stores it then.
    std::function<bool(const QString& text)> speichern;
};

} // namespace wlq
