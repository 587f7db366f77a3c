#include "jet/writer.h"

#include "jet/indexkey.h"
#include "jet/indexwrite.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/relationkeys.h"
#include "jet/rowreader.h"
#include "jet/text.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <unordered_map>
#include <map>
#include <set>
#include <stdexcept>

namespace jet {

namespace {

constexpr std::size_t kMaxRowOnPage = kPageSize - kDataPageHeader - 2;
// Room kept free on a page when choosing it for a new row, so rows on it can still grow.
constexpr std::size_t kInsertReserve = 0;
// Inserting more rows than this at once into a table holding fewer rebuilds its indexes.
constexpr std::size_t kRebuildAbove = 64;

struct Located {
    RowAddress slot;  // the address callers use
    RowAddress data;  // where the row's bytes are
    bool moved = false;
};

Located locate(Transaction& tx, const TableDef& def, RowAddress addr)
{
    PagePtr p = tx.page(addr.page);
    Bytes b(*p);
    if (b[0] != kPageData || rd32(b, 4) != def.page)
        throw JetError(ErrorKind::NoSuchTable, "row address " + std::to_string(addr.page) + ":" + std::to_string(addr.row)
                                                   + " is not a row of this table");
    if (addr.row >= dataPageRowCount(b))
        throw JetError(ErrorKind::Corrupt, "row " + std::to_string(addr.row) + " does not exist on page " + std::to_string(addr.page));
    RowSlot s = dataPageSlot(b, addr.row);
    Located l{addr, addr, false};
    if (s.flags == 0)
        return l;
    if (s.flags == kRowPointer) {
        l.data = RowAddress::fromPacked(rd32(b.subspan(s.start, s.end - s.start), 0, "moved row pointer"));
        l.moved = true;
        return l;
    }
    throw JetError(ErrorKind::Corrupt, "row " + std::to_string(addr.page) + ":" + std::to_string(addr.row) + " is deleted");
}

std::vector<std::uint8_t> rowBytes(Transaction& tx, RowAddress a)
{
    PagePtr holder;
    Bytes r = rowAt(tx.file(), a, holder);
    return {r.begin(), r.end()};
}

// Header fields of the first definition page.
void adjustTableHeader(Transaction& tx, const TableDef& def, int rowDelta, std::optional<std::uint32_t> autoNumber)
{
    Page& p = tx.modify(def.page);
    if (rowDelta) {
        std::uint32_t rows = rd32(Bytes(p), 16);
        wr32(p.data() + 16, std::uint32_t(std::int64_t(rows) + rowDelta));
    }
    if (autoNumber)
        wr32(p.data() + 20, *autoNumber);
}

bool isLong(const ColumnDef& c)
{
    return c.type == std::uint8_t(ColumnType::Memo) || c.type == std::uint8_t(ColumnType::Ole);
}

// Long-value pages a table's hint keeps (the most recently used), and the room a page
// needs to stay in it: one more value too large for the row, with its offset.
constexpr std::size_t kLongValueHintPages = 8;
constexpr std::size_t kLongValueHintRoom = kInlineLongValue + 1 + 2;

class PagePicker {
public:
    // `known`: the table's long-value pages with room, learnt by earlier writes of the open
    // database (Database::longValueRoom); null when the table has none recorded yet.
    PagePicker(Transaction& tx, const TableDef& def, const std::vector<std::uint32_t>* known = nullptr)
        : tx_(tx), def_(def), learnt_(known != nullptr)
    {
        if (known)
            lval_ = *known;
    }

    // A page of the table (owner = tdef page, or the LVAL tag) with room for `need` bytes
    // of row plus its offset, other than `except`; a new one when none has room.
    std::uint32_t pick(std::uint32_t owner, std::size_t need, std::uint32_t except = 0)
    {
        if (owner == kLvalTag)
            return pickLval(need);
        if (!candidatesRead_) {
            candidates_ = readUsageMap(tx_.file(), def_.freeSpacePages);
            candidatesRead_ = true;
        }
        for (auto it = candidates_.rbegin(); it != candidates_.rend(); ++it) {
            std::uint32_t n = *it;
            if (n == except)
                continue;
            // Within one write pages only fill up: a page that lacked room for a row lacks
            // it for any larger one, so bulk inserts do not read every full page again.
            auto tooFull = tooSmallFor_.find(n);
            if (tooFull != tooSmallFor_.end() && need >= tooFull->second)
                continue;
            PagePtr p = tx_.page(n);
            Bytes b(*p);
            if (b[0] != kPageData || rd32(b, 4) != owner)
                continue;
            if (hasRoom(b, need + kInsertReserve))
                return n;
            auto& smallest = tooSmallFor_[n];
            smallest = smallest ? std::min(smallest, need) : need;
        }
        std::uint32_t n = tx_.allocate();
        DataPageImage img;
        img.owner = owner;
        writeDataPage(tx_, n, img);
        setUsageBit(tx_, def_.ownedPages, n, true);
        setUsageBit(tx_, def_.freeSpacePages, n, true);
        candidates_.push_back(n);
        return n;
    }

