// Data pages, row pointers and page-usage maps.
//
// Data page (type 0x01) and long-value page ("LVAL" in place of the table page):
//   0x00 1  page type 0x01        0x02 2  free space
//   0x04 4  owning TDEF page (or "LVAL")   0x08 4  unknown
//   0x0C 2  number of rows        0x0E 2*n  row offsets
// A row offset's low 13 bits give where the row starts; rows are stored from the end of
// the page downwards, so row i ends where row i-1 starts (row 0 ends at the page end).
// Flags in the top bits: 0xC000 = deleted; 0x4000 alone = the slot holds only a 4-byte
// pointer (row number in the low byte, page in the upper three) to where the row was
// moved; 0x8000 alone = the moved row itself (a scan reads it there and skips the pointer).
//
// A page-usage map is the content of a row: type 0 = 4-byte first page, then a bitmap;
// type 1 = a list of 4-byte page numbers of map pages (type 0x05), each of which holds a
// bitmap of (4096-4)*8 pages from byte 4 on, the i-th one starting at page i*32736.
#pragma once

#include "jet/pagefile.h"

#include <cstdint>
#include <vector>

namespace jet {

constexpr std::uint8_t kPageData = 0x01;
constexpr std::uint8_t kPageTableDef = 0x02;
constexpr std::uint8_t kPageIndexNode = 0x03;
constexpr std::uint8_t kPageIndexLeaf = 0x04;
constexpr std::uint8_t kPageUsageMap = 0x05;
constexpr std::size_t kDataRowCountOffset = 0x0C;
constexpr std::size_t kDataRowTableOffset = 0x0E;
constexpr std::uint16_t kRowDeleted = 0x8000;
constexpr std::uint16_t kRowOverflow = 0x4000;
constexpr std::uint16_t kRowOffsetMask = 0x1FFF;

// A row address as Jet stores it in 4 bytes: page << 8 | row.
struct RowAddress {
    std::uint32_t page = 0;
    std::uint8_t row = 0;
    static RowAddress fromPacked(std::uint32_t v) { return {v >> 8, std::uint8_t(v & 0xFF)}; }
    std::uint32_t packed() const { return (page << 8) | row; }
};

struct RowSlot {
    std::uint16_t flags = 0;  // kRowDeleted / kRowOverflow bits
    std::size_t start = 0;    // byte offset in the page
    std::size_t end = 0;      // one past the last byte
};

// Number of row slots of a data page (checked against the page size).
std::uint16_t dataPageRowCount(Bytes page);
// Slot i of a data page, with start/end checked to lie inside the page's row area.
RowSlot dataPageSlot(Bytes page, std::uint16_t i);

// Bytes of a row addressed by page/row, with the page kept alive by `holder`.
// Follows no overflow pointer; throws Corrupt when the page is not a data page.
Bytes rowAt(PageFile& file, RowAddress addr, PagePtr& holder, std::uint16_t* flags = nullptr);

// Pages marked in the usage map stored in the row at `mapRow`, ascending, each below
// the file's page count.
std::vector<std::uint32_t> readUsageMap(PageFile& file, RowAddress mapRow);

} // namespace jet
