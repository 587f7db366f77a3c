#include "jet/indexwrite.h"

#include "jet/indexkey.h"
#include "jet/pagealloc.h"
#include "jet/rowreader.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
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
constexpr std::size_t kChildLink = 4;
// Longest entry accepted: two node entries (entry and child link) fit any page, so a
// split always works.
constexpr std::size_t kMaxEntry = kEntrySpace / 2 - kChildLink;
// A page with fewer bytes of entries than this is merged with a neighbour when both fit.
constexpr std::size_t kMergeBelow = kEntrySpace / 4;

using Entry = std::vector<std::uint8_t>;

std::uint32_t be32(const std::uint8_t* p) { return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3]; }
void putBe32(Entry& v, std::uint32_t x)
{
    v.push_back(std::uint8_t(x >> 24));
    v.push_back(std::uint8_t(x >> 16));
    v.push_back(std::uint8_t(x >> 8));
    v.push_back(std::uint8_t(x));
}

// One index page in memory, its entries whole (prefix restored).
struct TreePage {
    std::uint32_t number = 0;
    bool leaf = true;
    std::uint32_t prev = 0, next = 0, tail = 0;
    std::vector<Entry> entries;
};

std::uint32_t childOf(const Entry& e) { return be32(e.data() + e.size() - kChildLink); }

// A node entry without its child link: the last leaf entry below the child.
Entry withoutChild(const Entry& e) { return Entry(e.begin(), e.end() - kChildLink); }

// a < b, comparing a whole leaf entry with the leaf-entry part of a node entry.
bool nodeEntryBelow(const Entry& nodeEntry, const Entry& leafEntry)
{
    return std::lexicographical_compare(nodeEntry.begin(), nodeEntry.end() - kChildLink, leafEntry.begin(), leafEntry.end());
}

std::vector<Entry> pageEntries(Bytes p)
{
    std::vector<Entry> out;
    std::size_t prefix = rd16(p, kOffPrefix);
    std::size_t start = kOffEntries;
    for (std::size_t i = kOffMask; i < kOffEntries; ++i) {
        if (!p[i])
            continue;
        for (int b = 0; b < 8; ++b) {
            if (!(p[i] & (1 << b)))
                continue;
            std::size_t end = kOffEntries + (i - kOffMask) * 8 + std::size_t(b);
            if (end > p.size() || end <= start)
                corrupt("index entry lies outside its page");
            Entry e;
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

TreePage loadPage(PageFile& f, std::uint32_t n)
{
    if (n == 0 || n >= f.pageCount())
        corrupt("index page " + std::to_string(n) + " lies outside the file");
    PagePtr p = f.page(n);
    Bytes b(*p);
    if (b[0] != kPageIndexNode && b[0] != kPageIndexLeaf)
        corrupt("page " + std::to_string(n) + " should be an index page but is of type " + std::to_string(b[0]));
    TreePage t;
    t.number = n;
    t.leaf = b[0] == kPageIndexLeaf;
    t.prev = rd32(b, kOffPrev);
    t.next = rd32(b, kOffNext);
    t.tail = t.leaf ? 0 : rd32(b, kOffTail);
    t.entries = pageEntries(b);
    for (const auto& e : t.entries)
        if (e.size() < (t.leaf ? 4 : 8))
            corrupt("index entry too short on page " + std::to_string(n));
    return t;
}

std::size_t sharedPrefix(const std::vector<Entry>& entries)
{
    if (entries.size() < 2)
        return 0;
    const Entry& a = entries.front();
    const Entry& b = entries.back();
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n])
        ++n;
    return std::min<std::size_t>(n, 0xFFFF);
}

// Bytes the entries take on a page with their shared prefix left out.
std::size_t packedSize(const std::vector<Entry>& entries)
{
    std::size_t prefix = sharedPrefix(entries), total = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        total += entries[i].size() - (i ? prefix : 0);
    return total;
}

bool fits(const std::vector<Entry>& entries) { return packedSize(entries) <= kEntrySpace; }

void storePage(Transaction& tx, const TreePage& t, std::uint32_t tdef)
{
    // Built aside and written only when it differs: pages that come out as they were cost
    // no journal or write.
    Page p(kPageSize, 0);
    p[0] = t.leaf ? kPageIndexLeaf : kPageIndexNode;
    p[1] = 0x01;
    wr32(p.data() + 4, tdef);
    wr32(p.data() + kOffPrev, t.prev);
    wr32(p.data() + kOffNext, t.next);
    wr32(p.data() + kOffTail, t.leaf ? 0 : t.tail);
    const std::size_t prefix = sharedPrefix(t.entries);
    wr16(p.data() + kOffPrefix, std::uint16_t(prefix));
    p[kOffLevel] = t.leaf ? 0 : 1;
    std::size_t at = kOffEntries;
    for (std::size_t i = 0; i < t.entries.size(); ++i) {
        const Entry& e = t.entries[i];
        const std::size_t skip = i ? prefix : 0;
        if (at + e.size() - skip > kPageSize)
            throw JetError(ErrorKind::Corrupt, "index page " + std::to_string(t.number) + " overflows");
        std::memcpy(p.data() + at, e.data() + skip, e.size() - skip);
        at += e.size() - skip;
        std::size_t bit = at - kOffEntries;
        p[kOffMask + bit / 8] |= std::uint8_t(1 << (bit % 8));
    }
    wr16(p.data() + 2, std::uint16_t(kPageSize - at));
    if (t.number < tx.pageCount() && *tx.page(t.number) == p)
        return;
    tx.modify(t.number) = std::move(p);
}

void releasePage(Transaction& tx, const RealIndex& ri, std::uint32_t n)
{
    Page& p = tx.modify(n);
    std::fill(p.begin(), p.end(), 0);
    setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), n, false);
    tx.release(n);
}

