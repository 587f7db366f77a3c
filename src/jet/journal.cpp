#include "jet/journal.h"

#include "jet/pagealloc.h"
#include "jet/rc4.h"

#include <cerrno>
#include <stdexcept>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <vector>

namespace jet {

namespace {

constexpr char kMagicV1[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '1'};
constexpr char kTrailerV1[8] = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr char kMagicV2[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '2'};
constexpr char kMagic[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '3'};
constexpr char kSegmentEnd[8] = {'S', 'E', 'G', 'M', 'E', 'N', 'T', 'K'};
constexpr char kCommitEnd[8] = {'S', 'E', 'G', 'M', 'E', 'N', 'T', 'C'};
constexpr std::size_t kJournalHeaderV2 = 16;
constexpr std::size_t kJournalHeader = 24; // magic, old page count, 4 zero bytes, salt
int gCrashStep = 0;
bool gDurable = true;
std::size_t gSpillPages = 4096;

[[noreturn]] void ioError(const std::string& what, const std::string& path)
{
    throw JetError(ErrorKind::Io, what + " '" + path + "': " + std::strerror(errno));
}

std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void writeAll(int fd, const std::uint8_t* p, std::size_t n, off_t off, const std::string& path)
{
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, off);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ioError("cannot write", path);
        }
        p += w;
        n -= std::size_t(w);
        off += w;
    }
}

bool readAll(int fd, std::uint8_t* p, std::size_t n, off_t off)
{
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= std::size_t(r);
        off += r;
    }
    return true;
}

// The salt of a new journal, different for every write (also in processes forked from
// one another): it seeds the segments' checksums, so segments an earlier, longer write
// left behind in the kept journal file never pass for segments of the current write.
std::uint64_t newSalt()
{
    std::uint64_t salt = 0;
    if (::getrandom(&salt, sizeof salt, GRND_NONBLOCK) != ssize_t(sizeof salt)) {
        static std::uint64_t counter = 0;
        salt = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull
               ^ (std::uint64_t(::getpid()) << 40) ^ ++counter;
    }
    return salt ? salt : 1;
}

std::uint64_t saltSeed(std::uint64_t salt)
{
    std::uint8_t b[8];
    for (int i = 0; i < 8; ++i)
        b[i] = std::uint8_t(salt >> (8 * i));
    return fnv1a(b, 8);
}

void syncFd(int fd, const std::string& path)
{
    if (!gDurable)
        return;
    if (::fdatasync(fd) != 0)
        ioError("cannot sync", path);
}

void syncFolder(const std::string& path)
{
    if (!gDurable)
        return;
    std::string dir = ".";
    auto slash = path.rfind('/');
    if (slash != std::string::npos)
        dir = slash == 0 ? "/" : path.substr(0, slash);
    int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0)
        return; // some file systems do not allow it; the data itself is synced
    ::fsync(d);
    ::close(d);
}

void crashIf(int step)
{
    if (gCrashStep == step)
        ::_exit(70);
}

} // namespace

std::string journalPath(const std::string& dbPath) { return dbPath + "-journal"; }

void setCommitCrashPointForTests(int step) { gCrashStep = step; }
void setDurableCommits(bool on) { gDurable = on; }
void setSpillPages(std::size_t pages) { gSpillPages = pages ? pages : 1; }
bool durableCommits() { return gDurable; }

namespace {

// Whether the file holds exactly what the write of a commit segment left when its sync
// was done: the page count and every written page's stored bytes.
bool writeFinished(int fd, const std::vector<std::uint8_t>& data, std::size_t record)
{
    Bytes b(data);
    const std::uint32_t newPages = rd32(b, record);
    const std::uint32_t m = rd32(b, record + 4);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || std::uint64_t(st.st_size) != std::uint64_t(newPages) * kPageSize)
        return false;
    std::vector<std::uint8_t> raw(kPageSize);
    for (std::uint32_t i = 0; i < m; ++i) {
        const std::size_t at = record + 8 + std::size_t(i) * 12;
        const std::uint32_t n = rd32(b, at);
        if (!readAll(fd, raw.data(), kPageSize, off_t(std::uint64_t(n) * kPageSize))
            || fnv1a(raw.data(), kPageSize) != rd64(b, at + 4))
            return false;
    }
    return true;
}

} // namespace

