/*
 * File helpers for the program on POSIX: DOS-style packed timestamps and their text, whole-file
 * open-file-description locks and in-use probes, checked copies and moves, CR LF line appending,
 * wildcard listings and recursive searches, and BOM-based decoding of text into lines. Copies and
 * moves first refuse identical names and blocked targets. The copy itself goes through atomicCopy
 * and AtomicFile, so a target is either replaced whole or left as it was. FileLock is the probe
 * behind IsFileInUse and WaitForExclusiveAccess.
 */
#include "shared/fileutils.h"

#include "shared/atomicfile.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>

#ifndef WLQ_VERSION_TEXT
#define WLQ_VERSION_TEXT "0.0.0"
#endif

namespace wlq {

namespace {

QByteArray nativePath(const QString& fileName)
{
    return QFile::encodeName(fileName);
}

// Every descriptor opened here gets O_CLOEXEC added; an open interrupted by a signal is repeated,
// and any other failure returns -1 with errno as open set it.
int openRetry(const QByteArray& path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Read-only in the Windows sense: no write permission bits, or we may not write it. (The
// bits matter for an administrator too, who could open the file for writing anyway.)
bool isReadOnlyFile(const QString& fileName)
{
    struct stat st {};
    const QByteArray path = nativePath(fileName);
    if (::stat(path.constData(), &st) != 0)
        return false;
    // Clearing all three write bits makes the file read-only, and so does access() refusing the
    // real user write permission, as for a 0644 file owned by someone else; a file that cannot be
    // stat'ed counts as not read-only.
    return (st.st_mode & 0222) == 0 || ::access(path.constData(), W_OK) != 0;
}

// Whole-file open-file-description lock, never waiting. 0 or errno.
int ofdLock(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0; // to the end and beyond
    fl.l_pid = 0;
    // A conflicting lock returns its errno at once instead of blocking. The lock belongs to the
    // open file description, so it conflicts even with a separate open of the same file in this
    // process.
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Copies source into a fresh temporary file beside target, with source's permissions and
// modification time, and renames it over target (AtomicFile). Nothing of target changes on
// failure.
bool atomicCopy(const QString& source, const QString& target)
{
    const int in = openRetry(nativePath(source), O_RDONLY);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    // Permissions and times come from fstat on the descriptor being read; masking with 07777 keeps
    // the setuid, setgid and sticky bits too.
    AtomicFile out(target, int(st.st_mode & 07777));
    out.setFileTimes(st.st_atim, st.st_mtim);
    bool ok = out.open();
    char buf[65536];
    // Reads until n == 0, which is success; a negative n other than EINTR is failure, and a short
    // write into out also stops the loop. If out.open() failed, the loop never runs.
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = out.write(buf, n) == n;
    }
    ::close(in);
    // commit() runs only after every read and write succeeded; otherwise out's destructor drops
    // the temporary file and target stays as it was.
    return ok && out.commit();
}

bool sameName(const QString& a, const QString& b)
{
    // Names differing only in case count as one even where the file system tells them apart;
    // otherwise both must exist, since canonicalFilePath() is empty for a missing file, and
    // resolve to the same path.
    if (SameTextAnyCase(a, b))
        return true;
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// A target we must not replace: it exists and is read-only or held by someone.
bool targetBlocked(const QString& target)
{
    const QFileInfo ti(target);
    if (!ti.exists())
        return false;
    // An existing folder or other non-file blocks, as does a file that is read-only or held by a
    // conflicting lock.
    return !ti.isFile() || IsFileInUse(target);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    // CR, LF and CR LF each end a line, and a terminator after the last line adds no empty line:
    // a\r\nb\n gives [a, b], a\n\nb gives [a, , b], an empty text gives no lines.
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << text.mid(start, i - start);
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QList<QByteArray> splitByteLines(const QByteArray& bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines << bytes.mid(start, i - start);
            if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines << bytes.mid(start);
    return lines;
}

QString decodeWith(QStringConverter::Encoding enc, QByteArrayView bytes)
{
    // Stateless: each call decodes on its own, carrying nothing over from an earlier call.
    QStringDecoder dec(enc, QStringConverter::Flag::Stateless);
    return dec.decode(bytes);
}

} // namespace

int BomLength(TextEncoding e, QByteArrayView head)
{
    switch (e) {
    case TextEncoding::Utf8: return 3;
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE: return 2;
    // A fourth byte '8' followed by '-' makes the Utf7 mark five bytes long; any other form counts
    // as four.
    case TextEncoding::Utf7: return (head.size() > 4 && head[3] == '8' && head[4] == '-') ? 5 : 4;
    case TextEncoding::Ansi: return 0;
    }
    return 0;
}

namespace {

QString decodeByBom(const QByteArray& bytes)
{
    const TextEncoding e = DetectBomEncoding(bytes);
    // qMin keeps sliced() within the array should the mark length exceed the bytes present.
    const QByteArrayView body = QByteArrayView(bytes).sliced(qMin<qsizetype>(BomLength(e, bytes), bytes.size()));
    switch (e) {
    case TextEncoding::Utf8: return decodeWith(QStringConverter::Utf8, body);
    case TextEncoding::Utf16LE: return decodeWith(QStringConverter::Utf16LE, body);
    case TextEncoding::Utf16BE: return decodeWith(QStringConverter::Utf16BE, body);
    case TextEncoding::Utf7: return decodeUtf7(body);
    case TextEncoding::Ansi: return decodeWindows1252(body);
    }
    return {};
}

QString fileListLine(const QFileInfo& fi, bool withPath)
{
    // Each entry is the name or absolute path, the date text and the size in bytes, joined by
    // kFeldTrenner.
    return (withPath ? fi.absoluteFilePath() : fi.fileName()) + kFeldTrenner
        + GetFileDateText(fi.absoluteFilePath()) + kFeldTrenner + QString::number(fi.size());
}

bool maskMatches(const QString& name, const QString& mask)
{
    // Windows reads "*.*" as "every file", with or without a dot in the name.
    if (mask == QLatin1String("*.*") || mask.isEmpty())
        return true;
    return MatchesWildcard(name, mask, false);
}

QFileInfoList matchingFiles(const QString& folder, const QString& mask)
{
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    QFileInfoList files;
    // Files only, in name order ignoring case; without QDir::Hidden, hidden files are left out.
    // The mask is applied afterwards by maskMatches().
    const QFileInfoList all = dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : all)
        if (maskMatches(fi.fileName(), mask))
            files << fi;
    return files;
}

} // namespace

// --- DOS date-time --------------------------------------------------------------------

quint32 PackDosDateTime(const QDateTime& local)
{
    if (!local.isValid())
        return 0;
    const QDate d = local.date();
    const QTime t = local.time();
    // The year is stored as its offset from 1980 in the seven bits from bit 25 up, so 2107 (offset
    // 127) is the last that fits. Outside that range, or for an invalid input, the result is 0,
    // which UnpackDosDateTime treats as no time.
    if (d.year() < 1980 || d.year() > 2107)
        return 0;
    const quint32 date = static_cast<quint32>((d.year() - 1980) * 512 + d.month() * 32 + d.day());
    // Seconds are kept in two-second steps: 10:30:45 gives 10*2048 + 30*32 + 45/2 = 20480 + 960 +
    // 22 = 21462, which unpacks as 10:30:44.
    const quint32 time = static_cast<quint32>(t.hour() * 2048 + t.minute() * 32 + t.second() / 2);
    return (date << 16) | time;
}

QDateTime UnpackDosDateTime(quint32 value)
{
    if (value == 0)
        return {};
    const int year = static_cast<int>(value >> 25) + 1980;
    const int month = static_cast<int>((value >> 21) & 0x0F);
    const int day = static_cast<int>((value >> 16) & 0x1F);
    const int hour = static_cast<int>((value >> 11) & 0x1F);
    const int minute = static_cast<int>((value >> 5) & 0x3F);
    const int second = static_cast<int>(value & 0x1F) * 2;
    const QDate d(year, month, day);
    const QTime t(hour, minute, second);
    // Field values that fit their bits but name no real moment, such as month 0, day 31 in April,
    // hour 24 or second fields 30 and 31 (60 and 62 seconds), give an invalid QDateTime.
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return {};
    return QDateTime(d, t);
}

quint32 GetFileDateTime(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.exists())
        return 0;
    return PackDosDateTime(fi.lastModified());
}

QString GetFileDateText(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.exists())
        return {};
    // The round trip through the packed form rounds the seconds down to an even number. The text
    // then matches the time SetFileDateText would store for it.
    const QDateTime dos = UnpackDosDateTime(GetFileDateTime(fileName));
    if (dos.isValid())
        return DateTimeToText(dos);
    // Outside the DOS years: the real time, so the text still says something true.
    return DateTimeToText(fi.lastModified());
}

bool SetFileDateText(const QString& fileName, const QString& dateText)
{
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return false;
    const auto dt = TextToDateTime(dateText);
    if (!dt)
        return false;
    // The text is rounded to the packed form first, so the stored time is one GetFileDateText
    // reads back unchanged; a year outside 1980 to 2107 is refused.
    const QDateTime dos = UnpackDosDateTime(PackDosDateTime(*dt));
    if (!dos.isValid())
        return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is; flags 0 makes utimensat follow a symbolic link
    // to the file it names.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(dos.toSecsSinceEpoch());
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, nativePath(fileName).constData(), times, 0) == 0;
}

qint64 GetFileSizeByName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.isFile())
        return -1;
    return fi.size();
}

