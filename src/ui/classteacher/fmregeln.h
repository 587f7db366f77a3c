#pragma once
// The decisions of the support-measure window as plain functions: the context taken from the
// grade grid's row, a new measure (general or subject-related), the comparison of the form
// with the stored measure, and the log line.
#include "core/state/records.h"

#include <QString>

namespace wlq {

// The window's context for the pupil of a grade row; `index` is the row's position in
// lstLeistungen (kept apart: it finds the placeholder pupil, it is never stored as an id).
// CanEdit is false while the grade file is read-only (NoEdit.RO).
tFMMeta FMMetaAusLeistung(const tLeistung& l, int index, bool klassenLehrer);

// The pupil's Schueler_ID from the pupil dictionary by S_GUID; -1 when it is not there.
int EchteSchuelerID(const QString& sGuid);

// A new GUID in its registry form ("{8-4-4-4-12}" upper-case hex digits).
QString NeueGUID();

// Which kind of measure "Anlegen" makes.
enum class FMArt { Allgemein, Fachbezogen };

// A new measure of the context: a cleared record (ids -1, flags "-"), the pupil, section and
// creation time `jetzt`; a general one belongs to the class teacher, a subject-related one
// to the teacher of the grade row with the subject in "Faecher". `schuelerId`: the pupil's
// real id or -1.
tFoerderMassnahme NeueFoerderMassnahme(const tFMMeta& meta, FMArt art, const QString& guid, double jetzt,
                                       int schuelerId);

// Whether the form (as GetMassnahme reads it into a record) differs from the measure:
// "Faecher", the eight texts (exactly), the four dates, the check box against
// EingabeFertig "+".
bool MassnahmeGeaendert(const tFoerderMassnahme& formular, const tFoerderMassnahme& fm);
// The form's values copied into the measure (everything else of it kept).
void UebernimmFormular(const tFoerderMassnahme& formular, tFoerderMassnahme& fm);

// The action-log line of a write: '+', '-' or 'e'.
QString ProtFMText(const tFoerderMassnahme& fm, QChar modus);

} // namespace wlq
