/*
 * Reads the row-slot table of data pages, resolves row addresses to byte ranges and decodes
 * page-usage maps into page lists. dataPageRowCount checks the row count against the page.
 * dataPageSlot builds on it to give one slot's flags and bounds. rowAt fetches the page through
 * PageFile, checks its type and returns the slot's bytes, with `holder` keeping the page alive.
 * readUsageMap reads its map row through rowAt and, for type 1, fetches each listed map page
 * itself.
 */
#include "jet/datapage.h"

#include <algorithm>

namespace jet {

std::uint16_t dataPageRowCount(Bytes page)
{
    std::uint16_t n = rd16(page, kDataRowCountOffset, "row count");
    // The slot table needs 2 bytes per row after offset 0x0E, so a count whose table would run
    // past the page end is rejected.
    if (kDataRowTableOffset + 2u * n > page.size())
        corrupt("data page row count " + std::to_string(n) + " does not fit the page");
    return n;
}

RowSlot dataPageSlot(Bytes page, std::uint16_t i)
{
    std::uint16_t n = dataPageRowCount(page);
    if (i >= n)
        corrupt("row " + std::to_string(i) + " does not exist on its page");
    std::uint16_t raw = rd16(page, kDataRowTableOffset + 2u * i);
    RowSlot s;
    s.flags = raw & (kRowDeleted | kRowOverflow);
    s.start = raw & kRowOffsetMask;
    // Rows grow downward, so a 4096-byte page with slot 0 at 4000 and slot 1 at 3900 gives row 0 =
    // [4000, 4096) and row 1 = [3900, 4000).
    s.end = i == 0 ? page.size() : (rd16(page, kDataRowTableOffset + 2u * (i - 1)) & kRowOffsetMask);
    std::size_t rowArea = kDataRowTableOffset + 2u * n;
    // Deleted slots skip this check, so their start and end may lie anywhere.
    if (!(s.flags & kRowDeleted) && (s.start < rowArea || s.end > page.size() || s.start > s.end))
        corrupt("row " + std::to_string(i) + " has an impossible position on its page");
    return s;
}

Bytes rowAt(PageFile& file, RowAddress addr, PagePtr& holder, std::uint16_t* flags)
{
    holder = file.page(addr.page);
    Bytes page(*holder);
    if (page[0] != kPageData)
        corrupt("page " + std::to_string(addr.page) + " should hold rows but is of type " + std::to_string(page[0]));
    RowSlot s = dataPageSlot(page, addr.row);
    // This weaker bound also covers deleted slots, which dataPageSlot does not check, and keeps
    // the subspan inside the page.
    if (s.start < kDataRowTableOffset || s.start > s.end || s.end > page.size())
        corrupt("row " + std::to_string(addr.row) + " on page " + std::to_string(addr.page) + " has an impossible position");
    if (flags)
        *flags = s.flags;
    return page.subspan(s.start, s.end - s.start);
}

std::vector<std::uint32_t> readUsageMap(PageFile& file, RowAddress mapRow)
{
    PagePtr holder;
    Bytes map = rowAt(file, mapRow, holder);
    std::vector<std::uint32_t> pages;
    const std::uint32_t limit = file.pageCount();
    std::uint8_t type = rd8(map, 0, "usage map type");
    if (type == 0) {
        std::uint32_t first = rd32(map, 1, "usage map start");
        // The bitmap begins at byte 5. With first = 100, bit 3 of byte 6 marks page 100 + (6-5)*8
        // + 3 = 111.
        for (std::size_t i = 5; i < map.size(); ++i) {
            if (!map[i])
                continue;
            for (int b = 0; b < 8; ++b) {
                if (map[i] & (1 << b)) {
                    std::uint64_t p = std::uint64_t(first) + (i - 5) * 8 + b;
                    // Bits for pages past the end of the file are dropped.
                    if (p < limit)
                        pages.push_back(std::uint32_t(p));
                }
            }
        }
    } else if (type == 1) {
        // Each map page holds a bitmap from byte 4 on, so it covers (page size - 4) * 8 pages.
        const std::uint64_t perPage = (kPageSize - 4) * 8;
        for (std::size_t i = 1; i + 4 <= map.size(); i += 4) {
            std::uint32_t mp = rd32(map, i);
            if (mp == 0)
                continue;
            PagePtr mpage = file.page(mp);
            Bytes m(*mpage);
            if (m[0] != kPageUsageMap)
                corrupt("usage map page " + std::to_string(mp) + " is of type " + std::to_string(m[0]));
            // The j-th listed map page starts at j * perPage. The entry at i = 5 is the second one
            // (j = 1), so it starts at perPage.
            std::uint64_t base = ((i - 1) / 4) * perPage;
            for (std::size_t k = 4; k < m.size(); ++k) {
                if (!m[k])
                    continue;
                for (int b = 0; b < 8; ++b) {
                    if (m[k] & (1 << b)) {
                        std::uint64_t p = base + (k - 4) * 8 + b;
                        if (p < limit)
                            pages.push_back(std::uint32_t(p));
                    }
                }
            }
        }
        // Type 0 yields ascending pages by construction. Here the result is sorted and
        // deduplicated as well, so callers get each page once, in order.
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    } else {
        corrupt("unknown usage map type " + std::to_string(type));
    }
    return pages;
}

} // namespace jet