std::uint32_t newPage(Transaction& tx, const RealIndex& ri)
{
    std::uint32_t n = tx.allocate();
    setUsageBit(tx, RowAddress::fromPacked(ri.usageMap), n, true);
    return n;
}

// Where the entries of `entries` split in two when they do not fit one page: as even as
// the sizes allow; `append` keeps all but the last entry on the left page.
std::size_t splitPoint(const std::vector<Entry>& entries, bool append)
{
    if (append) {
        std::vector<Entry> left(entries.begin(), entries.end() - 1);
        if (fits(left))
            return entries.size() - 1;
    }
    std::size_t total = 0;
    for (const auto& e : entries)
        total += e.size();
    std::size_t k = 0, acc = 0;
    while (k + 1 < entries.size() && acc + entries[k].size() <= total / 2) {
        acc += entries[k].size();
        ++k;
    }
    k = std::max<std::size_t>(k, 1);
    // The halves are packed with their own shared prefixes, so the byte middle is not always
    // a point where both fit: look outward from it for the nearest one that does.
    const auto halvesFit = [&](std::size_t at) {
        return fits(std::vector<Entry>(entries.begin(), entries.begin() + std::ptrdiff_t(at)))
               && fits(std::vector<Entry>(entries.begin() + std::ptrdiff_t(at), entries.end()));
    };
    for (std::size_t d = 0; d < entries.size(); ++d) {
        if (k >= d && k - d >= 1 && halvesFit(k - d))
            return k - d;
        if (d && k + d < entries.size() && halvesFit(k + d))
            return k + d;
    }
    return k;
}

// One change of one index tree.
class Tree {
public:
    Tree(Transaction& tx, const TableDef& def, const RealIndex& ri) : tx_(tx), def_(def), ri_(ri) {}

    void insert(const Entry& e, bool unique, std::size_t keyColumns)
    {
        if (e.size() > kMaxEntry)
            throw JetError(ErrorKind::Unsupported, "an index key is too long (" + std::to_string(e.size()) + " bytes)");
        std::vector<Step> path;
        TreePage leaf = descend(e, path);
        auto pos = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e);
        if (pos != leaf.entries.end() && *pos == e)
            corrupt("the index holds this row's entry already");
        if (unique)
            checkUnique(leaf, std::size_t(pos - leaf.entries.begin()), e, keyColumns);
        const bool atEnd = pos == leaf.entries.end() && leaf.next == 0;
        leaf.entries.insert(pos, e);
        grow(path, std::move(leaf), atEnd);
    }

    void remove(const Entry& e)
    {
        std::vector<Step> path;
        TreePage leaf = descend(e, path);
        auto pos = std::lower_bound(leaf.entries.begin(), leaf.entries.end(), e);
        if (pos == leaf.entries.end() || *pos != e)
            corrupt("an index lacks the entry of a row (page " + std::to_string(leaf.number) + ")");
        leaf.entries.erase(pos);
        shrink(path, std::move(leaf));
    }

