// Atomic page writes with a rollback journal.
//
// A write collects every changed page in memory (Transaction). Commit:
//   1. the current (still unchanged) content of every changed page that exists in the
//      file goes to the journal "<file>-journal" beside it as a segment with a checksum
//      trailer; the journal and its folder are synced;
//   2. the new pages are written (encoded like the rest of the file) and the file is synced;
//   3. the journal is removed: this is the moment the write counts (after a power failure
//      before the removal reached the disk, the old state comes back whole).
// A long write (bulk inserts) does not keep all its pages in memory: at points between
// rows its caller lets it spill (spillIfLarge): the old content of the changed pages is
// appended to the journal as one more segment and synced, then the new pages are written
// to the file and leave memory. Until the commit removes the journal, every page the
// file held before the write is in one of its complete segments.
// Opening a file whose journal has complete segments puts the old pages of all of them
// back and cuts the file to its old length; a segment cut short (killed while writing it)
// was never followed by page writes, so it is ignored, and a journal without a complete
// segment is just removed. Either way the file holds the old or the new state.
//
// Journal layout (little-endian): "WLQJRNL2", 4 bytes page count of the file before the
// write, 4 zero bytes; then segments, each: 4 bytes number of saved pages, per page 4 bytes
// page number + 4096 raw bytes, 8 bytes FNV-1a of the segment before it, "SEGMENTK".
// (Journals of the first layout, "WLQJRNL1", one block with "COMMITOK", are still rolled
// back.)
#pragma once

#include "jet/pagefile.h"

#include <map>
#include <set>
#include <memory>
#include <string>

namespace jet {

std::string journalPath(const std::string& dbPath);

// Rolls back a left-over journal of `dbPath` (open as `fd`). Returns true when the file
// was changed. A complete journal on a file that cannot be written is an Io error.
bool recoverJournal(const std::string& dbPath, int fd, bool writable);

// For tests of crash safety: when set, commit() stops (as if the process died) after the
// given step: 1 = journal written, 2 = half of the pages written, 3 = pages written;
// 4 = a spill wrote its pages (the write goes on afterwards).
void setCommitCrashPointForTests(int step);

// Changed pages a write keeps in memory before spillIfLarge() writes them out (default
// 4,096 pages, 16 MiB); tests set it small.
void setSpillPages(std::size_t pages);

// Whether commits sync the journal, the file and the folder (default). Without syncing a
// write is still atomic against a killed process (the operating system keeps what was
// written), but not against a power failure: for bulk work such as test set-up only.
void setDurableCommits(bool on);
bool durableCommits();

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
    // A new zero-filled page at the end of the file.
    std::uint32_t allocate();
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
    // Appends a segment with the old content of the changed pages not yet saved.
    void journalSegment();
    // Writes the changed pages to the file; `crashHalf` marks commit's crash point 2.
    void writePages(bool crashHalf);
    // Puts back what spills wrote (abandoned or failed write).
    void rollBack() noexcept;

    PageFile& file_;
    std::uint32_t originalPages_;
    std::map<std::uint32_t, std::shared_ptr<Page>> dirty_;
    std::set<std::uint32_t> saved_; // pages whose old content the journal holds
    int journal_ = -1;              // open journal (after the first segment)
    std::uint64_t journalEnd_ = 0;
    bool spilled_ = false;
    bool done_ = false;
};

} // namespace jet
