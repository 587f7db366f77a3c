#pragma once
// The one way the program replaces a file: the new content goes into a fresh temporary file
// in the target's folder, and only when every write, the flush, the sync and the close
// succeeded is it renamed over the target (and the folder synced). Any failure removes the
// temporary file and leaves the old target byte for byte as it was; the caller gets the
// error. (Debian's Qt 6.4 QSaveFile::commit() reports success after its buffered write
// failed on a full disk and renames the short file over the good one; it is not used.)
//
//   AtomicFile f(fileName, 0600);      // secrets and pupil data: 0600 whatever the umask
//   if (!f.open() || f.write(bytes) != bytes.size() || !f.commit())
//       ... f.errorString() (German, for the teacher), f.errorDetail() (English) ...
//
// It is a write-only, sequential QIODevice, so QTextStream, QDataStream, QPdfWriter and the
// transfers write into it as into a file (a QTextStream is flushed before the commit).
// Writes are collected in a 64 KiB buffer; the first failure sticks: every later write
// returns -1 and commit() refuses. Failures are logged (category "wlq.file": the target,
// the step and the system's text).
//
// The temporary file ("<folder>/.wlqtmp-" and eight letters or digits) is locked (an
// open-file-description write lock) from its creation until it is renamed or removed. What a
// killed writer left is then told from one still being written by any process:
// removeStaleTemporaries() takes only files nobody holds.
#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <ctime>
#include <optional>
#include <utility>

namespace wlq {

class AtomicFile : public QIODevice {
public:
    // Access rights of the new file: kKeepMode takes those of the target it replaces, or
    // for a new file what the umask leaves of 0666; any other value is set exactly,
    // whatever the umask, before the first byte is written.
    static constexpr int kKeepMode = -1;

    // A target that is a symbolic link is replaced where the link points (the link stays).
    explicit AtomicFile(const QString& target, int mode = kKeepMode);
    ~AtomicFile() override; // drops what was not committed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    QString fileName() const { return name_; } // as given

    // Creates the temporary file. Only WriteOnly is taken (Unbuffered is added). Fails when
    // the target exists and is no file (a folder, say).
    bool open(OpenMode mode = QIODevice::WriteOnly) override;
    // Writes what is buffered, sets the times given, syncs and closes the file, renames it
    // over the target and syncs the folder. True when the new file is in place; otherwise
    // the target is untouched and the error is set. A failed sync of the folder after the
    // rename is only logged: the content is on disk, and either file is whole.
    bool commit();
    // The first half of commit(): writes what is buffered, syncs and closes the file without
    // putting it in place yet; commit() then only renames. Files that belong together (a key
    // pair) are all finished before the first one replaces its target.
    bool finishWriting();
    // Drops what was written; the target stays as it was.
    void cancelWriting();
    // Without a commit: cancelWriting().
    void close() override;
    bool isSequential() const override { return true; }

    // The new file's access and modification times (default: the time of the writes).
    void setFileTimes(const struct timespec& access, const struct timespec& modification);

    int errorNumber() const { return errno_; }
    bool diskFull() const;
    // English, for the log: "write: No space left on device". errorString() holds the German
    // text for the teacher ("Schreibfehler (Datenträger voll?)").
    QString errorDetail() const { return detail_; }

    // The whole content at once. False with *error (German) when the file was not replaced.
    static bool writeWhole(const QString& target, QByteArrayView bytes, int mode = kKeepMode,
                           QString* error = nullptr);

    // The German text for the teacher of a failed write with this errno.
    static QString errorText(int errorNumber);
    // The name form of the temporary files (the file name alone: ".wlqtmp-AbCd1234").
    static bool isTemporaryName(const QString& fileName);
    // What killed writers left in `folder` (not its subfolders): every regular file of the
    // name form that belongs to this user and that no writer holds locked is removed (a writer
    // of this process, another instance or a tool holds its file until the rename). Files a
    // lock cannot be taken on stay. Returns the paths removed (each is logged).
    static QStringList removeStaleTemporaries(const QString& folder);

    // Tests: a step fails with the errno the function returns for it (0: the system's own
    // result); `bytes` is what a write is about to write (0 for the other steps). Returns the
    // function it replaces; nullptr restores the system.
    enum class Step { Create, Write, Sync, Close, Rename };
    using FaultFn = int (*)(Step step, qint64 bytes);
    static FaultFn setFaultForTests(FaultFn fn);

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    bool writeOut(const char* data, qint64 len);
    bool flushBuffer();
    bool finishFile();
    bool renameFile();
    bool fail(const char* step, int err);
    void discardFile();
    void closeDevice();
    void discard();

    QString name_;
    QString target_;   // where the content goes (a link resolved)
    QString temp_;     // the temporary file while open
    int mode_;
    int fd_ = -1;
    int lockFd_ = -1;       // once finished: keeps the lock on the temporary file until the rename
    bool finished_ = false; // written, synced and closed; only the rename is left
    QByteArray buffer_;
    std::optional<std::pair<struct timespec, struct timespec>> times_;
    int errno_ = 0;
    QString detail_;
    QString german_;
};

// A scratch file of the same name form and lock, for a library that writes to a file name
// itself (libxlsxwriter): created empty with `mode` in `folder`, removed with the object.
// The start-up's cleaning removes it only once its process is gone.
class ScratchFile {
public:
    explicit ScratchFile(const QString& folder, int mode = 0600);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    bool ok() const { return fd_ >= 0; }
    QString fileName() const { return path_; }
    int errorNumber() const { return errno_; }
    QString errorString() const { return AtomicFile::errorText(errno_); } // German
    QString errorDetail() const { return detail_; }                        // English

private:
    QString path_;
    int fd_ = -1;
    int errno_ = 0;
    QString detail_;
};

} // namespace wlq