private:
    // A node on the way down and the child taken: an entry's position, or entries.size()
    // for the tail page.
    struct Step {
        TreePage page;
        std::size_t child;
    };

    TreePage descend(const Entry& e, std::vector<Step>& path)
    {
        TreePage page = loadPage(tx_.file(), ri_.firstPage);
        std::set<std::uint32_t> seen{page.number};
        while (!page.leaf) {
            auto it = std::lower_bound(page.entries.begin(), page.entries.end(), e, nodeEntryBelow);
            std::size_t child = std::size_t(it - page.entries.begin());
            std::uint32_t next;
            if (it != page.entries.end()) {
                next = childOf(*it);
            } else if (page.tail) {
                next = page.tail;
            } else if (!page.entries.empty()) {
                child = page.entries.size() - 1; // above every key: the last child grows
                next = childOf(page.entries.back());
            } else {
                corrupt("index node page " + std::to_string(page.number) + " has no children");
            }
            if (!seen.insert(next).second || path.size() > 32)
                corrupt("index pages form a loop at page " + std::to_string(next));
            path.push_back({std::move(page), child});
            page = loadPage(tx_.file(), next);
        }
        return page;
    }

    // The node entry naming `page` in its parent: the last entry below it.
    Entry entryFor(const TreePage& page)
    {
        if (page.entries.empty() && (page.leaf || !page.tail))
            corrupt("empty index page " + std::to_string(page.number) + " inside the tree");
        Entry e;
        if (page.leaf)
            e = page.entries.back();
        else if (page.tail)
            e = entryFor(loadPage(tx_.file(), page.tail));
        else
            e = withoutChild(page.entries.back());
        if (!page.leaf && page.tail) // a child's entry names its subtree's last leaf entry
            e.resize(e.size() - kChildLink);
        putBe32(e, page.number);
        return e;
    }

    void checkUnique(const TreePage& leaf, std::size_t pos, const Entry& e, std::size_t keyColumns)
    {
        const std::size_t keyLen = e.size() - 4;
        bool allNull = keyLen == keyColumns;
        for (std::size_t i = 0; i < keyLen && allNull; ++i)
            allNull = e[i] == 0x00 || e[i] == 0xFF;
        if (allNull)
            return; // any number of rows may leave every key column empty
        auto sameKey = [&](const Entry& o) { return o.size() == e.size() && std::equal(o.begin(), o.end() - 4, e.begin()); };
        bool dup = (pos > 0 && sameKey(leaf.entries[pos - 1])) || (pos < leaf.entries.size() && sameKey(leaf.entries[pos]));
        if (!dup && pos == 0 && leaf.prev) {
            TreePage p = loadPage(tx_.file(), leaf.prev);
            dup = !p.entries.empty() && sameKey(p.entries.back());
        }
        if (!dup && pos == leaf.entries.size() && leaf.next) {
            TreePage n = loadPage(tx_.file(), leaf.next);
            dup = !n.entries.empty() && sameKey(n.entries.front());
        }
        if (dup)
            throw JetError(ErrorKind::Unsupported, "the change would put the same value twice into a unique index");
    }

    // Sets the previous (kOffPrev) or next (kOffNext) link of page n, when there is a page.
    void setLink(std::uint32_t n, std::size_t offset, std::uint32_t to)
    {
        if (n)
            wr32(tx_.modify(n).data() + offset, to);
    }

    // After entries were added to `page`: split what overflows, update the entries above.
    void grow(std::vector<Step>& path, TreePage page, bool append)
    {
        for (;;) {
            if (fits(page.entries)) {
                storePage(tx_, page, def_.page);
                if (!updateParentEntry(path, page))
                    return;
                page = std::move(path.back().page);
                path.pop_back();
                continue;
            }
            const std::size_t k = splitPoint(page.entries, append);
            TreePage right;
            right.leaf = page.leaf;
            right.entries.assign(page.entries.begin() + std::ptrdiff_t(k), page.entries.end());
            right.tail = page.tail;
            page.entries.resize(k);
            page.tail = 0;
            if (path.empty()) {
                // The root keeps its number: both halves move to new pages below it.
                TreePage left = page;
                left.number = newPage(tx_, ri_);
                right.number = newPage(tx_, ri_);
                left.prev = 0;
                left.next = right.number;
                right.prev = left.number;
                right.next = 0;
                storePage(tx_, left, def_.page);
                storePage(tx_, right, def_.page);
                TreePage root;
                root.number = page.number;
                root.leaf = false;
                root.entries.push_back(entryFor(left));
                root.tail = right.number;
                storePage(tx_, root, def_.page);
                return;
            }
            right.number = newPage(tx_, ri_);
            right.prev = page.number;
            right.next = page.next;
            setLink(page.next, kOffPrev, right.number);
            page.next = right.number;
            storePage(tx_, page, def_.page);
            storePage(tx_, right, def_.page);
            Step& up = path.back();
            TreePage& parent = up.page;
            if (up.child < parent.entries.size()) {
                parent.entries[up.child] = entryFor(right);
                parent.entries.insert(parent.entries.begin() + std::ptrdiff_t(up.child), entryFor(page));
            } else {
                parent.tail = right.number;
                parent.entries.push_back(entryFor(page));
            }
            page = std::move(parent);
            path.pop_back();
        }
    }

    // Sets the parent's entry for `page` to its last entry; true when the parent changed.
    bool updateParentEntry(std::vector<Step>& path, const TreePage& page)
    {
        if (path.empty())
            return false;
        Step& up = path.back();
        if (up.child >= up.page.entries.size() || page.entries.empty())
            return false; // the tail child has no entry
        Entry e = entryFor(page);
        if (up.page.entries[up.child] == e)
            return false;
        up.page.entries[up.child] = std::move(e);
        return true;
    }

    // After entries were removed from `page`: drop empty pages, merge small ones, collapse
    // a root with a single child, update the entries above.
    void shrink(std::vector<Step>& path, TreePage page)
    {
        for (;;) {
            // A node whose entry for a changed child was replaced (a longer key, or a shorter
            // shared prefix of its entries) can outgrow its page even though entries were
            // removed below it: it splits like a page that got an entry.
            if (!fits(page.entries)) {
                grow(path, std::move(page), false);
                return;
            }
            const bool empty = page.entries.empty() && (page.leaf || page.tail == 0);
            if (path.empty()) {
                if (empty) {
                    page.leaf = true;
                    page.tail = 0;
                }
                while (!page.leaf && page.entries.empty()) {
                    // A root with only its tail child: the child moves up into it.
                    TreePage child = loadPage(tx_.file(), page.tail);
                    releasePage(tx_, ri_, child.number);
                    child.number = page.number;
                    child.prev = child.next = 0;
                    page = std::move(child);
                }
                storePage(tx_, page, def_.page);
                return;
            }
            Step& up = path.back();
            TreePage& parent = up.page;
            if (empty) {
                unlink(page);
                dropChild(parent, up.child);
                page = std::move(parent);
                path.pop_back();
                continue;
            }
            if (packedSize(page.entries) < kMergeBelow && mergeWithNeighbour(parent, up.child, page)) {
                page = std::move(parent);
                path.pop_back();
                continue;
            }
            storePage(tx_, page, def_.page);
            if (!updateParentEntry(path, page))
                return;
            page = std::move(path.back().page);
            path.pop_back();
        }
    }

    void unlink(const TreePage& page)
    {
        setLink(page.prev, kOffNext, page.next);
        setLink(page.next, kOffPrev, page.prev);
        releasePage(tx_, ri_, page.number);
    }

    // Removes child `i` (an entry position, or entries.size() for the tail) from a node.
    static void dropChild(TreePage& parent, std::size_t i)
    {
        if (i < parent.entries.size()) {
            parent.entries.erase(parent.entries.begin() + std::ptrdiff_t(i));
        } else if (parent.entries.empty()) {
            parent.tail = 0;
        } else {
            parent.tail = childOf(parent.entries.back());
            parent.entries.pop_back();
        }
    }

    std::uint32_t childAt(const TreePage& parent, std::size_t i)
    {
        return i < parent.entries.size() ? childOf(parent.entries[i]) : parent.tail;
    }

    // Merges `page` (child i of `parent`) with the child after or before it when their
    // entries fit one page; the left one stays. True when merged (parent changed).
    bool mergeWithNeighbour(TreePage& parent, std::size_t i, TreePage& page)
    {
        const std::size_t children = parent.entries.size() + (parent.tail ? 1 : 0);
        for (int side : {+1, -1}) {
            if ((side > 0 && i + 1 >= children) || (side < 0 && i == 0))
                continue;
            const std::size_t j = side > 0 ? i + 1 : i - 1;
            TreePage other = loadPage(tx_.file(), childAt(parent, j));
            if (other.leaf != page.leaf)
                continue;
            TreePage& left = side > 0 ? page : other;
            TreePage& right = side > 0 ? other : page;
            if (left.tail) // the left page's tail child would need an entry of its own
                continue;
            std::vector<Entry> all = left.entries;
            all.insert(all.end(), right.entries.begin(), right.entries.end());
            if (!fits(all))
                continue;
            const std::size_t li = std::min(i, j), ri = std::max(i, j);
            left.entries = std::move(all);
            left.tail = right.tail;
            left.next = right.next;
            setLink(right.next, kOffPrev, left.number);
            releasePage(tx_, ri_, right.number);
            storePage(tx_, left, def_.page);
            // The right child's place in the parent now names the merged page.
            if (ri < parent.entries.size())
                parent.entries[ri] = entryFor(left);
            else
                parent.tail = left.number;
            parent.entries.erase(parent.entries.begin() + std::ptrdiff_t(li));
            return true;
        }
        return false;
    }

    Transaction& tx_;
    const TableDef& def_;
    const RealIndex& ri_;
};

