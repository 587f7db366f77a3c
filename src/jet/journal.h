// Atomic page writes with a rollback journal.
//
// A write collects every changed page in memory (Transaction). Commit:
//   1. the current (still unchanged) content of every changed page that exists in the
//      file goes to the journal "<file>-journal" beside it as a segment with a checksum
//      trailer, behind a header with a fresh salt; this commit segment also lists what
//      the file will hold: its page count and the checksum of every page the write
//      changes. The journal is synced (and its folder, when the journal file was new);
//   2. the new pages are written (encoded like the rest of the file) and the file is
//      synced: from here on the write counts;
//   3. the journal's header is cleared (not synced).
// Two data syncs per write, into blocks the files already have (no size change, no folder
// entry): the journal file stays for the next write, which overwrites it from the start;
// closing the database removes it.
// Why this is safe. Page writes of the file only follow a synced complete segment holding
// their old content, so a file left between old and new always has a complete journal.
// A journal found at opening is rolled back unless its commit segment matches the file
// exactly (page count and every listed page): that match means the file's sync of step 2
// was done (before it, a power cut leaves some page or the length unwritten or the commit
// segment incomplete, and the old state comes back whole); so a power cut after step 2
// never undoes a write the caller was told is done, although the cleared header may not
// have reached the disk. Stale bytes never count: a cleared header is no journal, and the
// segments of the current write carry checksums seeded with its salt, so segments an
// earlier, longer write left further back in the file fail their check. A header of the
// next write replaces the previous one only by that write's synced journal, before it
// touches the file.
// A long write (bulk inserts) does not keep all its pages in memory: at points between
// rows its caller lets it spill (spillIfLarge): the old content of the changed pages is
// appended to the journal as one more segment and synced, then the new pages are written
// to the file and leave memory. Until the commit clears the journal, every page the
// file held before the write is in one of its complete segments.
// Opening a file whose journal has complete segments (and no commit segment matching the
// file) puts the old pages of all of them back, cuts the file to its old length and
// removes the journal; a segment cut short (killed while writing it) was never followed
// by page writes, so it is ignored, and a journal without a complete segment (or with a
// cleared header) is just removed. Either way the file holds the old or the new state.
//
// Journal layout (little-endian): "WLQJRNL3", 4 bytes page count of the file before the
// write, 4 zero bytes, 8 bytes salt; then segments, each: 4 bytes number of saved pages,
// per page 4 bytes page number + 4096 raw bytes, 8 bytes FNV-1a of the segment before it
// (started from the FNV-1a of the salt's 8 bytes), "SEGMENTK". The commit's segment (the
// last) has before its checksum: 4 bytes page count of the file after the write, 4 bytes
// number n, n times 4 bytes page number + 8 bytes FNV-1a of the page as stored; it ends in
// "SEGMENTC". Bytes after the last segment are left from earlier writes. A finished write
// clears the 24 header bytes.
// (Journals of the earlier layouts are still rolled back: "WLQJRNL2", a 16-byte header
// without salt and segments with plain FNV-1a; "WLQJRNL1", one block with "COMMITOK".)
//
// Free pages: a page a write stops using (an emptied data or long-value page, an index
// page a merge gives up) is wiped and released; at commit it is marked in the file's global
// usage map as part of the same journalled write, so a rollback or a kill leaves it owned
// and unmarked, a finished write leaves it unowned and marked, never both. New pages are
// taken from the pages the map marked when the write began (lowest first) before the file
// grows; a page released by the running write is not taken again by it.
//
// journalfile.h holds the journal file's side (recovery at opening, the shared layout);
// the taking and releasing of pages (allocate, release, the global usage map) is defined
// with the other page allocation in pagealloc.cpp.
#pragma once

#include "jet/journalfile.h"
#include "jet/pagefile.h"

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace jet {

// For tests of crash safety: when set, commit() stops (as if the process died) after the
// given step: 1 = journal written, 2 = half of the pages written, 3 = pages written and
// synced (the write counts);
// 4 = a spill wrote its pages (the write goes on afterwards); 5 = the journal's header
// cleared (the write is done, the process dies before it returns).
void setCommitCrashPointForTests(int step);

// Changed pages a write keeps in memory before spillIfLarge() writes them out (default
// 4,096 pages, 16 MiB); tests set it small.
void setSpillPages(std::size_t pages);

class Transaction {
public:
    explicit Transaction(PageFile& file);
    ~Transaction(); // an uncommitted transaction is abandoned: the file stays untouched
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    PageFile& file() { return file_; }
    // Current content of page n (changed or from the file).
    PagePtr page(std::uint32_t n) { return file_.page(n); }
    // Writable copy of page n; every later read sees it.
    Page& modify(std::uint32_t n);
    // A zero-filled page: a free page of the file when there is one (marked in the global
    // usage map and wiped; a marked page with content loses its mark instead, as it may be in
    // use), else a new page at the end.
    std::uint32_t allocate();
    // Gives back page n, which the caller has already removed from its owner's maps and
    // wiped: it becomes free when the write commits (see above).
    void release(std::uint32_t n);
    std::uint32_t pageCount() const { return file_.pageCount(); }
    bool changed(std::uint32_t n) const { return dirty_.count(n) != 0; }
    bool empty() const { return dirty_.empty(); }
    std::size_t changedPages() const { return dirty_.size(); }

    // Makes every change durable atomically (see above). Throws Io on failure; the file is
    // then rolled back from the journal.
    void commit();
    // When more pages than the spill limit are changed: journals their old content and
    // writes them to the file (see above). Only where the caller holds no reference from
    // modify(). Throws Io; the file is then rolled back.
    void spillIfLarge();

private:
    // Appends a segment with the old content of the changed pages not yet saved; the
    // commit's segment also lists what the file holds afterwards (page count, checksums).
    void journalSegment(bool commitRecord = false);
    // Page n as stored in the file (encoded).
    void encode(std::uint32_t n, const Page& p, std::vector<std::uint8_t>& raw) const;
    // Writes the changed pages to the file; `crashHalf` marks commit's crash point 2.
    void writePages(bool crashHalf);
    // Puts back what spills wrote (abandoned or failed write).
    void rollBack() noexcept;
    // Reads the global usage map once, at the first allocation.
    void loadFreePages();
    // Sets or clears page n's bit in the global usage map.
    void markFree(std::uint32_t n, bool on);
    // Marks the released pages free (part of the commit).
    void markReleased();

    PageFile& file_;
    std::uint32_t originalPages_;
    std::map<std::uint32_t, std::shared_ptr<Page>> dirty_;
    std::set<std::uint32_t> saved_; // pages whose old content the journal holds
    int journal_ = -1;              // open journal (after the first segment)
    std::uint64_t journalEnd_ = 0;
    std::uint64_t salt_ = 0; // seeds the checksums of this write's segments
    std::map<std::uint32_t, std::uint64_t> written_; // FNV-1a of each page as written
    bool spilled_ = false;
    bool done_ = false;
    bool freeLoaded_ = false;
    std::vector<std::uint32_t> free_;      // free pages when the write began, highest first
    std::set<std::uint32_t> markedBeyond_; // marked pages beyond the end of the file
    std::vector<std::uint32_t> released_;
    bool inGlobalMap_ = false;             // changing the global map (it may need a page)
    std::vector<std::uint32_t> grownMarked_; // pages grown onto meanwhile, still marked
};

} // namespace jet
