#include "shared/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

Q_LOGGING_CATEGORY(lcFile, "wlq.file", QtInfoMsg)

namespace wlq {

namespace {

constexpr qsizetype kBufferSize = 64 * 1024;

std::atomic<AtomicFile::FaultFn> g_fault{nullptr};

// The errno a test wants this step to fail with; 0 lets the system decide.
int injected(AtomicFile::Step step, qint64 bytes = 0)
{
    const AtomicFile::FaultFn fn = g_fault.load();
    return fn ? fn(step, bytes) : 0;
}

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

QString resolvedTarget(const QString& target)
{
    const QFileInfo fi(target);
    if (!fi.isSymLink())
        return fi.absoluteFilePath();
    const QString canonical = fi.canonicalFilePath();
    return canonical.isEmpty() ? fi.symLinkTarget() : canonical;
}

// A short hidden name, so that a target name of up to 255 bytes still has one beside it.
QString temporaryName(const QString& folder)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = folder + QStringLiteral("/.wlqtmp-");
    for (int i = 0; i < 8; ++i)
        name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(int(sizeof kChars - 1))]);
    return name;
}

// A whole-file open-file-description lock; `wait` waits for a conflicting one (a cleaning
// probes for a moment only). 0 or errno.
int ofdLock(int fd, short type, bool wait)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    fl.l_pid = 0;
    for (;;) {
        if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// The name still names the open file (no cleaning removed it meanwhile).
bool namesFile(int fd, const QByteArray& path)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 && open.st_dev == named.st_dev
        && open.st_ino == named.st_ino;
}

// Creates a fresh temporary file in `folder`, locked for as long as the descriptor (or a
// duplicate of it) is open. The descriptor, or -1 with *err set.
int createTemporary(const QString& folder, mode_t mode, QString* name, int* err)
{
    for (int attempt = 0;; ++attempt) {
        const QString candidate = temporaryName(folder);
        const QByteArray path = enc(candidate);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if ((errno == EEXIST || errno == EINTR) && attempt < 100)
                continue;
            *err = errno;
            return -1;
        }
        // A cleaning may have taken the new file between its creation and the lock: the name
        // is gone then, and another is taken. Where the file system has no locks the file
        // goes unlocked (a cleaning cannot lock it either, and leaves it).
        const int lockErr = ofdLock(fd, F_WRLCK, true);
        if (lockErr == 0 && !namesFile(fd, path) && attempt < 100) {
            ::close(fd);
            continue;
        }
        if (lockErr != 0)
            qCInfo(lcFile).noquote() << "temporary file" << candidate << "not locked:" << std::strerror(lockErr);
        *name = candidate;
        return fd;
    }
}

// German, for the teacher; the step and the system's text go to the log.
QString germanText(const char* step, int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return QStringLiteral("Schreibfehler (Datenträger voll?)");
    case EACCES:
    case EPERM:
    case EROFS:
    case ENOENT:
    case ENOTDIR:
    case EISDIR:
        return QStringLiteral("Zugriff verweigert oder Ordner nicht vorhanden");
    default:
        break;
    }
    if (std::strcmp(step, "rename") == 0)
        return QStringLiteral("die fertige Datei kann nicht an ihren Platz gebracht werden");
    return QStringLiteral("Schreibfehler auf dem Datenträger");
}

} // namespace

AtomicFile::AtomicFile(const QString& target, int mode)
    : name_(target)
    , target_(resolvedTarget(target))
    , mode_(mode)
{
}

AtomicFile::~AtomicFile() { discard(); }

AtomicFile::FaultFn AtomicFile::setFaultForTests(FaultFn fn) { return g_fault.exchange(fn); }

QString AtomicFile::errorText(int errorNumber) { return germanText("", errorNumber); }

bool AtomicFile::diskFull() const { return errno_ == ENOSPC || errno_ == EDQUOT; }