// Entry bytes of an index entry (key and row address).
Entry entryBytes(const IndexEntry& e)
{
    Entry out = e.key;
    putBe32(out, e.row.packed());
    return out;
}

// Pages of the tree level by level, leaves first, each level in key order, the root
// excluded; every other page the tree reaches (stray links) at the end of the last list.
std::vector<std::vector<std::uint32_t>> treeLevels(PageFile& f, std::uint32_t root)
{
    std::vector<std::vector<std::uint32_t>> levels;
    std::set<std::uint32_t> seen{root};
    std::vector<std::uint32_t> current{root};
    bool leaves = false;
    while (!leaves && !current.empty()) {
        std::vector<std::uint32_t> below;
        for (std::uint32_t n : current) {
            TreePage t = loadPage(f, n);
            if (t.leaf) {
                leaves = true;
                continue;
            }
            for (const auto& e : t.entries)
                if (seen.insert(childOf(e)).second)
                    below.push_back(childOf(e));
            if (t.tail && seen.insert(t.tail).second)
                below.push_back(t.tail);
        }
        if (!below.empty())
            levels.push_back(below);
        current = std::move(below);
    }
    std::reverse(levels.begin(), levels.end());
    if (levels.empty())
        levels.emplace_back();
    return levels;
}

// Writes one level of a tree being built from entries that arrive in key order: each page
// is packed full (the entries are sorted, so the prefix a page's entries share is the one
// its first and last entry share, and the packed size is kept as a running sum) and stored
// as soon as the next page's number is known for its link. A level of one page is the
// root (at the index's first page); otherwise every page but the last is named by an entry
// of the level above, and the last becomes the tail of the rightmost page above.
class LevelWriter {
public:
    LevelWriter(Transaction& tx, const TableDef& def, const RealIndex& ri, bool leaf, std::uint32_t tailChild,
                std::function<std::uint32_t()> takePage)
        : tx_(tx), def_(def), ri_(ri), leaf_(leaf), tailChild_(tailChild), takePage_(std::move(takePage))
    {
    }

