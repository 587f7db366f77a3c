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

// Pages of the tree level by level, leaves first, each level in key order (following
// the next-page links from its leftmost page), the root excluded; plus every other page
// reachable from the tree (tail pages, stray links) at the end of the last list.
std::vector<std::vector<std::uint32_t>> treeLevels(PageFile& f, std::uint32_t root)
{
    std::vector<std::uint32_t> leftmost;
    std::set<std::uint32_t> seen;
    std::uint32_t n = root;
    PagePtr p = indexPage(f, n, seen);
    while ((*p)[0] == kPageIndexNode) {
        auto es = pageEntries(Bytes(*p));
        if (es.empty() || es.front().size() < 4)
            break;
        n = be32(es.front().data() + es.front().size() - 4);
        leftmost.push_back(n);
        p = indexPage(f, n, seen);
    }
    std::vector<std::vector<std::uint32_t>> levels;
    std::set<std::uint32_t> used{root};
    for (auto it = leftmost.rbegin(); it != leftmost.rend(); ++it) {
        std::vector<std::uint32_t> level;
        for (std::uint32_t m = *it; m != 0 && !used.count(m) && m < f.pageCount();) {
            PagePtr q = f.page(m);
            if ((*q)[0] != kPageIndexNode && (*q)[0] != kPageIndexLeaf)
                break;
            used.insert(m);
            level.push_back(m);
            m = rd32(Bytes(*q), kOffNext);
        }
        levels.push_back(std::move(level));
    }
    // Anything else the old tree reached (e.g. a tail leaf) is reused last.
    std::vector<std::uint32_t> rest;
    std::vector<std::uint32_t> todo{root};
    std::set<std::uint32_t> visited;
    while (!todo.empty()) {
        std::uint32_t m = todo.back();
        todo.pop_back();
        if (m == 0 || m >= f.pageCount() || !visited.insert(m).second)
            continue;
        PagePtr q = f.page(m);
        Bytes b(*q);
        if (b[0] != kPageIndexNode && b[0] != kPageIndexLeaf)
            continue;
        if (!used.count(m))
            rest.push_back(m);
        if (b[0] == kPageIndexNode) {
            for (const auto& e : pageEntries(b))
                if (e.size() >= 4)
                    todo.push_back(be32(e.data() + e.size() - 4));
            todo.push_back(rd32(b, kOffTail));
        }
        todo.push_back(rd32(b, kOffNext));
    }
    if (levels.empty())
        levels.emplace_back();
    levels.back().insert(levels.back().end(), rest.begin(), rest.end());
    return levels;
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
    // Built aside and written only when it differs: after a change most pages of a large
    // index come out as they were, and unchanged pages cost no journal or write.
    Page p(kPageSize, 0);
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
    if (n < tx.pageCount() && *tx.page(n) == p)
        return;
    tx.modify(n) = std::move(p);
}

void rebuild(Transaction& tx, const TableDef& def, const RealIndex& ri, std::vector<IndexEntry> sorted)
{
    std::vector<std::vector<std::uint8_t>> entries;
    entries.reserve(sorted.size());
    for (auto& e : sorted) {
        std::vector<std::uint8_t> full = std::move(e.key);
        putBe32(full, e.row.packed());
        entries.push_back(std::move(full));
    }
    // Pages to reuse: each level takes the old pages of the same level in key order, so
    // that pages whose entries did not change keep their number and content (and are not
    // written); the root keeps its number (the definition points to it).
    std::vector<std::vector<std::uint32_t>> pools = treeLevels(tx.file(), ri.firstPage);
    std::size_t level = 0;
    std::vector<std::size_t> taken(pools.size(), 0);
    auto takePage = [&]() -> std::uint32_t {
        for (std::size_t k = 0; k < pools.size(); ++k) {
            std::size_t l = (level + k) % pools.size();
            if (taken[l] < pools[l].size())
                return pools[l][taken[l]++];
        }
        std::uint32_t n = tx.allocate();
        setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), n, true);
        return n;
    };
    std::uint8_t type = kPageIndexLeaf;
    for (;;) {
        auto pages = pack(entries);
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
        entries = std::move(up);
        type = kPageIndexNode;
        ++level;
    }
    // Release pages of the old tree that the new one does not use.
    for (std::size_t l = 0; l < pools.size(); ++l)
        for (std::size_t i = taken[l]; i < pools[l].size(); ++i) {
            Page& p = tx.modify(pools[l][i]);
            std::fill(p.begin(), p.end(), 0);
            setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), pools[l][i], false);
        }
}

} // namespace

void writeEmptyIndexRoot(Transaction& tx, std::uint32_t page, std::uint32_t tdefPage)
{
    writeIndexPage(tx, page, kPageIndexLeaf, tdefPage, 0, 0, {});
}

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

namespace {

// Entries of several indexes from one scan of the table, each sorted and checked.
std::vector<std::vector<IndexEntry>> expectedEntries(PageFile& file, const TableDef& def, const std::vector<const RealIndex*>& which)
{
    std::vector<std::vector<IndexEntry>> all(which.size());
    RowScanner scan(file, def);
    std::vector<ColumnData> cols;
    while (scan.next()) {
        cols = rowColumns(def, scan.row());
        for (std::size_t i = 0; i < which.size(); ++i) {
            const RealIndex& ri = *which[i];
            if ((ri.flags & kIndexIgnoreNulls) && indexKeyIsNull(def, ri, cols))
                continue;
            all[i].push_back({encodeIndexKey(file, def, ri, cols), scan.address()});
        }
    }
    for (std::size_t i = 0; i < which.size(); ++i) {
        auto& entries = all[i];
        std::sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
            if (a.key != b.key)
                return a.key < b.key;
            return a.row.packed() < b.row.packed();
        });
        if (which[i]->flags & kIndexUnique) {
            for (std::size_t k = 1; k < entries.size(); ++k)
                if (entries[k].key == entries[k - 1].key && !nullKey(entries[k].key, which[i]->columns.size()))
                    throw JetError(ErrorKind::Unsupported, "the change would put the same value twice into a unique index");
        }
    }
    return all;
}

} // namespace

std::vector<IndexEntry> expectedIndexEntries(PageFile& file, const TableDef& def, const RealIndex& ri)
{
    return std::move(expectedEntries(file, def, {&ri}).front());
}

void maintainIndexes(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& which)
{
    // Check every key of every index first; only then write.
    std::vector<const RealIndex*> indexes;
    for (std::size_t r : which)
        indexes.push_back(&def.realIndexes.at(r));
    if (indexes.empty())
        return;
    std::vector<std::vector<IndexEntry>> all = expectedEntries(tx.file(), def, indexes);
    for (std::size_t i = 0; i < which.size(); ++i)
        rebuild(tx, def, def.realIndexes.at(which[i]), std::move(all[i]));
}

} // namespace jet
