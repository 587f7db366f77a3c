/*
 * Exercises the wlq file helpers against real files: DOS-style packed timestamps and the date
 * texts built on them, checked copy and move with their date, case and lock rules,
 * open-file-description locks and waiting for exclusive access, BOM detection and line decoding
 * with a Windows-1252 fallback, and file listing and search. The small local helpers write and
 * read files and get or set nanosecond modification times through POSIX calls, so results are
 * checked without going through the code under test. Most tests that write files work in a folder
 * from wlqtest::freshDir, each under its own name.
 */
#include "shared/fileutils.h"
#include "shared/textutils.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace wlq;

namespace {

// ASSERT_* inside a void helper returns only from the helper, so a failed write ends the helper
// while the calling test goes on with the failure already recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A file that can't be opened gives the marker "<missing>" rather than an empty array, so it never
// compares equal to empty content.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Reads the modification time with nanoseconds straight from stat(); on failure the
// zero-initialised struct yields a zero time next to the recorded failure.
struct timespec mtimeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st.st_mtim;
}

// UTIME_OMIT leaves the access time alone; only the second entry, the modification time, is set to
// the given seconds and nanoseconds.
void setMtime(const QString& path, time_t sec, long nsec)
{
    struct timespec times[2] = {{0, UTIME_OMIT}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A QDateTime built from a date and a time is local time, so this gives the epoch seconds that a
// local date text stands for.
time_t localSecs(const QDateTime& local) { return static_cast<time_t>(local.toSecsSinceEpoch()); }

// Files the atomic copy may have left behind.
QStringList strayTempFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral(".*wlqtmp*")}, QDir::Files | QDir::Hidden);
}

TEST(DosDateTime, PacksInTwoSecondStepsWithinTheDosYears)
{
    struct Case { QDateTime local; quint32 packed; };
    // The date goes in the high 16 bits (years since 1980 from bit 9, month from bit 5, then day)
    // and the time in the low 16 (hour from bit 11, minute from bit 5, seconds halved); for
    // example, 2024-02-29 13:45:06 gives 44, 2, 29 and 13, 45, 3.
    const Case cases[] = {
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 0)), 0x00210000u},
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 1)), 0x00210000u},           // 1 s -> 0
        {QDateTime(QDate(1980, 1, 1), QTime(0, 0, 59)), 0x0021001Du},          // 59 s -> 29
        {QDateTime(QDate(2107, 12, 31), QTime(23, 59, 59)),
         (((127u << 9) | (12u << 5) | 31u) << 16) | (23u << 11) | (59u << 5) | 29u},
        {QDateTime(QDate(2024, 2, 29), QTime(13, 45, 6)),
         (((44u << 9) | (2u << 5) | 29u) << 16) | (13u << 11) | (45u << 5) | 3u},
        {QDateTime(QDate(1979, 12, 31), QTime(23, 59, 59)), 0u},
        {QDateTime(QDate(2108, 1, 1), QTime(0, 0, 0)), 0u},
        {QDateTime(), 0u},
    };
    // Dates before 1980 or after 2107, and an invalid QDateTime, pack to 0, the same value as an
    // unset date.
    for (const Case& c : cases)
        EXPECT_EQ(PackDosDateTime(c.local), c.packed) << qPrintable(c.local.toString(Qt::ISODate));

    // Unpacking gives the even second; impossible fields give no date.
    EXPECT_EQ(UnpackDosDateTime(cases[2].packed), QDateTime(QDate(1980, 1, 1), QTime(0, 0, 58)));
    // The last DOS second reads back as 23:59:58, because 59 s was stored as 29 two-second steps.
    EXPECT_EQ(UnpackDosDateTime(cases[3].packed), QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58)));
    // Each value has one field out of range, or a day its month lacks, and must give an invalid
    // QDateTime rather than one rolled over into the next unit.
    const quint32 invalid[] = {0u, 0x00010000u /*month 0*/, 0x01A10000u /*month 13*/,
                               0x00200000u /*day 0*/, 0x0021C000u /*hour 24*/,
                               0x0021001Eu /*second 60*/, 0x005E0000u /*30 Feb*/};
    for (quint32 v : invalid)
        EXPECT_FALSE(UnpackDosDateTime(v).isValid()) << std::hex << v;
}