    void add(Entry e)
    {
        if (e.size() > kMaxEntry + kChildLink)
            throw JetError(ErrorKind::Unsupported, "an index key is too long (" + std::to_string(e.size()) + " bytes)");
        if (!page_.empty()) {
            const Entry& first = page_.front();
            std::size_t prefix = 0;
            while (prefix < first.size() && prefix < e.size() && first[prefix] == e[prefix])
                ++prefix;
            prefix = std::min<std::size_t>(prefix, 0xFFFF);
            if (total_ + e.size() - page_.size() * prefix > kEntrySpace) {
                if (!number_)
                    number_ = takePage_();
                const std::uint32_t next = takePage_();
                store(next, 0);
                prev_ = number_;
                number_ = next;
            }
        }
        total_ += e.size();
        page_.push_back(std::move(e));
    }

    // Stores the last page. Returns the entries of the level above (none when this level
    // is the root) and sets `lastPage` to the page the level above takes as its tail.
    std::vector<Entry> finish(std::uint32_t& lastPage)
    {
        if (!number_)
            number_ = ri_.firstPage; // no page was closed: the level is the root
        lastPage = number_;
        store(0, tailChild_);
        return std::move(up_);
    }

private:
    void store(std::uint32_t next, std::uint32_t tail)
    {
        TreePage t;
        t.number = number_;
        t.leaf = leaf_;
        t.prev = prev_;
        t.next = next;
        t.tail = tail;
        t.entries = std::move(page_);
        if (next) {
            Entry e = leaf_ ? t.entries.back() : withoutChild(t.entries.back());
            putBe32(e, t.number);
            up_.push_back(std::move(e));
        }
        storePage(tx_, t, def_.page);
        page_.clear();
        total_ = 0;
    }

