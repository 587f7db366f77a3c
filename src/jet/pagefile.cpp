/*
 * Opens a Jet 4.0 file, checks and decodes its header page, and serves decoded 4096-byte pages
 * through a bounded, mutex-guarded cache with an overlay of a running write's pages in front of
 * it. The constructor works in a fixed order: open, confirm a regular file, take the
 * open-file-description lock, replay any leftover journal, then read, unmask and parse page 0.
 * page() looks in the overlay, then the cache, and only then calls load(), which reads the page
 * with pread and RC4-decodes it with the database key. The overlay members move written pages into
 * the cache on commit or drop them when a write is abandoned.
 */
#include "jet/pagefile.h"

#include "jet/journalfile.h"
#include "jet/rc4.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

// Builds the message from the current errno, so a caller that runs other system calls first must
// restore errno before calling it.
std::string sysError(const std::string& what, const std::string& path)
{
    return what + " '" + path + "': " + std::strerror(errno);
}
} // namespace

// The same call both unmasks and masks, because RC4 XORs the bytes with a keystream that depends
// on the key alone.
void maskHeaderRegion(std::uint8_t* page0) { rc4WithKey32(kHeaderMaskKey, page0 + kHeaderMaskOffset, kHeaderMaskLength); }

void passwordMask(double creationDate, std::uint8_t out[4])
{
    // Dates that are NaN, infinite or outside the int32 range give a zero mask, so the cast never
    // overflows; inside the range the value truncates toward zero, e.g. 36526.75 gives 36526.
    std::int32_t v = 0;
    if (std::isfinite(creationDate) && creationDate > -2147483648.0 && creationDate < 2147483648.0)
        v = std::int32_t(creationDate);
    std::uint32_t u = std::uint32_t(v);
    // The mask is the 32-bit value's bytes, least significant first: 36526 (0x8EAE) gives AE 8E 00
    // 00.
    for (int i = 0; i < 4; ++i)
        out[i] = std::uint8_t(u >> (8 * i));
}

void storePassword(std::uint8_t* page0, const std::u16string& password)
{
    // The field holds 40 bytes at two per UTF-16 unit, so a password of 21 units or more is
    // refused before anything is written.
    if (password.size() * 2 > kPasswordBytes)
        throw JetError(ErrorKind::Unsupported, "a database password has at most 20 characters");
    std::uint8_t mask[4];
    // The mask comes from the creation date on this same page, so the date must be in place and
    // the page unmasked before storing; parseHeader derives the same mask to read the password
    // back.
    passwordMask(rdDouble(Bytes(page0, kPageSize), kOffCreationDate), mask);
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        std::uint8_t b = 0;
        // Each unit is stored low byte first, and bytes past the password stay zero before
        // masking: "ab" becomes 'a',0,'b',0 and 36 zeros, each XOR-ed with mask[i % 4].
        if (i / 2 < password.size())
            b = std::uint8_t(password[i / 2] >> ((i % 2) * 8));
        page0[kOffPassword + i] = b ^ mask[i % 4];
    }
}

HeaderInfo parseHeader(Bytes p)
{
    static const std::uint8_t magic[4] = {0x00, 0x01, 0x00, 0x00};
    // The length is checked first, so neither the signature nor the version at 0x14 is read past a
    // short buffer.
    if (p.size() < 0x20 || std::memcmp(p.data(), magic, 4) != 0)
        throw JetError(ErrorKind::NotJet, "not a Jet database (no Jet file signature)");
    // Fifteen bytes are compared, leaving out the signature's trailing NUL.
    std::string id(reinterpret_cast<const char*>(p.data() + 4), 15);
    HeaderInfo h;
    h.version = rd32(p, 0x14);
    if (id == "Standard ACE DB")
        throw JetError(ErrorKind::UnsupportedVersion, "an ACE database (Access 2007 or later, .accdb) was found; only Jet 4.0 is supported");
    if (id != "Standard Jet DB")
        throw JetError(ErrorKind::NotJet, "not a Jet database (unknown file signature)");
    if (h.version == 0)
        throw JetError(ErrorKind::UnsupportedVersion, "a Jet 3 database (Access 97) was found; only Jet 4.0 is supported");
    if (h.version != 1)
        throw JetError(ErrorKind::UnsupportedVersion,
                       "a Jet database of format version " + std::to_string(h.version) + " was found; only Jet 4.0 is supported");
    // The constructor may pass a buffer shorter than a page when the file is small; the fields
    // below are read only after that is ruled out, and only after the signature and version checks
    // have passed.
    if (p.size() < kPageSize)
        throw JetError(ErrorKind::Corrupt, "damaged database: the header page is incomplete");
    h.codePage = rd16(p, kOffCodePage);
    h.databaseKey = rd32(p, kOffDatabaseKey);
    h.sortOrder = rd16(p, kOffSortOrder);
    h.sortVersion = rd16(p, kOffSortOrder + 2);
    h.creationDate = rdDouble(p, kOffCreationDate);
    std::uint8_t mask[4];
    passwordMask(h.creationDate, mask);
    // Reads at most 20 units, two bytes at a time, and stops at the first unit that unmasks to
    // zero, so a field that is all zero after unmasking gives an empty password.
    for (std::size_t i = 0; i + 1 < kPasswordBytes; i += 2) {
        char16_t c = char16_t((p[kOffPassword + i] ^ mask[i % 4]) | ((p[kOffPassword + i + 1] ^ mask[(i + 1) % 4]) << 8));
        if (c == 0)
            break;
        h.password.push_back(c);
    }
    return h;
}

