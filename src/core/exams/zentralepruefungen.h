#pragma once
// The decisions of the central-exam window, without widgets: which kind of exam is edited,
// which cells may be edited, the two-digit quick entry, the final-grade rule with its
// weights 5 : 3 : 2, the sums of German, English and mathematics and the log line of a
// change. The window keeps the grid; everything here works on the texts of one grid row.
#include "core/state/records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace wlq {

// Kind of central exam: year 10 (pre-grade, written, oral and final grade) or the tests of
// the introductory phase (written grade only).
enum tZPArt { zaND = 0, zaZP10 = 1, zaZKEF = 2 };

// "Zentrale Prüfungen Jg. 10" / "Zentrale Klausuren Jg. EF" ('' for zaND).
QString ZPArtTitel(tZPArt art);
// The change label of log lines and messages: ": Ergebnisse ZP10 ändern" / ": Ergebnisse ZKEF ändern".
QString ZPAenderungsText(tZPArt art);
// Year group of the rows of a kind: "10" / "EF".
QString ZPJahrgang(tZPArt art);

// Rows of year group "10" and of "EF".
std::pair<int, int> ZaehleZPArten(const TDictionary<int, tZPLeistung>& dic);
// The kind to edit: the only kind present, or the teacher's choice when both are (through the
// dialog service). No rows of either kind: the error message and zaND.
tZPArt SelectZPArt(const TDictionary<int, tZPLeistung>& dic);

// The value columns of a grid row.
enum class ZPSpalte { Keine, Vornote, NoteSchriftlich, MdlPruefung, MdlPruefungFW, NoteMuendlich, NoteAbschluss };
// Grade-file column a grid column is written to ('' for Keine).
QString ZPFeldName(ZPSpalte s);
// Grade columns: year 10 the pre-, written, oral and final grade; EF the written grade.
bool IstZPNotenSpalte(tZPArt art, ZPSpalte s);

// One grid row as the window shows it.
struct ZPZeile {
    QString vornote;
    QString schriftlich;
    QString muendlich;
    QString abschluss;
    bool mdl = false;   // oral exam set
    bool mdlFW = false; // voluntary oral exam
    bool operator==(const ZPZeile&) const = default;
};
// Whole-grade value of a grid text: a grade with a tendency counts as its whole grade
// ("3-" and "3+" are 3, as the grade colouring reads them); any other text that is no
// whole number counts as 0.
int ZPWert(const QString& text);

// Whether a cell may be edited (check boxes: ticked or cleared). Read-only mode of the
// learning section: nothing.
bool ZPZelleEditierbar(tZPArt art, ZPSpalte s, const ZPZeile& z, bool berechnen, bool nurLesen);

// Two digits 1..6 typed into a grade cell ("23", trimmed): the first for this row, the
// second for the next row. Anything else is no quick entry.
std::optional<std::pair<QString, QString>> ParseZPSchnellEingabe(const QString& text);

// Weighted final grade 5 : 3 : 2 in whole numbers: a fraction above .5 rounds up, exactly .5
// down (toward the better grade).
int ZPGewichteteNote(int vornote, int schriftlich, int muendlich);

// Writes one grade-file column of the row; true when stored.
using ZPSchreiber = std::function<bool(const QString& feld, const QString& wert)>;
// The final-grade rule for one year-10 row (the caller runs it only in year-10 mode with
// "Berechnen" ticked). Each write that succeeds changes `z` as the grid shows it afterwards;
// a failed write leaves its cell as it was.
void CalcAbschlussnote(ZPZeile& z, const ZPSchreiber& schreibe);

// The lines of the sums list (subject — label — count), ten per subject that has rows, in
// the order German, English, mathematics; the subject is the first letter of its code.
QStringList ZPSummenZeilen(const QList<std::pair<QString, ZPZeile>>& zeilen);

// Action-log line of one change; an old or new value that is empty after trimming shows as "x".
QString ZPProtokollZeile(const QString& klasse, const QString& name, const QString& aenderung,
                         const QString& feld, const QString& alt, const QString& neu);

} // namespace wlq
