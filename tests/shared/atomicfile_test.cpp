// The writer every replaced file goes through: the old file stays byte for byte when the
// disk is full at the first write or mid-file, or when any later step fails (sync, close,
// rename: injected); the new file is whole with the rights asked for, whatever the umask;
// no temporary file is left either way.
#include "shared/atomicfile.h"
#include "shared/fileutils.h"
#include "support/png.h"
#include "support/vollerordner.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace wlq;
using wlqtest::VollerOrdner;

namespace {

QByteArray lies(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void schreibe(const QString& path, const QByteArray& bytes, int mode = 0644)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_TRUE(SetFileMode(path, mode));
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray muster(qsizetype size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        b[i] = char((i * 131 + seed * 7 + i / 977) & 0xFF);
    return b;
}

class Umask {
public:
    explicit Umask(mode_t m) : before_(::umask(m)) {}
    ~Umask() { ::umask(before_); }

private:
    mode_t before_;
};

// Writes `content` in pieces of odd sizes (some beyond the writer's buffer, most within).
bool inStuecken(AtomicFile& f, const QByteArray& content)
{
    static const qsizetype stuecke[] = {1, 4093, 70000, 17, 65536, 300};
    qsizetype pos = 0;
    for (int i = 0; pos < content.size(); ++i) {
        const qsizetype n = std::min(stuecke[i % 6], content.size() - pos);
        if (f.write(content.constData() + pos, n) != n)
            return false;
        pos += n;
    }
    return true;
}

class AtomicFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir = wlqtest::freshDir(QStringLiteral("atomicfile")); }
    void TearDown() override { AtomicFile::setFaultForTests(nullptr); }
    QString dir;
};

