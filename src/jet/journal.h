// Atomic page writes with a rollback journal.
//
// A write collects every changed page in memory (Transaction). Commit:
//   1. the current (still unchanged) content of every changed page that exists in the
//      file goes to the journal "<file>-journal" beside it, followed by a checksum
//      trailer; the journal and its folder are synced;
//   2. the new pages are written (encoded like the rest of the file) and the file is synced;
//   3. the journal is removed: this is the moment the write counts (after a power failure
//      before the removal reached the disk, the old state comes back whole).
// Opening a file whose journal is complete puts the old pages back and cuts the file to
// its old length; an incomplete journal (killed while writing it) means the file was not
// touched yet, so it is just removed. Either way the file holds the old or the new state.
//
// Journal layout (little-endian): "WLQJRNL1", 4 bytes page count of the file before the
// write, 4 bytes number of saved pages, then per page 4 bytes page number + 4096 raw bytes,
// then 8 bytes FNV-1a of everything before it, then "COMMITOK".
#pragma once

#include "jet/pagefile.h"

#include <map>
#include <memory>
#include <string>

namespace jet {

std::string journalPath(const std::string& dbPath);

// Rolls back a left-over journal of `dbPath` (open as `fd`). Returns true when the file
// was changed. A complete journal on a file that cannot be written is an Io error.
bool recoverJournal(const std::string& dbPath, int fd, bool writable);

// For tests of crash safety: when set, commit() stops (as if the process died) after the
// given step: 1 = journal written, 2 = half of the pages written, 3 = pages written.
void setCommitCrashPointForTests(int step);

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

private:
    PageFile& file_;
    std::uint32_t originalPages_;
    std::map<std::uint32_t, std::shared_ptr<Page>> dirty_;
    bool done_ = false;
};

} // namespace jet
