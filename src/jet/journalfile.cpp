#include "jet/journalfile.h"

#include "jet/bytes.h"
#include "jet/pagesize.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jet {

namespace {

// Journals of the earlier layouts, still rolled back (journal.h).
constexpr char kMagicV1[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '1'};
constexpr char kTrailerV1[8] = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr char kMagicV2[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '2'};
constexpr std::size_t kJournalHeaderV2 = 16;
bool gDurable = true;

} // namespace

namespace journalfile {

[[noreturn]] void ioError(const std::string& what, const std::string& path)
{
    throw JetError(ErrorKind::Io, what + " '" + path + "': " + std::strerror(errno));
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

} // namespace journalfile

using namespace journalfile;

std::string journalPath(const std::string& dbPath) { return dbPath + "-journal"; }

void setDurableCommits(bool on) { gDurable = on; }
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

} // namespace jet