QString GetFileVersionText(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (fileName.isEmpty() || !fi.isFile())
        return QStringLiteral("?");
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    // Only the running executable, compared by canonical path, gets a version; any other file
    // gives "?".
    if (self.isEmpty() || fi.canonicalFilePath() != self)
        return QStringLiteral("?");
    QStringList parts = QString::fromLatin1(WLQ_VERSION_TEXT).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

QString GetExeVersion()
{
    return GetFileVersionText(QCoreApplication::applicationFilePath());
}

bool IsDateAfter(const QString& dateText1, const QString& dateText2)
{
    const auto d1 = TextToDateTime(dateText1);
    if (!d1)
        throw std::invalid_argument(
            QStringLiteral("'%1' ist kein gültiges Datum mit Uhrzeit.").arg(dateText1).toStdString());
    const auto d2 = TextToDateTime(dateText2);
    return PackDosDateTime(*d1) > (d2 ? PackDosDateTime(*d2) : 0u);
}

bool IsDateBefore(const QString& dateText1, const QString& dateText2)
{
    const auto d1 = TextToDateTime(dateText1);
    if (!d1)
        throw std::invalid_argument(
            QStringLiteral("'%1' ist kein gültiges Datum mit Uhrzeit.").arg(dateText1).toStdString());
    const auto d2 = TextToDateTime(dateText2);
    // Against an unparsable second text this is never true, since no packed value is below 0.
    return PackDosDateTime(*d1) < (d2 ? PackDosDateTime(*d2) : 0u);
}

// --- Locks ----------------------------------------------------------------------------

FileLock::~FileLock()
{
    unlock();
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error)
{
    // The moved-from object gets -1, so its destructor closes nothing and the lock lives on here
    // only.
    other.m_fd = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        // The lock held before is released first; the self-check keeps a self-move from closing
        // the descriptor it would keep.
        unlock();
        m_fd = other.m_fd;
        m_error = other.m_error;
        other.m_fd = -1;
    }
    return *this;
}