PageFile::PageFile(const std::string& path, Access access) : path_(path)
{
    // O_CLOEXEC keeps the descriptor, and with it the lock, out of programs started with exec.
    int flags = O_CLOEXEC;
    if (access == Access::ReadOnly) {
        fd_ = ::open(path.c_str(), flags | O_RDONLY);
    } else {
        // ReadWrite fails outright when the file cannot be opened for writing; only Auto falls
        // back to read-only, only for permission or read-only-filesystem errors, and then
        // writable_ stays false.
        fd_ = ::open(path.c_str(), flags | O_RDWR);
        if (fd_ >= 0)
            writable_ = true;
        else if (access == Access::Auto && (errno == EACCES || errno == EROFS || errno == EPERM))
            fd_ = ::open(path.c_str(), flags | O_RDONLY);
    }
    if (fd_ < 0) {
        if (errno == ENOENT)
            throw JetError(ErrorKind::FileNotFound, "file not found: '" + path + "'");
        throw JetError(ErrorKind::Io, sysError("cannot open", path));
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0) {
        // close can change errno, so the value is saved and put back before sysError reads it.
        int e = errno;
        ::close(fd_);
        errno = e;
        throw JetError(ErrorKind::Io, sysError("cannot examine", path));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw JetError(ErrorKind::NotJet, "not a regular file: '" + path + "'");
    }
    // One lock for the whole file on this open file description: a second opener (another
    // process or another PageFile in this process) is refused, as Jet's "share deny
    // read/write" open does. A read-only file can only be locked shared.
    struct flock fl {};
    // A read-only descriptor cannot take a write lock, so it takes a shared one; l_start and l_len
    // are zero from the value-initialisation, which covers the whole file.
    fl.l_type = writable_ ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) {
        int e = errno;
        ::close(fd_);
        // EAGAIN and EACCES are what a non-blocking lock request returns on a conflict; any other
        // error is reported as an I/O failure.
        if (e == EAGAIN || e == EACCES)
            throw JetError(ErrorKind::Locked, "the database is in use by another program: '" + path + "'");
        errno = e;
        throw JetError(ErrorKind::Io, sysError("cannot lock", path));
    }
    // From here on every failure goes through the catch below, which closes the descriptor
    // (releasing the lock) before rethrowing.
    try {
        // An interrupted write left its journal: put the old pages back first.
        if (recoverJournal(path, fd_, writable_)) {
            // Recovery may have changed the file's length, so its size is read again before the
            // checks below.
            if (::fstat(fd_, &st) != 0)
                throw JetError(ErrorKind::Io, sysError("cannot examine", path));
        }
        // An empty file gets its own error instead of the "not a Jet database" that parseHeader
        // would give.
        if (st.st_size == 0)
            throw JetError(ErrorKind::EmptyFile, "the file is empty (0 bytes): '" + path + "'");
        std::vector<std::uint8_t> head(kPageSize, 0);
        ssize_t got = ::pread(fd_, head.data(), kPageSize, 0);
        if (got < 0)
            throw JetError(ErrorKind::Io, sysError("cannot read", path));
        // A file shorter than a page gives a short read; the buffer is cut to the bytes read so
        // parseHeader sees the real length.
        head.resize(std::size_t(got));
        // Unmasking is skipped when the masked region is not all there; parseHeader then rejects
        // the short page.
        if (head.size() >= kHeaderMaskOffset + kHeaderMaskLength)
            maskHeaderRegion(head.data());
        header_ = parseHeader(head);
        // More than 0x00FFFFFF whole pages is refused, and the check comes before the narrowing
        // cast to 32 bits.
        if (std::uint64_t(st.st_size) / kPageSize > 0x00FFFFFFu)
            throw JetError(ErrorKind::Corrupt, "damaged database: file too large for Jet 4.0");
        // A trailing partial page is not counted: a 12300-byte file has 3 pages.
        pageCount_ = std::uint32_t(std::uint64_t(st.st_size) / kPageSize);
        if (pageCount_ < 3)
            throw JetError(ErrorKind::Corrupt, "damaged database: the file is truncated (" + std::to_string(st.st_size) + " bytes)");
        // Page 0 is cached in its unmasked form, the form page() hands out for it; load() never
        // decodes page 0 with the database key.
        cache_[0] = std::make_shared<const Page>(std::move(head));
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

PageFile::~PageFile()
{
    if (fd_ >= 0) {
        if (writable_)
            removeSpentJournal(path_); // before the lock goes: no other writer yet
        ::close(fd_); // releases the lock
    }
}

void PageFile::dropCache()
{
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

void PageFile::setOverlay(std::uint32_t n, PagePtr p)
{
    std::lock_guard lock(cacheMutex_);
    overlay_[n] = std::move(p);
}

std::size_t PageFile::cachedPages()
{
    std::lock_guard lock(cacheMutex_);
    return cache_.size();
}

void PageFile::setCacheLimit(std::size_t pages)
{
    std::lock_guard lock(cacheMutex_);
    // The limit is clamped to 16..kMaxCachedPages, so 4 becomes 16 and 100000 becomes 8192;
    // makeRoom(0) then empties the cache at once if it already holds more.
    cacheLimit_ = std::clamp<std::size_t>(pages, 16, kMaxCachedPages);
    makeRoom(0);
}

void PageFile::makeRoom(std::size_t pages)
{
    // Eviction is all or nothing: once the bound would be passed, every page but page 0 goes, not
    // just the oldest.
    if (cache_.size() + pages <= cacheLimit_)
        return;
    // Page 0 (the header, read by every write) stays when it is there.
    const auto z = cache_.find(0);
    PagePtr zero = z == cache_.end() ? nullptr : z->second;
    cache_.clear();
    if (zero)
        cache_.emplace(0, std::move(zero));
}

void PageFile::commitOverlay()
{
    // The pages are in the file now: the cache keeps them within its bound like any page
    // read (a long write commits far more pages than the cache holds).
    std::lock_guard lock(cacheMutex_);
    // With a limit of 8192 and 10000 overlay pages, the cache is emptied and the loop stops once
    // it holds 8192; the remaining committed pages are dropped from memory and read from the file
    // when next needed.
    makeRoom(std::min(overlay_.size(), cacheLimit_ - 1));
    for (auto& [n, p] : overlay_) {
        if (cache_.size() >= cacheLimit_)
            break;
        cache_[n] = std::move(p);
    }
    overlay_.clear();
}

void PageFile::keepSpilled(std::uint32_t n)
{
    std::lock_guard lock(cacheMutex_);
    // Only a page still in the overlay moves; a page number that is not there is ignored.
    auto it = overlay_.find(n);
    if (it == overlay_.end())
        return;
    makeRoom(1);
    cache_[n] = std::move(it->second);
    overlay_.erase(it);
}

void PageFile::discardOverlay(std::uint32_t pageCount)
{
    std::lock_guard lock(cacheMutex_);
    overlay_.clear();
    // The page count is reset to the caller's value, dropping pages the abandoned write added; the
    // cache is not touched here.
    pageCount_ = pageCount;
}

PagePtr PageFile::page(std::uint32_t n)
{
    {
        std::lock_guard lock(cacheMutex_);
        // The overlay is searched first, so a running write's changed pages shadow both the cache
        // and the file.
        if (!overlay_.empty()) {
            auto o = overlay_.find(n);
            if (o != overlay_.end())
                return o->second;
        }
        auto it = cache_.find(n);
        if (it != cache_.end())
            return it->second;
    }
    // Read and decoded outside the lock: threads reading different pages do not wait for
    // each other. Two threads loading the same page keep the first copy cached.
    PagePtr p = load(n);
    std::lock_guard lock(cacheMutex_);
    // makeRoom may clear the cache just before the insert; the returned shared_ptr keeps the page
    // alive for the caller either way.
    makeRoom(1);
    // emplace keeps an existing entry, so a thread that loses the race returns the copy stored
    // first.
    return cache_.emplace(n, std::move(p)).first->second;
}

PagePtr PageFile::load(std::uint32_t n)
{
    if (n >= pageCount_)
        corrupt("page " + std::to_string(n) + " lies beyond the end of the file (" + std::to_string(pageCount_) + " pages)");
    auto p = std::make_shared<Page>(kPageSize);
    std::size_t done = 0;
    // pread may return fewer bytes than asked; the loop continues from the offset reached and
    // retries when interrupted by a signal.
    while (done < kPageSize) {
        ssize_t got = ::pread(fd_, p->data() + done, kPageSize - done, off_t(std::uint64_t(n) * kPageSize + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw JetError(ErrorKind::Io, sysError("cannot read", path_));
        }
        // A zero-byte read means the file ended before the page was complete.
        if (got == 0)
            corrupt("page " + std::to_string(n) + " is incomplete (file truncated)");
        done += std::size_t(got);
    }
    // A zero key means pages are stored plain; otherwise every page has its own key, e.g. page 5
    // uses databaseKey XOR 5.
    if (n > 0 && header_.databaseKey != 0)
        rc4WithKey32(header_.databaseKey ^ n, p->data(), kPageSize);
    return p;
}

} // namespace jet
