// Reading and changing the B-trees of a table's indexes.
//
// Index pages (0x03 node, 0x04 leaf), Jet 4.0 layout:
//   0x00 type, 0x01 = 1, 0x02 free space, 0x04 TDEF page, 0x08 zero, 0x0C previous page of
//   the same level, 0x10 next page of the same level, 0x14 tail page, 0x18 length of the
//   prefix every entry after the first shares with the first (left out of them), 0x1A 1 on
//   node pages, 0x1B..0x1DF bitmap of entry ends (bit k: an entry ends at 0x1E0 + k),
//   0x1E0.. entries.
//   leaf entry: key + 4-byte row address (big-endian page << 8 | row)
//   node entry: the last entry below its child (key and row address) + 4-byte child page
//               (big-endian)
// A node's children are the children of its entries in order, then its tail page when it
// has one: the tail child has no entry, it holds the keys above the node's last entry.
// The rightmost node of each level keeps its last child that way (so a key appended at the
// end of the index changes no node entry); the other nodes list every child by an entry.
// Every level is a chain of pages through the previous/next links, in key order.
//
// A change of a row inserts or removes single entries: the leaf is found from the root
// (a few pages), the entry inserted or removed, a full page split in two (an entry
// appended at the end of the index leaves the full page as it is and starts a new one),
// a page under a quarter full merged with a neighbour of the same parent when both fit
// one page, and the node entries above a page whose last entry changed updated. The root
// keeps its page number (the definition points to it): when it splits, its content moves
// to two new pages below it; when it keeps a single child, that child moves up into it.
// Pages are written with the longest prefix their entries share.
#pragma once

#include "jet/indexsort.h"
#include "jet/journal.h"
#include "jet/rowwrite.h"
#include "jet/tabledef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace jet {

struct IndexEntry {
    std::vector<std::uint8_t> key; // without the row address
    RowAddress row;
};

// Every entry of a real index in key order (walking the tree from the root through node
// entries and tail pages). Throws Corrupt on loops or pages of a wrong type.
std::vector<IndexEntry> readIndexEntries(PageFile& file, const RealIndex& index);

// Calls `fn` with every stored entry of a real index (key and 4-byte row address) in key
// order, reading one page at a time. Throws Corrupt on loops or pages of a wrong type.
void forEachIndexEntry(PageFile& file, const RealIndex& index, const std::function<void(const std::vector<std::uint8_t>&)>& fn);

// Problems of the tree's shape (empty when sound): page types and levels, entries out of
// order, node entries that are not their child's last entry, broken previous/next chains.
std::vector<std::string> checkIndexTree(PageFile& file, const RealIndex& index);

// The entries an index must hold for the table's current rows, sorted; throws Unsupported
// for a duplicate in a unique index.
std::vector<IndexEntry> expectedIndexEntries(PageFile& file, const TableDef& def, const RealIndex& index);

// Sorts entries by key and row address; throws Unsupported for a duplicate in a unique
// index (keys whose every column is NULL excepted).
void sortIndexEntries(const RealIndex& index, std::vector<IndexEntry>& entries);

// Writes the empty root (a leaf without entries) of a new index of the table at `tdefPage`.
void writeEmptyIndexRoot(Transaction& tx, std::uint32_t page, std::uint32_t tdefPage);

// Adds the entries an index must hold for the table's current rows (one scan) to `out`.
void collectIndexEntries(PageFile& file, const TableDef& def, const RealIndex& index, IndexSorter& out);

// Builds an index from scratch out of its complete list of entries (the sorter's stream):
// leaves packed full as the entries arrive, node levels above, the root at ri.firstPage,
// the pages of the old tree reused level by level (pages that come out unchanged are not
// written) and surplus ones released. For compaction, bulk inserts and repair. Memory
// holds the sorter's budget, one leaf page and one entry per leaf page for the levels
// above; the transaction may spill its pages between leaves (the caller holds no page
// reference from modify()). Throws Unsupported for a duplicate in a unique index.
void buildIndex(Transaction& tx, const TableDef& def, const RealIndex& index, IndexSorter& sorted);

// The entries of one row (its values `cols`, at address `row`) in the given real indexes,
// one per index: key and row address, or nothing where an ignore-nulls index leaves the
// row out. Memo key columns are read through `file`.
using RowEntries = std::vector<std::optional<std::vector<std::uint8_t>>>;
RowEntries rowIndexEntries(PageFile& file, const TableDef& def, const std::vector<std::size_t>& realIndexes, RowAddress row,
                           const std::vector<ColumnData>& cols);

// In place: the entries `before` (empty for an inserted row) leave and `after` (empty for a
// deleted row) enter the indexes `realIndexes`; entries that stay the same are not touched.
// Throws Unsupported when a unique index would hold a key twice (the caller's transaction
// is then abandoned, so nothing is written).
void changeIndexEntries(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& realIndexes,
                        const RowEntries& before, const RowEntries& after);

} // namespace jet
