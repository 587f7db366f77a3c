#pragma once
// The class teacher's writes into the grade file: the four numbers of a pupil's row in
// "Kopfnoten" (absence totals and the two learning-area grades) and the three remarks of
// "SchuelerLD_PSFachBem". Each change is one atomic engine update of one row; the data
// module's readers (GetdicKSchueler) read the tables afresh and so see it.
//
// Both writes are refused (false, nothing written, nothing shown) while no grade file is
// open or the learning section has made the whole file read-only (NoEdit.RO).
#include <QString>

namespace wlq {

// A pupil's row of the class-teacher grid as the Kopfnoten write finds it.
struct TKLZeile {
    QString S_GUID; // matched without regard to case
    QString Klasse; // matched without regard to case
    QString Name;   // "Nachname, Vorname", for messages and log lines
};

// Writes `wert` (text as typed and checked: '' or a whole number) into the Kopfnoten column
// `feld` (SumFehlstd, SumFehlstdU, Gesamtnote_GS, Gesamtnote_NW) of the pupil's row and sets
// Modifiziert. An unchanged value writes and logs nothing. An empty value stores NULL; a
// value that is no whole number is never stored (reported as a failure). False when the
// row is missing or the write failed (shown and logged); `geschrieben` tells whether the
// file was changed.
bool SaveKopfnote(const TKLZeile& zeile, const QString& feld, const QString& wert, bool* geschrieben = nullptr);

// Writes remark column `feld` (ASV, LELS, ZeugnisBem) of the SchuelerLD_PSFachBem row of
// `abschnittId` (any case); an empty value stores NULL. The log line is `logText` followed
// by the value ("<gelöscht>" when it is empty). Unchanged: true, nothing written.
bool SaveKLBemerkung(const QString& abschnittId, const QString& feld, const QString& wert, const QString& logText,
                     bool* geschrieben = nullptr);

} // namespace wlq