TEST(DosDateTime, DateTextsCompareInTwoSecondSteps)
{
    // Both directions compare packed values, so two texts one second apart inside the same
    // two-second step are neither after nor before each other.
    struct Case { QString a; QString b; bool after; bool before; };
    const Case cases[] = {
        {"15.03.2024 10:00:01", "15.03.2024 10:00:00", false, false},   // one step
        {"15.03.2024 10:00:02", "15.03.2024 10:00:01", true, false},
        {"15.03.2024 10:00:00", "15.03.2024 10:00:02", false, true},
        {"15.03.2024 10:00:00", "", true, false},                       // empty counts as 0
        {"15.03.2024 10:00:00", "n.d.", true, false},
        {"01.01.1979 10:00:00", "", false, false},                      // before 1980: 0 as well
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsDateAfter(c.a, c.b), c.after) << qPrintable(c.a + " / " + c.b);
        EXPECT_EQ(IsDateBefore(c.a, c.b), c.before) << qPrintable(c.a + " / " + c.b);
    }
    // An unreadable or empty first argument throws, while an empty or unreadable second argument
    // counts as 0, as the cases above show.
    EXPECT_THROW(IsDateAfter("kein Datum", "15.03.2024"), std::invalid_argument);
    EXPECT_THROW(IsDateBefore("", "15.03.2024"), std::invalid_argument);
}

TEST(FileUtils, FileDatesSizesAndVersions)
{
    const QString dir = wlqtest::freshDir("fileutils_dates");
    const QString f = dir + "/a.txt";
    writeFile(f, "12345");
    // The date is stored rounded down to the even second, so 10:00:01 reads back as 10:00:00 both
    // as text and as the file's mtime.
    EXPECT_TRUE(SetFileDateText(f, "15.03.2024 10:00:01"));
    EXPECT_EQ(GetFileDateText(f), "15.03.2024 10:00:00");
    EXPECT_EQ(GetFileDateTime(f), PackDosDateTime(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0))));
    EXPECT_EQ(mtimeOf(f).tv_sec, localSecs(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0))));
    EXPECT_EQ(GetFileSizeByName(f), 5);

    // A day out of range or a year before 1980 is refused, and the earlier date stays in place, as
    // the next check shows.
    EXPECT_FALSE(SetFileDateText(f, "32.03.2024"));
    EXPECT_FALSE(SetFileDateText(f, "01.01.1975 00:00:00"));
    EXPECT_EQ(GetFileDateText(f), "15.03.2024 10:00:00");

    // A missing file gives the empty results: 0 packed, empty text, false from setting, and -1 as
    // its size; a folder also has size -1.
    const QString missing = dir + "/missing.txt";
    EXPECT_EQ(GetFileDateTime(missing), 0u);
    EXPECT_EQ(GetFileDateText(missing), "");
    EXPECT_FALSE(SetFileDateText(missing, "15.03.2024"));
    EXPECT_EQ(GetFileSizeByName(missing), -1);
    EXPECT_EQ(GetFileSizeByName(dir), -1);
    EXPECT_EQ(GetFileVersionText(missing), "?");
    // A plain text file has no version and gives the same "?" as a missing file; the running test
    // binary's own version must have four dotted parts.
    EXPECT_EQ(GetFileVersionText(f), "?");
    const QString exe = GetExeVersion();
    EXPECT_EQ(exe.split('.').size(), 4) << qPrintable(exe);
    EXPECT_NE(exe, "?");
}