bool recoverJournal(const std::string& dbPath, int fd, bool writable, bool finishedCounts)
{
    const std::string jp = journalPath(dbPath);
    int j = ::open(jp.c_str(), O_RDONLY | O_CLOEXEC);
    if (j < 0) {
        if (errno == ENOENT)
            return false;
        ioError("cannot open the journal", jp);
    }
    struct stat st {};
    ::fstat(j, &st);
    std::vector<std::uint8_t> data(std::size_t(st.st_size));
    bool ok = readAll(j, data.data(), data.size(), 0);
    ::close(j);
    // The saved pages (offsets into `data`) of every complete part of the journal.
    std::uint32_t oldPages = 0;
    std::vector<std::size_t> pages;
    std::size_t commitRecord = 0; // where the commit segment's list of written pages starts
    if (ok && data.size() >= kJournalHeaderV2 + 16 && std::memcmp(data.data(), kMagicV1, 8) == 0) {
        // First layout: one block, complete or not at all.
        Bytes b(data);
        oldPages = rd32(b, 8);
        std::uint32_t count = rd32(b, 12);
        std::uint64_t need = kJournalHeaderV2 + std::uint64_t(count) * (4 + kPageSize) + 16;
        if (need == data.size() && std::memcmp(data.data() + data.size() - 8, kTrailerV1, 8) == 0
            && rd64(b, data.size() - 16) == fnv1a(data.data(), data.size() - 16)) {
            for (std::uint32_t i = 0; i < count; ++i)
                pages.push_back(kJournalHeaderV2 + std::size_t(i) * (4 + kPageSize));
            pages.push_back(0); // marks "complete" even without saved pages
        }
    } else if (ok && data.size() >= kJournalHeaderV2
               && (std::memcmp(data.data(), kMagicV2, 8) == 0
                   || (data.size() >= kJournalHeader && std::memcmp(data.data(), kMagic, 8) == 0))) {
        // Segments; the second layout has no salt (its journal never held stale bytes).
        Bytes b(data);
        oldPages = rd32(b, 8);
        const bool salted = std::memcmp(data.data(), kMagic, 8) == 0;
        const std::uint64_t seed = salted ? saltSeed(rd64(b, 16)) : fnv1a(nullptr, 0);
        std::size_t pos = salted ? kJournalHeader : kJournalHeaderV2;
        const auto checked = [&](std::size_t from, std::uint64_t need, const char* marker) {
            if (need > data.size() - from)
                return false;
            const std::size_t end = from + std::size_t(need);
            return std::memcmp(data.data() + end - 8, marker, 8) == 0
                   && rd64(b, end - 16) == fnv1a(data.data() + from, std::size_t(need) - 16, seed);
        };
        while (pos + 4 <= data.size() && commitRecord == 0) {
            const std::uint32_t count = rd32(b, pos);
            const std::uint64_t saved = 4 + std::uint64_t(count) * (4 + kPageSize);
            std::uint64_t need = saved + 16;
            if (!checked(pos, need, kSegmentEnd)) {
                // The commit's segment (the last one): saved pages, then the written pages.
                if (!salted || saved + 8 > data.size() - pos)
                    break;
                const std::size_t record = pos + std::size_t(saved);
                need = saved + 8 + std::uint64_t(rd32(b, record + 4)) * 12 + 16;
                if (!checked(pos, need, kCommitEnd))
                    break;
                commitRecord = record;
            }
            for (std::uint32_t i = 0; i < count; ++i)
                pages.push_back(pos + 4 + std::size_t(i) * (4 + kPageSize));
            pages.push_back(0);
            pos += std::size_t(need);
        }
    }
    const bool complete = !pages.empty();
    if (!complete) {
        // Killed while the journal's first part was written (the file was not touched yet),
        // or a journal kept after a finished write (its header is cleared).
        if (!writable)
            return false;
        if (::unlink(jp.c_str()) != 0 && errno != ENOENT)
            ioError("cannot remove the journal", jp);
        syncFolder(dbPath);
        return false;
    }
    if (commitRecord != 0 && finishedCounts && writeFinished(fd, data, commitRecord)) {
        // Stopped (or lost power) after the file's sync, before the cleared header reached
        // the disk: the write is done, nothing to put back.
        if (writable) {
            if (::unlink(jp.c_str()) != 0)
                ioError("cannot remove the journal", jp);
            syncFolder(dbPath);
        }
        return false;
    }
    if (!writable)
        throw JetError(ErrorKind::Io, "the database '" + dbPath
                                          + "' has an unfinished write that must be rolled back, but it cannot be written");
    for (std::size_t pos : pages) {
        if (pos == 0)
            continue;
        std::uint32_t n = rd32(Bytes(data), pos);
        writeAll(fd, data.data() + pos + 4, kPageSize, off_t(std::uint64_t(n) * kPageSize), dbPath);
    }
    if (::ftruncate(fd, off_t(std::uint64_t(oldPages) * kPageSize)) != 0)
        ioError("cannot restore the length of", dbPath);
    syncFd(fd, dbPath);
    if (::unlink(jp.c_str()) != 0)
        ioError("cannot remove the journal", jp);
    syncFolder(dbPath);
    return true;
}

