#pragma once
// Printing through a QPrinter that the print dialog may have turned into a PDF file ("In
// PDF-Datei drucken"): Qt's printer would write that file itself, in place (an existing file
// cut off on a full disk, its old rights kept) and without a word about a failed write. The
// pages then go through the program's PDF writer instead (shared/pdfdatei.h: the old file
// kept until the new one is whole, 0600, the failure named); a printer and the preview get
// them as before.
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPrinter;

namespace wlq {

// The printer, printing for real (not into a preview), writes a PDF file of its own.
bool SchreibtPdfDatei(const QPrinter& printer);

// Paints through `paint` (every page; '' or a German error text) onto the printer, or, when
// it writes a PDF file, into that file with the printer's page layout, resolution, document
// name, creator and PDF version. '' or the German error text.
QString DruckeAuf(QPrinter& printer, const std::function<QString(QPagedPaintDevice& device)>& paint);

} // namespace wlq
