#include "shared/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>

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
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    finished_ = false;
    if (!temp_.isEmpty())
        ::unlink(enc(temp_).constData());
    temp_.clear();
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
    for (int attempt = 0; fd_ < 0; ++attempt) {
        const QString name = temporaryName(folder);
        const int fd = ::open(enc(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd >= 0) {
            fd_ = fd;
            temp_ = name;
        } else if (errno != EEXIST && errno != EINTR) {
            return fail("create", errno);
        } else if (attempt > 100) {
            return fail("create", errno);
        }
    }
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

} // namespace wlq
