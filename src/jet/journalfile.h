// The journal file "<file>-journal" beside a database (journal.h describes the protocol and
// the layout): what opening a database does with a journal it finds (roll the interrupted
// write back, keep a finished one, remove a spent journal), and the layout constants,
// checksum, file reads, writes and syncs that the writing side (Transaction) shares.
// Plain file work on a path and a descriptor: the page layer calls it while it opens a file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace jet {

std::string journalPath(const std::string& dbPath);

// Rolls back a left-over journal of `dbPath` (open as `fd`). Returns true when the file
// was changed. A complete journal on a file that cannot be written is an Io error.
// With `finishedCounts`, a journal whose commit segment matches the file (the write's sync
// was done) is removed without rolling back; the write's own failure path rolls back always.
bool recoverJournal(const std::string& dbPath, int fd, bool writable, bool finishedCounts = true);

// Whether `dbPath` has a journal whose header is not cleared: a write is running or was
// interrupted (the next opening rolls it back if a segment is complete).
bool journalPending(const std::string& dbPath);

// Removes a journal left cleared by finished writes (closing the database).
void removeSpentJournal(const std::string& dbPath);

// Whether commits sync the journal, the file and the folder (default). Without syncing a
// write is still atomic against a killed process (the operating system keeps what was
// written), but not against a power failure: for bulk work such as test set-up only.
void setDurableCommits(bool on);
bool durableCommits();

// The pieces of the current layout ("WLQJRNL3") that writing and reading share.
namespace journalfile {

inline constexpr char kMagic[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '3'};
inline constexpr char kSegmentEnd[8] = {'S', 'E', 'G', 'M', 'E', 'N', 'T', 'K'};
inline constexpr char kCommitEnd[8] = {'S', 'E', 'G', 'M', 'E', 'N', 'T', 'C'};
inline constexpr std::size_t kJournalHeader = 24; // magic, old page count, 4 zero bytes, salt

// FNV-1a over n bytes, continuing from h.
inline std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

// Io error "<what> '<path>': <errno text>".
[[noreturn]] void ioError(const std::string& what, const std::string& path);
// Writes all n bytes at off (Io error otherwise); reads all n bytes at off (false otherwise).
void writeAll(int fd, const std::uint8_t* p, std::size_t n, off_t off, const std::string& path);
bool readAll(int fd, std::uint8_t* p, std::size_t n, off_t off);
// The salt of a new journal, and the seed its segments' checksums start from.
std::uint64_t newSalt();
std::uint64_t saltSeed(std::uint64_t salt);
// Data sync of a file and sync of the folder of `path`; both nothing without durable commits.
void syncFd(int fd, const std::string& path);
void syncFolder(const std::string& path);

} // namespace journalfile

} // namespace jet
