// File and page layer of the Jet 4.0 engine.
//
// A Jet 4.0 file is a sequence of 4096-byte pages. Page 0 is the header page:
//   0x00  4 bytes   00 01 00 00
//   0x04 16 bytes   "Standard Jet DB\0" ("Standard ACE DB\0" for ACE files)
//   0x14  4 bytes   version: 0 = Jet 3 (2048-byte pages), 1 = Jet 4, 2+ = ACE
//   0x18 128 bytes  masked region: RC4 with the fixed key kHeaderMaskKey. Inside it
//                   (offsets are file offsets, valid after unmasking):
//     0x3C  2 bytes  code page
//     0x3E  4 bytes  database key: when not zero, every page n > 0 is RC4-encoded with
//                    the 4-byte little-endian key (databaseKey XOR n)
//     0x42 40 bytes  database password, UCS-2, XOR-ed with the 4 little-endian bytes of
//                    (int32) creationDate, repeated; all zero = no password
//     0x6E  2 bytes  text sort order (0x0409 = General), 0x70 its version
//     0x72  8 bytes  creation date (double, days since 1899-12-30)
// Page 1 is the global page-usage map; page 2 the definition of MSysObjects.
//
// PageFile opens the file, holds the open-file-description lock for as long as it lives
// (exclusive when the file can be written, shared otherwise), checks the header and hands
// out decoded pages. It is the only place that touches the file descriptor; a writer adds
// its page writes here.
// Threads: page() may be called from several threads at once (its cache is guarded); every
// other member, and every write, belongs to one thread. While a SharedRead is alive no
// write may begin (Transaction refuses it), so readers on other threads never meet a
// half-written page.
#pragma once

#include "jet/bytes.h"
#include "jet/pagesize.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace jet {

// Pages the cache of a file holds at most (32 MiB): reads, committed and spilled pages alike.
constexpr std::size_t kMaxCachedPages = 8192;
constexpr std::uint32_t kHeaderMaskKey = 0x6b39dac7;
constexpr std::size_t kHeaderMaskOffset = 0x18;
constexpr std::size_t kHeaderMaskLength = 128;
constexpr std::size_t kOffCodePage = 0x3C;
constexpr std::size_t kOffDatabaseKey = 0x3E;
constexpr std::size_t kOffPassword = 0x42;
constexpr std::size_t kPasswordBytes = 40;
constexpr std::size_t kOffSortOrder = 0x6E;
constexpr std::size_t kOffCreationDate = 0x72;

using Page = std::vector<std::uint8_t>;
using PagePtr = std::shared_ptr<const Page>;

struct HeaderInfo {
    std::uint32_t version = 0;
    std::uint16_t codePage = 0;
    std::uint32_t databaseKey = 0;   // 0 = pages are stored plain
    std::uint16_t sortOrder = 0;
    std::uint16_t sortVersion = 0;
    double creationDate = 0;
    std::u16string password;         // empty = no password
};

// Unmasks (or masks) the header region of page 0 in place.
void maskHeaderRegion(std::uint8_t* page0);
// Mask applied to the stored password bytes, derived from the creation date.
void passwordMask(double creationDate, std::uint8_t out[4]);
// Stores `password` (at most 20 UTF-16 units) into an unmasked header page, masked with
// the page's creation date. An empty password clears the field.
void storePassword(std::uint8_t* page0, const std::u16string& password);
// Parses an unmasked header page. Throws NotJet / UnsupportedVersion.
HeaderInfo parseHeader(Bytes page0);

class PageFile {
public:
    enum class Access { ReadOnly, ReadWrite, Auto };
    // Opens and locks the file. Auto opens for writing when the file is writable.
    PageFile(const std::string& path, Access access = Access::Auto);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    const std::string& path() const { return path_; }
    const HeaderInfo& header() const { return header_; }
    bool writable() const { return writable_; }
    int fd() const { return fd_; }
    std::uint32_t pageCount() const { return pageCount_; }

    // Decoded page n (page 0 with its header region unmasked). Throws Corrupt when n lies
    // beyond the end of the file. Safe to call from several threads at once.
    PagePtr page(std::uint32_t n);
    // Forgets cached pages (a writer calls this after changing pages).
    void dropCache();
    // Pages in the cache now (at most the limit, kMaxCachedPages unless set lower).
    std::size_t cachedPages();
    // A lower bound for this file's cache (at least 16 pages): for work that reads or
    // writes each page about once (compaction).
    void setCacheLimit(std::size_t pages);

    // Marks a stretch of time in which threads other than the owner read pages: no write
    // may begin meanwhile (Transaction's constructor checks sharedReaders()).
    class SharedRead {
    public:
        explicit SharedRead(PageFile& file) : file_(file) { ++file_.sharedReaders_; }
        ~SharedRead() { --file_.sharedReaders_; }
        SharedRead(const SharedRead&) = delete;
        SharedRead& operator=(const SharedRead&) = delete;

    private:
        PageFile& file_;
    };
    int sharedReaders() const { return sharedReaders_.load(); }

    // Pages changed by a running write (journal.h): they shadow the file's content for
    // every reader until the write commits (they become the cache) or is abandoned.
    void setOverlay(std::uint32_t n, PagePtr p);
    void commitOverlay();
    // A page of the running write that was written to the file early (a spill): it leaves
    // the overlay and is read like any page; an abandoned write drops the cache.
    void keepSpilled(std::uint32_t n);
    void discardOverlay(std::uint32_t pageCount);
    void setPageCount(std::uint32_t n) { pageCount_ = n; }

    // Called before every write to the file begins (Transaction); may throw to refuse it.
    // The owner of the file uses it to finish work on the file that must precede any write.
    void setBeforeWrite(std::function<void()> f) { beforeWrite_ = std::move(f); }
    void beforeWrite() const
    {
        if (beforeWrite_)
            beforeWrite_();
    }

private:
    PagePtr load(std::uint32_t n);
    // Clears the cache (but page 0) when `pages` more would exceed its bound. Under cacheMutex_.
    void makeRoom(std::size_t pages);

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    std::uint32_t pageCount_ = 0;
    HeaderInfo header_;
    std::mutex cacheMutex_; // guards cache_ and overlay_
    std::unordered_map<std::uint32_t, PagePtr> cache_;
    std::size_t cacheLimit_ = kMaxCachedPages;
    std::unordered_map<std::uint32_t, PagePtr> overlay_;
    std::function<void()> beforeWrite_;
    std::atomic<int> sharedReaders_{0};
};

} // namespace jet
