// Reading and rewriting the B-trees of a table's indexes.
//
// Index pages (0x03 node, 0x04 leaf), Jet 4.0 layout:
//   0x00 type, 0x01 = 1, 0x02 free space, 0x04 TDEF page, 0x0C previous page of the same
//   level, 0x10 next page of the same level, 0x14 tail page (nodes: the last leaf, when
//   leaves were appended past the tree), 0x18 length of the prefix shared with the first
//   entry, 0x1A level flag (1 on node pages), 0x1B..0x1DF bitmap of entry ends (bit k:
//   an entry ends at 0x1E0 + k), 0x1E0.. entries.
//   leaf entry: key + 4-byte row address (big-endian page << 8 | row)
//   node entry: the last entry of the child page + 4-byte child page (big-endian)
// A table's real index is rewritten whole after a change that touches it: the entries of
// every row are encoded (keys checked first, so an unknown character or a duplicate in a
// unique index fails before anything is written), sorted and packed into leaves, with node
// levels above them; the root keeps its page number (the definition points to it), other
// pages are reused, new ones allocated, surplus ones released.
#pragma once

#include "jet/journal.h"
#include "jet/tabledef.h"

#include <cstdint>
#include <vector>

namespace jet {

struct IndexEntry {
    std::vector<std::uint8_t> key; // without the row address
    RowAddress row;
};

// Every entry of a real index in stored order (leaves from the first, following the
// next-page links and the tail page). Throws Corrupt on loops or bad pages.
std::vector<IndexEntry> readIndexEntries(PageFile& file, const RealIndex& index);

// The entries an index must hold for the table's current rows, sorted (as rebuilt).
std::vector<IndexEntry> expectedIndexEntries(PageFile& file, const TableDef& def, const RealIndex& index);

// Writes the empty root (a leaf without entries) of a new index of the table at `tdefPage`.
void writeEmptyIndexRoot(Transaction& tx, std::uint32_t page, std::uint32_t tdefPage);

// Rewrites the given real indexes of the table (positions in def.realIndexes).
void maintainIndexes(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& realIndexes);

} // namespace jet
