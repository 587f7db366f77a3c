/*
 * Names column types and parses a table definition. readTableDef follows the next-page chain,
 * joins the pages into one buffer and then reads the sections in file order: header, real-index
 * row counts, column entries, column names, real-index entries, logical-index entries and index
 * names. Each section's position depends on the counts and name lengths that come before it.
 * Columns are sorted by number only at the end, after each name has been matched to its entry in
 * file order.
 */
#include "jet/tabledef.h"

#include "jet/datapage.h"
#include "jet/text.h"

#include <algorithm>
#include <set>

namespace jet {

namespace {
constexpr std::size_t kColumnEntry = 25;
constexpr std::size_t kRealIndexHeaderEntry = 12;
constexpr std::size_t kRealIndexEntry = 52;
constexpr std::size_t kLogicalIndexEntry = 28;
// Upper bound on the pages in one definition chain.
constexpr std::size_t kMaxTdefPages = 256;
} // namespace

const char* columnTypeName(std::uint8_t type)
{
    switch (type) {
    case 0x01: return "Boolean";
    case 0x02: return "Byte";
    case 0x03: return "Integer";
    case 0x04: return "Long Integer";
    case 0x05: return "Currency";
    case 0x06: return "Single";
    case 0x07: return "Double";
    case 0x08: return "DateTime";
    case 0x09: return "Binary";
    case 0x0A: return "Text";
    case 0x0B: return "OLE";
    case 0x0C: return "Memo";
    case 0x0F: return "Replication ID";
    case 0x10: return "Decimal";
    case 0x11: return "System Binary";
    default: return "Unknown";
    }
}

// 0x0D and 0x0E lie between the two ranges and count as unknown, as does anything above 0x11.
bool isKnownColumnType(std::uint8_t type) { return (type >= 0x01 && type <= 0x0C) || (type >= 0x0F && type <= 0x11); }

const ColumnDef* TableDef::findColumn(std::string_view name) const
{
    int i = columnIndex(name);
    return i < 0 ? nullptr : &columns[std::size_t(i)];
}

int TableDef::columnIndex(std::string_view name) const
{
    // A linear search that returns the first match, so with duplicate names the later ones are
    // never found. After readTableDef, the returned position is in column-number order.
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (equalsNoCase(columns[i].name, name))
            return int(i);
    return -1;
}

TableDef readTableDef(PageFile& file, std::uint32_t first)
{
    TableDef t;
    t.page = first;
    std::vector<std::uint8_t> buf;
    std::set<std::uint32_t> seen;
    for (std::uint32_t p = first; p != 0;) {
        // The seen set stops a chain that loops back, and the size check stops a chain longer than
        // 256 distinct pages; both are reported as a loop.
        if (!seen.insert(p).second || seen.size() > kMaxTdefPages)
            corrupt("the definition chain of table page " + std::to_string(first) + " loops");
        PagePtr page = file.page(p);
        Bytes b(*page);
        if (b[0] != kPageTableDef)
            corrupt("page " + std::to_string(p) + " should be a table definition but is of type " + std::to_string(b[0]));
        t.pages.push_back(p);
        // The first page is copied whole so the header offsets apply unchanged; later pages add
        // only their bytes after the 8-byte page header.
        if (buf.empty())
            buf.assign(b.begin(), b.end());
        else
            buf.insert(buf.end(), b.begin() + 8, b.end());
        p = rd32(b, 4);
    }
    Bytes d(buf);
    t.rowCount = rd32(d, 16);
    t.nextAutoNumber = rd32(d, 20);
    t.tableType = rd8(d, 40);
    t.maxColumns = rd16(d, 41);
    t.variableColumns = rd16(d, 43);
    std::uint16_t numCols = rd16(d, 45);
    std::uint32_t numIdx = rd32(d, 47);
    std::uint32_t numReal = rd32(d, 51);
    t.ownedPages = RowAddress::fromPacked(rd32(d, 55));
    t.freeSpacePages = RowAddress::fromPacked(rd32(d, 59));
    // Caps the counts before they size the later reads, so a damaged header cannot trigger huge
    // loops.
    if (numIdx > 1000 || numReal > 1000)
        corrupt("table page " + std::to_string(first) + " claims " + std::to_string(numIdx) + " indexes");

    std::size_t pos = 63;
    need(d, pos, numReal * kRealIndexHeaderEntry, "real index counts");
    std::vector<std::uint32_t> realRowCounts;
    for (std::uint32_t i = 0; i < numReal; ++i)
        realRowCounts.push_back(rd32(d, pos + i * kRealIndexHeaderEntry + 4));
    pos += numReal * kRealIndexHeaderEntry;

    // The whole column array is checked once, so the fixed offsets read inside each 25-byte entry
    // need no further checks.
    need(d, pos, std::size_t(numCols) * kColumnEntry, "column definitions");
    for (std::uint16_t i = 0; i < numCols; ++i) {
        Bytes c = d.subspan(pos + std::size_t(i) * kColumnEntry, kColumnEntry);
        ColumnDef col;
        col.type = c[0];
        col.number = rd16(c, 5);
        col.varIndex = rd16(c, 7);
        col.precision = c[11];
        col.scale = c[12];
        // Reads the same bytes as precision and scale (11 and 12); which reading applies depends
        // on the column type.
        col.sortOrder = rd16(c, 11);
        col.sortVersion = c[14];
        col.flags = c[15];
        col.extFlags = c[16];
        col.fixedOffset = rd16(c, 21);
        col.length = rd16(c, 23);
        t.columns.push_back(col);
    }
    pos += std::size_t(numCols) * kColumnEntry;
    for (auto& col : t.columns) {
        // Names follow in the same order as the entries, so this must run before the sort by
        // number.
        std::uint16_t len = rd16(d, pos, "column name length");
        col.name = decodeUcs2(sub(d, pos + 2, len, "column name"));
        pos += 2 + len;
    }
    for (std::uint32_t i = 0; i < numReal; ++i) {
        Bytes r = sub(d, pos, kRealIndexEntry, "real index definition");
        RealIndex ri;
        for (int k = 0; k < 10; ++k) {
            // Slot k holds a column number at 4 + 3k and its order byte just after it; e.g. slot 2
            // uses bytes 10-11 and 12.
            std::uint16_t cn = rd16(r, 4 + k * 3);
            if (cn == 0xFFFF)
                continue;
            ri.columns.push_back({cn, (r[4 + k * 3 + 2] & 0x01) != 0}); // bit 0: ascending
        }
        ri.usageMap = rd32(r, 34);
        ri.firstPage = rd32(r, 38);
        ri.flags = r[46]; // after 4 unknown bytes that follow the first page
        // Row counts are matched to entries by position in the header's real-index section.
        ri.rowCount = realRowCounts[i];
        t.realIndexes.push_back(std::move(ri));
        pos += kRealIndexEntry;
    }
    for (std::uint32_t i = 0; i < numIdx; ++i) {
        Bytes l = sub(d, pos, kLogicalIndexEntry, "index definition");
        LogicalIndex li;
        li.number = rd32(l, 4);
        li.realIndex = rd32(l, 8);
        li.relatedTableType = l[12];
        li.relatedIndex = rd32(l, 13);
        li.relatedTablePage = rd32(l, 17);
        li.cascadeUpdates = l[21] != 0;
        li.cascadeDeletes = l[22] != 0;
        li.type = l[23];
        // Ensures that realIndex is a valid position in realIndexes for all later users.
        if (li.realIndex >= numReal)
            corrupt("index " + std::to_string(i) + " refers to a missing physical index");
        t.indexes.push_back(li);
        pos += kLogicalIndexEntry;
    }
    for (auto& li : t.indexes) {
        std::uint16_t len = rd16(d, pos, "index name length");
        li.name = decodeUcs2(sub(d, pos + 2, len, "index name"));
        pos += 2 + len;
    }
    // A stable sort keeps the file order of equal numbers; afterwards positions follow the
    // null-mask bits.
    std::stable_sort(t.columns.begin(), t.columns.end(), [](const ColumnDef& a, const ColumnDef& b) { return a.number < b.number; });
    return t;
}

std::size_t fixedColumnSize(const ColumnDef& c)
{
    // Boolean takes no row bytes, and types not listed, such as Text or Binary, use the stored
    // length.
    switch (ColumnType(c.type)) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Decimal: return 17;
    default: return c.length;
    }
}

} // namespace jet
