#include "jet/compactfiles.h"

#include "jet/journalfile.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

namespace {

constexpr std::string_view kCopySuffix = ".compact";

// Removes one file under construction (`base`, a database being written, and its journal)
// unless a writer holds it: every writer of a database holds its lock.
void removeUnlessLocked(const std::string& base)
{
    int fd = ::open(base.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) // a journal without its database belongs to no running write
            ::unlink(journalPath(base).c_str());
        return;
    }
    struct stat st {};
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::fcntl(fd, F_OFD_SETLK, &fl) == 0) {
        ::unlink(journalPath(base).c_str());
        ::unlink(base.c_str());
    }
    ::close(fd); // releases the lock
}

} // namespace

std::string temporaryCopy(const std::string& target) { return target + ".compact"; }
std::string sourceNote(const std::string& source) { return source + "-compacting"; }

void removeCopy(const std::string& copy)
{
    removeUnlessLocked(copy + ".new");
    removeUnlessLocked(copy);
}

void writeSourceNote(const std::string& source, const std::string& copy)
{
    std::error_code ec;
    const std::string text = std::filesystem::absolute(copy, ec).string();
    if (ec)
        return;
    const std::string note = sourceNote(source);
    int fd = ::open(note.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        ::close(fd);
        ::unlink(note.c_str());
        return;
    }
    ::close(fd);
}

void removeCompactionLeftovers(const std::string& path) noexcept
{
    try {
        removeCopy(temporaryCopy(path));
        const std::string note = sourceNote(path);
        int fd = ::open(note.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            return;
        char buf[4097];
        ssize_t got = ::read(fd, buf, sizeof buf - 1);
        ::close(fd);
        // Only a name the note can hold: a temporary copy, nothing else.
        if (got > 0 && std::size_t(got) < sizeof buf - 1) {
            std::string copy(buf, std::size_t(got));
            if (copy.find('\0') == std::string::npos && copy.size() > kCopySuffix.size()
                && copy.compare(copy.size() - kCopySuffix.size(), kCopySuffix.size(), kCopySuffix) == 0)
                removeCopy(copy);
        }
        ::unlink(note.c_str());
    } catch (...) {
    }
}

} // namespace jet
