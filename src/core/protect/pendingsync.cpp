/*
 * Writes the plain content of an opening to a new file without waiting for the disk, and leaves
 * the waiting to a worker thread. UnsyncedFile::open creates a nameless (O_TMPFILE) or hidden file
 * in the target's folder. The caller writes to device(), and commit() links or renames the file
 * under the target's name and hands over its descriptor. pendingsync::start passes that
 * descriptor, the folder and the moved original to makeDurable on a new thread, and files the
 * thread in a process-wide registry under the file's real path. join takes the entry out, waits
 * for the thread and returns its Outcome.
 */
#include "core/protect/pendingsync.h"

#include <QFileInfo>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wlq {

namespace {

// Converts a path to the local 8-bit form the POSIX calls take.
QByteArray enc(const QString& path) { return QFile::encodeName(path); }

} // namespace

// ---------------------------------------------------------------------------------------
// UnsyncedFile

UnsyncedFile::UnsyncedFile(const QString& target) : target_(target) {}

UnsyncedFile::~UnsyncedFile() { discard(); }

// Only records the error number and its text; each caller then calls discard itself.
void UnsyncedFile::fail(const char* step, int err)
{
    errno_ = err;
    error_ = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
}

bool UnsyncedFile::diskFull() const { return errno_ == ENOSPC || errno_ == EDQUOT; }

// file_ is opened with DontCloseHandle, so the descriptor is closed here. A nameless file vanishes
// with its last descriptor; a hidden one is unlinked. After a successful commit, fd_ is -1 and
// named_ is empty, so the destructor only closes file_.
void UnsyncedFile::discard()
{
    file_.close();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!named_.isEmpty())
        ::unlink(enc(named_).constData());
    named_.clear();
}

bool UnsyncedFile::open()
{
    const QFileInfo fi(target_);
    const QByteArray dir = enc(fi.absolutePath());
    // O_TMPFILE on a directory creates a file in it that has no name.
    fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Only these errors fall back to a hidden name; any other error, such as a refused folder, is
    // reported at once.
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No nameless files here: a hidden name beside the target (mkostemp: 0600).
        QByteArray name = dir + "/." + enc(fi.fileName()) + ".XXXXXX";
        // mkostemp replaces the XXXXXX in the buffer in place, so name holds the created name
        // afterwards.
        fd_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            named_ = QFile::decodeName(name);
    }
    if (fd_ < 0) {
        fail("create", errno);
        return false;
    }
    // The content is the teacher's alone, whatever the umask left.
    if (::fchmod(fd_, 0600) != 0) {
        fail("fchmod", errno);
        discard();
        return false;
    }
    if (!file_.open(fd_, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
        // QFile sets no errno here, so EBADF is recorded as this step's number.
        fail("open", EBADF);
        discard();
        return false;
    }
    return true;
}

int UnsyncedFile::commit()
{
    if (fd_ < 0)
        return -1;
    if (!file_.flush() || file_.error() != QFileDevice::NoError) {
        // errorNumber is never 0 after a failed write: EIO is used when errno is unset.
        fail("write", errno ? errno : EIO);
        discard();
        return -1;
    }
    file_.close();
    const QByteArray target = enc(target_);
    if (named_.isEmpty()) {
        // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the nameless file a name. Because a
        // link never replaces a file, an existing target makes it fail with EEXIST.
        const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd_);
        if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno != EEXIST) {
                fail("link", errno);
                discard();
                return -1;
            }
            // A file is there: link under a hidden name, then replace it in one step.
            QByteArray name = enc(QFileInfo(target_).absolutePath()) + "/." + enc(QFileInfo(target_).fileName())
                              + "." + QByteArray::number(::getpid()) + ".tmp";
            ::unlink(name.constData());
            // Just before this link, any file with the hidden, per-process name is removed.
            if (::linkat(AT_FDCWD, proc.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0) {
                fail("link", errno);
                discard();
                return -1;
            }
            named_ = QFile::decodeName(name);
        }
    }
    if (!named_.isEmpty()) {
        // rename puts the file under the target's name in one step, replacing any file already
        // there.
        if (::rename(enc(named_).constData(), target.constData()) != 0) {
            fail("rename", errno);
            discard();
            return -1;
        }
        // Cleared so that discard, run by the destructor, does not unlink the file now under the
        // target's name.
        named_.clear();
    }
    // fd_ becomes -1, so discard will not close the descriptor the caller now owns.
    return std::exchange(fd_, -1);
}

