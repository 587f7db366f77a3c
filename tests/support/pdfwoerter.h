#pragma once
// What pdftotext reads of a printed table's words and their places.
#include <QString>
#include <QStringList>

namespace wlqtest {

// Words of a printed table that do not stand whole in their cells, read from the PDF by
// pdftotext -bbox: a word reaching left of the page's leftmost word (a right-aligned text
// cut at its cell's left edge) or overlapping another word on its line (a text running on
// under its neighbour's cell). Each as "page n: word"; a test failure when pdftotext fails.
QStringList pdfUeberstehendeWoerter(const QString& pdf);

} // namespace wlqtest
