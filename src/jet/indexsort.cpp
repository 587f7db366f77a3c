/*
 * Sorts index entries under a memory budget by external merge sort. add appends keys to an
 * in-memory run, a byte block plus Ref records. When the run would exceed the budget, it is sorted
 * and spilled to an unlinked temporary file as length, key, row records. The first call to next
 * sorts the last run, opens a buffered FileCursor per spilled run and a MemoryCursor for the last,
 * then pops entries from a heap in compareIndexEntries order. Each entry gets its 4-byte
 * big-endian row address appended. After the merge starts, add throws.
 */
#include "jet/indexsort.h"

#include "jet/error.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

namespace {

// Process-wide budget, read once by each sorter at construction.
std::atomic<std::size_t> gBudget{kIndexSortBudget};
// Counts spilled runs across all sorters, so tests can see that spilling happened.
std::atomic<std::size_t> gRunsSpilled{0};

// Entry of a run in memory: its key in the run's block, its row address.
struct Ref {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint32_t row;
};

[[noreturn]] void spillFailed(const std::string& what, int error)
{
    throw JetError(ErrorKind::Io, "index sort: " + what + ": " + std::strerror(error));
}

void writeAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n) {
        // Writes may be partial, so the loop continues until all bytes are out. EINTR is retried,
        // and a zero return is reported as ENOSPC.
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            spillFailed("cannot write the spill file", w < 0 ? errno : ENOSPC);
        p += w;
        n -= std::size_t(w);
    }
}

// One sorted run being merged: its current entry.
class Cursor {
public:
    virtual ~Cursor() = default;
    const std::uint8_t* key = nullptr;
    std::uint32_t length = 0;
    std::uint32_t row = 0;
    // Moves to the next entry; false at the end of the run.
    virtual bool advance() = 0;
};

class MemoryCursor : public Cursor {
public:
    MemoryCursor(const std::vector<std::uint8_t>& block, const std::vector<Ref>& refs) : block_(block), refs_(refs) {}
    bool advance() override
    {
        if (at_ >= refs_.size())
            return false;
        const Ref& r = refs_[at_++];
        key = block_.data() + r.offset;
        length = r.length;
        row = r.row;
        return true;
    }

private:
    const std::vector<std::uint8_t>& block_;
    const std::vector<Ref>& refs_;
    std::size_t at_ = 0;
};

// A spilled run: bytes [begin, end) of the spill file, read through a buffer.
class FileCursor : public Cursor {
public:
    FileCursor(int fd, std::uint64_t begin, std::uint64_t end, std::size_t bufferSize)
        : fd_(fd), pos_(begin), end_(end), bufferSize_(bufferSize)
    {
    }
    // Record layout: a 4-byte length in native order, the key bytes, then a 4-byte row address.
    // Returns false only when no length prefix remains.
    bool advance() override
    {
        if (!ensure(4))
            return false;
        std::memcpy(&length, buffer_.data() + at_, 4);
        if (!ensure(4 + std::size_t(length) + 4))
            throw JetError(ErrorKind::Io, "index sort: the spill file ends inside an entry");
        key = buffer_.data() + at_ + 4;
        std::memcpy(&row, key + length, 4);
        // key points into buffer_, which the next ensure may shift or reallocate, so callers must
        // copy it before advancing again.
        at_ += 8 + std::size_t(length);
        return true;
    }

private:
    // At least n unread bytes in the buffer (false when the run has none left at all).
    bool ensure(std::size_t n)
    {
        if (filled_ - at_ >= n)
            return true;
        // Moves the unread bytes to the front before refilling. Resizing to max(bufferSize_, n)
        // lets a record longer than the buffer still fit.
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(at_));
        filled_ -= at_;
        at_ = 0;
        const std::size_t want = std::max(bufferSize_, n);
        buffer_.resize(want);
        while (filled_ < n && pos_ < end_) {
            const std::size_t room = std::size_t(std::min<std::uint64_t>(want - filled_, end_ - pos_));
            const ssize_t r = ::pread(fd_, buffer_.data() + filled_, room, off_t(pos_));
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                spillFailed("cannot read the spill file", r < 0 ? errno : EIO);
            filled_ += std::size_t(r);
            pos_ += std::uint64_t(r);
        }
        return filled_ >= n;
    }

    int fd_;
    std::uint64_t pos_, end_;
    std::size_t bufferSize_;
    std::vector<std::uint8_t> buffer_;
    std::size_t filled_ = 0, at_ = 0;
};

