#pragma once
// How the grid's cells compare when sorted: numbers, dates and text, each in its style.
#include <QCollatorSortKey>
#include <QDate>
#include <QString>

#include <optional>

namespace wlq {

// How a column compares its cells when sorted.
enum class SortStyle {
    Text,   // without regard to case
    Number, // German or English decimal mark; empty and non-numbers sort before numbers
    Date,   // d.M.yyyy (also yy) or ISO yyyy-MM-dd; empty and non-dates sort first
};

// Compares two cell texts in the given style: <0, 0, >0.
int CompareCells(const QString& a, const QString& b, SortStyle style);

// One cell as a sort compares it: its number or date where the column sorts so, and its
// collation key for the text comparison (numbers and dates fall back to it when neither
// cell holds one). A sort of many rows prepares each distinct text once.
struct CellSortKey {
    std::optional<double> number;
    std::optional<QDate> date;
    QCollatorSortKey text;
};

CellSortKey CellSortKeyOf(const QString& text, SortStyle style);
// CompareCells on prepared keys.
int CompareSortKeys(const CellSortKey& a, const CellSortKey& b, SortStyle style);

} // namespace wlq