    Transaction& tx_;
    const TableDef& def_;
    const RealIndex& ri_;
    bool leaf_;
    std::uint32_t tailChild_;
    std::function<std::uint32_t()> takePage_;
    std::vector<Entry> page_;  // entries of the page being filled
    std::size_t total_ = 0;    // their bytes without the prefix
    std::uint32_t number_ = 0; // its number, once a second page of the level exists
    std::uint32_t prev_ = 0;
    std::vector<Entry> up_;
};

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
    for (std::size_t i = 0; i < which.size(); ++i)
        sortIndexEntries(*which[i], all[i]);
    return all;
}

// Walks the tree in key order, calling `leaf` for every leaf page.
template <class LeafFn>
void walk(PageFile& f, std::uint32_t n, std::set<std::uint32_t>& seen, LeafFn&& leaf, std::size_t depth = 0)
{
    if (!seen.insert(n).second || depth > 32)
        corrupt("index pages form a loop at page " + std::to_string(n));
    TreePage t = loadPage(f, n);
    if (t.leaf) {
        leaf(t);
        return;
    }
    for (const auto& e : t.entries)
        walk(f, childOf(e), seen, leaf, depth + 1);
    if (t.tail)
        walk(f, t.tail, seen, leaf, depth + 1);
}

// The first leaf entry below page n (following first children down).
Entry firstEntryBelow(PageFile& f, std::uint32_t n)
{
    for (std::size_t depth = 0; depth < 32; ++depth) {
        TreePage t = loadPage(f, n);
        if (t.leaf)
            return t.entries.empty() ? Entry{} : t.entries.front();
        if (t.entries.empty() && !t.tail)
            return {};
        n = t.entries.empty() ? t.tail : childOf(t.entries.front());
    }
    corrupt("index pages form a loop at page " + std::to_string(n));
}

// The last leaf entry below page n (following tail pages down).
Entry lastEntryBelow(PageFile& f, std::uint32_t n)
{
    for (std::size_t depth = 0; depth < 32; ++depth) {
        TreePage t = loadPage(f, n);
        if (t.leaf)
            return t.entries.empty() ? Entry{} : t.entries.back();
        if (!t.tail)
            return t.entries.empty() ? Entry{} : withoutChild(t.entries.back());
        n = t.tail;
    }
    corrupt("index pages form a loop at page " + std::to_string(n));
}

} // namespace

void writeEmptyIndexRoot(Transaction& tx, std::uint32_t page, std::uint32_t tdefPage)
{
    TreePage t;
    t.number = page;
    storePage(tx, t, tdefPage);
}