bool journalPending(const std::string& dbPath)
{
    const std::string jp = journalPath(dbPath);
    int j = ::open(jp.c_str(), O_RDONLY | O_CLOEXEC);
    if (j < 0)
        return false;
    std::uint8_t head[kJournalHeader] = {};
    const bool ok = readAll(j, head, 8, 0);
    ::close(j);
    if (!ok)
        return false;
    return std::memcmp(head, kMagic, 8) == 0 || std::memcmp(head, kMagicV2, 8) == 0
           || std::memcmp(head, kMagicV1, 8) == 0;
}

void removeSpentJournal(const std::string& dbPath)
{
    // A cleared journal needs no folder sync for its removal: coming back after a power
    // cut, it is recognised as finished and removed at the next opening.
    if (!journalPending(dbPath))
        ::unlink(journalPath(dbPath).c_str());
}

Transaction::Transaction(PageFile& file) : file_(file), originalPages_(file.pageCount())
{
    if (!file.writable())
        throw JetError(ErrorKind::Io, "the database '" + file.path() + "' is open for reading only");
    // Other threads reading pages would see the write half done: a program fault.
    if (file.sharedReaders() != 0)
        throw std::logic_error("a write to '" + file.path() + "' began while other threads read it");
    file.beforeWrite();
}

Transaction::~Transaction()
{
    if (done_)
        return;
    if (spilled_)
        rollBack();
    else
        file_.discardOverlay(originalPages_);
    if (journal_ >= 0)
        ::close(journal_);
}

void Transaction::rollBack() noexcept
{
    if (journal_ >= 0) {
        ::close(journal_);
        journal_ = -1;
    }
    try {
        // Rolled back even where every page reached the file: the caller hears of a failure.
        recoverJournal(file_.path(), file_.fd(), true, false);
    } catch (...) {
        // The journal stays; the next open of the file rolls back.
    }
    file_.discardOverlay(originalPages_);
    file_.dropCache();
}

Page& Transaction::modify(std::uint32_t n)
{
    auto it = dirty_.find(n);
    if (it != dirty_.end())
        return *it->second;
    PagePtr cur = file_.page(n);
    auto copy = std::make_shared<Page>(*cur);
    dirty_[n] = copy;
    file_.setOverlay(n, copy);
    return *copy;
}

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

void Transaction::encode(std::uint32_t n, const Page& p, std::vector<std::uint8_t>& raw) const
{
    raw.assign(p.begin(), p.end());
    if (n == 0)
        maskHeaderRegion(raw.data());
    else if (const std::uint32_t key = file_.header().databaseKey; key != 0)
        rc4WithKey32(key ^ n, raw.data(), kPageSize);
}