// The disk is full at the first write (a small file, held in the buffer until the commit)
// or mid-file (a large one in many writes, or in one): the commit fails with the disk's
// error, the old file is as it was and nothing is left beside it.
TEST_F(AtomicFileTest, AFullDiskKeepsTheOldFileWhole)
{
    struct Fall {
        const char* name;
        qint64 frei;        // bytes still free when the writing starts
        qsizetype groesse;  // of the new content
        bool amStueck;      // written in one call
    };
    const Fall faelle[] = {
        {"first write, small file", 0, 9408, false},
        {"first write, large file", 0, 900 * 1024, false},
        {"mid-file, many writes", 128 * 1024, 900 * 1024, false},
        {"mid-file, one write", 128 * 1024, 900 * 1024, true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        VollerOrdner voll(dir + QStringLiteral("/voll"));
        const QString ziel = voll.path() + QStringLiteral("/WLQ.ini");
        const QByteArray alt = muster(9408, 1);
        ASSERT_NO_FATAL_FAILURE(schreibe(ziel, alt, 0600));
        ASSERT_TRUE(voll.fuellen(f.frei));

        const QByteArray neu = muster(f.groesse, 2);
        AtomicFile datei(ziel, 0600);
        ASSERT_TRUE(datei.open()) << qPrintable(datei.errorDetail());
        const bool geschrieben = f.amStueck ? datei.write(neu) == neu.size() : inStuecken(datei, neu);
        EXPECT_FALSE(geschrieben && datei.commit());
        EXPECT_FALSE(datei.commit()) << "a failure sticks";
        EXPECT_EQ(datei.errorNumber(), ENOSPC);
        EXPECT_TRUE(datei.diskFull());
        EXPECT_EQ(datei.errorString(), QStringLiteral("Schreibfehler (Datenträger voll?)"));
        EXPECT_TRUE(datei.errorDetail().startsWith(QStringLiteral("write: "))) << qPrintable(datei.errorDetail());
        EXPECT_EQ(datei.write("x", 1), -1) << "nothing more goes in";

        EXPECT_EQ(lies(ziel), alt) << "the old file is whole";
        EXPECT_EQ(modeOf(ziel), 0600);
        EXPECT_EQ(voll.dateien(), QStringList{QStringLiteral("WLQ.ini")}) << "no temporary file left";
        voll.leeren();
    }
}

// Every later step that can fail (injected), and a folder under the target's name: the old
// file stays, nothing is left, and the error names the step.
TEST_F(AtomicFileTest, AFailedCreateSyncCloseOrRenameKeepsTheOldFile)
{
    static AtomicFile::Step s_schritt;
    static int s_fehler;
    struct Fall {
        AtomicFile::Step schritt;
        int fehler;
        const char* detail;
        QString text;
    };
    const Fall faelle[] = {
        {AtomicFile::Step::Create, EACCES, "create: ", QStringLiteral("Zugriff verweigert oder Ordner nicht vorhanden")},
        {AtomicFile::Step::Write, EIO, "write: ", QStringLiteral("Schreibfehler auf dem Datenträger")},
        {AtomicFile::Step::Sync, EIO, "fsync: ", QStringLiteral("Schreibfehler auf dem Datenträger")},
        {AtomicFile::Step::Sync, ENOSPC, "fsync: ", QStringLiteral("Schreibfehler (Datenträger voll?)")},
        {AtomicFile::Step::Close, EDQUOT, "close: ", QStringLiteral("Schreibfehler (Datenträger voll?)")},
        {AtomicFile::Step::Rename, EBUSY, "rename: ",
         QStringLiteral("die fertige Datei kann nicht an ihren Platz gebracht werden")},
    };
    const QString ziel = dir + QStringLiteral("/wlq_vd.ini");
    const QByteArray alt = muster(5000, 3);
    ASSERT_NO_FATAL_FAILURE(schreibe(ziel, alt, 0600));
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.detail + std::to_string(f.fehler));
        s_schritt = f.schritt;
        s_fehler = f.fehler;
        AtomicFile::setFaultForTests([](AtomicFile::Step s, qint64) { return s == s_schritt ? s_fehler : 0; });
        AtomicFile datei(ziel, 0600);
        const bool ok = datei.open() && datei.write(muster(200000, 4)) == 200000 && datei.commit();
        EXPECT_FALSE(ok);
        EXPECT_EQ(datei.errorNumber(), f.fehler);
        EXPECT_TRUE(datei.errorDetail().startsWith(QString::fromLatin1(f.detail))) << qPrintable(datei.errorDetail());
        EXPECT_EQ(datei.errorString(), f.text);
        EXPECT_EQ(lies(ziel), alt);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("wlq_vd.ini")});
        AtomicFile::setFaultForTests(nullptr);
    }
    // A folder where the file goes: refused before anything is written.
    AtomicFile::setFaultForTests(nullptr);
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("MUE.pkr")));
    AtomicFile ordner(dir + QStringLiteral("/MUE.pkr"), 0600);
    EXPECT_FALSE(ordner.open());
    EXPECT_EQ(ordner.errorNumber(), EISDIR);
    EXPECT_EQ(ordner.errorString(), QStringLiteral("Zugriff verweigert oder Ordner nicht vorhanden"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/MUE.pkr")).isDir());
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("wlq_vd.ini")});

    // The one-call form reports the same.
    s_schritt = AtomicFile::Step::Sync;
    s_fehler = EIO;
    AtomicFile::setFaultForTests([](AtomicFile::Step s, qint64) { return s == s_schritt ? s_fehler : 0; });
    QString fehler;
    EXPECT_FALSE(AtomicFile::writeWhole(ziel, "neu", 0600, &fehler));
    EXPECT_EQ(fehler, QStringLiteral("Schreibfehler auf dem Datenträger"));
    EXPECT_EQ(lies(ziel), alt);
}