bool FileLock::lock(const QString& fileName, Mode mode)
{
    unlock();
    // A write lock needs a descriptor open for writing, so Exclusive opens read-write; a file
    // without write permission fails here with the open's errno.
    const int fd = openRetry(nativePath(fileName), mode == Exclusive ? O_RDWR : O_RDONLY);
    if (fd < 0) {
        m_error = errno;
        return false;
    }
    const int err = ofdLock(fd, mode == Exclusive ? F_WRLCK : F_RDLCK);
    // On a refused lock the descriptor is closed, so a failed call leaves nothing open; m_error
    // keeps the errno, such as EAGAIN when another holder conflicts.
    if (err != 0) {
        m_error = err;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_error = 0;
    return true;
}

void FileLock::unlock()
{
    if (m_fd >= 0) {
        ::close(m_fd); // closing the open file description releases its lock
        m_fd = -1;
    }
}

bool IsFileInUse(const QString& fileName)
{
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return false;
    // A read-only file counts as in use. Otherwise a probe that cannot open the file read-write or
    // lock it exclusively means it is held; a lock the probe did get goes with its destructor.
    if (isReadOnlyFile(fileName))
        return true;
    FileLock probe;
    return !probe.lock(fileName, FileLock::Exclusive);
}

bool WaitForExclusiveAccess(const QString& fileName, int tries, int waitMs)
{
    for (int i = 0; i < tries; ++i) {
        // A read-only file is opened for reading: then only a writer or an exclusive holder
        // can stand in the way (other sharing readers cannot be seen by a read lock).
        FileLock probe;
        if (probe.lock(fileName, isReadOnlyFile(fileName) ? FileLock::Shared : FileLock::Exclusive))
            return true;
        // No sleep follows the last try; with tries of 0 or less the result is false at once.
        if (i + 1 < tries)
            QThread::msleep(static_cast<unsigned long>(waitMs));
    }
    return false;
}

int FileModeOf(const QString& fileName)
{
    struct stat st {};
    // Follows a symbolic link; the -1 on failure is refused by SetFileMode, so the two can be
    // chained unchecked.
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool SetFileMode(const QString& fileName, int mode)
{
    return mode >= 0 && ::chmod(QFile::encodeName(fileName).constData(), mode_t(mode)) == 0;
}

// --- Checks, copies and moves ---------------------------------------------------------

bool IsValidTargetFile(const QString& fileName)
{
    if (fileName.isEmpty())
        return false;
    const QFileInfo fi(fileName);
    const QString name = fi.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    // Control characters and the characters Windows forbids in names are refused, and the parent
    // folder must already be a directory.
    for (QChar c : name)
        if (c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c))
            return false;
    return QFileInfo(fi.absolutePath()).isDir();
}

bool RemoveFile(const QString& fileName)
{
    return !fileName.isEmpty() && ::unlink(nativePath(fileName).constData()) == 0;
}

bool CopyFileChecked(const QString& source, const QString& target, bool onlyIfNewer)
{
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isFile() || sameName(source, target))
        return false;
    // Copies only when the source's packed time is strictly later, so equal times, or two within
    // the same two-second step, copy nothing.
    if (onlyIfNewer && QFileInfo::exists(target)
        && !IsDateAfter(GetFileDateText(source), GetFileDateText(target)))
        return false;
    if (targetBlocked(target))
        return false;
    return atomicCopy(source, target);
}

