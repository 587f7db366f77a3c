// Decoding of rows (Jet 4.0 layout), long values and the scan of a table's data pages.
//
// Row layout (n bytes, offsets from the row start):
//   0        2 bytes   number of columns stored in this row (older rows may have fewer)
//   2        fixed columns at 2 + fixedOffset, in their type's size (Yes/No takes none)
//   ...      variable columns
//   n-m-4-2v 2 bytes   end of the variable data ("eod")
//   n-m-4-2i 2 bytes   start of variable column i (i = 0..v-1), from the row start
//   n-m-2    2 bytes   v, number of variable columns in this row (only present when the
//                      table has variable columns)
//   n-m      m bytes   null mask, m = (columns + 7) / 8; bit (number % 8) of byte
//                      (number / 8) is 1 when the column has a value; for Yes/No it is the value.
//
// Memo and OLE columns hold a 12-byte reference: a 4-byte length whose bit 31 means "the
// value follows inline" and bit 30 "the value is the whole row at the address", else the
// address is the first of a chain of rows each starting with the 4-byte address of the
// next (0 ends it); then the 4-byte address; then 4 unused bytes.
#pragma once

#include "jet/datapage.h"
#include "jet/tabledef.h"
#include "jet/value.h"

#include <unordered_map>
#include <vector>

namespace jet {

// Head of a long-value reference: bit 31 = the value follows inline, bit 30 = the value is
// the whole row at the address; the low 30 bits are the length.
constexpr std::uint32_t kLongInline = 0x80000000u;
constexpr std::uint32_t kLongSingle = 0x40000000u;
constexpr std::uint32_t kLongLengthMask = 0x3FFFFFFFu;

// Raw bytes of one column of a row, with where the value actually comes from.
struct ColumnSlice {
    bool null = true;
    bool boolValue = false; // Yes/No
    Bytes data;             // fixed or variable bytes (memo/OLE: the 12-byte reference)
};

// Splits a row into the bytes of each column of `def.columns` (same order).
void sliceRow(const TableDef& def, Bytes row, std::vector<ColumnSlice>& out);

// Reads a long value (memo/OLE) from its 12-byte reference.
std::string readLongValue(PageFile& file, Bytes ref);

// Converts one column slice to a value.
Value decodeColumn(PageFile& file, const ColumnDef& col, const ColumnSlice& slice);

// Scans the rows of a table in storage order (owned pages ascending, rows in slot order),
// skipping deleted rows. A row that Jet moved to another page (its old slot flagged 0x4000
// holds a pointer, the new slot is flagged 0x8000) is returned where its data is; the
// scan first collects the pointers so that only rows a live pointer refers to count.
class RowScanner {
public:
    RowScanner(PageFile& file, const TableDef& def);
    // Splits the scan into `parts` scans over consecutive runs of the table's pages (the
    // rows of part 0, then part 1, ... are the rows of the whole scan in order). The moved
    // rows are collected here once, for the whole table; its errors are thrown here.
    // Call before the first next(). Fewer parts come back when the table has fewer pages.
    std::vector<RowScanner> split(std::size_t parts);
    // Advances to the next live row; false at the end.
    bool next();
    // Bytes of the current row (valid until the next call of next()).
    Bytes row() const { return row_; }
    // Where the row slot is (the original slot, even when its data lives elsewhere).
    RowAddress address() const { return addr_; }
    // Where the row data really is (differs from address() for moved rows).
    RowAddress dataAddress() const { return dataAddr_; }

private:
    bool ownPage(std::uint32_t pn, PagePtr& out);
    void collectMovedRows();

    PageFile& file_;
    const TableDef& def_;
    std::vector<std::uint32_t> pages_;
    std::size_t pageIndex_ = 0;
    std::size_t pageEnd_ = 0; // the scan stops before pages_[pageEnd_]
    PagePtr page_;
    bool collected_ = false;
    std::unordered_map<std::uint32_t, RowAddress> moved_; // data slot -> original slot
    std::uint16_t rowCount_ = 0;
    int slot_ = -1;
    Bytes row_;
    RowAddress addr_, dataAddr_;
};

} // namespace jet
