// Changing rows of Jet 4.0 tables: update, insert, delete.
//
// Every call is one atomic write (journal.h): it reads the current table definition,
// changes data pages, long-value pages, usage maps, the definition's row count and
// auto-number and every index the change touches, and commits. Any error (a value that
// does not fit its column, a duplicate in a unique index, an index key longer than an
// index page allows) is raised before anything reaches the file.
//
// Rows are addressed as a cursor reports them (TableCursor::address()): the original
// slot, even when the row's data was later moved to another page.
//
// Long values (memo, OLE): up to kInlineLongValue bytes stay inside the row; larger ones go
// to long-value pages ("LVAL"), as one row when they fit a page, else as a chain of rows
// each starting with the address of the next. The old value's rows are deleted on update.
//
// A row that grows beyond its page's room moves to another page of the table: its data is
// stored there in a slot flagged 0x8000 and the original slot keeps only the 4-byte
// address (flag 0x4000), so indexes and callers keep using the original address.
#pragma once

#include "jet/database.h"
#include "jet/journal.h"
#include "jet/rowwrite.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace jet {

constexpr std::size_t kInlineLongValue = 64;

using ColumnValues = std::vector<std::pair<std::string, Value>>;

class Writer {
public:
    explicit Writer(Database& db) : db_(db) {}

    // Sets the named columns of one row. Throws NoSuchColumn, Conversion, Corrupt,
    // Unsupported (e.g. a duplicate in a unique index) or Io.
    void update(std::string_view table, RowAddress row, const ColumnValues& changes);
    // Inserts a row; columns not named are NULL (Yes/No: No), auto-numbers are assigned.
    // Returns the new row's address.
    RowAddress insert(std::string_view table, const ColumnValues& values);
    // Inserts many rows in one write. The rows' index entries go into the trees one by one,
    // or, for more than 64 rows into a table holding fewer, the indexes are built whole.
    std::vector<RowAddress> insertMany(std::string_view table, const std::vector<ColumnValues>& rows);
    // The same for a table given by its definition page (system tables while a new
    // database is being built, before the catalogue lists them).
    std::vector<RowAddress> insertMany(std::uint32_t tdefPage, const std::vector<ColumnValues>& rows);
    // Deletes a row.
    void remove(std::string_view table, RowAddress row);
    // Deletes many rows in one write (an address given twice counts once). Each row's
    // index entries leave the trees in place, or, when more than a fiftieth of the table's
    // rows go (and more than 64), every index is built again from the rows that stay.
    // Pages left empty are released as remove() releases them. Returns the rows deleted.
    std::size_t removeMany(std::string_view table, std::vector<RowAddress> rows);

private:
    Database& db_;
};

// Several updates and deletes as one atomic write. While a WriteBatch is open on a
// database, Writer::update, remove and removeMany join its transaction instead of each
// committing its own; commit() makes all of them durable at once (one journal segment, one
// pair of syncs). A batch destroyed without commit(), or whose commit failed, leaves the
// file as it was before the batch, and the database forgets what it cached meanwhile.
// Readers of the same Database see the batch's changes while it runs. A writer call that
// throws inside a batch may have changed some of its pages: the batch is then broken and
// can only be abandoned. Inserts (BulkInsert, insert, insertMany) refuse to run inside a
// batch. A large batch spills as a long write does (journal.h).
class WriteBatch {
public:
    explicit WriteBatch(Database& db);
    ~WriteBatch();
    WriteBatch(const WriteBatch&) = delete;
    WriteBatch& operator=(const WriteBatch&) = delete;

    // Commits every change of the batch. Throws Io (the file is then as before the batch)
    // and std::logic_error for a broken batch. Once only.
    void commit();
    std::size_t changedPages() const;
    bool broken() const { return broken_; }
    // For the writer: the batch's transaction, and a call that failed inside it.
    Transaction& transaction() { return *tx_; }
    void markBroken() { broken_ = true; }

private:
    void abandon() noexcept;

    Database& db_;
    std::unique_ptr<Transaction> tx_;
    bool broken_ = false;
};

// Fills a table with many rows in one atomic write whose rows arrive in pieces, so that a
// caller never holds them all: each piece's rows go to pages at once (the write's changed
// pages spill as a long write's do, journal.h), and the index choice of insertMany holds
// for the whole write: once more than 64 rows and more rows than the table held before
// have arrived, every index is built once at finish() from its sorted entries (a scan of
// the table); up to then each row's entries go into the trees in place. insertMany is a
// bulk insert of one piece. Without finish() (an error, or destroyed early) the write is
// abandoned and the file stays as it was.
class BulkInsert {
public:
    BulkInsert(Database& db, std::string_view table);
    BulkInsert(Database& db, std::uint32_t tdefPage);
    ~BulkInsert();
    BulkInsert(const BulkInsert&) = delete;
    BulkInsert& operator=(const BulkInsert&) = delete;

    // Adds the rows (as Writer::insert takes them) and returns their addresses. After an
    // error the write is abandoned; later calls throw.
    std::vector<RowAddress> add(const std::vector<ColumnValues>& rows);
    // Row count, auto-number and indexes; commits. Once only.
    void finish();

private:
    std::vector<RowAddress> addRows(const std::vector<ColumnValues>& rows);

    struct State;
    Database& db_;
    std::unique_ptr<State> s_;
};

} // namespace jet
