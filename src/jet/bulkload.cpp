/*
 * Appends rows to an existing table in bulk. add encodes each row and packs it into a data page
 * built in memory (a Filling). Long values are stored on separate pages as inline, single-row or
 * chained values, and index keys are fed into IndexSorters. Changes are committed in chunks of
 * pages, and finish must be called last: it writes out the open pages, updates the row count and
 * autonumber, then builds each index in its own transaction.
 */
#include "jet/bulkload.h"

#include "jet/indexkey.h"
#include "jet/indexwrite.h"
#include "jet/rowreader.h"
#include "jet/writer.h"

#include <algorithm>

namespace jet {

namespace {

// This is the largest row that place accepts. Longer rows throw, and long values above it are
// split into chains.
constexpr std::size_t kMaxRowOnPage = kPageSize - kDataPageHeader - 2;

bool isLong(const ColumnDef& c)
{
    return c.type == std::uint8_t(ColumnType::Memo) || c.type == std::uint8_t(ColumnType::Ole);
}

std::string longRef(std::uint32_t head, RowAddress a)
{
    // The reference takes 12 bytes: the length with its storage flag, the packed address of the
    // value's row, and four zero bytes. An inline value follows straight after it.
    std::string ref(12, '\0');
    wr32(reinterpret_cast<std::uint8_t*>(ref.data()), head);
    wr32(reinterpret_cast<std::uint8_t*>(ref.data()) + 4, a.packed());
    return ref;
}

} // namespace

TableLoader::TableLoader(Database& db, std::uint32_t tdefPage, std::string name)
    : db_(db), def_(readTableDef(db.file(), tdefPage)), name_(std::move(name)), tx_(std::make_unique<Transaction>(db.file()))
{
    data_.img.owner = def_.page;
    lval_.img.owner = kLvalTag;
    bool taking = false;
    for (const RealIndex& ri : def_.realIndexes) {
        bool readsLongValues = false;
        for (const IndexColumn& ic : ri.columns)
            for (const ColumnDef& c : def_.columns)
                if (c.number == ic.columnNumber && isLong(c))
                    readsLongValues = true;
        // Only the first index that reads no Memo or Ole column gets a sorter filled during add.
        // Example: for indexes on a memo, then on A, then on B, only the one on A does. The others
        // stay null and are collected from the stored rows in finish.
        const bool take = !readsLongValues && !taking;
        taking = taking || take;
        entries_.push_back(take ? std::make_unique<IndexSorter>(ri, db.file().path()) : nullptr);
    }
}

TableLoader::~TableLoader() = default;

void TableLoader::commitIfLarge()
{
    // Commits once the transaction has reached kLoaderChunkPages changed pages and starts a new
    // one, so one transaction does not grow with the whole load.
    if (tx_->changedPages() < kLoaderChunkPages)
        return;
    tx_->commit();
    tx_ = std::make_unique<Transaction>(db_.file());
}

void TableLoader::flush(Filling& f)
{
    if (f.page == 0)
        return;
    writeDataPage(*tx_, f.page, f.img);
    // Setting the page to 0 makes the next place allocate a fresh page.
    f.page = 0;
    f.img.slots.clear();
    commitIfLarge();
}

RowAddress TableLoader::place(Filling& f, std::uint32_t owner, std::vector<std::uint8_t> bytes, std::uint16_t flags)
{
    if (bytes.size() > kMaxRowOnPage)
        throw JetError(ErrorKind::Unsupported, "a row of table '" + name_ + "' is longer than a page holds ("
                                                   + std::to_string(bytes.size()) + " bytes)");
    // A full page is written out before a new one is taken, so each Filling has at most one open
    // page.
    if (f.page != 0 && !f.img.roomFor(bytes.size()))
        flush(f);
    if (f.page == 0) {
        f.page = tx_->allocate();
        // An empty image keeps the page a valid data page until it is written full.
        writeDataPage(*tx_, f.page, f.img);
        if (owner != kLvalTag) {
            // Long-value pages are found through the values, not the table's maps.
            setUsageBit(*tx_, def_.ownedPages, f.page, true);
            setUsageBit(*tx_, def_.freeSpacePages, f.page, true);
        }
    }
    f.img.slots.push_back({flags, std::move(bytes)});
    // The slot index is the position of the row just appended to the page image.
    return {f.page, std::uint8_t(f.img.slots.size() - 1)};
}

std::string TableLoader::storeLong(const std::string& content)
{
    if (content.size() > kLongLengthMask)
        throw JetError(ErrorKind::Unsupported, "a long value of table '" + name_ + "' is too long");
    const std::uint32_t len = std::uint32_t(content.size());
    if (content.size() <= kInlineLongValue)
        return longRef(len | kLongInline, {}) + content;
    if (content.size() <= kMaxRowOnPage)
        return longRef(len | kLongSingle, place(lval_, kLvalTag, {content.begin(), content.end()}, 0));
    // A chain, written from its last part backwards so that each part knows the next.
    const std::size_t part = kMaxRowOnPage - 4;
    // This is the offset of the last part. With part length P and a content of 2P+1 bytes, the
    // parts start at 2P (1 byte), P and 0. The last part is written first with the default address
    // as its link, and the returned reference points to the part at offset 0.
    std::size_t start = (content.size() - 1) / part * part;
    RowAddress next{};
    for (;;) {
        std::size_t n = std::min(part, content.size() - start);
        std::vector<std::uint8_t> row(4 + n);
        wr32(row.data(), next.packed());
        std::copy_n(content.begin() + std::ptrdiff_t(start), n, row.begin() + 4);
        next = place(lval_, kLvalTag, std::move(row), 0);
        if (start == 0)
            break;
        start -= part;
    }
    // A chain's length carries neither the inline flag nor the single flag.
    return longRef(len, next);
}

void TableLoader::add(std::vector<ColumnData>& cols)
{
    // This row's size does not match the table's columns, so it is rejected.
    if (cols.size() != def_.columns.size())
        throw JetError(ErrorKind::Corrupt, "internal error: row of " + std::to_string(cols.size()) + " columns for table '"
                                               + name_ + "'");
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnDef& c = def_.columns[i];
        if (cols[i].null)
            continue;
        if (isLong(c))
            cols[i].bytes = storeLong(cols[i].bytes);
        else if ((c.flags & kColAutoLong) && c.type == std::uint8_t(ColumnType::Long) && cols[i].bytes.size() == 4) {
            auto v = std::int32_t(rd32(Bytes(reinterpret_cast<const std::uint8_t*>(cols[i].bytes.data()), 4), 0));
            // Only positive values count, and the largest one seen is kept for finish.
            if (v > 0 && (!lastAuto_ || std::uint32_t(v) > *lastAuto_))
                lastAuto_ = std::uint32_t(v);
        }
    }
    // The row is placed first, because each index entry needs the row's address.
    const RowAddress at = place(data_, def_.page, encodeRow(def_, cols), 0);
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        const RealIndex& ri = def_.realIndexes[r];
        // Keys whose columns are all null are skipped for indexes that ignore nulls.
        if (entries_[r] && !((ri.flags & kIndexIgnoreNulls) && indexKeyIsNull(def_, ri, cols)))
            entries_[r]->add(encodeIndexKey(db_.file(), def_, ri, cols), at);
    }
    ++rows_;
}

void TableLoader::finish()
{
    flush(data_);
    flush(lval_);
    Page& p = tx_->modify(def_.page);
    // The loaded rows are added to the row count at offset 16 of the table definition page.
    wr32(p.data() + 16, std::uint32_t(rd32(Bytes(p), 16) + rows_));
    // The autonumber at offset 20 only grows; a load whose largest value is lower leaves it
    // unchanged.
    if (lastAuto_ && *lastAuto_ > def_.nextAutoNumber)
        wr32(p.data() + 20, *lastAuto_);
    // The rows are committed before the indexes are built, because collectIndexEntries reads them
    // back from the file.
    tx_->commit();
    db_.forgetTable(def_.page);
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        const RealIndex& ri = def_.realIndexes[r];
        std::unique_ptr<IndexSorter> sorted = std::move(entries_[r]);
        if (!sorted) {
            sorted = std::make_unique<IndexSorter>(ri, db_.file().path());
            collectIndexEntries(db_.file(), def_, ri, *sorted);
        }
        tx_ = std::make_unique<Transaction>(db_.file());
        buildIndex(*tx_, def_, ri, *sorted);
        // The sorter is released before the commit, once the index is built.
        sorted.reset();
        tx_->commit();
    }
}

} // namespace jet
