// The SELECT subset the grade file needs:
//
//   SELECT * FROM table [WHERE condition] [ORDER BY column [ASC|DESC] {, column [ASC|DESC]}]
//   condition := term {OR term};  term := factor {AND factor};  factor := NOT factor |
//                (condition) | operand op operand | operand [NOT] LIKE operand |
//                operand IS [NOT] NULL
//   op := = <> < > <= >=;  operand := column | [column] | 'text' ('' inside) | number |
//         TRUE | FALSE | NULL | ?
//
// Values from outside always go in as `?` parameters. Comparisons follow SQL: anything
// compared with NULL is unknown (not true), NOT unknown stays unknown. Text compares
// without regard to case (the General sort order for letters and digits); numbers, dates
// and Booleans by value. LIKE uses * (any run) and ? (one character), also % and _.
// ORDER BY sorts by each column's own type, NULL first; ties keep storage order.
#pragma once

#include "jet/datapage.h"
#include "jet/tabledef.h"
#include "jet/value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jet {

class Database;
class PageFile;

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

// Every row of the table `def` (resolved by Database::tableDef beforehand) as
// "SELECT * FROM table" gives them: same rows, order and addresses. Read by up to `threads`
// threads, each over a consecutive run of the table's pages; the caller's thread reads the
// first. Of several failures the one of the earliest run is thrown (the one a single
// thread would have met). Reads only pages (PageFile::page), so other threads may read the
// same file meanwhile; nothing may write to it until this returns.
ResultSet readAllRows(PageFile& file, std::shared_ptr<const TableDef> def, unsigned threads = 1);

// Parses and runs `sql` on `db`. Throws QuerySyntax (with position), QueryParameter,
// NoSuchTable, NoSuchColumn.
ResultSet runQuery(Database& db, const std::string& sql, const std::vector<Value>& params);

// Checks the statement without running it (column names are not checked).
void checkQuerySyntax(const std::string& sql);

// The comparison used by WHERE and ORDER BY: <0, 0, >0. Both values must be non-NULL.
int compareValues(const Value& a, const Value& b);
// LIKE matching with * ? % _ wildcards, case-insensitive.
bool likeMatch(std::string_view text, std::string_view pattern);

} // namespace jet
