// Writing data pages and page-usage maps inside a transaction.
//
// Data pages are rewritten whole: the rows are kept in slot order and packed from the end
// of the page downwards (row i ends where row i-1 starts), deleted slots keep their
// number and flag but no bytes, and the free-space field is recomputed. Slot numbers
// never change, so row addresses held by indexes and pointers stay valid.
#pragma once

#include "jet/datapage.h"
#include "jet/journal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

constexpr std::uint16_t kRowDeletedFlags = 0xC000; // deleted slot
constexpr std::uint16_t kRowMovedData = 0x8000;    // a moved row's new home
constexpr std::uint16_t kRowPointer = 0x4000;      // slot holding the moved row's address
constexpr std::size_t kDataPageHeader = 14;
constexpr std::uint16_t kMaxRowsPerPage = 255;

struct DataSlot {
    std::uint16_t flags = 0;
    std::vector<std::uint8_t> bytes;
};

struct DataPageImage {
    std::uint32_t owner = 0;   // TDEF page, or the "LVAL" tag
    std::uint32_t unknown = 0; // bytes 8..11 kept as found
    std::vector<DataSlot> slots;
    std::size_t used() const;  // bytes of rows and their offsets
    std::size_t freeSpace() const { return kPageSize - kDataPageHeader - used(); }
    // Room for one more row of `bytes` (reusing a deleted slot when there is one).
    bool roomFor(std::size_t bytes) const;
};

constexpr std::uint32_t kLvalTag = 0x4C41564C; // "LVAL"

DataPageImage readDataPage(Bytes page);
void writeDataPage(Transaction& tx, std::uint32_t n, const DataPageImage& img);

// Sets or clears a page's bit in the usage map stored in the row at `mapRow`, converting
// an inline map to a map of map pages when the page lies outside its range.
void setUsageBit(Transaction& tx, RowAddress mapRow, std::uint32_t page, bool on);
bool usageBit(Transaction& tx, RowAddress mapRow, std::uint32_t page);

// The file's global usage map, row 0 of page 1: a set bit marks a page that nothing in the
// file uses, free for the next page a write needs. Access also sets the bits of the pages
// beyond the end of the file (they are free as well once the file grows onto them).
inline constexpr RowAddress kGlobalUsageMap{1, 0};
// Every page the global map marks, ascending, those beyond the end of the file included.
// A reference to a map page that cannot be one (beyond the end of the file, a page of
// another type) counts as no map page: Access leaves such bytes in maps it never used.
std::vector<std::uint32_t> globalMarkedPages(PageFile& file);

// Number of long-value pages in the file (data pages tagged "LVAL"), a figure of how tightly
// long values are stored.
std::size_t longValuePageCount(PageFile& file);

} // namespace jet