void AtomicFile::setFileTimes(const struct timespec& access, const struct timespec& modification)
{
    times_ = std::make_pair(access, modification);
}

// The file is dropped at once; the device stays open (every later write returns -1) until
// the caller commits, cancels or closes, so a stream writing on does not warn per write.
bool AtomicFile::fail(const char* step, int err)
{
    discardFile();
    errno_ = err;
    detail_ = QString::fromLatin1(step) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
    german_ = germanText(step, err);
    setErrorString(german_);
    qCWarning(lcFile).noquote() << "cannot replace" << target_ << "-" << detail_;
    return false;
}

void AtomicFile::discardFile()
{
    // Removed while still locked, so no cleaning takes a name that is about to go anyway.
    if (!temp_.isEmpty())
        ::unlink(enc(temp_).constData());
    temp_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
    finished_ = false;
    buffer_.clear();
}

void AtomicFile::closeDevice()
{
    if (isOpen())
        QIODevice::close();
    if (errno_ != 0)
        setErrorString(german_); // whatever close() did to it
}

void AtomicFile::discard()
{
    discardFile();
    closeDevice();
}

bool AtomicFile::open(OpenMode mode)
{
    if (isOpen())
        return false; // once; what is being written stays
    if ((mode & ~(QIODevice::WriteOnly | QIODevice::Unbuffered)) != 0 || !(mode & QIODevice::WriteOnly))
        return fail("open (write-only)", EINVAL);
    errno_ = 0;
    detail_.clear();
    const QString folder = QFileInfo(target_).absolutePath();
    // The final rights are set before the first byte; until then the file is empty.
    int finalMode = mode_;
    struct stat st {};
    if (::stat(enc(target_).constData(), &st) == 0) {
        // Only a file is replaced: a folder (or a device) under the name fails here, before
        // anything is written, and not at the rename when files that belong with it are in place.
        if (!S_ISREG(st.st_mode))
            return fail("open (no regular file)", S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        if (finalMode == kKeepMode)
            finalMode = int(st.st_mode & 07777);
    }
    const mode_t createMode = mode_ == kKeepMode ? 0666 : mode_t(mode_ & 0777);
    if (const int err = injected(Step::Create))
        return fail("create", err);
    int createErr = 0;
    fd_ = createTemporary(folder, createMode, &temp_, &createErr);
    if (fd_ < 0)
        return fail("create", createErr);
    if (finalMode != kKeepMode && ::fchmod(fd_, mode_t(finalMode)) != 0)
        return fail("fchmod", errno);
    buffer_.reserve(kBufferSize);
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

bool AtomicFile::writeOut(const char* data, qint64 len)
{
    while (len > 0) {
        if (const int err = injected(Step::Write, len))
            return fail("write", err);
        const ssize_t n = ::write(fd_, data, size_t(len));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("write", errno);
        }
        if (n == 0)
            return fail("write", EIO);
        data += n;
        len -= n;
    }
    return true;
}

bool AtomicFile::flushBuffer()
{
    if (buffer_.isEmpty())
        return true;
    const bool ok = writeOut(buffer_.constData(), buffer_.size());
    buffer_.clear();
    return ok;
}

qint64 AtomicFile::writeData(const char* data, qint64 len)
{
    if (fd_ < 0) // failed before, or finished: nothing more goes in
        return -1;
    if (buffer_.size() + len > kBufferSize && !flushBuffer())
        return -1;
    if (len >= kBufferSize)
        return writeOut(data, len) ? len : -1;
    buffer_.append(data, len);
    return len;
}

bool AtomicFile::finishWriting()
{
    if (finished_)
        return true;
    const bool ok = finishFile();
    if (!ok)
        closeDevice();
    return ok;
}

bool AtomicFile::commit()
{
    const bool ok = (finished_ || finishFile()) && renameFile();
    closeDevice();
    return ok;
}

bool AtomicFile::finishFile()
{
    if (fd_ < 0) // never opened, or a failure already dropped the file (its error stays)
        return errno_ != 0 ? false : fail("commit (not open)", EBADF);
    if (!flushBuffer())
        return false;
    if (times_) {
        const struct timespec times[2] = {times_->first, times_->second};
        if (::futimens(fd_, times) != 0)
            return fail("futimens", errno);
    }
    int err = injected(Step::Sync);
    if (err == 0 && ::fsync(fd_) != 0)
        err = errno;
    if (err != 0)
        return fail("fsync", err);
    err = injected(Step::Close);
    // The lock goes with the open file description: a duplicate keeps it until the rename.
    lockFd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && err == 0 && errno != EINTR) // after EINTR the descriptor is gone too
        err = errno;
    if (err != 0)
        return fail("close", err);
    finished_ = true;
    return true;
}

