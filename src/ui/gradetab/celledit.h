#pragma once
// Decisions of grade-grid editing, free of widgets: which cell may be edited, the checks of
// grades, points, absences, warnings and assignments, the pick lists offered for invalid
// grades and points, the quick entry of two grades, and the texts of the action log.
//
// The grid window gathers the facts of a row (pupil level, the lock flags of the learning
// section, neighbouring cells) and hands them in; pick lists, the beep and the writes come
// in as callbacks, so tests drive every road without a window or a database.
#include "core/state/records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wlq {

// ---- Edit permission ---------------------------------------------------------------------

struct LDEditFakten {
    bool ldGelesen = false;     // the grid holds an open file's data
    tNoEdit noEdit;             // locks of the learning section
    bool wlqModus = true;
    QString zelle;              // the cell's text ("x" in a part-grade cell: no such part grade)
    QString fixZelle;           // the row's "Fx." cell ("x": row fixed by the section's filters)
    bool fehlstundenFachbezogen = false; // absences of the row's year group are kept per subject
    bool qPhase = false;        // the row's pupil is in the qualification phase
};
bool CanEditCell(const tSpalten& sp, int col, const LDEditFakten& f);

// ---- Grades and points -------------------------------------------------------------------

// Codes of the special course type "AGGT" (matched case-sensitively, as typed).
const QStringList& AGGTNoten();
inline const QString kAGGT = QStringLiteral("AGGT");

struct NotenKontext {
    bool schuelerGefunden = false;
    bool aggt = false;      // the row's course type is "AGGT"
    bool sekI = false;      // lower secondary
    bool oberstufe = false; // upper secondary
    QStringList katalog;    // the row's grade catalogue (see WaehleNotenKatalog)
    QStringList punkte;     // points catalogue
};
// Lower secondary without the widened catalogue: only grades of kind 'N'.
QStringList WaehleNotenKatalog(bool sekI, bool zeigeErwNotenSI, const QStringList& slNoten,
                               const QStringList& slNoten2);

// Empty is valid. Otherwise: exact code (any case), else the first code beginning with the
// text; the matching code replaces `note`. "AGGT" rows accept only their fixed codes.
bool IsNoteGueltig(QString& note, const NotenKontext& k);
// As above with the points catalogue; `punkte` itself is not replaced.
bool IsPunkteGueltig(const QString& punkte, const NotenKontext& k);

// A pick list to offer: caption, column titles (";"), lines (fields separated by FeldTrenner).
struct AuswahlListe {
    QString titel;
    QString spalten;
    QStringList zeilen;
};
// None for an unknown pupil or a pupil of neither level.
std::optional<AuswahlListe> NotenAuswahl(const NotenKontext& k);
std::optional<AuswahlListe> PunkteAuswahl(const NotenKontext& k);

// ---- Other columns -----------------------------------------------------------------------

// Short forms of assignments: "F", "FA", "FAU" -> "FFU"; "FU", "FUA" -> "FUF"; upper case.
QString MapZuweisung(const QString& value);
bool IsZuweisungGueltig(const QString& mapped); // "", "E", "G", "FFU", "FUF"
bool IsWarnungGueltig(const QString& value);    // "", "+", "-"
// Absences: empty (stored as "0") or a whole number from 0 up. Sets the stored form.
bool IsFehlstundenWert(const QString& value, QString& stored);

// ---- Quick entry of two grades -----------------------------------------------------------

struct SchnellEingabe {
    QString v1; // this row
    QString v2; // next shown row
    bool operator==(const SchnellEingabe&) const = default;
};
// "23" -> 2 / 3 (both 1..6); "2+3" -> "2+" / "3" (first 1..5, second "+" or "-").
// Trimmed and upper-cased first; anything else is no quick entry.
std::optional<SchnellEingabe> ParseSchnellEingabe(const QString& value);

// Pending quick entry: the left row's validation takes v1. Cleared once used or when the
// entry could not move on, so a later palette or pick-list entry is never replaced.
struct SchnellEingabeZustand {
    bool aktiv = false;
    QString v1;
    QString v2;
    int zeile = -1; // real row
    void clear() { *this = SchnellEingabeZustand(); }
};

// ---- Validation of a left cell -----------------------------------------------------------

struct LDValidierung {
    int col = -1;             // real column
    QString alt;              // cell text before the edit
    QString wert;             // value as typed
    std::optional<QString> schnellV1; // set: a quick entry of this row is pending
    NotenKontext noten;
    bool punkteModus = false; // part grades of this row are typed as points
    QString fsZelle;          // the row's "FS" and "uFS" cells
    QString ufsZelle;
    std::function<QString(const QString&)> punkteZuNote; // points of a grade code
    std::function<QString(const QString&)> noteZuPunkte; // grade code of points
    std::function<QString(const AuswahlListe&, const QString& vorgabe)> auswahl; // '' = none
    std::function<void()> beep;
    std::function<bool(const QString& feld, const QString& wert)> speichereLD; // grade record
    std::function<bool(const QString& feld, const QString& wert)> speichereTL; // part grade
};

struct LDValidierungsErgebnis {
    bool geprueft = false; // the column takes part in validation
    bool valid = true;
    QString wert;          // what the cell holds afterwards (the old text when refused)
    bool ballon = false;
    QString ballonTitel;
    QString ballonText;
    bool ballonEntfernen = false;
    bool verteilungNeu = false;  // recompute the distribution (grade or points written)
    bool schnellVerbraucht = false;
};

LDValidierungsErgebnis ValidiereLDZelle(const tSpalten& sp, const LDValidierung& v);

// ---- Texts of the action log -------------------------------------------------------------

// "Schüler: <class> <name>[, Fach: <subject>][, Kurs: <course>]: "
QString GetZeilenText(const QString& klasse, const QString& name, const QString& fach,
                      const QString& kurs, bool mitFach, bool mitKurs);
// <row text><action>: <field>: <old> -> <new>; empty (after trimming) shows as "x".
QString AenderungsText(const QString& zeilenText, const QString& aktion, const QString& feld,
                       const QString& alt, const QString& neu);

} // namespace wlq
