// Table definitions (TDEF pages, type 0x02).
//
// A definition may span several pages chained by the 4-byte "next page" at offset 4; the
// parts after the first page's header are concatenated (each further page contributes
// its bytes from offset 8). Offsets in the concatenated buffer:
//   8  tdef length        16 row count        20 next auto-number
//   40 table type (0x4E user, 0x53 system)     41 max column count (deleted ones too)
//   43 variable column count   45 column count   47 logical index count
//   51 real index count    55 owned-pages map (row address)  59 free-space map
//   63 real index entries, 12 bytes each (row counts)
//   then 25 bytes per column:
//      0 type  5 column number  7 variable-column slot  11 precision / sort order
//      12 scale  15 flags  16 extra flags (0x01 compressed text)  21 fixed offset  23 length
//   then per column a 2-byte length + UCS-2 name
//   then 52 bytes per real index: 4 unknown, 10 x (2-byte column number or 0xFFFF, 1-byte
//      order 0x01 ascending), 4 usage map, 4 first index page, 4 unknown, 1 flags, 5 unknown
//   then 28 bytes per logical index: 4 unknown, 4 number, 4 real index number,
//      1 related table type, 4 related index, 4 related table page, 1 cascade updates,
//      1 cascade deletes, 1 type (0x01 primary key, 0x02 foreign key), 4 unknown
//   then per logical index a 2-byte length + UCS-2 name.
#pragma once

#include "jet/datapage.h"
#include "jet/pagefile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jet {

enum class ColumnType : std::uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
    Guid = 0x0F,
    Decimal = 0x10,
    SystemBinary = 0x11, // variable binary of system tables (MSysAccessObjects.Data)
};
const char* columnTypeName(std::uint8_t type);
bool isKnownColumnType(std::uint8_t type);

// Column flags.
constexpr std::uint8_t kColFixed = 0x01;
constexpr std::uint8_t kColNullable = 0x02;
constexpr std::uint8_t kColAutoLong = 0x04;
constexpr std::uint8_t kColReplication = 0x10;
constexpr std::uint8_t kColAutoGuid = 0x40;
constexpr std::uint8_t kColHyperlink = 0x80;
constexpr std::uint8_t kColExtCompressedText = 0x01;

struct ColumnDef {
    std::string name;
    std::uint8_t type = 0;          // a ColumnType value (kept raw: unknown types are reported, not guessed)
    std::uint16_t number = 0;       // bit in the null mask; counts deleted columns too
    std::uint16_t varIndex = 0;     // slot in the row's variable-offset table (variable columns)
    std::uint16_t fixedOffset = 0;  // offset after the 2-byte column count (fixed columns)
    std::uint16_t length = 0;       // bytes (text: 2 per character); 0 for memo/OLE
    std::uint8_t flags = 0;
    std::uint8_t extFlags = 0;
    std::uint8_t precision = 0;     // Decimal
    std::uint8_t scale = 0;         // Decimal
    std::uint16_t sortOrder = 0;    // Text/Memo: 0x0409 General
    std::uint8_t sortVersion = 0;   // Text/Memo: version of the sort order (0 = the legacy one of Access 2000-2003)
    bool isFixed() const { return (flags & kColFixed) != 0; }
    bool isNullable() const { return (flags & kColNullable) != 0; }
    bool isAutoNumber() const { return (flags & (kColAutoLong | kColAutoGuid)) != 0; }
    bool compressedText() const { return (extFlags & kColExtCompressedText) != 0; }
};

struct IndexColumn {
    std::uint16_t columnNumber = 0;
    bool ascending = true;
};

constexpr std::uint8_t kIndexUnique = 0x01;
constexpr std::uint8_t kIndexIgnoreNulls = 0x02;
constexpr std::uint8_t kIndexRequired = 0x08;

// Physical index: the B-tree and its key columns.
struct RealIndex {
    std::vector<IndexColumn> columns;
    std::uint32_t usageMap = 0;     // packed row address
    std::uint32_t firstPage = 0;    // root page of the tree
    std::uint8_t flags = 0;         // kIndexUnique, kIndexIgnoreNulls, kIndexRequired
    std::uint32_t rowCount = 0;     // from the real-index entry of the header
};

// Logical index: a named view of a real index (several may share one).
struct LogicalIndex {
    std::string name;
    std::uint32_t number = 0;
    std::uint32_t realIndex = 0;    // into TableDef::realIndexes
    std::uint8_t type = 0;          // 0x01 primary key, 0x02 foreign key
    std::uint8_t relatedTableType = 0;
    std::uint32_t relatedIndex = 0xFFFFFFFF;
    std::uint32_t relatedTablePage = 0;
    bool cascadeUpdates = false;
    bool cascadeDeletes = false;
    bool isPrimaryKey() const { return type == 0x01; }
    bool isForeignKey() const { return type == 0x02; }
};

// TableDef::tableType of a system table (user tables: 0x4E).
constexpr std::uint8_t kTableTypeSystem = 0x53;

struct TableDef {
    std::uint32_t page = 0;         // first TDEF page: the table's identity
    std::vector<std::uint32_t> pages; // every TDEF page of the chain
    std::uint32_t rowCount = 0;
    std::uint32_t nextAutoNumber = 0;
    std::uint8_t tableType = 0;
    std::uint16_t maxColumns = 0;
    std::uint16_t variableColumns = 0;
    std::vector<ColumnDef> columns;  // ordered by column number
    std::vector<RealIndex> realIndexes;
    std::vector<LogicalIndex> indexes;
    RowAddress ownedPages;           // usage map of the table's data pages
    RowAddress freeSpacePages;

    // Column by name without regard to case; nullptr when absent.
    const ColumnDef* findColumn(std::string_view name) const;
    int columnIndex(std::string_view name) const; // -1 when absent
};

// Bytes a fixed-length column takes in a row (Yes/No lives in the null mask: 0).
std::size_t fixedColumnSize(const ColumnDef& c);

// Reads and checks the definition starting at `page`.
TableDef readTableDef(PageFile& file, std::uint32_t page);

} // namespace jet