bool MoveFileChecked(const QString& source, const QString& target)
{
    if (source.isEmpty() || target.isEmpty() || !QFileInfo(source).isFile() || sameName(source, target))
        return false;
    if (IsFileInUse(source) || targetBlocked(target))
        return false;
    // A rename within one file system replaces target at once. EXDEV means another file system:
    // the source is copied through AtomicFile and removed only afterwards; if that removal fails
    // the result is false while the copy stays at target.
    if (::rename(nativePath(source).constData(), nativePath(target).constData()) == 0)
        return true;
    if (errno != EXDEV)
        return false;
    if (!atomicCopy(source, target))
        return false;
    return RemoveFile(source);
}

bool AppendFileLines(QIODevice& target, const QString& fileName)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return false;
    bool ok = true;
    for (const QByteArray& line : splitByteLines(bytes))
        ok = target.write(line + "\r\n") == line.size() + 2 && ok;
    return ok;
}

void AppendTextFiles(const QString& target, const QString& firstFile, const QString& secondFile,
                     const QString& line)
{
    if (!QFileInfo::exists(target)) {
        // A missing target is first created empty, with what the umask leaves of 0666, so the
        // in-use probe below has a file to lock.
        const int fd = openRetry(nativePath(target), O_WRONLY | O_CREAT, 0666);
        if (fd < 0)
            throw std::system_error(errno, std::generic_category(), target.toStdString());
        ::close(fd);
    }
    // A read-only or held target returns without writing and without an error.
    if (IsFileInUse(target))
        return;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append))
        throw std::system_error(EIO, std::generic_category(),
                                (target + QLatin1String(": ") + out.errorString()).toStdString());
    // A source file that cannot be opened or read adds nothing; the line between the two is
    // encoded as Windows-1252 and ends in CR LF.
    AppendFileLines(out, firstFile);
    if (!line.isEmpty())
        out.write(encodeWindows1252(line) + "\r\n");
    AppendFileLines(out, secondFile);
    // Only the open and this final flush report failure, by throwing std::system_error with EIO
    // and QFile's error text.
    if (!out.flush())
        throw std::system_error(EIO, std::generic_category(),
                                (target + QLatin1String(": ") + out.errorString()).toStdString());
}