// The std heap functions keep the largest element first. Ordering by "above" therefore puts the
// smallest entry at the front.
bool cursorAbove(const Cursor* a, const Cursor* b)
{
    return compareIndexEntries(a->key, a->length, a->row, b->key, b->length, b->row) > 0;
}

} // namespace

int compareIndexEntries(const std::uint8_t* a, std::size_t alen, std::uint32_t arow, const std::uint8_t* b, std::size_t blen,
                        std::uint32_t brow)
{
    // Compares the common prefix, then puts the shorter key first, then the lower row. For
    // example, 7F 01 sorts before 7F 01 02.
    const std::size_t n = std::min(alen, blen);
    if (const int c = n ? std::memcmp(a, b, n) : 0; c != 0)
        return c;
    if (alen != blen)
        return alen < blen ? -1 : 1;
    return arow < brow ? -1 : arow > brow ? 1 : 0;
}

// A key whose columns are all NULL is one flag byte per column, 00 ascending or FF descending.
// Such keys may repeat in a unique index.
bool allNullKey(const std::uint8_t* key, std::size_t length, std::size_t columns)
{
    if (length != columns)
        return false;
    for (std::size_t i = 0; i < length; ++i)
        if (key[i] != 0x00 && key[i] != 0xFF)
            return false;
    return true;
}

// Zero restores the default budget.
void setIndexSortBudgetForTests(std::size_t bytes) { gBudget = bytes ? bytes : kIndexSortBudget; }

std::size_t indexSortRunsSpilled() { return gRunsSpilled; }

struct IndexSorter::Impl {
    std::string besidePath;
    bool unique = false;
    std::size_t keyColumns = 0;
    std::size_t budget = kIndexSortBudget;
    std::size_t count = 0;
    // The run being filled (the last run stays here during the merge).
    std::vector<std::uint8_t> block;
    std::vector<Ref> refs;
    // Spilled runs.
    int fd = -1;
    std::uint64_t fileEnd = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs;
    // Merge.
    bool merging = false;
    std::vector<std::unique_ptr<Cursor>> cursors;
    std::vector<Cursor*> heap; // min-heap of cursors with an entry
    std::vector<std::uint8_t> previousKey;
    bool hasPrevious = false;

    // Closing the descriptor releases the unlinked spill file's data.
    ~Impl()
    {
        if (fd >= 0)
            ::close(fd);
    }

    void sortRun()
    {
        const std::uint8_t* b = block.data();
        auto before = [b](const Ref& x, const Ref& y) {
            return compareIndexEntries(b + x.offset, x.length, x.row, b + y.offset, y.length, y.row) < 0;
        };
        // Input that is already in order skips the sort.
        if (!std::is_sorted(refs.begin(), refs.end(), before))
            std::sort(refs.begin(), refs.end(), before);
    }

