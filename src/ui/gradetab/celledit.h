#pragma once
// Decisions of grade-grid editing, free of widgets: which cell may be edited, the checks of
// a left cell, the pick lists offered for invalid grades and points, the quick entry of two
// grades, and the texts of the action log. The value checks themselves and the lock rules
// are shared with the import (core/data/eingabewerte.h).
//
// The grid window gathers the facts of a row (pupil level, the lock flags of the learning
// section, neighbouring cells) and hands them in; pick lists, the beep and the writes come
// in as callbacks, so tests drive every road without a window or a database.
#include "core/data/eingabewerte.h"
#include "core/state/records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace wlq {

// ---- Edit permission ---------------------------------------------------------------------

// The column's kind decides with the row's facts (IsLDFeldEditierbar).
bool CanEditCell(const tSpalten& sp, int col, const LDEditFakten& f);

// ---- Grades and points -------------------------------------------------------------------

// A pick list to offer: caption, column titles (";"), lines (fields separated by FeldTrenner).
struct AuswahlListe {
    QString titel;
    QString spalten;
    QStringList zeilen;
};
// None for an unknown pupil or a pupil of neither level.
std::optional<AuswahlListe> NotenAuswahl(const NotenKontext& k);
std::optional<AuswahlListe> PunkteAuswahl(const NotenKontext& k);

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
    bool schreibenAbgelehnt = false; // a valid value the file did not take (reported)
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