// ---------------------------------------------------------------------------------------
// The workers

namespace pendingsync {

namespace {

// Read once in start, so a thread that has already started keeps the function it was given.
std::atomic<SyncFn> g_dataSync{nullptr};

int realDataSync(int fd) { return ::fdatasync(fd); }

struct Pending {
    Outcome outcome; // written by the worker, read after its join
    std::thread worker;
};

// Keyed by the plain file's real path.
struct Registry {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<Pending>> pending;
};

Registry& registry()
{
    static Registry r;
    return r;
}

// On the worker thread: no Qt object is touched, only the byte strings and descriptors.
void makeDurable(Outcome& o, int fd, const QByteArray& folder, const QByteArray& moved, SyncFn sync)
{
    // Takes errno at the call, so it must run right after the failing call and before close.
    const auto failed = [&o](const char* step) {
        o.ok = false;
        o.error = errno;
        o.step = QString::fromLatin1(step);
    };
    // The descriptor is closed whether the sync succeeded or not, since the worker owns it.
    if (sync(fd) != 0)
        failed("fdatasync");
    ::close(fd);
    if (!o.ok)
        return;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed("open folder");
    // The plain file's name first, then the removal of the encrypted original.
    if (::fsync(dir) != 0)
        failed("fsync folder");
    else if (::unlink(moved.constData()) != 0)
        failed("unlink");
    else if (::fsync(dir) != 0)
        failed("fsync folder after unlink");
    ::close(dir);
}

// The canonical path resolves links, so two names of one file share a key. For a missing file it
// is empty, and the absolute path is used.
QString keyOf(const QString& file)
{
    const QFileInfo fi(file);
    const QString real = fi.canonicalFilePath();
    return real.isEmpty() ? fi.absoluteFilePath() : real;
}

} // namespace

void setDataSyncForTests(SyncFn fn) { g_dataSync = fn; }

void start(const QString& plain, const QString& moved, int fd)
{
    // The Pending lives on the heap, so the Outcome the thread writes through std::ref keeps its
    // address while the map changes.
    auto p = std::make_unique<Pending>();
    p->outcome.plain = plain;
    p->outcome.moved = moved;
    const SyncFn fn = g_dataSync.load();
    // The Outcome's strings are set before the thread starts and only read after its join.
    p->worker = std::thread(makeDurable, std::ref(p->outcome), fd, enc(QFileInfo(plain).absolutePath()), enc(moved),
                            fn ? fn : &realDataSync);
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto& slot = r.pending[keyOf(plain)];
    if (slot) { // cannot happen: every step on the file joins first; keep it joinable anyway
        slot->worker.join();
    }
    slot = std::move(p);
}

std::optional<Outcome> join(const QString& file)
{
    Registry& r = registry();
    std::unique_ptr<Pending> p;
    {
        std::lock_guard lock(r.mutex);
        if (r.pending.empty())
            return std::nullopt;
        auto it = r.pending.find(keyOf(file));
        if (it == r.pending.end())
            return std::nullopt;
        // The entry is taken out under the lock, and the join waits outside it, so start and
        // pendingFiles are not held up by the disk.
        p = std::move(it->second);
        r.pending.erase(it);
    }
    p->worker.join();
    return std::move(p->outcome);
}

std::vector<QString> pendingFiles()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<QString> files;
    for (const auto& [key, p] : r.pending)
        files.push_back(p->outcome.plain);
    return files;
}

} // namespace pendingsync

} // namespace wlq