    void openSpillFile()
    {
        std::string name = besidePath + ".sort-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC); // mode 0600
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // A file checked in a folder we may not write (a build always may: its journal
            // lies there too): the temporary folder takes the runs.
            std::error_code ec;
            // Falls back to the system temporary folder. An error from temp_directory_path leaves
            // fd at -1, which the next check reports.
            name = (std::filesystem::temp_directory_path(ec) / "wlq-index-sort-XXXXXX").string();
            fd = ec ? -1 : ::mkostemp(name.data(), O_CLOEXEC);
        }
        if (fd < 0)
            spillFailed("cannot create a spill file beside '" + besidePath + "'", errno);
        // Unlinked at once: the open descriptor keeps the data; no path is ever left.
        ::unlink(name.c_str());
    }

    void spill()
    {
        sortRun();
        if (fd < 0)
            openSpillFile();
        const std::uint64_t begin = fileEnd;
        std::vector<std::uint8_t> out;
        out.reserve(64 * 1024);
        auto put32 = [&](std::uint32_t v) {
            std::uint8_t b[4];
            std::memcpy(b, &v, 4);
            out.insert(out.end(), b, b + 4);
        };
        for (const Ref& r : refs) {
            put32(r.length);
            out.insert(out.end(), block.begin() + r.offset, block.begin() + r.offset + r.length);
            put32(r.row);
            // Flushes in chunks of about 60 KiB, so out stays within its 64 KiB reservation.
            if (out.size() >= 60 * 1024) {
                writeAll(fd, out.data(), out.size());
                fileEnd += out.size();
                out.clear();
            }
        }
        writeAll(fd, out.data(), out.size());
        fileEnd += out.size();
        // Each run is remembered as its [begin, end) byte range in the spill file.
        runs.emplace_back(begin, fileEnd);
        ++gRunsSpilled;
        block.clear();
        refs.clear();
    }

    void startMerge()
    {
        merging = true;
        sortRun();
        // Each spilled run reads through a buffer of a share of the budget (4-64 KiB).
        const std::size_t share = std::clamp<std::size_t>(runs.empty() ? budget : budget / runs.size(), 4096, 64 * 1024);
        for (const auto& [b, e] : runs)
            cursors.push_back(std::make_unique<FileCursor>(fd, b, e, share));
        // The last run is merged from memory. The cursor refers to block and refs, which must not
        // change afterward, and add refuses once merging is set.
        cursors.push_back(std::make_unique<MemoryCursor>(block, refs));
        for (auto& c : cursors)
            if (c->advance())
                heap.push_back(c.get());
        std::make_heap(heap.begin(), heap.end(), cursorAbove);
    }

};

IndexSorter::IndexSorter(const RealIndex& ri, const std::string& besidePath) : d_(std::make_unique<Impl>())
{
    d_->besidePath = besidePath;
    d_->unique = (ri.flags & kIndexUnique) != 0;
    d_->keyColumns = ri.columns.size();
    d_->budget = gBudget;
}

IndexSorter::~IndexSorter() = default;

std::size_t IndexSorter::size() const { return d_->count; }

void IndexSorter::add(const std::vector<std::uint8_t>& key, RowAddress row)
{
    Impl& d = *d_;
    if (d.merging)
        throw JetError(ErrorKind::Corrupt, "internal error: index entry added after the sort");
    // A run spills only when it is non-empty, so a single key larger than the budget still goes
    // into an empty run.
    if (!d.refs.empty() && d.block.size() + key.size() + (d.refs.size() + 1) * sizeof(Ref) > d.budget)
        d.spill();
    // Offsets in Ref are 32-bit, so a block may not pass 4 GiB.
    if (d.block.size() + key.size() > 0xFFFFFFFFu)
        throw JetError(ErrorKind::Unsupported, "an index sort run is too large");
    d.refs.push_back({std::uint32_t(d.block.size()), std::uint32_t(key.size()), row.packed()});
    d.block.insert(d.block.end(), key.begin(), key.end());
    ++d.count;
}

bool IndexSorter::next(std::vector<std::uint8_t>& entry)
{
    Impl& d = *d_;
    if (!d.merging)
        d.startMerge();
    if (d.heap.empty())
        return false;
    // pop_heap moves the smallest entry's cursor to the back.
    std::pop_heap(d.heap.begin(), d.heap.end(), cursorAbove);
    Cursor* c = d.heap.back();
    // Entries arrive in key order, so equal keys are adjacent and comparing with the previous key
    // finds any repeat.
    if (d.unique && d.hasPrevious && d.previousKey.size() == c->length
        && std::equal(d.previousKey.begin(), d.previousKey.end(), c->key) && !allNullKey(c->key, c->length, d.keyColumns))
        throw JetError(ErrorKind::Unsupported, "the change would put the same value twice into a unique index");
    entry.assign(c->key, c->key + c->length);
    d.previousKey.assign(c->key, c->key + c->length);
    d.hasPrevious = true;
    // The packed address is page << 8 | row, written big-endian: three bytes of page, then one
    // byte of row.
    entry.push_back(std::uint8_t(c->row >> 24));
    entry.push_back(std::uint8_t(c->row >> 16));
    entry.push_back(std::uint8_t(c->row >> 8));
    entry.push_back(std::uint8_t(c->row));
    // The key was copied first because advance may move a FileCursor's buffer. A cursor with no
    // entries left leaves the heap.
    if (c->advance())
        std::push_heap(d.heap.begin(), d.heap.end(), cursorAbove);
    else
        d.heap.pop_back();
    return true;
}

} // namespace jet
