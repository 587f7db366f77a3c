#include "jet/journal.h"

#include "jet/rc4.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace jet {

namespace {

constexpr char kMagic[8] = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '1'};
constexpr char kTrailer[8] = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
int gCrashStep = 0;
bool gDurable = true;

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
bool durableCommits() { return gDurable; }

bool recoverJournal(const std::string& dbPath, int fd, bool writable)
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
    // Complete: magic, header, entries, checksum and trailer all present and matching.
    bool complete = false;
    std::uint32_t oldPages = 0, count = 0;
    if (ok && data.size() >= 16 + 16 && std::memcmp(data.data(), kMagic, 8) == 0) {
        Bytes b(data);
        oldPages = rd32(b, 8);
        count = rd32(b, 12);
        std::uint64_t need = 16 + std::uint64_t(count) * (4 + kPageSize) + 16;
        if (need == data.size() && std::memcmp(data.data() + data.size() - 8, kTrailer, 8) == 0)
            complete = rd64(b, data.size() - 16) == fnv1a(data.data(), data.size() - 16);
    }
    if (!complete) {
        // Killed while the journal was written: the file itself was not touched yet.
        if (!writable)
            return false;
        if (::unlink(jp.c_str()) != 0 && errno != ENOENT)
            ioError("cannot remove the journal", jp);
        syncFolder(dbPath);
        return false;
    }
    if (!writable)
        throw JetError(ErrorKind::Io, "the database '" + dbPath
                                          + "' has an unfinished write that must be rolled back, but it cannot be written");
    std::size_t pos = 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t n = rd32(Bytes(data), pos);
        writeAll(fd, data.data() + pos + 4, kPageSize, off_t(std::uint64_t(n) * kPageSize), dbPath);
        pos += 4 + kPageSize;
    }
    if (::ftruncate(fd, off_t(std::uint64_t(oldPages) * kPageSize)) != 0)
        ioError("cannot restore the length of", dbPath);
    syncFd(fd, dbPath);
    if (::unlink(jp.c_str()) != 0)
        ioError("cannot remove the journal", jp);
    syncFolder(dbPath);
    return true;
}

Transaction::Transaction(PageFile& file) : file_(file), originalPages_(file.pageCount())
{
    if (!file.writable())
        throw JetError(ErrorKind::Io, "the database '" + file.path() + "' is open for reading only");
}

Transaction::~Transaction()
{
    if (!done_)
        file_.discardOverlay(originalPages_);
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

std::uint32_t Transaction::allocate()
{
    std::uint32_t n = file_.pageCount();
    if (n >= 0x00FFFFFFu)
        throw JetError(ErrorKind::Unsupported, "the database has reached the largest size of the format");
    auto p = std::make_shared<Page>(kPageSize, 0);
    dirty_[n] = p;
    file_.setPageCount(n + 1);
    file_.setOverlay(n, p);
    return n;
}

void Transaction::commit()
{
    if (done_)
        return;
    if (dirty_.empty()) {
        done_ = true;
        return;
    }
    const std::string& path = file_.path();
    const int fd = file_.fd();
    const std::uint32_t key = file_.header().databaseKey;

    // 1. Journal of the old raw pages.
    std::vector<std::uint8_t> j(kMagic, kMagic + 8);
    j.resize(16);
    std::uint32_t saved = 0;
    for (auto& [n, p] : dirty_) {
        if (n >= originalPages_)
            continue;
        std::size_t at = j.size();
        j.resize(at + 4 + kPageSize);
        wr32(j.data() + at, n);
        if (!readAll(fd, j.data() + at + 4, kPageSize, off_t(std::uint64_t(n) * kPageSize)))
            ioError("cannot read", path);
        ++saved;
    }
    wr32(j.data() + 8, originalPages_);
    wr32(j.data() + 12, saved);
    std::uint64_t sum = fnv1a(j.data(), j.size());
    std::size_t at = j.size();
    j.resize(at + 16);
    for (int i = 0; i < 8; ++i)
        j[at + i] = std::uint8_t(sum >> (8 * i));
    std::memcpy(j.data() + at + 8, kTrailer, 8);

    const std::string jp = journalPath(path);
    int jfd = ::open(jp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (jfd < 0)
        ioError("cannot create the journal", jp);
    try {
        writeAll(jfd, j.data(), j.size(), 0, jp);
        syncFd(jfd, jp);
    } catch (...) {
        ::close(jfd);
        ::unlink(jp.c_str());
        throw;
    }
    ::close(jfd);
    syncFolder(path);
    crashIf(1);

    // 2. The new pages, encoded as stored.
    try {
        std::vector<std::uint8_t> raw(kPageSize);
        std::size_t written = 0;
        for (auto& [n, p] : dirty_) {
            std::memcpy(raw.data(), p->data(), kPageSize);
            if (n == 0)
                maskHeaderRegion(raw.data());
            else if (key != 0)
                rc4WithKey32(key ^ n, raw.data(), kPageSize);
            writeAll(fd, raw.data(), kPageSize, off_t(std::uint64_t(n) * kPageSize), path);
            if (++written == dirty_.size() / 2)
                crashIf(2);
        }
        syncFd(fd, path);
        crashIf(3);
    } catch (...) {
        // Put the old state back now; if that fails too, the next open does it.
        try {
            recoverJournal(path, fd, true);
        } catch (...) {
        }
        file_.discardOverlay(originalPages_);
        file_.dropCache();
        done_ = true;
        throw;
    }

    // 3. The write counts once the journal is gone. The removal is synced too: a journal
    // that came back after a power cut would roll back a write the caller was told is done.
    if (::unlink(jp.c_str()) != 0)
        ioError("cannot remove the journal", jp);
    syncFolder(jp);
    file_.commitOverlay();
    done_ = true;
}

} // namespace jet
