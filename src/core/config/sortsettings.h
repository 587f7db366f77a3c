#pragma once
// Sort-settings string of a grid, as kept in the window records of the settings file
// ("Sortierung_1..3"):
//
//   n#c0:o0,c1:o1,...,
//
// n is the number of sort keys, then one entry per key in key order, each followed by ",":
// the real column index and "A" (ascending) or "D" (descending). "0#" stores a grid that is
// not sorted; an empty text stores nothing. A missing final "," is accepted on reading;
// writing always ends each entry with ",".
#include <QList>
#include <QString>
#include <Qt>
#include <optional>

namespace wlq {

// One key of a grid's sort.
struct SortKey {
    int column = 0; // real column
    Qt::SortOrder order = Qt::AscendingOrder;
    bool operator==(const SortKey&) const = default;
};

// Parses a sort-settings string. Empty when the text is empty, n is not a number or does
// not match the entries, a column is not a number or negative, a direction is not A or D,
// or a column appears twice.
std::optional<QList<SortKey>> ParseSortSettings(const QString& settings);
QString FormatSortSettings(const QList<SortKey>& keys);

} // namespace wlq