// A commit puts the whole new content in place with the rights asked for: an explicit mode
// whatever the umask, else the replaced file's, else what the umask leaves of 0666. Streams
// write into it as into a file; a cancelled file changes nothing.
TEST_F(AtomicFileTest, ACommitPutsTheWholeFileInPlaceWithItsRights)
{
    struct Fall {
        const char* name;
        mode_t umask;
        int alterModus; // -1: no file there yet
        int modus;
        int erwartet;
    };
    const Fall faelle[] = {
        {"secret, new, umask 022", 022, -1, 0600, 0600},
        {"secret over a wider file, umask 0", 0, 0644, 0600, 0600},
        {"secret, umask 0277", 0277, 0600, 0600, 0600},
        {"kept rights of the old file", 022, 0640, AtomicFile::kKeepMode, 0640},
        {"new file by the umask", 027, -1, AtomicFile::kKeepMode, 0640},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QString ziel = dir + QStringLiteral("/ziel.dat");
        QFile::remove(ziel);
        if (f.alterModus >= 0) {
            ASSERT_NO_FATAL_FAILURE(schreibe(ziel, "alt", f.alterModus));
        }
        Umask um(f.umask);
        const QByteArray neu = muster(300 * 1024 + 5, 5);
        AtomicFile datei(ziel, f.modus);
        ASSERT_TRUE(datei.open());
        ASSERT_TRUE(inStuecken(datei, neu));
        ASSERT_TRUE(datei.commit()) << qPrintable(datei.errorDetail());
        EXPECT_FALSE(datei.isOpen());
        EXPECT_EQ(lies(ziel), neu);
        EXPECT_EQ(modeOf(ziel), f.erwartet);
        EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("ziel.dat")});
    }

    // Streams: text and data written through the device.
    const QString text = dir + QStringLiteral("/text.ini");
    {
        AtomicFile datei(text, 0600);
        ASSERT_TRUE(datei.open());
        QTextStream ts(&datei);
        for (int i = 0; i < 5000; ++i)
            ts << "Schlüssel" << i << "=Wert\r\n";
        ts.flush();
        ASSERT_EQ(ts.status(), QTextStream::Ok);
        ASSERT_TRUE(datei.commit());
    }
    const QString textInhalt = QString::fromUtf8(lies(text));
    EXPECT_TRUE(textInhalt.startsWith(QStringLiteral("Schlüssel0=Wert\r\n")));
    EXPECT_TRUE(textInhalt.endsWith(QStringLiteral("Schlüssel4999=Wert\r\n")));
    const QString daten = dir + QStringLiteral("/daten.bin");
    {
        AtomicFile datei(daten);
        ASSERT_TRUE(datei.open());
        QDataStream ds(&datei);
        for (qint32 i = 0; i < 50000; ++i)
            ds << i;
        ASSERT_EQ(ds.status(), QDataStream::Ok);
        ASSERT_TRUE(datei.commit());
    }
    EXPECT_EQ(lies(daten).size(), 200000);
    EXPECT_EQ(lies(daten).right(4), QByteArray("\x00\x00\xC3\x4F", 4));

    // Cancelled, or dropped without a commit: the old file stays, nothing is left.
    schreibe(text, "alt");
    {
        AtomicFile abgebrochen(text, 0600);
        ASSERT_TRUE(abgebrochen.open());
        abgebrochen.write("neu");
        abgebrochen.cancelWriting();
        AtomicFile vergessen(text, 0600);
        ASSERT_TRUE(vergessen.open());
        vergessen.write(muster(100000, 6));
    }
    EXPECT_EQ(lies(text), QByteArray("alt"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("daten.bin"), QStringLiteral("text.ini"), QStringLiteral("ziel.dat")}));
}

// A target that is a symbolic link: the file it points to is replaced, the link stays. A
// file finished first (a pair that belongs together) replaces its target at the commit.
TEST_F(AtomicFileTest, ALinkKeepsPointingAndAFinishedFileWaitsForItsCommit)
{
    QDir().mkpath(dir + QStringLiteral("/echt"));
    const QString echt = dir + QStringLiteral("/echt/Benutzer.ini");
    const QString link = dir + QStringLiteral("/Benutzer.ini");
    schreibe(echt, "alt", 0600);
    ASSERT_TRUE(QFile::link(echt, link));
    ASSERT_TRUE(AtomicFile::writeWhole(link, "neu"));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(lies(echt), QByteArray("neu"));
    EXPECT_EQ(modeOf(echt), 0600);

    const QString pkr = dir + QStringLiteral("/MUE.pkr");
    schreibe(pkr, "alt", 0600);
    AtomicFile datei(pkr, 0600);
    ASSERT_TRUE(datei.open());
    datei.write("neu");
    ASSERT_TRUE(datei.finishWriting());
    EXPECT_EQ(datei.write("x", 1), -1) << "finished: nothing more goes in";
    EXPECT_EQ(lies(pkr), QByteArray("alt")) << "not in place before the commit";
    ASSERT_TRUE(datei.commit());
    EXPECT_EQ(lies(pkr), QByteArray("neu"));
}