// --- Listings and searches ------------------------------------------------------------

QStringList ListFilesWithInfo(const QString& folder, const QString& mask, bool withPath)
{
    QStringList list;
    for (const QFileInfo& fi : matchingFiles(folder, mask))
        list << fileListLine(fi, withPath);
    return list;
}

QStringList ListFiles(const QString& folder, const QString& mask, bool withPath)
{
    QStringList list;
    for (const QFileInfo& fi : matchingFiles(folder, mask))
        list << (withPath ? fi.absoluteFilePath() : fi.fileName());
    return list;
}

namespace {
bool findIn(const QString& folder, const QString& mask, QStringList& list, bool recurse,
            bool stopAtFirst, bool namesOnly)
{
    for (const QFileInfo& fi : matchingFiles(folder, mask)) {
        // folder already ends in a slash, so concatenation gives the path; with namesOnly, equal
        // names from different folders cannot be told apart.
        list << (namesOnly ? fi.fileName() : folder + fi.fileName());
        // The true from a first match is passed up through every recursion level, ending the whole
        // search.
        if (stopAtFirst)
            return true;
    }
    if (!recurse)
        return false;
    // Depth first: a folder's own files come before its subfolders', which are visited in name
    // order ignoring case.
    const QFileInfoList dirs = QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                          QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& d : dirs) {
        if (d.isSymLink())
            continue; // never loop through links
        if (findIn(folder + d.fileName() + QLatin1Char('/'), mask, list, recurse, stopAtFirst, namesOnly))
            return true;
    }
    return false;
}
} // namespace

void FindFilesRecursive(const QString& folder, const QString& mask, QStringList& list,
                        bool recurse, bool clearList, bool stopAtFirst, bool namesOnly)
{
    if (clearList)
        list.clear();
    if (folder.isEmpty())
        return;
    // findIn builds paths by plain concatenation, so the trailing slash is added here once.
    const QString start = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    findIn(start, mask, list, recurse, stopAtFirst, namesOnly);
}

QString GetSpecialFolderPath(int csidl)
{
    auto loc = [](QStandardPaths::StandardLocation l) { return QStandardPaths::writableLocation(l); };
    // Windows folder identifiers map to the nearest writable Qt location; several share one, and
    // an unknown identifier gives an empty string.
    switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY: return loc(QStandardPaths::DesktopLocation);
    case CSIDL_PERSONAL:
    case CSIDL_COMMON_DOCUMENTS: return loc(QStandardPaths::DocumentsLocation);
    case CSIDL_APPDATA: return loc(QStandardPaths::GenericConfigLocation);
    case CSIDL_LOCAL_APPDATA:
    case CSIDL_COMMON_APPDATA: return loc(QStandardPaths::GenericDataLocation);
    case CSIDL_PROFILE: return loc(QStandardPaths::HomeLocation);
    default: return {};
    }
}