void forEachIndexEntry(PageFile& f, const RealIndex& ri, const std::function<void(const std::vector<std::uint8_t>&)>& fn)
{
    std::set<std::uint32_t> seen;
    walk(f, ri.firstPage, seen, [&](TreePage& t) {
        for (const auto& e : t.entries)
            fn(e);
    });
}

std::vector<IndexEntry> readIndexEntries(PageFile& f, const RealIndex& ri)
{
    std::vector<IndexEntry> out;
    std::set<std::uint32_t> seen;
    walk(f, ri.firstPage, seen, [&](TreePage& t) {
        for (auto& e : t.entries) {
            IndexEntry ie;
            ie.row = RowAddress::fromPacked(be32(e.data() + e.size() - 4));
            e.resize(e.size() - 4);
            ie.key = std::move(e);
            out.push_back(std::move(ie));
        }
    });
    return out;
}

std::vector<std::string> checkIndexTree(PageFile& f, const RealIndex& ri)
{
    std::vector<std::string> problems;
    auto problem = [&](std::uint32_t page, const std::string& what) {
        if (problems.size() < 20)
            problems.push_back("index page " + std::to_string(page) + ": " + what);
    };
    try {
        // Level by level: pages of a level in key order must be chained by their links,
        // and every node entry must be the last entry below its child.
        std::vector<std::uint32_t> level{ri.firstPage};
        std::set<std::uint32_t> seen{ri.firstPage};
        Entry previousLast;
        for (std::size_t depth = 0; !level.empty(); ++depth) {
            if (depth > 32) {
                problem(ri.firstPage, "the tree is deeper than 32 levels");
                break;
            }
            // One page of the level at a time: a leaf level may be most of the file.
            std::vector<std::uint32_t> below;
            const bool leaves = loadPage(f, level.front()).leaf;
            for (std::size_t i = 0; i < level.size(); ++i) {
                const TreePage t = loadPage(f, level[i]);
                if (t.leaf != leaves)
                    problem(t.number, "leaves and nodes on one level");
                // Leaves are chained strictly; node pages when they carry links at all.
                const std::uint32_t wantPrev = i ? level[i - 1] : 0;
                const std::uint32_t wantNext = i + 1 < level.size() ? level[i + 1] : 0;
                if (leaves ? (t.prev != wantPrev || t.next != wantNext)
                           : ((t.prev && t.prev != wantPrev) || (t.next && t.next != wantNext)))
                    problem(t.number, "previous/next links do not follow the key order of its level");
                if (t.entries.empty() && (t.leaf ? level.size() > 1 : t.tail == 0))
                    problem(t.number, "empty page in the tree");
                for (std::size_t k = 1; k < t.entries.size(); ++k)
                    if (!(t.entries[k - 1] < t.entries[k]))
                        problem(t.number, "entries out of order");
                if (t.leaf)
                    continue;
                for (std::size_t k = 0; k < t.entries.size(); ++k) {
                    const Entry& e = t.entries[k];
                    std::uint32_t c = childOf(e);
                    if (!seen.insert(c).second) {
                        problem(t.number, "child page " + std::to_string(c) + " is named twice");
                        continue;
                    }
                    below.push_back(c);
                    // The entry lies between its child's last entry and the next child's
                    // first (our writer keeps it equal to the former).
                    const Entry key = withoutChild(e);
                    if (key < lastEntryBelow(f, c))
                        problem(t.number, "node entry lies below the last entry of child page " + std::to_string(c));
                    const std::uint32_t nextChild = k + 1 < t.entries.size() ? childOf(t.entries[k + 1]) : t.tail;
                    if (nextChild) {
                        const Entry first = firstEntryBelow(f, nextChild);
                        if (!first.empty() && !(key < first))
                            problem(t.number, "node entry does not lie below child page " + std::to_string(nextChild));
                    }
                }
                if (t.tail) {
                    if (!seen.insert(t.tail).second)
                        problem(t.number, "tail page " + std::to_string(t.tail) + " is named twice");
                    else
                        below.push_back(t.tail);
                }
            }
            level = std::move(below);
        }
        // Whole order across pages.
        std::set<std::uint32_t> walked;
        Entry last;
        bool first = true;
        walk(f, ri.firstPage, walked, [&](TreePage& t) {
            for (auto& e : t.entries) {
                if (!first && !(last < e))
                    problem(t.number, "entries out of order across pages");
                last = e;
                first = false;
            }
        });
    } catch (const JetError& e) {
        problems.push_back(e.what());
    }
    return problems;
}

