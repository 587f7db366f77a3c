#pragma once
// A small file system for the full-disk cases: a tmpfs of a chosen size mounted on a folder
// of the test's own. Mounting needs root (CAP_SYS_ADMIN); where the tests do not run as root,
// ok() is false and the case uses an injected write failure instead.
//
//   wlqtest::KleinesDateisystem fs(caseDir() + "/voll", 3 * 1024 * 1024);
//   ASSERT_TRUE(fs.ok()) << fs.error();
//   ... put files on fs.path() ...
//   ASSERT_TRUE(fs.fill());     // every further write fails with ENOSPC
//   ... the step under test ...
//   fs.release();               // space again
//
// The destructor unmounts (lazily, so a file still open elsewhere cannot keep the mount).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <memory>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace wlqtest {

class KleinesDateisystem {
public:
    KleinesDateisystem(const QString& dir, qint64 bytes) : dir_(dir)
    {
        if (::geteuid() != 0) {
            error_ = QStringLiteral("not root: no tmpfs can be mounted");
            return;
        }
        QDir().mkpath(dir_);
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        if (::mount("tmpfs", QFile::encodeName(dir_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    options.constData())
            != 0) {
            error_ = QStringLiteral("mount tmpfs on %1: %2").arg(dir_, QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
        mounted_ = true;
    }
    ~KleinesDateisystem()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(dir_).constData(), MNT_DETACH);
    }
    KleinesDateisystem(const KleinesDateisystem&) = delete;
    KleinesDateisystem& operator=(const KleinesDateisystem&) = delete;

    bool ok() const { return mounted_; }
    QString error() const { return error_; }
    QString path() const { return dir_; }

    // Fills every byte that is left with a filler file; true once a write ended in ENOSPC.
    bool fill()
    {
        const QByteArray name = QFile::encodeName(dir_ + QStringLiteral("/.fueller"));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        static const char block[65536] = {};
        bool full = false;
        for (size_t size = sizeof block; size > 0 && !full;) {
            const ssize_t n = ::write(fd, block, size);
            if (n >= 0)
                continue;
            if (errno == EINTR)
                continue;
            if (errno != ENOSPC)
                break;
            if (size == 1)
                full = true;
            size /= 2;  // the last pages: smaller writes until not even one byte fits
            if (size == 0)
                size = 1;
        }
        ::close(fd);
        return full;
    }
    // Frees what fill() took.
    void release() { ::unlink(QFile::encodeName(dir_ + QStringLiteral("/.fueller")).constData()); }

private:
    QString dir_;
    QString error_;
    bool mounted_ = false;
};

// Copies the files of `from` (hidden ones too) and its subfolders into the folder `to`, with
// their permissions; '' or the name that could not be copied.
inline QString kopiereOrdner(const QString& from, const QString& to)
{
    const QDir quelle(from);
    for (const QString& name : quelle.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            return name;
    for (const QString& name : quelle.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString ziel = to + QLatin1Char('/') + name;
        if (!QDir().mkdir(ziel)
            || !QFile::setPermissions(ziel, QFileInfo(from + QLatin1Char('/') + name).permissions()))
            return name;
        const QString fehler = kopiereOrdner(from + QLatin1Char('/') + name, ziel);
        if (!fehler.isEmpty())
            return name + QLatin1Char('/') + fehler;
    }
    return QString();
}

// A small file system in place of the folder `dir`: the folder moves aside (to "<dir>.vorher")
// and its files and subfolders, hidden ones too, are copied onto the new one. Null with *error
// set when that fails.
inline std::unique_ptr<KleinesDateisystem> kleinesDateisystemStatt(const QString& dir, qint64 bytes, QString* error)
{
    const QString vorher = dir + QStringLiteral(".vorher");
    if (!QDir().rename(dir, vorher)) {
        *error = QStringLiteral("cannot move %1 aside").arg(dir);
        return nullptr;
    }
    auto fs = std::make_unique<KleinesDateisystem>(dir, bytes);
    if (!fs->ok()) {
        *error = fs->error();
        return nullptr;
    }
    if (const QString name = kopiereOrdner(vorher, dir); !name.isEmpty()) {
        *error = QStringLiteral("cannot copy %1 onto the small file system").arg(name);
        return nullptr;
    }
    return fs;
}

} // namespace wlqtest
