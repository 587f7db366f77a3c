#pragma once
// Our layout file format (".rLG", ".rKL" and the templates): UTF-8 text, one statement per
// line, blocks closed by "end". Described in docs/formats.md. Files of other report
// programs are refused; a damaged file gives an error with its line, never a partial layout.
#include "core/report/layout.h"

#include <QByteArray>
#include <QString>

namespace wlq::report {

// The first line of every layout file, followed by a blank and the format version.
inline const char kLayoutMagic[] = "WLQ-Report";
constexpr int kLayoutVersion = 1;

// Reads a layout from file bytes. On failure *error says what and where ("Zeile 12: ...")
// and *out is untouched.
bool parseLayout(const QByteArray& bytes, ReportLayout* out, QString* error);

// The text of a layout. parseLayout(writeLayout(x)) gives x back.
QByteArray writeLayout(const ReportLayout& layout);

// Reads a layout file. The error is the whole German message for the teacher:
// "Reportdatei '<file>' kann nicht gelesen werden: ...".
bool loadLayoutFile(const QString& fileName, ReportLayout* out, QString* error);

// Writes a layout file in one step (a temporary file renamed into place, so the old file
// stays whole when writing fails). Lengths are written to a hundredth of a millimetre. The
// text is read back before it is written, so a layout that would not load again is never
// saved. Error as for loading.
bool saveLayoutFile(const ReportLayout& layout, const QString& fileName, QString* error);

} // namespace wlq::report
