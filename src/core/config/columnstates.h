#pragma once
#include <QList>
#include <QString>
#include <optional>

namespace wlq {

// Column-state string of a grid, as kept in the window records of the settings file:
//
//   n#w0,w1,...,#o0,o1,...,#v0,v1,...,
//
// n is the number of columns, hidden ones included. Then three lists with one entry per
// column, each entry followed by ",": the width of logical column i, the logical column
// shown at visual position i, and the visibility of logical column i (1 shown, 0 hidden).
// A missing final "," is accepted on reading; writing always ends each entry with ",".
struct ColumnStates {
    QList<int> widths;   // per logical column, pixels
    QList<int> order;    // order[visual] = logical
    QList<bool> visible; // per logical column
    int count() const { return int(widths.size()); }
};

// Parses a state string. Empty when the text is empty, a number is not a number, the
// three lists do not each hold exactly n entries, or the order is not a permutation of
// 0..n-1 (a damaged order would lose columns).
std::optional<ColumnStates> ParseColumnStates(const QString& states);
QString FormatColumnStates(const ColumnStates& states);

// The same state string with every column marked visible: parts 1 to 3 kept as they are,
// the visibility part replaced by n times "1,". An empty text stays empty.
QString SetColumnStatesVisible(const QString& states);

} // namespace wlq