QString GetTempFileNameText()
{
    QByteArray tmpl = nativePath(QDir::tempPath() + QLatin1String("/tmpXXXXXX"));
    // mkostemp fills in the Xs and creates the file exclusively, so the name is unique; the empty
    // file stays after the close and is the caller's to remove.
    const int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Temporäre Datei");
    ::close(fd);
    return QFile::decodeName(tmpl);
}

// --- Text files -----------------------------------------------------------------------

TextEncoding DetectBomEncoding(QByteArrayView h)
{
    auto at = [&](qsizetype i) { return static_cast<unsigned char>(h[i]); };
    // The Utf7 mark is checked first and needs four bytes; fewer than two bytes or no known mark
    // gives Ansi.
    if (h.size() >= 4 && at(0) == 0x2B && at(1) == 0x2F && at(2) == 0x76
        && (at(3) == 0x38 || at(3) == 0x39 || at(3) == 0x2B || at(3) == 0x2F))
        return TextEncoding::Utf7;
    if (h.size() >= 3 && at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return TextEncoding::Utf8;
    if (h.size() >= 2 && at(0) == 0xFF && at(1) == 0xFE)
        return TextEncoding::Utf16LE;
    if (h.size() >= 2 && at(0) == 0xFE && at(1) == 0xFF)
        return TextEncoding::Utf16BE;
    return TextEncoding::Ansi;
}

TextEncoding DetectFileEncoding(const QString& fileName)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return TextEncoding::Ansi;
    // Four bytes cover the longest mark checked; a file that cannot be opened gives Ansi.
    return DetectBomEncoding(f.read(4));
}

void RepairUtf8Line(QString& line)
{
    // A line with a character Windows-1252 cannot encode stays as it is.
    if (!isWindows1252Encodable(line))
        return;
    const QByteArray raw = encodeWindows1252(line);
    bool multi = false;
    // Re-decoded only when isValidUtf8 accepts the Windows-1252 bytes and sets multi, so UTF-8
    // text read as Windows-1252 is mended while plain ASCII lines stay untouched.
    if (isValidUtf8(raw, &multi) && multi)
        line = QString::fromUtf8(raw);
}

QStringList DecodeTextLines(const QByteArray& bytes, int mode)
{
    // Mode 1 forces UTF-8 and mode 2 UTF-16LE, each dropping its own mark if present; mode 3
    // decodes by mark, then repairs each line; any other mode decodes by mark, no mark meaning
    // Windows-1252.
    switch (mode) {
    case 1: {
        const bool bom = DetectBomEncoding(bytes) == TextEncoding::Utf8;
        return splitLines(decodeWith(QStringConverter::Utf8, QByteArrayView(bytes).sliced(bom ? 3 : 0)));
    }
    case 2: {
        const bool bom = DetectBomEncoding(bytes) == TextEncoding::Utf16LE;
        return splitLines(decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(bom ? 2 : 0)));
    }
    case 3: {
        QStringList lines = splitLines(decodeByBom(bytes));
        for (QString& line : lines)
            RepairUtf8Line(line);
        return lines;
    }
    default:
        return splitLines(decodeByBom(bytes));
    }
}

QStringList LoadTextFileToList(const QString& fileName, int mode)
{
    QFile f(fileName);
    if (fileName.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    // An empty name or unreadable file gives an empty list, as an empty file does.
    return DecodeTextLines(f.readAll(), mode);
}

qint64 FreierPlatz(const QString& ordner)
{
    struct statvfs st {};
    int rc;
    do {
        rc = ::statvfs(QFile::encodeName(ordner).constData(), &st);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return -1;
    // f_bavail blocks free to an unprivileged user times f_frsize, multiplied in 64 bits; -1 on a
    // failure other than EINTR, which is retried.
    return qint64(st.f_bavail) * qint64(st.f_frsize);
}

} // namespace wlq
