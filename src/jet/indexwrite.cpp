#include "jet/indexwrite.h"

#include "jet/indexkey.h"
#include "jet/pagealloc.h"
#include "jet/rowreader.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace jet {

namespace {

constexpr std::size_t kOffPrev = 0x0C;
constexpr std::size_t kOffNext = 0x10;
constexpr std::size_t kOffTail = 0x14;
constexpr std::size_t kOffPrefix = 0x18;
constexpr std::size_t kOffLevel = 0x1A;
constexpr std::size_t kOffMask = 0x1B;
constexpr std::size_t kOffEntries = 0x1E0;
constexpr std::size_t kEntrySpace = kPageSize - kOffEntries;

std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]; }
void putBe32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    v.push_back(std::uint8_t(x >> 24));
    v.push_back(std::uint8_t(x >> 16));
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}

// Full entries of an index page (prefix restored).
std::vector<std::vector<std::uint8_t>> pageEntries(Bytes p)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::size_t prefix = rd16(p, kOffPrefix);
    std::size_t start = kOffEntries;
    for (std::size_t i = kOffMask; i < kOffEntries; ++i) {
        if (!p[i])
            continue;
        for (int b = 0; b < 8; ++b) {
            if (!(p[i] & (1 << b)))
                continue;
            std::size_t end = kOffEntries + (i - kOffMask) * 8 + std::size_t(b);
            if (end > p.size() || end < start)
                corrupt("index entry lies outside its page");
            std::vector<std::uint8_t> e;
            if (!out.empty()) {
                if (prefix > out.front().size())
                    corrupt("index entry prefix is longer than the first entry");
                e.assign(out.front().begin(), out.front().begin() + std::ptrdiff_t(prefix));
            }
            e.insert(e.end(), p.begin() + std::ptrdiff_t(start), p.begin() + std::ptrdiff_t(end));
            out.push_back(std::move(e));
            start = end;
        }
    }
    return out;
}

PagePtr indexPage(PageFile& f, std::uint32_t n, std::set<std::uint32_t>& seen)
{
    if (!seen.insert(n).second || seen.size() > f.pageCount())
        corrupt("index pages form a loop at page " + std::to_string(n));
    PagePtr p = f.page(n);
    if ((*p)[0] != kPageIndexNode && (*p)[0] != kPageIndexLeaf)
        corrupt("page " + std::to_string(n) + " should be an index page but is of type " + std::to_string((*p)[0]));
    return p;
}

// Every page of the tree (for reuse), root first.
std::vector<std::uint32_t> treePages(PageFile& f, std::uint32_t root)
{
    std::vector<std::uint32_t> out;
    std::set<std::uint32_t> seen;
    std::vector<std::uint32_t> todo{root};
    while (!todo.empty()) {
        std::uint32_t n = todo.back();
        todo.pop_back();
        if (n == 0 || seen.count(n))
            continue;
        PagePtr p = indexPage(f, n, seen);
        out.push_back(n);
        Bytes b(*p);
        if (b[0] == kPageIndexNode) {
            for (const auto& e : pageEntries(b))
                if (e.size() >= 4)
                    todo.push_back(be32(e.data() + e.size() - 4));
            todo.push_back(rd32(b, kOffTail));
        }
        todo.push_back(rd32(b, kOffNext));
    }
    return out;
}

// A key whose every column is NULL (one flag byte per column); Jet lets a unique index
// hold any number of those.
bool nullKey(const std::vector<std::uint8_t>& key, std::size_t columns)
{
    if (key.size() != columns)
        return false;
    for (auto b : key)
        if (b != 0x00 && b != 0xFF)
            return false;
    return true;
}

// Packs entries into pages; returns the entries of each page.
std::vector<std::vector<const std::vector<std::uint8_t>*>> pack(const std::vector<std::vector<std::uint8_t>>& entries)
{
    std::vector<std::vector<const std::vector<std::uint8_t>*>> pages(1);
    std::size_t used = 0;
    for (const auto& e : entries) {
        if (e.size() > kEntrySpace)
            throw JetError(ErrorKind::Unsupported, "an index key is too long");
        if (used + e.size() > kEntrySpace) {
            pages.emplace_back();
            used = 0;
        }
        pages.back().push_back(&e);
        used += e.size();
    }
    return pages;
}

void writeIndexPage(Transaction& tx, std::uint32_t n, std::uint8_t type, std::uint32_t tdef, std::uint32_t prev,
                    std::uint32_t next, const std::vector<const std::vector<std::uint8_t>*>& entries)
{
    Page& p = tx.modify(n);
    std::fill(p.begin(), p.end(), 0);
    p[0] = type;
    p[1] = 0x01;
    wr32(p.data() + 4, tdef);
    wr32(p.data() + kOffPrev, prev);
    wr32(p.data() + kOffNext, next);
    p[kOffLevel] = type == kPageIndexNode ? 1 : 0;
    std::size_t at = kOffEntries;
    for (const auto* e : entries) {
        std::memcpy(p.data() + at, e->data(), e->size());
        at += e->size();
        std::size_t bit = at - kOffEntries;
        p[kOffMask + bit / 8] |= std::uint8_t(1 << (bit % 8));
    }
    wr16(p.data() + 2, std::uint16_t(kPageSize - at));
}

