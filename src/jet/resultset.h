// The rows a query gives (query.h, Database::query): read completely when the query runs,
// walked with a cursor, values found by column position or name.
#pragma once

#include "jet/datapage.h"
#include "jet/tabledef.h"
#include "jet/value.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace jet {

struct ResultRow {
    RowAddress address;        // slot of the row in the table
    std::vector<Value> values; // in the order of ResultSet::columns()
};

// Rows of a query, read completely when the query runs. Iterate with next() like a cursor.
// The rows never change once read: copies share them, each with a cursor of its own (so
// threads may walk one result at once, each through its own copy).
class ResultSet {
public:
    ResultSet() = default;
    ResultSet(std::shared_ptr<const TableDef> def, std::vector<ResultRow> rows);
    ResultSet(const ResultSet&) = default;
    ResultSet& operator=(const ResultSet&) = default;
    // A result moved from holds no rows (as an emptied vector did).
    ResultSet(ResultSet&& o) noexcept
        : def_(std::move(o.def_)), rows_(std::exchange(o.rows_, noRows())), pos_(std::exchange(o.pos_, -1)),
          byName_(std::move(o.byName_))
    {
    }
    ResultSet& operator=(ResultSet&& o) noexcept
    {
        def_ = std::move(o.def_);
        rows_ = std::exchange(o.rows_, noRows());
        pos_ = std::exchange(o.pos_, -1);
        byName_ = std::move(o.byName_);
        return *this;
    }

    const TableDef& def() const { return *def_; }
    std::size_t columnCount() const { return def_->columns.size(); }
    const std::string& columnName(std::size_t i) const { return def_->columns.at(i).name; }
    bool hasColumn(std::string_view name) const { return columnIndex(name) >= 0; }
    // Position of the column, found without regard to case as TableDef::columnIndex; -1 when absent.
    int columnIndex(std::string_view name) const;
    std::size_t rowCount() const { return rows_->size(); }
    const std::vector<ResultRow>& rows() const { return *rows_; }

    // Cursor over the rows: next() moves to the first row on its first call.
    bool next();
    void rewind() { pos_ = -1; }
    // Puts the cursor on row `row` (0-based); past the last row it is on no row. False then.
    bool seek(std::size_t row)
    {
        pos_ = row < rows_->size() ? long(row) : long(rows_->size());
        return atRow();
    }
    bool atRow() const { return pos_ >= 0 && std::size_t(pos_) < rows_->size(); }
    const Value& value(std::string_view column) const; // NoSuchColumn when absent
    const Value& value(std::size_t column) const;
    const ResultRow& row() const;

private:
    std::shared_ptr<const TableDef> def_;
    static const std::shared_ptr<const std::vector<ResultRow>>& noRows();
    std::shared_ptr<const std::vector<ResultRow>> rows_ = noRows();
    long pos_ = -1;
    // Values are looked up by name per row and column: the names in ASCII lower case,
    // sorted, with their positions. Empty when a name is not plain ASCII (those take the
    // table definition's own comparison).
    std::vector<std::pair<std::string, int>> byName_;
};

} // namespace jet
