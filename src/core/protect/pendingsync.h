// core/protect: the plain file of an opening reaches the disk while the opening reads it.
#pragma once
// Decrypting a grade file in place for opening renames "x.rzt" to "x.rzt_tmp" (the
// encrypted original), writes the plain content as a new "x.rzt" and must remove
// "x.rzt_tmp" only once the plain file is on disk (a power cut in between must leave one
// whole file). Waiting for the disk there costs the teacher 10 ms on a quiet disk and far
// more under load, before a single row is read. So the opening writes "x.rzt" without
// waiting (UnsyncedFile) and hands the rest to a worker thread (start): data sync of the
// plain file, sync of the folder, removal of "x.rzt_tmp", sync of the folder again.
// Until that worker is joined both files lie on disk: the plain one unconfirmed, the
// encrypted one whole. Whatever would write, close, encrypt, copy or rename the file joins
// first (join, by any name of the file); the recovery after a crash in that window keeps
// the encrypted file (RestoreTmpDatei).
// Only the GUI thread starts and joins; the worker touches nothing but its descriptors.
#include <QFile>
#include <QString>

#include <optional>
#include <vector>

namespace wlq {

// A new file written under a target name without waiting for the disk: created readable
// by its owner only (0600, also with a wide umask) and without a name in the target's
// folder (O_TMPFILE; where the file system lacks it, a hidden name beside the target),
// filled, then put under the target's name whole (replacing a file there). A file not
// committed leaves nothing behind (with O_TMPFILE not even after a kill).
class UnsyncedFile {
public:
    explicit UnsyncedFile(const QString& target);
    ~UnsyncedFile();
    UnsyncedFile(const UnsyncedFile&) = delete;
    UnsyncedFile& operator=(const UnsyncedFile&) = delete;

    // False with error() / errorNumber() set when the folder takes no new file.
    bool open();
    QIODevice* device() { return &file_; }
    // Puts the complete content in place. Returns its descriptor, which the caller now
    // owns (to sync and close), or -1 with error() set; the target is then untouched.
    int commit();
    // What failed, as the system names it ("write: No space left on device").
    QString error() const { return error_; }
    int errorNumber() const { return errno_; }
    bool diskFull() const;

private:
    void fail(const char* step, int err);
    void discard();

    QString target_;
    QString named_; // the hidden name while written, without O_TMPFILE
    int fd_ = -1;
    QFile file_;
    QString error_;
    int errno_ = 0;
};

namespace pendingsync {

// The step that makes the plain content durable (fdatasync); tests put a failing or
// blocking one here. nullptr restores the real one.
using SyncFn = int (*)(int fd);
void setDataSyncForTests(SyncFn fn);

struct Outcome {
    QString plain;  // the plain file (real path)
    QString moved;  // its encrypted original, "<plain>_tmp"
    bool ok = true;
    QString step;   // failed step, English ("fdatasync", "unlink", ...)
    int error = 0;  // errno of that step
};

// Starts the worker for the plain file `plain` (its descriptor `fd`, now the worker's) and
// the encrypted original `moved` beside it.
void start(const QString& plain, const QString& moved, int fd);
// Waits for the worker of that file (any name of it: compared by real path) and returns
// what it did; nothing when none is pending.
std::optional<Outcome> join(const QString& file);
// The plain files whose workers are still pending.
std::vector<QString> pendingFiles();

} // namespace pendingsync

} // namespace wlq
