#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;

// File utilities: file dates (DOS date-time, 2-second steps), sizes, versions, the in-use
// test with open-file-description locks, checked and atomic copies and moves, listings,
// searches, and loading text files with BOM detection.
//
// Conventions:
// - A file date is the last-write time in local time reduced to a DOS date-time; years
//   outside 1980..2107 give 0. Two date texts compare by their DOS values, so times less
//   than two seconds apart (within one 2-second step) compare equal.
// - Listing lines: name (or full path), kFeldTrenner, date text, kFeldTrenner, size.
// - Text without a BOM is Windows-1252, never the locale's encoding.
// - Copies and moves never leave a half-written target: the data go to a temporary file in
//   the target's folder which is then renamed over the target.
// - Locks: open-file-description locks (F_OFD_SETLK) over the whole file, never blocking.
//   A writer or exclusive user holds F_WRLCK, a sharing reader F_RDLCK. The engine of the
//   grade file and the data module use the same kind, so any of their locks shows here.

namespace wlq {

// --- DOS date-time --------------------------------------------------------------------

// High word (year-1980)*512 + month*32 + day, low word hour*2048 + minute*32 + second/2.
// 0 for an invalid value or a year outside 1980..2107.
quint32 PackDosDateTime(const QDateTime& local);
// Invalid for 0 or impossible fields.
QDateTime UnpackDosDateTime(quint32 value);

quint32 GetFileDateTime(const QString& fileName);      // 0 when missing
QString GetFileDateText(const QString& fileName);      // '' when missing
bool SetFileDateText(const QString& fileName, const QString& dateText);
qint64 GetFileSizeByName(const QString& fileName);     // -1 when not found
// Four numbers joined by "." for the program's own executable; "?" for every other file
// (there is no version resource in Linux executables) and for a missing file.
QString GetFileVersionText(const QString& fileName);
QString GetExeVersion();

// DateText1 must be a date-time text (else std::invalid_argument with a German message);
// an empty or unreadable DateText2 counts as 0.
bool IsDateAfter(const QString& dateText1, const QString& dateText2);
bool IsDateBefore(const QString& dateText1, const QString& dateText2);

// --- Locks and the in-use test --------------------------------------------------------

// A non-blocking whole-file lock on its own open file description; released on unlock()
// or destruction.
class FileLock {
public:
    enum Mode { Shared, Exclusive };
    FileLock() = default;
    ~FileLock();
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Opens the file (read-write for Exclusive, read-only for Shared) and locks it. False,
    // with error() set, when the file cannot be opened or another open file description
    // holds a conflicting lock (error() EAGAIN or EACCES then).
    bool lock(const QString& fileName, Mode mode);
    void unlock();
    bool isLocked() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int error() const { return m_error; }

private:
    int m_fd = -1;
    int m_error = 0;
};

// True when the file exists and cannot be opened for reading and writing, or another open
// file description holds any lock on it. A read-only file counts as in use. False for a
// missing file. (The form that shows the message lives in core/fileutils_ui.h.)
bool IsFileInUse(const QString& fileName);

// Tries `tries` times to get the file exclusively, waiting waitMs after each failure;
// true as soon as one try succeeds (the file is released again at once).
bool WaitForExclusiveAccess(const QString& fileName, int tries = 10, int waitMs = 100);

// The access rights (mode bits) of a file, -1 when it is missing; setting them (false when
// the system refused).
int FileModeOf(const QString& fileName);
bool SetFileMode(const QString& fileName, int mode);

// --- Checks, copies and moves ---------------------------------------------------------

// The folder exists and the name consists of valid file-name characters (no wildcards,
// nothing a Windows share would refuse).
bool IsValidTargetFile(const QString& fileName);
bool RemoveFile(const QString& fileName);
// Copies Source over Target when Source exists, the names differ without regard to case,
// and with onlyIfNewer Source's date is after Target's (a missing Target is older). The
// copy keeps Source's modification time and permissions and is atomic. A Target that is
// read-only or in use is not replaced. True when the copy was made.
bool CopyFileChecked(const QString& source, const QString& target, bool onlyIfNewer);
// Moves by rename (atomic, over an existing Target), across file systems by an atomic copy
// and removal. Refuses a Source or Target in use. True when Target holds the file and
// Source is gone.
bool MoveFileChecked(const QString& source, const QString& target);

// Writes every line of the text file fileName (bytes as stored) to target, each ended by
// CR LF. False, writing nothing, when the file is missing or unreadable.
bool AppendFileLines(QIODevice& target, const QString& fileName);
// Creates Target empty when missing; unless it is in use, appends the lines of firstFile,
// then line (Windows-1252, when not empty), then the lines of secondFile. Throws
// std::system_error when Target cannot be created or opened for appending.
void AppendTextFiles(const QString& target, const QString& firstFile, const QString& secondFile,
                     const QString& line);

// --- Listings and searches ------------------------------------------------------------

// Files (not folders, not hidden) of folder whose name matches mask without regard to
// case ("*.*" also matches names without a dot), sorted by name.
QStringList ListFilesWithInfo(const QString& folder, const QString& mask, bool withPath);
QStringList ListFiles(const QString& folder, const QString& mask, bool withPath);
// Searches folder (and with recurse its sub-folders, symbolic links not followed) for files
// matching mask; adds names (namesOnly) or full paths to list. stopAtFirst ends the whole
// search after the first file.
void FindFilesRecursive(const QString& folder, const QString& mask, QStringList& list,
                        bool recurse, bool clearList, bool stopAtFirst, bool namesOnly);

// Known folders, by the identifiers callers pass on Windows (CSIDL numbers), mapped to
// this system's folders; '' for an identifier without a counterpart.
enum Csidl : int {
    CSIDL_DESKTOP = 0x0000,
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_APPDATA = 0x001A,
    CSIDL_LOCAL_APPDATA = 0x001C,
    CSIDL_COMMON_APPDATA = 0x0023,
    CSIDL_PROFILE = 0x0028,
    CSIDL_COMMON_DOCUMENTS = 0x002E,
};
QString GetSpecialFolderPath(int csidl);

// Creates an empty file "tmp..." in the temporary folder and returns its path; throws
// std::system_error when that fails.
QString GetTempFileNameText();

// --- Text files -----------------------------------------------------------------------

enum class TextEncoding { Ansi, Utf7, Utf8, Utf16LE, Utf16BE };

TextEncoding DetectBomEncoding(QByteArrayView head);
TextEncoding DetectFileEncoding(const QString& fileName); // Ansi for a missing or empty file
// Bytes of the BOM of `e` at the start of `head` (the whole text, or at least its first five
// bytes: UTF-7's BOM may take five).
int BomLength(TextEncoding e, QByteArrayView head);
// Mode 3's repair of one decoded line (below): when the line, written as Windows-1252 bytes,
// is valid UTF-8 with multi-byte sequences, it becomes those bytes read as UTF-8.
void RepairUtf8Line(QString& line);

// Mode 1: UTF-8; 2: UTF-16 little-endian; 3: by BOM, then each line that read as
// Windows-1252 bytes is valid UTF-8 with multi-byte sequences is decoded as UTF-8 (repairs
// UTF-8 files without BOM); any other mode: by BOM, else Windows-1252. Lines end at CR LF,
// CR or LF. Empty for a missing file.
QStringList LoadTextFileToList(const QString& fileName, int mode);
QStringList DecodeTextLines(const QByteArray& bytes, int mode);

// The bytes an ordinary user may still write on the file system that holds the folder;
// -1 when the system does not say.
qint64 FreierPlatz(const QString& ordner);

} // namespace wlq
