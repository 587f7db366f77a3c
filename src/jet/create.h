// Creating Jet 4.0 databases and tables.
//
// A new database gets the header page (code page 1252, General sort order, the password
// masked with the creation date, optionally a page-encoding key), the global usage map on
// page 1, the catalogue MSysObjects on page 2 and the system tables Access expects
// (MSysACEs, MSysQueries, MSysRelationships, MSysAccessObjects) with the catalogue's
// containers (Tables, Databases, Relationships, Forms, Reports, Scripts, Modules, SysRel,
// DataAccessPages) and MSysDb. The file is built under a temporary name beside the target
// and renamed into place when complete.
//
// A table definition written here has: one 25-byte entry per column (numbers in order,
// fixed columns packed in order, variable ones numbered in order, text and memo with
// Unicode compression), one 52-byte entry per physical index and one 28-byte entry per
// named index (primary key type 1), a page of usage maps (owned pages, pages with free
// space, one per index) and an empty leaf page per index.
#pragma once

#include "jet/database.h"
#include "jet/tabledef.h"

#include <optional>
#include <string>
#include <vector>

namespace jet {

struct NewColumn {
    std::string name;
    ColumnType type = ColumnType::Text;
    std::uint16_t length = 0;   // Text: characters (default 255); Binary: bytes (default 255)
    bool autoNumber = false;    // Long: numbered 1, 2, ...; Guid: random
    std::uint8_t precision = 18, scale = 0; // Decimal
    // Copying a column (newTableLike): its stored flags and extra flags (nullable, auto
    // number, hyperlink, Unicode compression ...) taken as they are instead of derived.
    std::optional<std::uint8_t> flags{}, extFlags{};
    // Text and memo: the sort order of their index keys and its version (default General,
    // legacy version); a copy keeps the source column's.
    std::uint16_t sortOrder = 0x0409;
    std::uint8_t sortVersion = 0;
};

struct NewIndex {
    std::string name;
    std::vector<std::string> columns; // ascending
    bool primaryKey = false;          // implies unique and required
    bool unique = false;
    bool ignoreNulls = false;
    // Copying an index (newTableLike): the descending columns, the physical index of an
    // earlier index that this one shares, and the foreign-key fields of a relationship's
    // index (type 2), with the related table's definition page in the new file.
    std::vector<bool> descending{};   // per column; empty = all ascending
    int sharesWith = -1;              // position of an earlier index in NewTable::indexes
    std::optional<std::uint32_t> number{}; // as stored (relationships name indexes by it)
    std::optional<std::uint8_t> flags{};   // the physical index's flags byte as stored
    std::uint8_t type = 0;            // 0 plain, 1 primary key (from primaryKey), 2 foreign key
    std::uint8_t relatedTableType = 0;
    std::uint32_t relatedIndex = 0xFFFFFFFF;
    std::uint32_t relatedTablePage = 0;
    bool cascadeUpdates = false, cascadeDeletes = false;
};

struct NewTable {
    std::string name;
    std::vector<NewColumn> columns;
    std::vector<NewIndex> indexes;
    bool system = false; // a system table (MSys...)
};

struct CreateOptions {
    std::string password;      // at most 20 characters; empty = none
    bool encodePages = false;  // RC4 page encoding with a random key
    std::uint32_t databaseKey = 0; // with encodePages: this key (0 = random)
    double creationDate = 0;   // Jet days; 0 = now
    std::uint16_t codePage = 0x04E4, sortOrder = 0x0409, sortVersion = 0;
    // Only the header, the global usage map and an empty catalogue: the caller (compaction)
    // adds every table and every catalogue row itself.
    bool bare = false;
    std::optional<NewTable> catalog{}; // the catalogue's definition (default: the one Access writes)
};

// Creates a new, empty database (refuses to overwrite an existing file: Io).
void createDatabase(const std::string& path, const CreateOptions& options = {});

// Adds a user table (NoSuchTable never; Unsupported when the name exists already, a
// column or index is invalid, or the definition does not fit one page).
void createTable(Database& db, const NewTable& def);

// Writes the definition of a table at `tdefPage` (a page the caller allocated) without a
// catalogue row; returns nothing, throws like createTable.
void createTableDefinition(Database& db, const NewTable& def, std::uint32_t tdefPage);

// The definition of an existing table, as a new table (for copying it): columns with
// their flags, every index including relationships' (related table page as in the
// source: the caller maps it), descending columns and shared physical indexes.
NewTable newTableLike(const TableDef& def, std::string name);

} // namespace jet