bool AtomicFile::renameFile()
{
    int err = injected(Step::Rename);
    if (err == 0 && ::rename(enc(temp_).constData(), enc(target_).constData()) != 0)
        err = errno;
    if (err != 0)
        return fail("rename", err);
    temp_.clear();
    finished_ = false;
    ::close(std::exchange(lockFd_, -1));
    // The rename itself made durable.
    const QString folder = QFileInfo(target_).absolutePath();
    const int dir = ::open(enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fsync(dir) != 0)
        qCWarning(lcFile).noquote() << "replaced" << target_ << "- folder not synced:" << std::strerror(errno);
    if (dir >= 0)
        ::close(dir);
    return true;
}

void AtomicFile::cancelWriting() { discard(); }

void AtomicFile::close() { discard(); }

bool AtomicFile::writeWhole(const QString& target, QByteArrayView bytes, int mode, QString* error)
{
    AtomicFile f(target, mode);
    const bool ok = f.open() && f.write(bytes.data(), bytes.size()) == bytes.size() && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool AtomicFile::isTemporaryName(const QString& fileName)
{
    static const QRegularExpression form(QStringLiteral("^\\.wlqtmp-[A-Za-z0-9]{8}$"));
    return form.match(fileName).hasMatch();
}

QStringList AtomicFile::removeStaleTemporaries(const QString& folder)
{
    QStringList removed;
    if (folder.isEmpty())
        return removed;
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral(".wlqtmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!isTemporaryName(name))
            continue;
        const QString path = dir.filePath(name);
        const QByteArray p = enc(path);
        struct stat st {};
        if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        const int fd = ::open(p.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A writer holds a write lock on its file until the rename: a read lock is refused then.
        // Held while the name is checked and removed, so a writer that just created the file
        // waits, finds its name gone and takes another.
        if (ofdLock(fd, F_RDLCK, false) == 0 && namesFile(fd, p) && ::unlink(p.constData()) == 0) {
            removed << path;
            qCInfo(lcFile).noquote() << "removed" << path
                                     << QStringLiteral("(%1 bytes), left by a writer that ended").arg(st.st_size);
        }
        ::close(fd);
    }
    return removed;
}

ScratchFile::ScratchFile(const QString& folder, int mode)
{
    fd_ = createTemporary(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()), mode_t(mode & 0777), &path_, &errno_);
    if (fd_ < 0) {
        path_.clear();
        detail_ = QStringLiteral("create in ") + folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno_));
        qCWarning(lcFile).noquote() << "no scratch file -" << detail_;
    } else if (::fchmod(fd_, mode_t(mode)) != 0) {
        errno_ = errno;
        detail_ = QStringLiteral("fchmod: ") + QString::fromLocal8Bit(std::strerror(errno_));
        ::unlink(enc(path_).constData());
        ::close(std::exchange(fd_, -1));
        path_.clear();
    }
}

ScratchFile::~ScratchFile()
{
    if (!path_.isEmpty())
        ::unlink(enc(path_).constData());
    if (fd_ >= 0)
        ::close(fd_);
}

} // namespace wlq