void sortIndexEntries(const RealIndex& ri, std::vector<IndexEntry>& entries)
{
    // One comparison of the key bytes per pair; entries that arrive in key order (a table
    // copied in the order of its primary key) are only checked, not sorted.
    auto before = [](const IndexEntry& a, const IndexEntry& b) {
        return compareIndexEntries(a.key.data(), a.key.size(), a.row.packed(), b.key.data(), b.key.size(), b.row.packed()) < 0;
    };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
    if (ri.flags & kIndexUnique) {
        for (std::size_t k = 1; k < entries.size(); ++k)
            if (entries[k].key == entries[k - 1].key && !allNullKey(entries[k].key.data(), entries[k].key.size(), ri.columns.size()))
                throw JetError(ErrorKind::Unsupported, "the change would put the same value twice into a unique index");
    }
}

std::vector<IndexEntry> expectedIndexEntries(PageFile& file, const TableDef& def, const RealIndex& ri)
{
    return std::move(expectedEntries(file, def, {&ri}).front());
}

void collectIndexEntries(PageFile& file, const TableDef& def, const RealIndex& ri, IndexSorter& out)
{
    RowScanner scan(file, def);
    std::vector<ColumnData> cols;
    while (scan.next()) {
        cols = rowColumns(def, scan.row());
        if ((ri.flags & kIndexIgnoreNulls) && indexKeyIsNull(def, ri, cols))
            continue;
        out.add(encodeIndexKey(file, def, ri, cols), scan.address());
    }
}

void buildIndex(Transaction& tx, const TableDef& def, const RealIndex& ri, IndexSorter& sorted)
{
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
        return newPage(tx, ri);
    };
    // The leaves are packed and written as the sorted entries arrive (a long write lets
    // its written pages go between them); every level above holds one entry per page of
    // the level below and is packed from memory. Page numbers are taken leaves first, each
    // level in key order.
    std::vector<Entry> up;
    std::uint32_t tailChild = 0; // node levels: the last page below, named by no entry
    {
        LevelWriter leaves(tx, def, ri, true, 0, takePage);
        Entry e;
        while (sorted.next(e)) {
            leaves.add(std::move(e));
            tx.spillIfLarge();
        }
        up = leaves.finish(tailChild);
    }
    while (!up.empty()) {
        ++level;
        LevelWriter nodes(tx, def, ri, false, tailChild, takePage);
        for (auto& e : up)
            nodes.add(std::move(e));
        up = nodes.finish(tailChild);
    }
    // Release pages of the old tree that the new one does not use.
    for (std::size_t l = 0; l < pools.size(); ++l)
        for (std::size_t i = taken[l]; i < pools[l].size(); ++i)
            releasePage(tx, ri, pools[l][i]);
}

RowEntries rowIndexEntries(PageFile& file, const TableDef& def, const std::vector<std::size_t>& realIndexes, RowAddress row,
                           const std::vector<ColumnData>& cols)
{
    RowEntries out;
    for (std::size_t r : realIndexes) {
        const RealIndex& ri = def.realIndexes.at(r);
        if ((ri.flags & kIndexIgnoreNulls) && indexKeyIsNull(def, ri, cols))
            out.emplace_back();
        else
            out.emplace_back(entryBytes({encodeIndexKey(file, def, ri, cols), row}));
    }
    return out;
}

void changeIndexEntries(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& realIndexes,
                        const RowEntries& before, const RowEntries& after)
{
    for (std::size_t i = 0; i < realIndexes.size(); ++i) {
        const RealIndex& ri = def.realIndexes.at(realIndexes[i]);
        const std::optional<Entry> none;
        const std::optional<Entry>& old = i < before.size() ? before[i] : none;
        const std::optional<Entry>& now = i < after.size() ? after[i] : none;
        if (old == now)
            continue;
        Tree tree(tx, def, ri);
        if (old)
            tree.remove(*old);
        if (now)
            tree.insert(*now, (ri.flags & kIndexUnique) != 0, ri.columns.size());
    }
}

} // namespace jet
