#include "jet/journal.h"

#include "jet/rc4.h"

#include <cerrno>
#include <stdexcept>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace jet {

using namespace journalfile;

namespace {

int gCrashStep = 0;
std::size_t gSpillPages = 4096;

void crashIf(int step)
{
    if (gCrashStep == step)
        ::_exit(70);
}

} // namespace

void setCommitCrashPointForTests(int step) { gCrashStep = step; }
void setSpillPages(std::size_t pages) { gSpillPages = pages ? pages : 1; }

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