void rebuild(Transaction& tx, const TableDef& def, const RealIndex& ri, std::vector<IndexEntry> sorted)
{
    std::vector<std::vector<std::uint8_t>> level;
    level.reserve(sorted.size());
    for (auto& e : sorted) {
        std::vector<std::uint8_t> full = std::move(e.key);
        putBe32(full, e.row.packed());
        level.push_back(std::move(full));
    }
    // Pages to reuse: the old tree, root first (its number stays).
    std::vector<std::uint32_t> old = treePages(tx.file(), ri.firstPage);
    std::size_t nextOld = 1;
    auto takePage = [&]() -> std::uint32_t {
        if (nextOld < old.size())
            return old[nextOld++];
        std::uint32_t n = tx.allocate();
        setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), n, true);
        return n;
    };
    std::uint8_t type = kPageIndexLeaf;
    for (;;) {
        auto pages = pack(level);
        if (pages.size() == 1) {
            writeIndexPage(tx, ri.firstPage, type, def.page, 0, 0, pages[0]);
            break;
        }
        std::vector<std::uint32_t> numbers;
        for (std::size_t i = 0; i < pages.size(); ++i)
            numbers.push_back(takePage());
        std::vector<std::vector<std::uint8_t>> up;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            writeIndexPage(tx, numbers[i], type, def.page, i ? numbers[i - 1] : 0, i + 1 < pages.size() ? numbers[i + 1] : 0, pages[i]);
            std::vector<std::uint8_t> e = *pages[i].back();
            if (type == kPageIndexNode)
                e.resize(e.size() - 4); // a node's entry carries the child's last entry without its child link
            putBe32(e, numbers[i]);
            up.push_back(std::move(e));
        }
        level = std::move(up);
        type = kPageIndexNode;
    }
    // Release pages of the old tree that the new one does not use.
    for (std::size_t i = nextOld; i < old.size(); ++i) {
        Page& p = tx.modify(old[i]);
        std::fill(p.begin(), p.end(), 0);
        setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), old[i], false);
    }
}

} // namespace

std::vector<IndexEntry> readIndexEntries(PageFile& f, const RealIndex& ri)
{
    std::vector<IndexEntry> out;
    std::set<std::uint32_t> seen;
    std::uint32_t n = ri.firstPage;
    PagePtr p = indexPage(f, n, seen);
    std::uint32_t tail = 0;
    while ((*p)[0] == kPageIndexNode) {
        Bytes b(*p);
        if (!tail)
            tail = rd32(b, kOffTail);
        auto es = pageEntries(b);
        if (es.empty() || es.front().size() < 4)
            corrupt("index node page " + std::to_string(n) + " has no entries");
        n = be32(es.front().data() + es.front().size() - 4);
        p = indexPage(f, n, seen);
    }
    std::set<std::uint32_t> leaves;
    for (;;) {
        if (!leaves.insert(n).second)
            corrupt("index leaf pages form a loop");
        Bytes b(*p);
        if (b[0] != kPageIndexLeaf)
            corrupt("page " + std::to_string(n) + " should be an index leaf");
        for (auto& e : pageEntries(b)) {
            if (e.size() < 4)
                corrupt("index entry too short");
            IndexEntry ie;
            ie.row = RowAddress::fromPacked(be32(e.data() + e.size() - 4));
            e.resize(e.size() - 4);
            ie.key = std::move(e);
            out.push_back(std::move(ie));
        }
        std::uint32_t next = rd32(b, kOffNext);
        if (next == 0 && tail && !leaves.count(tail))
            next = tail;
        if (next == 0)
            break;
        n = next;
        p = f.page(n);
    }
    return out;
}

std::vector<IndexEntry> expectedIndexEntries(PageFile& file, const TableDef& def, const RealIndex& ri)
{
    std::vector<IndexEntry> entries;
    RowScanner scan(file, def);
    while (scan.next()) {
        std::vector<ColumnData> cols = rowColumns(def, scan.row());
        if ((ri.flags & kIndexIgnoreNulls) && indexKeyIsNull(def, ri, cols))
            continue;
        entries.push_back({encodeIndexKey(def, ri, cols), scan.address()});
    }
    std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        if (a.key != b.key)
            return a.key < b.key;
        return a.row.packed() < b.row.packed();
    });
    if (ri.flags & kIndexUnique) {
        for (std::size_t i = 1; i < entries.size(); ++i)
            if (entries[i].key == entries[i - 1].key && !nullKey(entries[i].key, ri.columns.size()))
                throw JetError(ErrorKind::Unsupported, "the change would put the same value twice into a unique index");
    }
    return entries;
}

void maintainIndexes(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& which)
{
    // Check every key of every index first; only then write.
    std::vector<std::vector<IndexEntry>> all;
    for (std::size_t r : which)
        all.push_back(expectedIndexEntries(tx.file(), def, def.realIndexes.at(r)));
    for (std::size_t i = 0; i < which.size(); ++i)
        rebuild(tx, def, def.realIndexes.at(which[i]), std::move(all[i]));
}

} // namespace jet