TEST(FileUtils, ValidTargetFiles)
{
    const QString dir = wlqtest::freshDir("fileutils_targets");
    struct Case { QString path; bool valid; };
    // Spaces and non-ASCII letters are allowed; any of * ? : | in the name, a missing parent
    // folder, a path ending in a slash, or an empty path is refused.
    const Case cases[] = {
        {dir + "/Noten 2025.rzt", true},
        {dir + "/Übersicht_ä.kd", true},
        {dir + "/a*.txt", false},
        {dir + "/a?.txt", false},
        {dir + "/a:b.txt", false},
        {dir + "/a|b.txt", false},
        {dir + "/missing/a.txt", false},
        {dir + "/", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidTargetFile(c.path), c.valid) << qPrintable(c.path);
}

TEST(FileUtils, CopyKeepsTheModificationTimeAndPermissions)
{
    const QString dir = wlqtest::freshDir("fileutils_copytime");
    const QString src = dir + "/quelle.rzt", dst = dir + "/ziel.rzt";
    writeFile(src, QByteArray(200000, 'x') + "ende");
    // The copy must carry over this mode and the exact nanoseconds of this mtime, not just whole
    // seconds.
    ASSERT_EQ(::chmod(QFile::encodeName(src).constData(), 0640), 0);
    setMtime(src, localSecs(QDateTime(QDate(2023, 5, 6), QTime(7, 8, 9))), 123456789);

    ASSERT_TRUE(CopyFileChecked(src, dst, false));
    EXPECT_EQ(readFile(dst), readFile(src));
    const auto s = mtimeOf(src), d = mtimeOf(dst);
    EXPECT_EQ(d.tv_sec, s.tv_sec);
    EXPECT_EQ(d.tv_nsec, s.tv_nsec);
    EXPECT_EQ(QFileInfo(dst).permissions(), QFileInfo(src).permissions());
    // The text view rounds 09 s down to the even 08.
    EXPECT_EQ(GetFileDateText(dst), "06.05.2023 07:08:08");
    // After a successful copy no hidden temporary file matching .*wlqtmp* may remain in the
    // folder.
    EXPECT_TRUE(strayTempFiles(dir).isEmpty());
}

TEST(FileUtils, CopyOverAnExistingFileReplacesItAtomically)
{
    const QString dir = wlqtest::freshDir("fileutils_atomic");
    const QString src = dir + "/neu.txt", dst = dir + "/alt.txt";
    writeFile(src, "neuer Inhalt");
    writeFile(dst, "alter Inhalt, laenger als der neue");

    // A reader that has the old file open keeps reading the old, whole content: the target
    // was replaced by a rename, never truncated and rewritten in place.
    const int reader = ::open(QFile::encodeName(dst).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(CopyFileChecked(src, dst, false));
    char buf[128] = {};
    // The buffer is larger than the old 34-byte content, so n covers the whole old text and the
    // comparison checks all of it.
    const ssize_t n = ::pread(reader, buf, sizeof buf, 0);
    ::close(reader);
    EXPECT_EQ(QByteArray(buf, int(n)), QByteArray("alter Inhalt, laenger als der neue"));
    EXPECT_EQ(readFile(dst), "neuer Inhalt");
    EXPECT_TRUE(strayTempFiles(dir).isEmpty());

    // A copy that cannot complete leaves the old target untouched and no temporary file.
    const QString unreadable = dir + "/gesperrt.txt";
    writeFile(unreadable, "x");
    // Both failures come before anything is replaced: first a folder given as the source, then a
    // target whose folder doesn't exist.
    EXPECT_FALSE(CopyFileChecked(dir, dst, false)); // a folder is no source
    EXPECT_EQ(readFile(dst), "neuer Inhalt");
    EXPECT_FALSE(CopyFileChecked(src, dir + "/fehlt/ziel.txt", false));
    EXPECT_TRUE(strayTempFiles(dir).isEmpty());
}

TEST(FileUtils, CopyChecksNamesDatesAndTargets)
{
    const QString dir = wlqtest::freshDir("fileutils_copychecks");
    const QString src = dir + "/Noten.rzt", dst = dir + "/kopie.rzt";
    writeFile(src, "quelle");
    // base falls on second 00, so offsets of 1 and 2 land in the same two-second step and in the
    // next one.
    const time_t base = localSecs(QDateTime(QDate(2024, 3, 15), QTime(10, 0, 0)));

    // Names that differ only in case: nothing copied.
    EXPECT_FALSE(CopyFileChecked(src, dir + "/NOTEN.RZT", false));
    EXPECT_FALSE(QFileInfo::exists(dir + "/NOTEN.RZT"));
    EXPECT_FALSE(CopyFileChecked(dir + "/fehlt.rzt", dst, false));

    // With the third argument true, a copy happens only when the source is at least one two-second
    // step newer than the target by DOS time, or when the target is missing; each case starts from
    // a fresh target.
    struct Case { long srcOffset; bool targetExists; bool copied; };
    const Case cases[] = {
        {1, true, false},   // one second newer: same 2-second step, nothing copied
        {2, true, true},    // one step newer
        {-10, true, false}, // older
        {0, false, true},   // missing target counts as older
    };
    for (const Case& c : cases) {
        QFile::remove(dst);
        if (c.targetExists) {
            writeFile(dst, "ziel");
            setMtime(dst, base, 0);
        }
        setMtime(src, base + c.srcOffset, 0);
        EXPECT_EQ(CopyFileChecked(src, dst, true), c.copied) << c.srcOffset;
        EXPECT_EQ(readFile(dst), c.copied ? QByteArray("quelle") : QByteArray("ziel")) << c.srcOffset;
    }

    // A read-only target and a target held by another user are not replaced.
    writeFile(dst, "ziel");
    // Mode 0444 makes the target read-only; it is refused even though a POSIX rename over it would
    // need write access only to the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(dst).constData(), 0444), 0);
    EXPECT_FALSE(CopyFileChecked(src, dst, false));
    EXPECT_EQ(readFile(dst), "ziel");
    // Writable again, so the lock case and the final copy test the lock alone.
    ASSERT_EQ(::chmod(QFile::encodeName(dst).constData(), 0644), 0);
    {
        // The exclusive lock lives only in this block; once it is released, the same copy
        // succeeds.
        FileLock held;
        ASSERT_TRUE(held.lock(dst, FileLock::Exclusive));
        EXPECT_FALSE(CopyFileChecked(src, dst, false));
        EXPECT_EQ(readFile(dst), "ziel");
    }
    EXPECT_TRUE(CopyFileChecked(src, dst, false));
}

TEST(FileUtils, MoveRenamesOverExistingFilesAndRefusesFilesInUse)
{
    const QString dir = wlqtest::freshDir("fileutils_move");
    const QString src = dir + "/a.txt", dst = dir + "/b.txt";
    writeFile(src, "a");
    writeFile(dst, "b");
    // 03:04:06 is an even second, so the date text after the move must show it unchanged.
    setMtime(src, localSecs(QDateTime(QDate(2022, 1, 2), QTime(3, 4, 6))), 0);
    {
        FileLock held;
        // A shared lock on the target, and then the same FileLock locking the source, each make
        // the move fail; both files keep their content.
        ASSERT_TRUE(held.lock(dst, FileLock::Shared));
        EXPECT_FALSE(MoveFileChecked(src, dst));
        ASSERT_TRUE(held.lock(src, FileLock::Shared));
        EXPECT_FALSE(MoveFileChecked(src, dst));
    }
    EXPECT_EQ(readFile(src), "a");
    EXPECT_EQ(readFile(dst), "b");
    // A target that differs from the source only in case is refused, and the source stays where it
    // is.
    EXPECT_FALSE(MoveFileChecked(src, dir + "/A.TXT"));
    EXPECT_TRUE(QFileInfo::exists(src));

    ASSERT_TRUE(MoveFileChecked(src, dst));
    EXPECT_FALSE(QFileInfo::exists(src));
    EXPECT_EQ(readFile(dst), "a");
    EXPECT_EQ(GetFileDateText(dst), "02.01.2022 03:04:06");
    EXPECT_FALSE(MoveFileChecked(src, dst)); // source gone
    EXPECT_TRUE(strayTempFiles(dir).isEmpty());
}

TEST(FileLocks, LocksAreSeenFromASecondOpenFileDescription)
{
    const QString dir = wlqtest::freshDir("fileutils_locks");
    const QString f = dir + "/noten.rzt";
    writeFile(f, "db");
    EXPECT_FALSE(IsFileInUse(f));
    EXPECT_FALSE(IsFileInUse(dir + "/fehlt.rzt"));
    EXPECT_FALSE(IsFileInUse(dir)); // a folder is no file

    {
        FileLock writer;
        ASSERT_TRUE(writer.lock(f, FileLock::Exclusive));
        // Same process, other open file description: classic POSIX record locks would not
        // see this, open-file-description locks do.
        EXPECT_TRUE(IsFileInUse(f));
        FileLock reader;
        // A conflicting lock fails at once instead of blocking; fcntl may report either EAGAIN or
        // EACCES for this, so both are accepted.
        EXPECT_FALSE(reader.lock(f, FileLock::Shared));
        EXPECT_TRUE(reader.error() == EAGAIN || reader.error() == EACCES) << reader.error();
    }
    EXPECT_FALSE(IsFileInUse(f));

    {
        FileLock r1, r2, w;
        ASSERT_TRUE(r1.lock(f, FileLock::Shared));
        EXPECT_TRUE(r2.lock(f, FileLock::Shared)); // readers share
        EXPECT_FALSE(w.lock(f, FileLock::Exclusive));
        EXPECT_TRUE(IsFileInUse(f));
        // Moving a FileLock hands over the held lock; the moved-from object reports none, and the
        // lock ends with its new owner at the close of the block.
        FileLock moved = std::move(r1);
        EXPECT_TRUE(moved.isLocked());
        EXPECT_FALSE(r1.isLocked());
    }
    EXPECT_FALSE(IsFileInUse(f));

    // A byte-range lock anywhere, even beyond the end of the file, counts as well.
    {
        // A raw F_OFD_SETLK lock, set outside FileLock on one byte far past the end of the
        // two-byte file, shows that IsFileInUse probes beyond the existing bytes.
        const int fd = ::open(QFile::encodeName(f).constData(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = 0x10000000;
        fl.l_len = 1;
        ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);
        EXPECT_TRUE(IsFileInUse(f));
        ::close(fd);
    }
    // Closing the only descriptor that held the open-file-description lock drops it, so the file
    // is free again.
    EXPECT_FALSE(IsFileInUse(f));

    // A read-only file counts as in use, also for an administrator.
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0444), 0);
    EXPECT_TRUE(IsFileInUse(f));
    EXPECT_TRUE(WaitForExclusiveAccess(f, 1, 0)); // but can be had for reading alone
    ASSERT_EQ(::chmod(QFile::encodeName(f).constData(), 0644), 0);
}

TEST(FileLocks, WaitForExclusiveAccess)
{
    const QString dir = wlqtest::freshDir("fileutils_wait");
    const QString f = dir + "/noten.rzt";
    writeFile(f, "db");
    EXPECT_TRUE(WaitForExclusiveAccess(f));
    // A missing file fails after its tries instead of counting as free, unlike IsFileInUse, which
    // reports false for it.
    EXPECT_FALSE(WaitForExclusiveAccess(dir + "/fehlt.rzt", 3, 1));

    FileLock held;
    ASSERT_TRUE(held.lock(f, FileLock::Shared));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(WaitForExclusiveAccess(f, 3, 20));
    // Three tries 20 ms apart mean two pauses, about 40 ms; the bound of 35 leaves room for timer
    // granularity.
    EXPECT_GE(timer.elapsed(), 35);

    // Released while waiting: the default ten tries 100 ms apart catch it.
    std::thread releaser([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        held.unlock();
    });
    timer.restart();
    const bool got = WaitForExclusiveAccess(f);
    // The join must come before the scope ends, because a std::thread still joinable when
    // destroyed calls std::terminate and the thread uses held.
    releaser.join();
    EXPECT_TRUE(got);
    EXPECT_GE(timer.elapsed(), 200);
    EXPECT_LT(timer.elapsed(), 900);
}

TEST(TextFiles, BomDetection)
{
    struct Case { QByteArray head; TextEncoding enc; };
    // UTF-7 needs one of 8, 9, + or / after "+/v"; a cut-off BOM, plain 8-bit text and empty input
    // all fall back to Ansi.
    const Case cases[] = {
        {QByteArray("\xEF\xBB\xBFx", 4), TextEncoding::Utf8},
        {QByteArray("\xFF\xFEx\0", 4), TextEncoding::Utf16LE},
        {QByteArray("\xFE\xFF\0x", 4), TextEncoding::Utf16BE},
        {"+/v8-", TextEncoding::Utf7},
        {"+/v9", TextEncoding::Utf7},
        {"+/v+", TextEncoding::Utf7},
        {"+/v/", TextEncoding::Utf7},
        {"+/vX", TextEncoding::Ansi},
        {"+/v", TextEncoding::Ansi},
        {QByteArray("\xEF\xBB", 2), TextEncoding::Ansi},
        {"Gr\xFC\xDF" "e", TextEncoding::Ansi},
        {"", TextEncoding::Ansi},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectBomEncoding(c.head), c.enc) << c.head.toHex().constData();

    const QString dir = wlqtest::freshDir("fileutils_bom");
    writeFile(dir + "/leer.txt", "");
    // An empty file and a missing file both give Ansi rather than an error.
    EXPECT_EQ(DetectFileEncoding(dir + "/leer.txt"), TextEncoding::Ansi);
    writeFile(dir + "/utf16.txt", QByteArray("\xFF\xFEO\0K\0", 6));
    EXPECT_EQ(DetectFileEncoding(dir + "/utf16.txt"), TextEncoding::Utf16LE);
    EXPECT_EQ(DetectFileEncoding(dir + "/fehlt.txt"), TextEncoding::Ansi);
}

TEST(TextFiles, LoadingDecodesByBomAndFallsBackToWindows1252)
{
    const QStringList german = {QStringLiteral("Grüße aus Köln"), QStringLiteral("Ärger – 5 €"),
                                QStringLiteral("Straße")};
    // The same three lines in every form a school's file may come in.
    const QByteArray ansi("Gr\xFC\xDF" "e aus K\xF6ln\r\n\xC4rger \x96 5 \x80\r\nStra\xDF" "e\r\n");
    // The UTF-8 forms keep CRLF breaks and a final break; the UTF-16 forms use LF with no final
    // break and are built from each QChar's code unit, low byte first for LE and high byte first
    // for BE.
    const QByteArray utf8 = german.join("\r\n").toUtf8() + "\r\n";
    const QByteArray utf8bom = "\xEF\xBB\xBF" + utf8;
    QByteArray utf16le("\xFF\xFE", 2);
    QByteArray utf16be("\xFE\xFF", 2);
    for (QChar c : german.join("\n")) {
        utf16le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    const QByteArray utf7 = "+/v8-Gr+APwA3w-e aus K+APY-ln\n+AMQ-rger +IBM- 5 +IKw-\nStra+AN8-e";
    const QString mojibake = QStringLiteral("GrÃ¼ÃŸe aus KÃ¶ln"); // UTF-8 read as Windows-1252

    // The case names pair mode 0 with default, 1 with utf8, 2 with utf16 and 3 with repair; every
    // case with a BOM decodes correctly even at mode 0.
    struct Case { const char* name; QByteArray bytes; int mode; QString first; };
    const Case cases[] = {
        {"ansi, default", ansi, 0, german[0]},
        {"ansi, repair", ansi, 3, german[0]},
        {"utf8 no bom, default", utf8, 0, mojibake},
        {"utf8 no bom, repair", utf8, 3, german[0]},
        {"utf8 no bom, utf8", utf8, 1, german[0]},
        {"utf8 bom, default", utf8bom, 0, german[0]},
        {"utf8 bom, repair", utf8bom, 3, german[0]},
        {"utf8 bom, utf8", utf8bom, 1, german[0]},
        {"utf16le, default", utf16le, 0, german[0]},
        {"utf16le, utf16", utf16le, 2, german[0]},
        {"utf16le no bom, utf16", utf16le.mid(2), 2, german[0]},
        {"utf16be, default", utf16be, 0, german[0]},
        {"utf7, default", utf7, 0, german[0]},
    };
    const QString dir = wlqtest::freshDir("fileutils_load");
    for (const Case& c : cases) {
        const QString path = dir + "/" + QString::fromLatin1(c.name).replace(' ', '_').remove(',') + ".txt";
        writeFile(path, c.bytes);
        const QStringList lines = LoadTextFileToList(path, c.mode);
        // Every form must give exactly three lines, so a trailing line break adds no empty fourth
        // line.
        ASSERT_EQ(lines.size(), 3) << c.name;
        EXPECT_EQ(lines[0], c.first) << c.name;
        // Only cases expected to decode correctly compare all lines; the mojibake case checks only
        // its first line.
        if (c.first == german[0]) {
            EXPECT_EQ(lines, german) << c.name;
        }
    }
    // A missing file gives an empty list, not an error.
    EXPECT_TRUE(LoadTextFileToList(dir + "/fehlt.txt", 3).isEmpty());
}

TEST(TextFiles, RepairTouchesOnlyLinesThatAreUtf8)
{
    // A file mixing a UTF-8 line with Windows-1252 lines (copied together by hand).
    const QByteArray mixed = QStringLiteral("Müller").toUtf8() + "\n" + "M\xFCller\n" + "plain\n"
        + QByteArray("\xC3\x28", 2) /* invalid UTF-8 */ + "\n";
    // Repair mode decides line by line: a valid UTF-8 line is read as UTF-8 and any other line as
    // Windows-1252, so the broken sequence 0xC3 followed by '(' comes through one character per
    // byte.
    const QStringList lines = DecodeTextLines(mixed, 3);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("Müller"));
    EXPECT_EQ(lines[1], QStringLiteral("Müller"));
    EXPECT_EQ(lines[2], "plain");
    EXPECT_EQ(lines[3], QStringLiteral("Ã("));
}

TEST(TextFiles, LineBreaks)
{
    struct Case { QByteArray bytes; QStringList lines; };
    // CRLF, LF and a lone CR each end a line, and a final break adds no empty line, so a single LF
    // yields one empty line and empty input none.
    const Case cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\n\nb\n", {"a", "", "b"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeTextLines(c.bytes, 0), c.lines) << c.bytes.toHex().constData();
}

TEST(FileUtils, AppendTextFiles)
{
    const QString dir = wlqtest::freshDir("fileutils_append");
    const QString target = dir + "/test.dat", first = dir + "/eins.txt", second = dir + "/zwei.txt";
    writeFile(first, "e1\ne2");
    writeFile(second, "z1\r\n");

    // A missing first file and an empty second name are skipped, so only the text line is written,
    // ending in CRLF.
    AppendTextFiles(target, dir + "/fehlt.txt", "", "Uploadtest");
    EXPECT_EQ(readFile(target), "Uploadtest\r\n");
    // The order is first file, then the text, then the second file; every line ends in CRLF
    // whatever its source used, and the text is written as Windows-1252.
    AppendTextFiles(target, first, second, QStringLiteral("Grüße"));
    EXPECT_EQ(readFile(target), "Uploadtest\r\ne1\r\ne2\r\nGr\xFC\xDF" "e\r\nz1\r\n");

    {
        FileLock held;
        ASSERT_TRUE(held.lock(target, FileLock::Shared));
        // With a shared lock held on the target, the append is skipped without an exception and
        // the content stays the same.
        AppendTextFiles(target, first, second, "x");
        EXPECT_EQ(readFile(target), "Uploadtest\r\ne1\r\ne2\r\nGr\xFC\xDF" "e\r\nz1\r\n");
    }
    // A target in a missing folder throws std::system_error instead.
    EXPECT_THROW(AppendTextFiles(dir + "/fehlt/ziel.dat", first, second, "x"), std::system_error);
}

TEST(FileUtils, ListingsAndSearches)
{
    const QString dir = wlqtest::freshDir("fileutils_list");
    writeFile(dir + "/b.RZT", "12");
    writeFile(dir + "/a.rzt", "1");
    writeFile(dir + "/README", "");
    writeFile(dir + "/.versteckt.rzt", "");
    QDir(dir).mkpath("sub1/tief");
    QDir(dir).mkpath("sub2");
    writeFile(dir + "/sub1/tief/c.rzt", "");
    writeFile(dir + "/sub2/d.rzt", "");
    SetFileDateText(dir + "/a.rzt", "01.08.2025 12:00:00");
    SetFileDateText(dir + "/b.RZT", "02.08.2025 12:00:00");

    // Each entry is the name, the date text and the size joined by kFeldTrenner, sorted by name;
    // the pattern matches regardless of case, and the hidden dotfile is left out.
    const QString FT = kFeldTrenner;
    EXPECT_EQ(ListFilesWithInfo(dir, "*.rzt", false),
              QStringList({"a.rzt" + FT + "01.08.2025 12:00:00" + FT + "1",
                           "b.RZT" + FT + "02.08.2025 12:00:00" + FT + "2"}));
    // With the third argument true, the entry starts with the absolute path instead of the bare
    // name.
    EXPECT_EQ(ListFilesWithInfo(dir, "a*", true).value(0),
              QFileInfo(dir + "/a.rzt").absoluteFilePath() + FT + "01.08.2025 12:00:00" + FT + "1");
    // "*.*" also matches README, which has no dot, and only files are listed, not the sub folders.
    EXPECT_EQ(ListFiles(dir, "*.*", false), QStringList({"a.rzt", "b.RZT", "README"}));
    EXPECT_EQ(ListFiles(dir, "?.rzt", false), QStringList({"a.rzt", "b.RZT"}));
    EXPECT_TRUE(ListFiles(dir + "/fehlt", "*", false).isEmpty());

    // Going by these calls, the four flags are: recurse into sub folders, clear the list first,
    // stop at the first match, and give names only instead of full paths.
    QStringList found;
    FindFilesRecursive(dir, "*.rzt", found, true, true, false, true);
    EXPECT_EQ(found, QStringList({"a.rzt", "b.RZT", "c.rzt", "d.rzt"}));
    // Full paths this time; c.rzt comes third, after the two files at the top level, so files in
    // the given folder come before those in sub folders.
    FindFilesRecursive(dir, "*.RZT", found, true, true, false, false);
    EXPECT_EQ(found.value(2), dir + "/sub1/tief/c.rzt");
    // A folder name with a trailing slash still yields a path with a single slash.
    FindFilesRecursive(dir + "/", "c.rzt", found, true, true, true, false);
    EXPECT_EQ(found, QStringList({dir + "/sub1/tief/c.rzt"}));
    FindFilesRecursive(dir, "*.rzt", found, false, false, false, true);
    EXPECT_EQ(found.size(), 3); // appended, this folder only
    found = {"alt"};
    FindFilesRecursive(dir, "*.rzt", found, true, true, true, true);
    EXPECT_EQ(found, QStringList({"a.rzt"})); // exactly one, though several folders match
    // An empty folder name finds nothing and, with clearing on, leaves an empty list.
    FindFilesRecursive("", "*", found, true, true, false, true);
    EXPECT_TRUE(found.isEmpty());
}

TEST(FileUtils, TemporaryFilesAndFolders)
{
    // The temporary file exists at once, empty and with a "tmp" prefix; RemoveFile reports false
    // once the file is gone.
    const QString tmp = GetTempFileNameText();
    EXPECT_TRUE(QFileInfo(tmp).isFile());
    EXPECT_EQ(QFileInfo(tmp).size(), 0);
    EXPECT_TRUE(QFileInfo(tmp).fileName().startsWith("tmp"));
    EXPECT_TRUE(RemoveFile(tmp));
    EXPECT_FALSE(RemoveFile(tmp));
    // CSIDL_PROFILE maps to the home folder, CSIDL_APPDATA to some non-empty folder, and an
    // unknown id to an empty string.
    EXPECT_EQ(GetSpecialFolderPath(CSIDL_PROFILE), QDir::homePath());
    EXPECT_FALSE(GetSpecialFolderPath(CSIDL_APPDATA).isEmpty());
    EXPECT_EQ(GetSpecialFolderPath(0x7777), "");
}

} // namespace
