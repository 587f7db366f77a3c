#pragma once
#include <QChar>
#include <QList>
#include <QStringList>

namespace wlq {

class Grid;

// The competence grid: "#", "Gruppe", "Kompetenz" and the four levels "sicher",
// "recht gut", "unsicher", "noch nicht".
QStringList KompetenzGridTitel();

// The rows of the competence grid for the list lines, one row of seven texts per line:
// the line number (from 1), field 2 (group), field 3 (competence) and the level text in the
// column of its level. A line's level part follows sep + "KN:" as "<1..4>:<text>"; other
// numbers show no level. Every line is cut before sep + "KN:" (the list is changed).
// The group shows only on the first row of a run of rows with the same group.
QList<QStringList> KompetenzGridZeilen(QStringList& list, QChar sep);

// Fills the grid: titles, the rows above, two fixed columns, columns and rows sized to
// their texts; textColWidth > 0 sets the width of the competence column.
void FillKompetenzGrid(Grid& grid, QStringList& list, QChar sep, int textColWidth);
// Columns and rows sized to their texts again (after a change of font); textColWidth > 0
// sets the width of the competence column.
void FitKompetenzGrid(Grid& grid, int textColWidth);

} // namespace wlq
