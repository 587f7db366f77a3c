#pragma once
// Immediate write-back of grade-grid edits: one field of one grade record (table
// SchuelerLeistungsDaten, found by Leistung_ID) or of one part grade (table Teilleistungen,
// found by ID), with the grade/points counterpart kept consistent, the record marked
// modified, and one action-log line per change. Failures are reported in a dialog and in
// the log and change nothing: every write is one atomic step of the database, so no half
// edit stays pending after an error.
//
// The database comes in through LDDatensatzZugriff (core/data/datensatzzugriff.h); on the
// open grade file that is the data module's Datensatzzugriff(), whose writes every reader
// of the module sees.
#include "core/data/datensatzzugriff.h"

#include <QString>

#include <functional>

namespace wlq {

struct LDSchreibKontext {
    LDDatensatzZugriff* zugriff = nullptr;
    QString zeilenText; // "Schüler: … : " with subject and course
    std::function<QString(const QString&)> punkteZuNote; // points of a grade code
    std::function<QString(const QString&)> noteZuPunkte; // first grade code of points
};

// Writes one field of the grade record `leistungId` (-1 or 0 = the row has no record id:
// false, nothing else). True when the value was already stored or has been written; then
// `gegenwert` holds the record's counterpart after the write (Punkte for "NotenKrz",
// NotenKrz for "Punkte"; unchanged otherwise).
bool SaveLeistungsdatenFeld(const LDSchreibKontext& k, const QString& feld, const QString& wert, int leistungId,
                            QString* gegenwert = nullptr);
// Writes one field of the part grade `teilLeistungId` and stamps date, teacher and the
// modified flag. `teilLeistungId` < 0: no part grade, false without a message.
bool SaveTeilLeistungFeld(const LDSchreibKontext& k, const QString& feld, const QString& wert, int teilLeistungId,
                          int lehrerId);

} // namespace wlq
