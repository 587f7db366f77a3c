/*
 * Builds a result set's name lookup once: each column name lowered to ASCII and sorted, so that
 * value(name) on every row is a binary search. Names that are not plain ASCII, or are longer than
 * 64 bytes, make lookups fall back to TableDef::columnIndex. The cursor starts before the first
 * row at -1, and next() stops just past the last row.
 */
#include "jet/resultset.h"

#include "jet/error.h"

#include <algorithm>
#include <string>

namespace jet {

namespace {

constexpr std::size_t kMaxIndexedName = 64;

// The ASCII lower case of `name` into `out`; false when it is not plain ASCII or too long.
bool asciiLower(std::string_view name, char (&out)[kMaxIndexedName], std::size_t& len)
{
    // Longer names would not fit the fixed buffer; returning false sends them to the definition's
    // own search.
    if (name.size() > kMaxIndexedName)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 0x80)
            return false;
        // Only A to Z change, so 'Qty' becomes 'qty' and every other byte stays as it is.
        out[i] = char(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    }
    len = name.size();
    return true;
}

} // namespace

ResultSet::ResultSet(std::shared_ptr<const TableDef> def, std::vector<ResultRow> rows)
    : def_(std::move(def)), rows_(std::make_shared<const std::vector<ResultRow>>(std::move(rows)))
{
    if (!def_)
        return;
    byName_.reserve(def_->columns.size());
    for (std::size_t i = 0; i < def_->columns.size(); ++i) {
        char lower[kMaxIndexedName];
        std::size_t len = 0;
        if (!asciiLower(def_->columns[i].name, lower, len)) {
            // One unindexable column empties the whole list, since a partial list would miss names
            // that must still be found by the definition's comparison.
            byName_.clear();
            return;
        }
        byName_.emplace_back(std::string(lower, len), int(i));
    }
    // The first of equal names wins, as in the table definition's own search.
    std::stable_sort(byName_.begin(), byName_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

int ResultSet::columnIndex(std::string_view name) const
{
    if (!def_)
        return -1;
    char lower[kMaxIndexedName];
    std::size_t len = 0;
    // A non-ASCII or over-long name being looked up also takes the definition's comparison.
    if (byName_.empty() || !asciiLower(name, lower, len))
        return def_->columnIndex(name);
    const std::string_view key(lower, len);
    auto it = std::lower_bound(byName_.begin(), byName_.end(), key,
                               [](const auto& e, std::string_view k) { return std::string_view(e.first) < k; });
    return it != byName_.end() && it->first == key ? it->second : -1;
}

const std::shared_ptr<const std::vector<ResultRow>>& ResultSet::noRows()
{
    // One shared empty row list, so a default or moved-from result never holds a null rows_.
    static const auto none = std::make_shared<const std::vector<ResultRow>>();
    return none;
}

bool ResultSet::next()
{
    // Advancing stops at size(), so repeated calls at the end keep returning false without pos_
    // growing.
    if (pos_ < long(rows_->size()))
        ++pos_;
    return atRow();
}

const ResultRow& ResultSet::row() const
{
    // Before the first next() or after the end, there is no row to read.
    if (!atRow())
        throw JetError(ErrorKind::NoSuchColumn, "the result is not on a row");
    return (*rows_)[std::size_t(pos_)];
}

const Value& ResultSet::value(std::size_t column) const
{
    const ResultRow& r = row();
    if (column >= r.values.size())
        throw JetError(ErrorKind::NoSuchColumn, "column index " + std::to_string(column) + " out of range");
    return r.values[column];
}

const Value& ResultSet::value(std::string_view name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw JetError(ErrorKind::NoSuchColumn, "the result has no column named '" + std::string(name) + "'");
    return value(std::size_t(i));
}

} // namespace jet
