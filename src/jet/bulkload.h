// Filling a table of a database under construction (compaction) in one pass.
//
// Rows arrive in the order they are to be stored. Each data page is assembled in memory
// and written once when the next row no longer fits; long values (memo, OLE) longer than
// kInlineLongValue go to long-value pages filled the same way. The write is committed in
// pieces of at most kLoaderChunkPages changed pages, so memory stays bounded by one piece
// and the page cache whatever the table's size: this is only sound for a file that no one
// else reads and that is thrown away when the work fails (compaction builds its copy under
// a temporary name). At the end the table's row count and auto-number are set and every
// index is built once from its sorted entries.
// The first index's entries are taken while the rows are added; the others (and an index
// over a memo or OLE column, whose key reads the stored long value) come from a scan of the
// stored rows at the end, one index at a time, so that memory holds the entries of one
// index, not of all of them, and those within the sort budget (indexsort.h): an index
// larger than that is sorted in runs spilled beside the file and merged into the build.
#pragma once

#include "jet/database.h"
#include "jet/indexwrite.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/rowwrite.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace jet {

constexpr std::size_t kLoaderChunkPages = 2048; // 8 MiB of changed pages per commit

class TableLoader {
public:
    // `name` is the table's name for messages.
    TableLoader(Database& db, std::uint32_t tdefPage, std::string name);
    ~TableLoader();
    TableLoader(const TableLoader&) = delete;
    TableLoader& operator=(const TableLoader&) = delete;

    const TableDef& def() const { return def_; }
    // Adds one row: one ColumnData per column of def() in its stored form, except that a
    // memo or OLE column carries its content (the loader stores it). Throws Unsupported
    // for a row that does not fit a page.
    void add(std::vector<ColumnData>& cols);
    // Writes what is left, the row count and auto-number, and builds every index (throws
    // Unsupported for a duplicate in a unique index).
    void finish();
    std::size_t rows() const { return rows_; }

private:
    struct Filling {
        std::uint32_t page = 0; // 0: none yet
        DataPageImage img;
    };
    void flush(Filling& f);
    RowAddress place(Filling& f, std::uint32_t owner, std::vector<std::uint8_t> bytes, std::uint16_t flags);
    std::string storeLong(const std::string& content);
    void commitIfLarge();

    Database& db_;
    TableDef def_;
    std::string name_;
    std::unique_ptr<Transaction> tx_;
    Filling data_, lval_;
    std::size_t rows_ = 0;
    std::optional<std::uint32_t> lastAuto_;
    // Per real index: its entries so far, or none when it is built from a scan (all but one).
    std::vector<std::unique_ptr<IndexSorter>> entries_;
};

} // namespace jet
