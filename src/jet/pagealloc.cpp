#include "jet/pagealloc.h"

#include <algorithm>
#include <cstring>

namespace jet {

std::size_t DataPageImage::used() const
{
    std::size_t n = 0;
    for (const auto& s : slots)
        n += 2 + s.bytes.size();
    return n;
}

bool DataPageImage::roomFor(std::size_t bytes) const
{
    bool reuse = false;
    for (const auto& s : slots)
        if (s.flags == kRowDeletedFlags)
            reuse = true;
    if (!reuse && slots.size() >= kMaxRowsPerPage)
        return false;
    return freeSpace() >= bytes + (reuse ? 0 : 2);
}

DataPageImage readDataPage(Bytes p)
{
    if (rd8(p, 0) != kPageData)
        corrupt("page should be a data page but is of type " + std::to_string(p[0]));
    DataPageImage img;
    img.owner = rd32(p, 4);
    img.unknown = rd32(p, 8);
    std::uint16_t n = dataPageRowCount(p);
    img.slots.resize(n);
    for (std::uint16_t i = 0; i < n; ++i) {
        RowSlot s = dataPageSlot(p, i);
        img.slots[i].flags = s.flags;
        if ((s.flags & kRowDeletedFlags) == kRowDeletedFlags)
            continue;
        if (s.start < kDataRowTableOffset + 2u * n || s.start > s.end || s.end > p.size())
            corrupt("row " + std::to_string(i) + " has an impossible position on its page");
        img.slots[i].bytes.assign(p.begin() + std::ptrdiff_t(s.start), p.begin() + std::ptrdiff_t(s.end));
    }
    return img;
}

void writeDataPage(Transaction& tx, std::uint32_t n, const DataPageImage& img)
{
    if (img.used() + kDataPageHeader > kPageSize || img.slots.size() > kMaxRowsPerPage)
        throw JetError(ErrorKind::Corrupt, "internal error: rows do not fit data page " + std::to_string(n));
    Page& p = tx.modify(n);
    std::fill(p.begin(), p.end(), 0);
    p[0] = kPageData;
    p[1] = 0x01;
    wr16(p.data() + 2, std::uint16_t(img.freeSpace()));
    wr32(p.data() + 4, img.owner);
    wr32(p.data() + 8, img.unknown);
    wr16(p.data() + kDataRowCountOffset, std::uint16_t(img.slots.size()));
    std::size_t end = kPageSize;
    for (std::size_t i = 0; i < img.slots.size(); ++i) {
        const auto& s = img.slots[i];
        std::size_t start = end - s.bytes.size();
        if (!s.bytes.empty())
            std::memcpy(p.data() + start, s.bytes.data(), s.bytes.size());
        wr16(p.data() + kDataRowTableOffset + 2 * i, std::uint16_t(start | s.flags));
        end = start;
    }
}

namespace {

constexpr std::uint32_t kPagesPerMapPage = (kPageSize - 4) * 8;

struct MapRow {
    std::uint32_t page;
    std::uint16_t slot;
    DataPageImage img;
    std::vector<std::uint8_t>& bytes() { return img.slots[slot].bytes; }
};

MapRow loadMapRow(Transaction& tx, RowAddress at)
{
    PagePtr p = tx.page(at.page);
    MapRow m{at.page, at.row, readDataPage(Bytes(*p))};
    if (at.row >= m.img.slots.size() || m.img.slots[at.row].bytes.size() < 5)
        corrupt("usage map row " + std::to_string(at.row) + " on page " + std::to_string(at.page) + " is missing");
    return m;
}

bool bitIn(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint64_t bit)
{
    std::size_t byte = from + std::size_t(bit / 8);
    return byte < bytes.size() && (bytes[byte] & (1 << (bit % 8)));
}

// The map page a reference map names in its entry `idx`; 0 when it names none or a
// number that cannot be a page of this file.
std::uint32_t mapPageAt(Transaction& tx, const std::vector<std::uint8_t>& b, std::size_t idx)
{
    if (1 + 4 * idx + 4 > b.size())
        return 0;
    std::uint32_t mp = rd32(Bytes(b), 1 + 4 * idx);
    return mp < tx.pageCount() ? mp : 0;
}

} // namespace

bool usageBit(Transaction& tx, RowAddress mapRow, std::uint32_t page)
{
    MapRow m = loadMapRow(tx, mapRow);
    auto& b = m.bytes();
    if (b[0] == 0) {
        std::uint32_t first = rd32(Bytes(b), 1);
        return page >= first && bitIn(b, 5, page - first);
    }
    std::uint32_t mp = mapPageAt(tx, b, page / kPagesPerMapPage);
    if (mp == 0)
        return false;
    PagePtr mpage = tx.page(mp);
    return (*mpage)[4 + (page % kPagesPerMapPage) / 8] & (1 << (page % 8));
}

void setUsageBit(Transaction& tx, RowAddress mapRow, std::uint32_t page, bool on)
{
    MapRow m = loadMapRow(tx, mapRow);
    auto& b = m.bytes();
    if (b[0] == 0) {
        std::uint32_t first = rd32(Bytes(b), 1);
        const std::uint64_t span = std::uint64_t(b.size() - 5) * 8;
        if (page >= first && page - first < span) {
            std::uint8_t& byte = b[5 + (page - first) / 8];
            std::uint8_t bit = std::uint8_t(1 << ((page - first) % 8));
            if (bool(byte & bit) == on)
                return;
            byte = on ? std::uint8_t(byte | bit) : std::uint8_t(byte & ~bit);
            writeDataPage(tx, m.page, m.img);
            return;
        }
        if (!on)
            return;
        // Outside the inline range: move the window when every marked page still fits,
        // else switch to a map of map pages.
        std::vector<std::uint32_t> pages;
        for (std::uint64_t k = 0; k < span; ++k)
            if (bitIn(b, 5, k))
                pages.push_back(std::uint32_t(first + k));
        pages.push_back(page);
        std::uint32_t lo = *std::min_element(pages.begin(), pages.end());
        std::uint32_t hi = *std::max_element(pages.begin(), pages.end());
        lo -= lo % 8;
        if (hi - lo < span) {
            std::fill(b.begin() + 5, b.end(), 0);
            wr32(b.data() + 1, lo);
            for (std::uint32_t pg : pages)
                b[5 + (pg - lo) / 8] |= std::uint8_t(1 << ((pg - lo) % 8));
            writeDataPage(tx, m.page, m.img);
            return;
        }
        std::fill(b.begin(), b.end(), 0);
        b[0] = 1;
        writeDataPage(tx, m.page, m.img);
        for (std::uint32_t pg : pages)
            setUsageBit(tx, mapRow, pg, true);
        return;
    }
    std::size_t idx = page / kPagesPerMapPage;
    if (1 + 4 * idx + 4 > b.size())
        throw JetError(ErrorKind::Unsupported, "the database is too large for its page-usage map");
    std::uint32_t mp = mapPageAt(tx, b, idx);
    if (mp == 0) {
        if (!on)
            return;
        mp = tx.allocate();
        Page& np = tx.modify(mp);
        np[0] = kPageUsageMap;
        np[1] = 0x01;
        wr32(b.data() + 1 + 4 * idx, mp);
        writeDataPage(tx, m.page, m.img);
    }
    Page& mpg = tx.modify(mp);
    std::uint32_t k = page % kPagesPerMapPage;
    if (on)
        mpg[4 + k / 8] |= std::uint8_t(1 << (k % 8));
    else
        mpg[4 + k / 8] &= std::uint8_t(~(1 << (k % 8)));
}

std::vector<std::uint32_t> globalMarkedPages(PageFile& file)
{
    PagePtr holder;
    Bytes map = rowAt(file, kGlobalUsageMap, holder);
    std::vector<std::uint32_t> pages;
    const std::uint8_t type = rd8(map, 0, "global usage map type");
    if (type == 0) {
        const std::uint64_t first = rd32(map, 1, "global usage map start");
        for (std::size_t i = 5; i < map.size(); ++i)
            for (int k = 0; map[i] && k < 8; ++k)
                if ((map[i] & (1 << k)) && first + (i - 5) * 8 + std::uint64_t(k) < 0x00FFFFFFu)
                    pages.push_back(std::uint32_t(first + (i - 5) * 8 + std::uint64_t(k)));
        return pages;
    }
    if (type != 1)
        corrupt("unknown type " + std::to_string(type) + " of the global usage map");
    for (std::size_t i = 1; i + 4 <= map.size(); i += 4) {
        const std::uint32_t mp = rd32(map, i);
        if (mp == 0 || mp >= file.pageCount())
            continue;
        PagePtr mpage = file.page(mp);
        const Page& m = *mpage;
        if (m[0] != kPageUsageMap)
            continue;
        const std::uint64_t base = std::uint64_t((i - 1) / 4) * kPagesPerMapPage;
        for (std::size_t k = 4; k < m.size(); ++k)
            for (int bit = 0; m[k] && bit < 8; ++bit)
                if ((m[k] & (1 << bit)) && base + (k - 4) * 8 + std::uint64_t(bit) < 0x00FFFFFFu)
                    pages.push_back(std::uint32_t(base + (k - 4) * 8 + std::uint64_t(bit)));
    }
    return pages;
}

std::size_t longValuePageCount(PageFile& file)
{
    std::size_t n = 0;
    for (std::uint32_t p = 3; p < file.pageCount(); ++p) {
        PagePtr page = file.page(p);
        n += (*page)[0] == kPageData && rd32(Bytes(*page), 4) == kLvalTag;
    }
    return n;
}

// ---- Transaction: taking and releasing pages (journal.h) ----

void Transaction::loadFreePages()
{
    if (freeLoaded_)
        return;
    freeLoaded_ = true;
    for (std::uint32_t n : globalMarkedPages(file_)) {
        if (n >= file_.pageCount())
            markedBeyond_.insert(n);
        else if (n > 2) // the header, the map itself and the catalogue are never free
            free_.push_back(n);
    }
    std::reverse(free_.begin(), free_.end());
}

void Transaction::markFree(std::uint32_t n, bool on)
{
    const bool outer = !inGlobalMap_;
    inGlobalMap_ = true;
    try {
        setUsageBit(*this, kGlobalUsageMap, n, on);
    } catch (...) {
        if (outer)
            inGlobalMap_ = false;
        throw;
    }
    if (!outer)
        return;
    inGlobalMap_ = false;
    // Pages the map change itself grew the file by (map pages) are in use.
    while (!grownMarked_.empty()) {
        std::uint32_t g = grownMarked_.back();
        grownMarked_.pop_back();
        markFree(g, false);
    }
}

std::uint32_t Transaction::allocate()
{
    if (!inGlobalMap_) {
        loadFreePages();
        while (!free_.empty()) {
            const std::uint32_t n = free_.back();
            free_.pop_back();
            markFree(n, false);
            // Only a wiped page is taken: every page in use has a type byte, and our writes wipe
            // what they free. A marked page that still holds content may be in use: another
            // writer that moves the map's inline window marks every page of the new window it
            // does not know as free (a second Jet writer does so in large files), and Access
            // leaves the pages it frees with their old content. Such a page stays as it is;
            // its mark is gone, so no writer takes it afterwards.
            const PagePtr cur = page(n);
            if (std::all_of(cur->begin(), cur->end(), [](std::uint8_t b) { return b == 0; })) {
                modify(n);
                return n;
            }
        }
    }
    std::uint32_t n = file_.pageCount();
    if (n >= 0x00FFFFFFu)
        throw JetError(ErrorKind::Unsupported, "the database has reached the largest size of the format");
    auto p = std::make_shared<Page>(kPageSize, 0);
    dirty_[n] = p;
    file_.setPageCount(n + 1);
    file_.setOverlay(n, p);
    if (markedBeyond_.erase(n)) {
        // Access marks the pages beyond the end as free: the page is in use from now on.
        if (inGlobalMap_)
            grownMarked_.push_back(n);
        else
            markFree(n, false);
    }
    return n;
}

void Transaction::release(std::uint32_t n)
{
    if (n <= 2 || n >= file_.pageCount())
        throw JetError(ErrorKind::Corrupt, "internal error: page " + std::to_string(n) + " cannot be released");
    released_.push_back(n);
}

void Transaction::markReleased()
{
    loadFreePages(); // the pages grown onto while marking must know the marks beyond the end
    std::sort(released_.begin(), released_.end());
    released_.erase(std::unique(released_.begin(), released_.end()), released_.end());
    for (std::uint32_t n : released_)
        markFree(n, true);
    released_.clear();
}

} // namespace jet