    // A long-value page that lost rows in this write: new long values go there first.
    void offer(std::uint32_t page)
    {
        lvalTooSmallFor_.erase(page);
        if (std::find(lval_.begin(), lval_.end(), page) == lval_.end())
            lval_.push_back(page);
    }

    // A long-value page this write gave up (its last value freed).
    void released(std::uint32_t page)
    {
        lval_.erase(std::remove(lval_.begin(), lval_.end(), page), lval_.end());
        released_.push_back(page);
    }

    // After the commit: the table's long-value pages that still have room become its hint
    // for the next write; pages this write released leave every table's hint.
    void remember(std::map<std::uint32_t, std::vector<std::uint32_t>>& room)
    {
        for (auto& [table, pages] : room)
            for (std::uint32_t n : released_)
                pages.erase(std::remove(pages.begin(), pages.end(), n), pages.end());
        if (!learnt_ && lval_.empty())
            return; // nothing learnt: the next write looks at the rows again
        // Only the pages used last are looked at: a bulk insert leaves thousands of full ones.
        std::vector<std::uint32_t> keep;
        const std::size_t look = std::min(lval_.size(), 8 * kLongValueHintPages);
        for (auto it = lval_.rbegin(); it != lval_.rbegin() + std::ptrdiff_t(look) && keep.size() < kLongValueHintPages; ++it) {
            if (*it >= tx_.pageCount() || std::find(keep.begin(), keep.end(), *it) != keep.end())
                continue;
            PagePtr p = tx_.page(*it);
            Bytes b(*p);
            if (b[0] == kPageData && rd32(b, 4) == kLvalTag && rd16(b, 2) >= kLongValueHintRoom)
                keep.push_back(*it);
        }
        std::reverse(keep.begin(), keep.end());
        room[def_.page] = std::move(keep);
    }

private:
    // Long-value pages are not listed in the table's usage maps (readers expect only the
    // table's own data pages there); they are found through the values that use them.
    // The page taken last is tried first, and a page that lacked room for a value is not
    // read again for one as large (within a write such pages only fill up; one offered
    // after losing rows is tried again): a bulk insert with many long values reads about
    // one page per value, not every long-value page it has written so far.
    std::uint32_t pickLval(std::size_t need)
    {
        if (!learnt_)
            learnFromRows();
        for (auto it = lval_.rbegin(); it != lval_.rend(); ++it) {
            const std::uint32_t n = *it;
            auto tooFull = lvalTooSmallFor_.find(n);
            if (tooFull != lvalTooSmallFor_.end() && need >= tooFull->second)
                continue;
            PagePtr p = tx_.page(n);
            Bytes b(*p);
            if (b[0] != kPageData || rd32(b, 4) != kLvalTag)
                continue;
            if (readDataPage(b).roomFor(need))
                return n;
            auto& smallest = lvalTooSmallFor_[n];
            smallest = smallest ? std::min(smallest, need) : need;
        }
        std::uint32_t n = tx_.allocate();
        DataPageImage img;
        img.owner = kLvalTag;
        writeDataPage(tx_, n, img);
        lval_.push_back(n);
        return n;
    }

    // A table the open database has not written long values to yet: the pages holding the
    // long values of the rows on its last page with free space (the rows written last) are
    // where the next value may fit. Rows that cannot be read teach nothing.
    void learnFromRows()
    {
        learnt_ = true;
        if (!candidatesRead_) {
            candidates_ = readUsageMap(tx_.file(), def_.freeSpacePages);
            candidatesRead_ = true;
        }
        if (candidates_.empty() || std::none_of(def_.columns.begin(), def_.columns.end(), isLong))
            return;
        std::vector<std::uint32_t> found;
        try {
            PagePtr p = tx_.page(candidates_.back());
            Bytes b(*p);
            if (b[0] != kPageData || rd32(b, 4) != def_.page)
                return;
            for (std::uint16_t i = 0, n = dataPageRowCount(b); i < n; ++i) {
                RowSlot s = dataPageSlot(b, i);
                if (s.flags != 0 && s.flags != kRowMovedData)
                    continue;
                std::vector<ColumnData> cols = rowColumns(def_, b.subspan(s.start, s.end - s.start));
                for (std::size_t c = 0; c < cols.size(); ++c) {
                    const std::string& ref = cols[c].bytes;
                    if (!isLong(def_.columns[c]) || cols[c].null || ref.size() < 12)
                        continue;
                    Bytes r(reinterpret_cast<const std::uint8_t*>(ref.data()), ref.size());
                    if (rd32(r, 0) & kLongInline)
                        continue;
                    const std::uint32_t page = RowAddress::fromPacked(rd32(r, 4)).page;
                    if (std::find(found.begin(), found.end(), page) == found.end())
                        found.push_back(page);
                }
            }
        } catch (const JetError&) {
        }
        for (std::uint32_t page : found)
            if (std::find(lval_.begin(), lval_.end(), page) == lval_.end())
                lval_.insert(lval_.begin(), page);
    }

