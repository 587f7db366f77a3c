#pragma once
// Column states of a table view's header to and from the state string of the window
// records (core/config/columnstates.h).
#include "core/config/columnstates.h"

class QHeaderView;
class QTableView;

namespace wlq {

// Reads widths, order and visibility of a header view. With allVisible every column is
// written as visible (what the main window stores at close).
QString GetColumnStates(const QHeaderView* header, bool allVisible = false);
QString GetColumnStates(const QTableView* view, bool allVisible = false);

// Sets widths, order and visibility from a state string. False, and the header left
// exactly as it was, when the string is empty or broken or was saved for a grid with
// another number of columns.
bool ApplyColumnStates(QHeaderView* header, const QString& states);
bool ApplyColumnStates(QTableView* view, const QString& states);

} // namespace wlq
