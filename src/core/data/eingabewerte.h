#pragma once
// Values a teacher brings into a grade record, typed in the grade grid or imported: which
// field of a row may change (the learning section's locks, fixed rows, the level's rules)
// and the checks of grades, points, absences, warnings and assignments. Shared by the
// grade tab and the import, so both refuse and lock exactly the same.
#include "core/state/records.h"

#include <QString>
#include <QStringList>

namespace wlq {

// ---- Edit permission ---------------------------------------------------------------------

// The changeable fields of a grade row.
enum class LDFeld { Note, Punkte, FS, uFS, M, Zuw, FB, Komp, TLNote, TLBem };

struct LDEditFakten {
    bool ldGelesen = false;     // an open file's data are at hand
    tNoEdit noEdit;             // locks of the learning section
    bool wlqModus = true;
    QString zelle;              // the cell's text ("x" in a part-grade cell: no such part grade)
    QString fixZelle;           // the row's "Fx." mark ("x": row fixed by the section's filters)
    bool fehlstundenFachbezogen = false; // absences of the row's year group are kept per subject
    bool qPhase = false;        // the row's pupil is in the qualification phase
};
// A read-only file (protected mode) and a fixed row lock everything; absences only where
// they are kept per subject; points only in the qualification phase; part grades not where
// the pupil has none ("x").
bool IsLDFeldEditierbar(LDFeld feld, const LDEditFakten& f);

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

// ---- Other fields ------------------------------------------------------------------------

// Short forms of assignments: "F", "FA", "FAU" -> "FFU"; "FU", "FUA" -> "FUF"; upper case.
QString MapZuweisung(const QString& value);
bool IsZuweisungGueltig(const QString& mapped); // "", "E", "G", "FFU", "FUF"
bool IsWarnungGueltig(const QString& value);    // "", "+", "-"
// Absences: empty (stored as "0") or a whole number from 0 up. Sets the stored form.
bool IsFehlstundenWert(const QString& value, QString& stored);

} // namespace wlq