    // Room for a row of `bytes` (and its offset, unless a deleted slot is reused) on a data
    // page, read from the page's free-space field without copying its rows.
    static bool hasRoom(Bytes b, std::size_t bytes)
    {
        const std::uint16_t n = dataPageRowCount(b);
        bool reuse = false;
        for (std::uint16_t i = 0; i < n && !reuse; ++i)
            reuse = (rd16(b, kDataRowTableOffset + 2u * i) & kRowDeletedFlags) == kRowDeletedFlags;
        if (!reuse && n >= kMaxRowsPerPage)
            return false;
        return rd16(b, 2) >= bytes + (reuse ? 0 : 2);
    }

    Transaction& tx_;
    const TableDef& def_;
    std::unordered_map<std::uint32_t, std::size_t> tooSmallFor_;
    std::vector<std::uint32_t> lval_;
    std::unordered_map<std::uint32_t, std::size_t> lvalTooSmallFor_;
    bool candidatesRead_ = false;
    std::vector<std::uint32_t> candidates_;
    bool learnt_ = false; // the table's long-value pages are known (hint or rows read)
    std::vector<std::uint32_t> released_;
};

// The table's long-value pages with room as earlier writes left them; null when none is known.
const std::vector<std::uint32_t>* knownLongValuePages(Database& db, std::uint32_t tdefPage)
{
    auto it = db.longValueRoom().find(tdefPage);
    return it == db.longValueRoom().end() ? nullptr : &it->second;
}

RowAddress addRow(Transaction& tx, std::uint32_t page, std::vector<std::uint8_t> bytes, std::uint16_t flags)
{
    PagePtr p = tx.page(page);
    DataPageImage img = readDataPage(Bytes(*p));
    // Reuse a deleted slot when there is one: its number is free for any new row.
    std::size_t slot = img.slots.size();
    for (std::size_t i = 0; i < img.slots.size(); ++i)
        if (img.slots[i].flags == kRowDeletedFlags) {
            slot = i;
            break;
        }
    if (slot == img.slots.size())
        img.slots.push_back({});
    img.slots[slot].flags = flags;
    img.slots[slot].bytes = std::move(bytes);
    writeDataPage(tx, page, img);
    return {page, std::uint8_t(slot)};
}

// Marks a row's slot deleted. A data or long-value page left without rows leaves the
// table's maps, is wiped (deleted rows do not linger in the file) and becomes a free page of
// the file when the write commits. Returns whether the page was given up.
bool deleteSlot(Transaction& tx, const TableDef& def, RowAddress a)
{
    PagePtr p = tx.page(a.page);
    DataPageImage img = readDataPage(Bytes(*p));
    if (a.row >= img.slots.size())
        corrupt("row " + std::to_string(a.row) + " does not exist on page " + std::to_string(a.page));
    img.slots[a.row].flags = kRowDeletedFlags;
    img.slots[a.row].bytes.clear();
    const bool empty = std::all_of(img.slots.begin(), img.slots.end(),
                                   [](const DataSlot& s) { return s.flags == kRowDeletedFlags; });
    if (!empty || (img.owner != def.page && img.owner != kLvalTag)) {
        writeDataPage(tx, a.page, img);
        return false;
    }
    if (img.owner == def.page) {
        setUsageBit(tx, def.ownedPages, a.page, false);
        setUsageBit(tx, def.freeSpacePages, a.page, false);
    }
    Page& w = tx.modify(a.page);
    std::fill(w.begin(), w.end(), 0);
    tx.release(a.page);
    return true;
}

void freeLongValue(Transaction& tx, PagePicker& picker, const TableDef& def, const std::string& ref)
{
    if (ref.size() < 12)
        return;
    Bytes r(reinterpret_cast<const std::uint8_t*>(ref.data()), ref.size());
    std::uint32_t head = rd32(r, 0);
    if (head & kLongInline)
        return;
    RowAddress a = RowAddress::fromPacked(rd32(r, 4));
    if (head & kLongSingle) {
        if (deleteSlot(tx, def, a))
            picker.released(a.page);
        else
            picker.offer(a.page);
        return;
    }
    std::set<std::uint32_t> seen;
    while (a.page != 0 && seen.insert(a.packed()).second) {
        std::vector<std::uint8_t> row = rowBytes(tx, a);
        RowAddress next = RowAddress::fromPacked(rd32(Bytes(row), 0, "long value chain link"));
        if (deleteSlot(tx, def, a))
            picker.released(a.page);
        else
            picker.offer(a.page);
        a = next;
    }
}

std::string longRef(std::uint32_t head, RowAddress a)
{
    std::string ref(12, '\0');
    wr32(reinterpret_cast<std::uint8_t*>(ref.data()), head);
    wr32(reinterpret_cast<std::uint8_t*>(ref.data()) + 4, a.packed());
    return ref;
}

std::string storeLongValue(Transaction& tx, PagePicker& picker, const std::string& content)
{
    if (content.size() > kLongLengthMask)
        throw JetError(ErrorKind::Unsupported, "the value is too long");
    const std::uint32_t len = std::uint32_t(content.size());
    if (content.size() <= kInlineLongValue) {
        std::string ref = longRef(len | kLongInline, {});
        return ref + content;
    }
    if (content.size() <= kMaxRowOnPage) {
        std::uint32_t pg = picker.pick(kLvalTag, content.size());
        RowAddress a = addRow(tx, pg, std::vector<std::uint8_t>(content.begin(), content.end()), 0);
        return longRef(len | kLongSingle, a);
    }
    // Chain: written from the last part backwards so each row knows its successor.
    const std::size_t part = kMaxRowOnPage - 4;
    std::vector<std::size_t> starts;
    for (std::size_t s = 0; s < content.size(); s += part)
        starts.push_back(s);
    RowAddress next{};
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        std::size_t n = std::min(part, content.size() - *it);
        std::vector<std::uint8_t> row(4 + n);
        wr32(row.data(), next.packed());
        std::copy(content.begin() + std::ptrdiff_t(*it), content.begin() + std::ptrdiff_t(*it + n), row.begin() + 4);
        std::uint32_t pg = picker.pick(kLvalTag, row.size());
        next = addRow(tx, pg, std::move(row), 0);
    }
    return longRef(len, next);
}

// Applies named values to a row's column data. Long values are stored right away.
void applyValues(Transaction& tx, PagePicker& picker, const TableDef& def, std::vector<ColumnData>& cols,
                 const ColumnValues& values, bool freeOld)
{
    // Convert every value first, so that a bad one fails before any page changes.
    std::vector<std::pair<std::size_t, ColumnData>> fixed;
    std::vector<std::pair<std::size_t, std::optional<std::string>>> longs;
    for (const auto& [name, v] : values) {
        int i = def.columnIndex(name);
        if (i < 0)
            throw JetError(ErrorKind::NoSuchColumn, "table has no column named '" + name + "'");
        const ColumnDef& c = def.columns[std::size_t(i)];
        if (isLong(c))
            longs.emplace_back(std::size_t(i), v.isNull() ? std::nullopt : std::optional<std::string>(longValueContent(c, v)));
        else
            fixed.emplace_back(std::size_t(i), encodeValue(c, v));
    }
    for (auto& [i, d] : fixed)
        cols[i] = std::move(d);
    for (auto& [i, content] : longs) {
        if (freeOld && !cols[i].null)
            freeLongValue(tx, picker, def, cols[i].bytes);
        cols[i] = ColumnData{};
        if (content) {
            cols[i].null = false;
            cols[i].bytes = storeLongValue(tx, picker, *content);
        }
    }
}

// Positions of the named columns (unknown names are reported when the values are applied).
std::vector<std::size_t> columnsNamed(const TableDef& def, const ColumnValues& values)
{
    std::vector<std::size_t> out;
    for (const auto& [name, v] : values)
        if (int i = def.columnIndex(name); i >= 0)
            out.push_back(std::size_t(i));
    return out;
}

std::vector<std::size_t> indexesTouching(const TableDef& def, const std::vector<std::size_t>& columns)
{
    std::vector<std::size_t> out;
    for (std::size_t r = 0; r < def.realIndexes.size(); ++r) {
        for (const auto& ic : def.realIndexes[r].columns) {
            bool hit = false;
            for (std::size_t ci : columns)
                if (def.columns[ci].number == ic.columnNumber)
                    hit = true;
            if (hit) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

std::vector<std::size_t> allIndexes(const TableDef& def)
{
    std::vector<std::size_t> out(def.realIndexes.size());
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = i;
    return out;
}

// Stores the new bytes of a row, moving it to another page when its own has no room.
void placeRow(Transaction& tx, PagePicker& picker, const TableDef& def, const Located& loc, std::vector<std::uint8_t> row)
{
    PagePtr p = tx.page(loc.data.page);
    DataPageImage img = readDataPage(Bytes(*p));
    std::size_t old = img.slots[loc.data.row].bytes.size();
    if (img.used() - old + row.size() + kDataPageHeader <= kPageSize) {
        img.slots[loc.data.row].bytes = std::move(row);
        writeDataPage(tx, loc.data.page, img);
        return;
    }
    // Move: the data goes to a page with room; the original slot points there.
    std::uint32_t target = picker.pick(def.page, row.size(), loc.data.page);
    RowAddress moved = addRow(tx, target, std::move(row), kRowMovedData);
    if (loc.moved)
        deleteSlot(tx, def, loc.data);
    PagePtr op = tx.page(loc.slot.page);
    DataPageImage oimg = readDataPage(Bytes(*op));
    oimg.slots[loc.slot.row].flags = kRowPointer;
    oimg.slots[loc.slot.row].bytes.assign(4, 0);
    wr32(oimg.slots[loc.slot.row].bytes.data(), moved.packed());
    writeDataPage(tx, loc.slot.page, oimg);
}

// Builds the indexes whole from the table's rows, one at a time: its entries sorted within
// the sort budget (runs beyond it spilled beside the file), the write's pages let go as
// the leaves are written.
void rebuildIndexes(Transaction& tx, const TableDef& def, const std::vector<std::size_t>& indexes)
{
    for (std::size_t r : indexes) {
        const RealIndex& ri = def.realIndexes[r];
        IndexSorter sorted(ri, tx.file().path());
        collectIndexEntries(tx.file(), def, ri, sorted);
        buildIndex(tx, def, ri, sorted);
        tx.spillIfLarge();
    }
}

// ---- Enforced relationships --------------------------------------------------------------
// A write that would leave a related row whose key (all its relationship columns set) no
// primary row has, or a primary row's key gone while related rows still name it, is refused
// before it changes a page, unless the relationship cascades: then the related rows are
// changed (or deleted) in the same atomic write. Keys compare as the primary table's index on
// its columns does (a text key as the General sort order weighs it). A relationship whose
// grbit says "not enforced" is left alone, as Access does. The keys: relationkeys.h.

bool namesAny(const std::vector<std::string>& columns, const ColumnValues& values)
{
    for (const auto& [name, v] : values)
        for (const auto& c : columns)
            if (equalsNoCase(name, c))
                return true;
    return false;
}

// Cascades go at most this deep (a chain of relationships, or a cycle of them).
constexpr int kMaxCascadeDepth = 32;

// One atomic write over any number of tables: each change reads its table's definition
// afresh (an earlier change of the same write may have moved an index root), its picker
// kept until the commit.
struct TableWrite {
    TableWrite(Database& db, Transaction& tx, std::uint32_t page)
        : def(readTableDef(db.file(), page)), picker(tx, def, knownLongValuePages(db, page))
    {
    }
    TableDef def;
    PagePicker picker;
};

// Inside an open WriteBatch (writer.h) the write joins the batch's transaction and leaves the
// commit to it; a write left by an exception then breaks the batch.
struct AtomicWrite {
    Database& db;
    WriteBatch* batch;
    std::unique_ptr<Transaction> own;
    Transaction& tx;
    const std::vector<Relationship>& rels;
    std::vector<std::unique_ptr<TableWrite>> tables;
    bool done = false;

    explicit AtomicWrite(Database& d)
        : db(d), batch(d.batch()), own(batch ? nullptr : std::make_unique<Transaction>(d.file())),
          tx(batch ? batch->transaction() : *own), rels(d.relationships())
    {
    }
    ~AtomicWrite()
    {
        if (batch && !done)
            batch->markBroken();
    }
    AtomicWrite(const AtomicWrite&) = delete;
    AtomicWrite& operator=(const AtomicWrite&) = delete;
    TableWrite& open(std::uint32_t page)
    {
        tables.push_back(std::make_unique<TableWrite>(db, tx, page));
        return *tables.back();
    }
    void commit()
    {
        if (own)
            own->commit();
        done = true;
        bool system = false;
        for (auto& t : tables) {
            t->picker.remember(db.longValueRoom());
            db.forgetTable(t->def.page);
            system |= t->def.tableType == kTableTypeSystem;
        }
        if (system)
            db.forgetRelationships();
    }
};

void updateRow(AtomicWrite& w, std::uint32_t page, RowAddress row, const ColumnValues& changes, int depth)
{
    if (depth > kMaxCascadeDepth)
        throw JetError(ErrorKind::Unsupported, "the relationships cascade deeper than " + std::to_string(kMaxCascadeDepth) + " tables");
    Transaction& tx = w.tx;
    TableWrite& t = w.open(page);
    const TableDef& def = t.def;
    Located loc = locate(tx, def, row);
    std::vector<std::uint8_t> bytes = rowBytes(tx, loc.data);
    std::vector<ColumnData> cols = rowColumns(def, Bytes(bytes));
    struct Cascade {
        std::uint32_t page;
        RowAddress row;
        ColumnValues values;
    };
    std::vector<Cascade> cascades;
    if (hasEnforced(w.rels, page)) {
        std::vector<ColumnData> after = cols;
        for (const auto& [name, v] : changes)
            if (const int i = def.columnIndex(name); i >= 0 && !isLong(def.columns[std::size_t(i)]))
                after[std::size_t(i)] = encodeValue(def.columns[std::size_t(i)], v);
        for (const Relationship& r : w.rels) {
            if (!r.enforced())
                continue;
            const bool asRelated = r.relatedPage == page && namesAny(r.relatedColumns, changes);
            const bool asPrimary = r.primaryPage == page && namesAny(r.primaryColumns, changes);
            if (!asRelated && !asPrimary)
                continue;
            const RelationshipSides s = sidesOf(tx.file(), r);
            if (asRelated)
                if (auto k = keyOf(tx.file(), s, false, after); k && !(asPrimary && k == keyOf(tx.file(), s, true, after)))
                    requirePrimaryRows(tx.file(), s, {*k});
            if (!asPrimary)
                continue;
            const auto oldKey = keyOf(tx.file(), s, true, cols), newKey = keyOf(tx.file(), s, true, after);
            if (!oldKey || oldKey == newKey)
                continue;
            std::vector<RowAddress> children = relatedRows(tx.file(), s, {*oldKey});
            if (r.relatedPage == page)
                children.erase(std::remove_if(children.begin(), children.end(),
                                              [&](RowAddress a) { return a.packed() == loc.slot.packed(); }),
                               children.end());
            if (children.empty())
                continue;
            if (!r.cascadeUpdates() || !newKey)
                relatedRowsExist(r);
            ColumnValues set;
            for (std::size_t i = 0; i < s.primaryCols.size(); ++i)
                set.emplace_back(r.relatedColumns[i],
                                 columnValue(tx.file(), s.primary.columns[s.primaryCols[i]], after[s.primaryCols[i]]));
            for (RowAddress c : children)
                cascades.push_back({r.relatedPage, c, set});
        }
    }
    // The old keys are taken before the old long values are freed (memo keys read them).
    std::vector<std::size_t> indexes = indexesTouching(def, columnsNamed(def, changes));
    RowEntries before = rowIndexEntries(tx.file(), def, indexes, loc.slot, cols);
    applyValues(tx, t.picker, def, cols, changes, true);
    placeRow(tx, t.picker, def, loc, encodeRow(def, cols));
    changeIndexEntries(tx, def, indexes, before, rowIndexEntries(tx.file(), def, indexes, loc.slot, cols));
    for (const Cascade& c : cascades)
        updateRow(w, c.page, c.row, c.values, depth + 1);
}

void deleteRows(AtomicWrite& w, std::uint32_t page, std::vector<RowAddress> rows, int depth)
{
    if (depth > kMaxCascadeDepth)
        throw JetError(ErrorKind::Unsupported, "the relationships cascade deeper than " + std::to_string(kMaxCascadeDepth) + " tables");
    std::sort(rows.begin(), rows.end(), [](RowAddress a, RowAddress b) { return a.packed() < b.packed(); });
    rows.erase(std::unique(rows.begin(), rows.end(), [](RowAddress a, RowAddress b) { return a.packed() == b.packed(); }),
               rows.end());
    if (rows.empty())
        return;
    Transaction& tx = w.tx;
    TableWrite& t = w.open(page);
    const TableDef& def = t.def;
    PagePicker& picker = t.picker;
    const std::vector<std::size_t> indexes = allIndexes(def);
    // Taking a row's entries out of their leaves costs about as much as building the
    // indexes for fifty rows (1,000,000 rows, three indexes: 0.5 ms against 0.01 ms per
    // row): when more than a fiftieth of the table goes, the indexes are built again from
    // the rows that stay.
    const bool rebuild = rows.size() > kRebuildAbove && rows.size() > def.rowCount / 50;
    // Every address is checked before anything changes, so a wrong one fails the whole write
    // without having changed a page of it.
    std::vector<Located> located;
    located.reserve(rows.size());
    for (RowAddress row : rows)
        located.push_back(locate(tx, def, row));
    // Related rows of enforced relationships: deleted with these (cascading), else the write
    // is refused.
    std::map<std::uint32_t, std::vector<RowAddress>> cascades;
    if (hasEnforced(w.rels, page)) {
        for (const Relationship& r : w.rels) {
            if (!r.enforced() || r.primaryPage != page)
                continue;
            const RelationshipSides s = sidesOf(tx.file(), r);
            std::set<RelationshipKey> keys;
            for (const Located& loc : located) {
                std::vector<std::uint8_t> bytes = rowBytes(tx, loc.data);
                if (auto k = keyOf(tx.file(), s, true, rowColumns(def, Bytes(bytes))))
                    keys.insert(*k);
            }
            std::vector<RowAddress> children = relatedRows(tx.file(), s, keys);
            if (r.relatedPage == page) // rows of this very delete need no cascade
                children.erase(std::remove_if(children.begin(), children.end(),
                                              [&](RowAddress a) {
                                                  return std::binary_search(rows.begin(), rows.end(), a, [](RowAddress x, RowAddress y) {
                                                      return x.packed() < y.packed();
                                                  });
                                              }),
                               children.end());
            if (children.empty())
                continue;
            if (!r.cascadeDeletes())
                relatedRowsExist(r);
            auto& to = cascades[r.relatedPage];
            to.insert(to.end(), children.begin(), children.end());
        }
    }
    for (const Located& loc : located) {
        std::vector<std::uint8_t> bytes = rowBytes(tx, loc.data);
        std::vector<ColumnData> cols = rowColumns(def, Bytes(bytes));
        if (!rebuild)
            changeIndexEntries(tx, def, indexes, rowIndexEntries(tx.file(), def, indexes, loc.slot, cols), {});
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (isLong(def.columns[i]) && !cols[i].null)
                freeLongValue(tx, picker, def, cols[i].bytes);
        if (loc.moved)
            deleteSlot(tx, def, loc.data);
        if (!deleteSlot(tx, def, loc.slot))
            setUsageBit(tx, def.freeSpacePages, loc.slot.page, true);
        // Between rows no page reference is held: a long write's pages may go out early.
        tx.spillIfLarge();
    }
    adjustTableHeader(tx, def, -int(rows.size()), std::nullopt);
    if (rebuild)
        rebuildIndexes(tx, def, indexes);
    for (auto& [related, addrs] : cascades)
        deleteRows(w, related, std::move(addrs), depth + 1);
}

} // namespace

WriteBatch::WriteBatch(Database& db) : db_(db)
{
    if (db.batch())
        throw std::logic_error("a batch write is already open on '" + db.file().path() + "'");
    tx_ = std::make_unique<Transaction>(db.file());
    db.setBatch(this);
}

WriteBatch::~WriteBatch()
{
    if (tx_)
        abandon();
}

void WriteBatch::abandon() noexcept
{
    db_.setBatch(nullptr);
    tx_.reset(); // an uncommitted transaction leaves the file untouched
    // Definitions, row counts and long-value room learnt during the batch may be gone.
    db_.invalidate();
}

void WriteBatch::commit()
{
    if (!tx_)
        throw std::logic_error("batch write already finished");
    if (broken_)
        throw std::logic_error("a broken batch write cannot be committed");
    try {
        tx_->commit();
    } catch (...) {
        abandon();
        throw;
    }
    db_.setBatch(nullptr);
    tx_.reset();
}

std::size_t WriteBatch::changedPages() const { return tx_ ? tx_->changedPages() : 0; }

void Writer::update(std::string_view table, RowAddress row, const ColumnValues& changes)
{
    auto cached = db_.tableDef(table);
    AtomicWrite w(db_);
    updateRow(w, cached->page, row, changes, 0);
    w.commit();
}

RowAddress Writer::insert(std::string_view table, const ColumnValues& values)
{
    return insertMany(db_.tableDef(table)->page, {values}).front();
}

std::vector<RowAddress> Writer::insertMany(std::string_view table, const std::vector<ColumnValues>& rows)
{
    return insertMany(db_.tableDef(table)->page, rows);
}

std::vector<RowAddress> Writer::insertMany(std::uint32_t tdefPage, const std::vector<ColumnValues>& rows)
{
    BulkInsert bulk(db_, tdefPage);
    std::vector<RowAddress> out = bulk.add(rows);
    bulk.finish();
    return out;
}

struct BulkInsert::State {
    State(Database& db, std::uint32_t tdefPage)
        : tx(db.file()), def(readTableDef(db.file(), tdefPage)), picker(tx, def, knownLongValuePages(db, tdefPage)),
          indexes(allIndexes(def)),
          rowsBefore(def.rowCount), last(def.nextAutoNumber)
    {
    }
    Transaction tx;
    const TableDef def;
    PagePicker picker;
    std::vector<Relationship> asRelated; // enforced relationships in which the table is the related one
    const std::vector<std::size_t> indexes;
    const std::uint32_t rowsBefore;
    std::size_t added = 0;
    // Many rows at once (a table being filled) build the indexes afresh from all rows;
    // otherwise each row's entries go into the trees in place.
    bool rebuild = false;
    std::uint32_t last;
    bool autoChanged = false;
};

BulkInsert::BulkInsert(Database& db, std::string_view table) : BulkInsert(db, db.tableDef(table)->page) {}

BulkInsert::BulkInsert(Database& db, std::uint32_t tdefPage)
    : db_(db), s_(db.batch() ? throw std::logic_error("an insert cannot join a batch write") : std::make_unique<State>(db, tdefPage))
{
    for (const Relationship& r : db.relationships())
        if (r.enforced() && r.relatedPage == tdefPage)
            s_->asRelated.push_back(r);
}

BulkInsert::~BulkInsert() = default;

std::vector<RowAddress> BulkInsert::add(const std::vector<ColumnValues>& rows)
{
    if (!s_)
        throw JetError(ErrorKind::Unsupported, "bulk insert already finished or abandoned");
    try {
        return addRows(rows);
    } catch (...) {
        s_.reset(); // abandoned: nothing of it reaches the file
        throw;
    }
}

std::vector<RowAddress> BulkInsert::addRows(const std::vector<ColumnValues>& rows)
{
    State& st = *s_;
    Transaction& tx = st.tx;
    const TableDef& def = st.def;
    // Every row's relationship keys are checked before the first row of the piece is written.
    for (const Relationship& r : st.asRelated) {
        const RelationshipSides sides = sidesOf(tx.file(), r);
        std::set<RelationshipKey> needed;
        for (const auto& values : rows) {
            std::vector<ColumnData> cols(def.columns.size());
            for (const auto& [name, v] : values)
                if (const int i = def.columnIndex(name); i >= 0 && namesAny(r.relatedColumns, {{name, v}}) && !v.isNull())
                    cols[std::size_t(i)] = encodeValue(def.columns[std::size_t(i)], v);
            if (auto k = keyOf(tx.file(), sides, false, cols))
                needed.insert(*k);
        }
        requirePrimaryRows(tx.file(), sides, std::move(needed));
    }
    // Entries put in place by earlier pieces are replaced by the build at the end.
    const std::size_t total = st.added + rows.size();
    if (total > kRebuildAbove && total > st.rowsBefore)
        st.rebuild = true;
    std::vector<RowAddress> out;
    out.reserve(rows.size());
    for (const auto& values : rows) {
        std::vector<ColumnData> cols(def.columns.size());
        for (std::size_t i = 0; i < cols.size(); ++i)
            if (def.columns[i].type == std::uint8_t(ColumnType::Boolean))
                cols[i].null = false;
        ColumnValues all = values;
        for (const auto& c : def.columns) {
            const Value* given = nullptr;
            for (const auto& [name, v] : values)
                if (equalsNoCase(name, c.name) && !v.isNull())
                    given = &v;
            if ((c.flags & kColAutoLong) && c.type == std::uint8_t(ColumnType::Long)) {
                // The definition keeps the last number handed out.
                if (given) {
                    std::int64_t x = given->toInteger();
                    if (x > std::int64_t(st.last) && x <= 0x7FFFFFFF) {
                        st.last = std::uint32_t(x);
                        st.autoChanged = true;
                    }
                } else {
                    ++st.last;
                    st.autoChanged = true;
                    all.emplace_back(c.name, Value::integer(st.last));
                }
            } else if ((c.flags & kColAutoGuid) && c.type == std::uint8_t(ColumnType::Guid) && !given) {
                static std::mt19937_64 rng{std::random_device{}()};
                std::array<std::uint8_t, 16> g{};
                for (auto& b : g)
                    b = std::uint8_t(rng());
                g[7] = std::uint8_t((g[7] & 0x0F) | 0x40);
                g[8] = std::uint8_t((g[8] & 0x3F) | 0x80);
                all.emplace_back(c.name, Value::guid(g));
            }
        }
        applyValues(tx, st.picker, def, cols, all, false);
        std::vector<std::uint8_t> bytes = encodeRow(def, cols);
        std::uint32_t pg = st.picker.pick(def.page, bytes.size());
        out.push_back(addRow(tx, pg, std::move(bytes), 0));
        if (!st.rebuild)
            changeIndexEntries(tx, def, st.indexes, {}, rowIndexEntries(tx.file(), def, st.indexes, out.back(), cols));
        ++st.added;
        // Between rows no page reference is held: a long write's pages may go out early.
        tx.spillIfLarge();
    }
    return out;
}

void BulkInsert::finish()
{
    if (!s_)
        throw JetError(ErrorKind::Unsupported, "bulk insert already finished or abandoned");
    std::unique_ptr<State> state = std::move(s_);
    State& st = *state;
    Transaction& tx = st.tx;
    adjustTableHeader(tx, st.def, int(st.added), st.autoChanged ? std::optional<std::uint32_t>(st.last) : std::nullopt);
    if (st.rebuild)
        rebuildIndexes(tx, st.def, st.indexes);
    tx.commit();
    st.picker.remember(db_.longValueRoom());
    db_.forgetTable(st.def.page);
    if (st.def.tableType == kTableTypeSystem)
        db_.forgetRelationships();
}

void Writer::remove(std::string_view table, RowAddress row)
{
    removeMany(table, {row});
}

std::size_t Writer::removeMany(std::string_view table, std::vector<RowAddress> rows)
{
    auto cached = db_.tableDef(table);
    std::sort(rows.begin(), rows.end(), [](RowAddress a, RowAddress b) { return a.packed() < b.packed(); });
    rows.erase(std::unique(rows.begin(), rows.end(), [](RowAddress a, RowAddress b) { return a.packed() == b.packed(); }),
               rows.end());
    if (rows.empty())
        return 0;
    AtomicWrite w(db_);
    deleteRows(w, cached->page, rows, 0);
    w.commit();
    return rows.size();
}

} // namespace jet
