// jet: our Jet 4.0 database engine (read, write, create, compact), plain C++ without Qt and
// without anything else of ours.
//
// The Jet 4.0 database as the rest of the program sees it: open with a password, list the
// user tables, open cursors on tables, run the SELECT subset (query.h).
//
// Layers below (each usable on its own, e.g. by a writer):
//   pagefile.h  file, lock, header, page decoding
//   datapage.h  data pages, row slots, usage maps
//   tabledef.h  table definitions
//   rowreader.h row decoding, long values, table scans
//   catalog     MSysObjects (table definition on page 2): Id (TDEF page in the low 24
//               bits), ParentId, Name, Type (1 = local table), Flags (0x80000000 or
//               0x00000002 = system object)
#pragma once

#include "jet/pagefile.h"
#include "jet/resultset.h"
#include "jet/rowreader.h"
#include "jet/tabledef.h"
#include "jet/value.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jet {

constexpr std::uint32_t kCatalogPage = 2;
constexpr int kObjectTypeTable = 1;
constexpr std::uint32_t kObjectSystemFlags = 0x80000002u;

struct CatalogEntry {
    std::int32_t id = 0;
    std::int32_t parentId = 0;
    std::string name;
    int type = 0;
    std::uint32_t flags = 0;
    std::uint32_t tdefPage() const { return std::uint32_t(id) & 0x00FFFFFFu; }
    bool isUserTable() const { return type == kObjectTypeTable && (flags & kObjectSystemFlags) == 0; }
};

class TableCursor;
class WriteBatch;

// A relationship between two tables as MSysRelationships records it: one row per column
// pair, all named szRelationship; szReferencedObject / szReferencedColumn name the primary
// table ("one" side) and its column, szObject / szColumn the related table and its column,
// icolumn the pair's place; grbit holds the flags below.
constexpr std::uint32_t kRelationshipOneToOne = 0x00000001;
constexpr std::uint32_t kRelationshipNotEnforced = 0x00000002;
constexpr std::uint32_t kRelationshipCascadeUpdates = 0x00000100;
constexpr std::uint32_t kRelationshipCascadeDeletes = 0x00001000;

struct Relationship {
    std::string name;
    std::string primaryTable, relatedTable;
    std::uint32_t primaryPage = 0, relatedPage = 0; // definition pages (0: the table is missing)
    std::vector<std::string> primaryColumns, relatedColumns; // pairs in their order
    std::uint32_t flags = 0;
    bool enforced() const { return (flags & kRelationshipNotEnforced) == 0; }
    bool cascadeUpdates() const { return (flags & kRelationshipCascadeUpdates) != 0; }
    bool cascadeDeletes() const { return (flags & kRelationshipCascadeDeletes) != 0; }
};

struct OpenOptions {
    PageFile::Access access = PageFile::Access::Auto;
    // When false, the password is not checked (tools that inspect a file's structure).
    bool checkPassword = true;
};

class Database {
public:
    // Opens and locks the file. A database with a password opens only with that
    // password (compared exactly); one without opens with any password.
    // Throws JetError (FileNotFound, Locked, EmptyFile, NotJet, UnsupportedVersion,
    // Corrupt, WrongPassword, Io).
    explicit Database(const std::string& path, const std::string& password = {}, OpenOptions options = {});

    PageFile& file() { return file_; }
    const HeaderInfo& header() const { return file_.header(); }
    bool hasPassword() const { return !file_.header().password.empty(); }

    // Every catalogue entry in storage order.
    const std::vector<CatalogEntry>& catalog();
    // User tables (no system tables), in catalogue order.
    std::vector<std::string> tableNames();
    bool hasTable(std::string_view name);
    // Definition of a user or system table by name (case-insensitive); NoSuchTable if absent.
    std::shared_ptr<const TableDef> tableDef(std::string_view name);
    // Forgets cached catalogue and definitions (after a writer changed them).
    void invalidate();
    // Forgets the cached definition of one table (after a writer changed it).
    void forgetTable(std::uint32_t tdefPage) { defs_.erase(tdefPage); }

    // Long-value pages of each table (by definition page) that had room left after the
    // last write that used them; a write stores a new long value there before it takes a
    // fresh page (writer.cpp). A long-value page names no owner, so the lists are learnt
    // by writes through this object only and checked against the page before each use.
    std::map<std::uint32_t, std::vector<std::uint32_t>>& longValueRoom() { return longValueRoom_; }

    // The batch write open on this database (writer.h), or null: the writer's updates and
    // deletes join it instead of committing each.
    WriteBatch* batch() const { return batch_; }
    void setBatch(WriteBatch* b) { batch_ = b; }

    // The relationships the file records (read once; a write to MSysRelationships or
    // invalidate() has them read again). A file without MSysRelationships has none.
    const std::vector<Relationship>& relationships();
    void forgetRelationships() { relationshipsRead_ = false; }

    // A cursor over all rows of a table in storage order.
    TableCursor openTable(std::string_view name);
    // Runs a statement of the supported SELECT subset with `?` parameters (query.h; defined
    // in query.cpp).
    ResultSet query(const std::string& sql, const std::vector<Value>& params = {});

private:
    PageFile file_;
    bool catalogRead_ = false;
    std::vector<CatalogEntry> catalog_;
    std::map<std::uint32_t, std::shared_ptr<const TableDef>> defs_;
    std::map<std::uint32_t, std::vector<std::uint32_t>> longValueRoom_;
    WriteBatch* batch_ = nullptr;
    bool relationshipsRead_ = false;
    std::vector<Relationship> relationships_;
};

// Iterates the rows of one table. Values are decoded lazily per row.
class TableCursor {
public:
    TableCursor(PageFile& file, std::shared_ptr<const TableDef> def);
    // A cursor over the rows `scanner` (made for `def`, e.g. a part of RowScanner::split) scans.
    TableCursor(PageFile& file, std::shared_ptr<const TableDef> def, RowScanner scanner);
    // Throws Unsupported for a column of a type the cursor cannot decode (its constructors do).
    static void checkColumnTypes(const TableDef& def);
    const TableDef& def() const { return *def_; }
    // Moves to the next row; false at the end.
    bool next();
    // Value of the current row by position in def().columns or by name (case-insensitive;
    // NoSuchColumn when absent).
    const Value& value(std::size_t column);
    const Value& value(std::string_view name);
    bool hasColumn(std::string_view name) const { return def_->columnIndex(name) >= 0; }
    // Every value of the current row.
    const std::vector<Value>& values();
    // Every value of the row, handed over (the cursor keeps none of them for this row).
    std::vector<Value> takeValues();
    RowAddress address() const { return scanner_.address(); }

private:
    void decodeAll();
    PageFile& file_;
    std::shared_ptr<const TableDef> def_;
    RowScanner scanner_;
    std::vector<ColumnSlice> slices_;
    std::vector<Value> values_;
    std::vector<bool> decoded_;
    bool onRow_ = false;
};

} // namespace jet