void Transaction::journalSegment(bool commitRecord)
{
    const std::string& path = file_.path();
    const int fd = file_.fd();
    std::vector<std::uint8_t> seg(4);
    std::uint32_t count = 0;
    for (auto& [n, p] : dirty_) {
        if (n >= originalPages_ || saved_.count(n))
            continue;
        std::size_t at = seg.size();
        seg.resize(at + 4 + kPageSize);
        wr32(seg.data() + at, n);
        if (!readAll(fd, seg.data() + at + 4, kPageSize, off_t(std::uint64_t(n) * kPageSize)))
            ioError("cannot read", path);
        ++count;
    }
    wr32(seg.data(), count);
    if (commitRecord) {
        // What the file holds once this write's pages are synced: its page count and the
        // checksum of every page the write leaves changed (spilled or about to be written).
        std::vector<std::uint8_t> raw;
        for (auto& [n, p] : dirty_) {
            encode(n, *p, raw);
            written_[n] = fnv1a(raw.data(), raw.size());
        }
        std::size_t at = seg.size();
        seg.resize(at + 8 + written_.size() * 12);
        wr32(seg.data() + at, file_.pageCount());
        wr32(seg.data() + at + 4, std::uint32_t(written_.size()));
        at += 8;
        for (auto& [n, h] : written_) {
            wr32(seg.data() + at, n);
            for (int i = 0; i < 8; ++i)
                seg[at + 4 + std::size_t(i)] = std::uint8_t(h >> (8 * i));
            at += 12;
        }
    }

    const std::string jp = journalPath(path);
    const bool first = journal_ < 0;
    bool created = false;
    if (first) {
        // The journal file of the previous write is reused: overwriting blocks it already
        // has changes no file size or folder entry, so its sync writes the data alone.
        journal_ = ::open(jp.c_str(), O_WRONLY | O_CLOEXEC);
        if (journal_ < 0 && errno == ENOENT) {
            journal_ = ::open(jp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            created = true;
        }
        if (journal_ < 0)
            ioError("cannot create the journal", jp);
        salt_ = newSalt();
        journalEnd_ = 0;
    }
    std::uint64_t sum = fnv1a(seg.data(), seg.size(), saltSeed(salt_));
    std::size_t at = seg.size();
    seg.resize(at + 16);
    for (int i = 0; i < 8; ++i)
        seg[at + std::size_t(i)] = std::uint8_t(sum >> (8 * i));
    std::memcpy(seg.data() + at + 8, commitRecord ? kCommitEnd : kSegmentEnd, 8);
    if (first) {
        // The header goes with the first segment, in one write: both reach the disk by the
        // sync below, and a process killed between them left no header of this write.
        std::uint8_t head[kJournalHeader] = {};
        std::memcpy(head, kMagic, 8);
        wr32(head + 8, originalPages_);
        for (int i = 0; i < 8; ++i)
            head[16 + i] = std::uint8_t(salt_ >> (8 * i));
        seg.insert(seg.begin(), head, head + sizeof head);
    }
    writeAll(journal_, seg.data(), seg.size(), off_t(journalEnd_), jp);
    journalEnd_ += seg.size();
    syncFd(journal_, jp);
    if (created)
        syncFolder(path);
    for (auto& [n, p] : dirty_)
        if (n < originalPages_)
            saved_.insert(n);
}

void Transaction::writePages(bool crashHalf)
{
    std::vector<std::uint8_t> raw;
    std::size_t written = 0;
    for (auto& [n, p] : dirty_) {
        encode(n, *p, raw);
        if (!crashHalf) // a spill; the commit's own segment has just listed every page's checksum
            written_[n] = fnv1a(raw.data(), raw.size());
        writeAll(file_.fd(), raw.data(), kPageSize, off_t(std::uint64_t(n) * kPageSize), file_.path());
        if (++written == dirty_.size() / 2 && crashHalf)
            crashIf(2);
    }
}

void Transaction::spillIfLarge()
{
    if (done_ || dirty_.size() < gSpillPages)
        return;
    try {
        journalSegment();
        writePages(false);
    } catch (...) {
        // Whatever reached the file is in a complete segment of the journal.
        rollBack();
        done_ = true;
        throw;
    }
    for (auto& [n, p] : dirty_)
        file_.keepSpilled(n);
    dirty_.clear();
    spilled_ = true;
    crashIf(4);
}

void Transaction::commit()
{
    if (done_)
        return;
    // A failure here leaves the write unfinished: the destructor rolls it back.
    if (!released_.empty())
        markReleased();
    if (dirty_.empty() && !spilled_) {
        done_ = true;
        return;
    }
    const std::string& path = file_.path();
    try {
        // 1. The old content of the pages not saved yet, and what the file will hold.
        journalSegment(true);
        crashIf(1);
        // 2. The new pages, encoded as stored.
        writePages(true);
        syncFd(file_.fd(), path);
        crashIf(3);
    } catch (...) {
        // Put the old state back now; if that fails too, the next open does it.
        rollBack();
        done_ = true;
        throw;
    }
    // 3. The write counts from here: should the journal come back after a power cut, its
    // commit segment matches the synced file and nothing is rolled back. Clearing the
    // header (not synced) spares the next opening that comparison; a failure to clear it
    // changes nothing for the same reason. The journal file stays for the next write;
    // closing the database removes it.
    static const std::uint8_t zero[kJournalHeader] = {};
    const bool cleared = ::pwrite(journal_, zero, sizeof zero, 0) == ssize_t(sizeof zero);
    (void)cleared; // left valid, the journal is compared at the next opening and the write kept
    ::close(journal_);
    journal_ = -1;
    crashIf(5);
    file_.commitOverlay();
    done_ = true;
}

} // namespace jet