// What a killed writer leaves (a protected copy finished but not yet renamed, part of one cut
// off mid-write) is removed by the cleaning; a temporary file a writer still holds is not,
// whether the writer is of another process (another instance, alive; the same files go once
// it is killed) or of this one (writing, or finished and waiting for its commit, which then
// succeeds). Files of other name forms, folders, links and other owners' files stay.
TEST_F(AtomicFileTest, TheCleaningRemovesOnlyWhatNoWriterHolds)
{
    const auto temporaere = [this] {
        QStringList namen;
        for (const QString& n : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (AtomicFile::isTemporaryName(n))
                namen << n;
        return namen;
    };
    // Another process: one file finished and waiting for its rename, one in the middle.
    int rohr[2];
    ASSERT_EQ(::pipe(rohr), 0);
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
        ::close(rohr[0]);
        AtomicFile fertig(dir + QStringLiteral("/mue_2025_1.rzt"), 0600);
        AtomicFile halb(dir + QStringLiteral("/mue_2025_2.rzt"), 0600);
        const QByteArray inhalt = muster(529905, 3);
        const bool ok = fertig.open() && fertig.write(inhalt) == inhalt.size() && fertig.finishWriting()
                     && halb.open() && halb.write(inhalt) == inhalt.size();
        const char bereit = ok ? '1' : '0';
        if (::write(rohr[1], &bereit, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(rohr[1]);
    char bereit = 0;
    ASSERT_EQ(::read(rohr[0], &bereit, 1), 1);
    ::close(rohr[0]);
    const auto kindEnde = [kind] {
        ::kill(kind, SIGKILL);
        int status = 0;
        ::waitpid(kind, &status, 0);
    };
    if (bereit != '1') {
        kindEnde();
        FAIL() << "the other process could not write";
    }
    const QStringList desKindes = temporaere();
    ASSERT_EQ(desKindes.size(), 2);

    // This process: one writing, one finished.
    const QString schreibend = dir + QStringLiteral("/WLQ.ini");
    const QString wartend = dir + QStringLiteral("/MUE.pkr");
    AtomicFile a(schreibend, 0600);
    AtomicFile b(wartend, 0600);
    ASSERT_TRUE(a.open());
    ASSERT_EQ(a.write(muster(100000, 4)), 100000);
    ASSERT_TRUE(b.open());
    ASSERT_EQ(b.write("Schlüssel"), 10);
    ASSERT_TRUE(b.finishWriting());

    // Other name forms, a folder, a link, another owner's file (as root).
    const QStringList fremde{QStringLiteral(".wlqtmp-abc"), QStringLiteral(".wlqtmp-abcdefgh.bak"),
                             QStringLiteral("wlqtmp-abcdefgh"), QStringLiteral(".wlqtmp-abcdefg!"),
                             QStringLiteral(".wlqtmp-abcdefghi"), QStringLiteral("x.wlqtmp-abcdefgh")};
    for (const QString& n : fremde)
        schreibe(dir + QLatin1Char('/') + n, "fremd");
    ASSERT_TRUE(QDir().mkdir(dir + QStringLiteral("/.wlqtmp-Ordner12")));
    schreibe(dir + QStringLiteral("/ziel"), "Ziel des Verweises");
    ASSERT_TRUE(QFile::link(dir + QStringLiteral("/ziel"), dir + QStringLiteral("/.wlqtmp-Verweis1")));
    const bool root = ::geteuid() == 0;
    if (root) {
        schreibe(dir + QStringLiteral("/.wlqtmp-Fremder1"), "eines anderen");
        ASSERT_EQ(::chown(QFile::encodeName(dir + QStringLiteral("/.wlqtmp-Fremder1")).constData(), 65534, 65534), 0);
    }
    const QStringList bleiben = temporaere();

    EXPECT_EQ(AtomicFile::removeStaleTemporaries(dir), QStringList()) << "every writer is alive";
    EXPECT_EQ(temporaere(), bleiben);

    kindEnde();
    QStringList erwartet;
    for (const QString& n : desKindes)
        erwartet << dir + QLatin1Char('/') + n;
    erwartet.sort();
    QStringList entfernt = AtomicFile::removeStaleTemporaries(dir);
    entfernt.sort();
    EXPECT_EQ(entfernt, erwartet) << "what the killed process left";
    QStringList uebrig = bleiben;
    for (const QString& n : desKindes)
        uebrig.removeAll(n);
    EXPECT_EQ(temporaere(), uebrig);
    EXPECT_EQ(lies(dir + QStringLiteral("/ziel")), QByteArray("Ziel des Verweises"));
    for (const QString& n : fremde)
        EXPECT_EQ(lies(dir + QLatin1Char('/') + n), QByteArray("fremd")) << qPrintable(n);

    // This process's writers carry on.
    ASSERT_EQ(a.write("Ende"), 4);
    EXPECT_TRUE(a.commit()) << qPrintable(a.errorDetail());
    EXPECT_TRUE(b.commit()) << qPrintable(b.errorDetail());
    EXPECT_EQ(lies(wartend), QByteArray("Schlüssel"));
    EXPECT_EQ(lies(schreibend).size(), 100004);
    EXPECT_EQ(AtomicFile::removeStaleTemporaries(dir), QStringList());
    EXPECT_EQ(temporaere().size(), root ? 3 : 2) << "the folder, the link and the other owner's file";
}

} // namespace
