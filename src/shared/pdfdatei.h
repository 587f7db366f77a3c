#pragma once
// The one way the program writes a PDF file: a QPdfWriter over AtomicFile. The new file is
// the teacher's alone (0600: lists and reports show pupils' data, whatever the umask), and
// an existing one stays byte for byte until the new one is whole and synced. Qt's printer
// writes a PDF file ("In PDF-Datei drucken") with a plain QFile of its own, in place and
// without checking a write; printing to a file goes through here instead
// (widgets/druckausgabe.h).
#include <QString>

#include <functional>

class QPdfWriter;

namespace wlq {

// `paint` sets the writer up (page layout, resolution, title, creator), paints every page
// and answers '' or a German error text. Returns '' when the file is in place, else the
// German error ("Die Datei … kann nicht geschrieben werden: Schreibfehler (Datenträger
// voll?)"; what `paint` answered when the file itself took every byte); the cause is logged
// (category "wlq.file").
QString WritePdfFile(const QString& fileName, const std::function<QString(QPdfWriter& pdf)>& paint);

} // namespace wlq
