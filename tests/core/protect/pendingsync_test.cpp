// The opening's decryption in place that does not wait for the disk: the plain file's
// rights from its creation, the worker that makes it durable and removes the encrypted
// "_tmp", every step on the file waiting for that worker, a failed sync, and the recovery
// of the two files a crash in that window leaves.
#include "core/protect/cryptutils.h"
#include "core/protect/pendingsync.h"
#include "core/services/dialogs.h"
#include "shared/fileutils.h"
#include "support/syncprobe.h"
#include "support/testdir.h"
#include "support/protectfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

using namespace wlq;

namespace {

const QString kPass = QStringLiteral("Zensur-Test 1"); // fixture key MUE

using wlqtest::fixture;
using wlqtest::readAll;
using wlqtest::writeAll;

int modeOf(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? int(st.st_mode & 07777) : -1;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

using wlqtest::SyncProbe;

class OpeningDecryption : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        for (const char* name : {"MUE.pkr", "MUE.skr"})
            ASSERT_TRUE(QFile::copy(fixture(QString::fromLatin1(name)), path(QString::fromLatin1(name))));
        pkr = path(QStringLiteral("MUE.pkr"));
        skr = path(QStringLiteral("MUE.skr"));
        file = path(QStringLiteral("mue_2025_1.rzt"));
        QRandomGenerator gen(17);
        plain = QByteArray(60000, Qt::Uninitialized);
        for (char& c : plain)
            c = char(gen.bounded(256));
        writeAll(file, plain);
        ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
        encrypted = readAll(file);
        SyncProbe::reset();
        pendingsync::setDataSyncForTests(&SyncProbe::slowSync);
    }
    void TearDown() override
    {
        EntschluesselungenAbwarten();
        pendingsync::setDataSyncForTests(nullptr);
        pgp::forgetUnlockedKeys();
    }
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    QString tmp() const { return file + QStringLiteral("_tmp"); }
    // Decrypts for opening: the plain file is in place at once, the encrypted one still
    // beside it while the worker runs.
    void openWithoutWaiting()
    {
        ASSERT_TRUE(DecryptNotendateiZumOeffnen(file, skr, kPass));
        EXPECT_EQ(readAll(file), plain);
        EXPECT_EQ(readAll(tmp()), encrypted);
        EXPECT_EQ(pendingsync::pendingFiles().size(), 1u);
    }

    QString dir, pkr, skr, file;
    QByteArray plain, encrypted;
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

TEST_F(OpeningDecryption, PlainFileIsTheOwnersAloneFromItsCreation)
{
    // A wide umask must not let the plain content be readable by others at any moment.
    const mode_t old = ::umask(0);
    UnsyncedFile f(path(QStringLiteral("neu.rzt")));
    const bool opened = f.open();
    ::umask(old);
    ASSERT_TRUE(opened) << f.error().toStdString();
    EXPECT_EQ(modeOf(static_cast<QFile*>(f.device())->handle()), 0600);
    // Before the commit the target has no name in the folder yet.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("neu.rzt"))));
    ASSERT_EQ(f.device()->write("Inhalt"), 6);
    const int fd = f.commit();
    ASSERT_GE(fd, 0) << f.error().toStdString();
    ::close(fd);
    EXPECT_EQ(readAll(path(QStringLiteral("neu.rzt"))), QByteArray("Inhalt"));
    EXPECT_EQ(modeOf(path(QStringLiteral("neu.rzt"))), 0600);

    // A second one replaces it whole; one never committed leaves nothing behind.
    UnsyncedFile g(path(QStringLiteral("neu.rzt")));
    ASSERT_TRUE(g.open());
    g.device()->write("Zweiter Inhalt");
    const int fd2 = g.commit();
    ASSERT_GE(fd2, 0) << g.error().toStdString();
    ::close(fd2);
    {
        UnsyncedFile h(path(QStringLiteral("neu.rzt")));
        ASSERT_TRUE(h.open());
        h.device()->write("verworfen");
    }
    EXPECT_EQ(readAll(path(QStringLiteral("neu.rzt"))), QByteArray("Zweiter Inhalt"));
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("MUE.pkr"), QStringLiteral("MUE.skr"),
                                         QStringLiteral("mue_2025_1.rzt"), QStringLiteral("neu.rzt")}));

    // The opening's decryption: the plain grade file is 0600 from the first byte, although
    // the encrypted one was readable by all.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0);
    openWithoutWaiting();
    EXPECT_TRUE(WarteAufEntschluesselung(file));
    EXPECT_EQ(SyncProbe::mode.load(), 0600);
    EXPECT_EQ(modeOf(file), 0600);
}

// Every step that would write, move, encrypt or copy the file waits for the worker first:
// afterwards the worker has ended and the encrypted "_tmp" is gone.
TEST_F(OpeningDecryption, EveryStepOnTheFileWaitsForTheWorker)
{
    const QString kopie = path(QStringLiteral("kopie.rzt"));
    struct Case {
        const char* what;
        std::function<bool()> step;
        bool plainAfter; // the file holds the plain content afterwards
    } cases[] = {
        {"encrypting it (closing)", [&] { return EncryptNotendatei(file, QString(), pkr); }, false},
        {"the restore of a left-over _tmp", [&] { RestoreTmpDatei(file); return true; }, true},
        {"decrypting it again", [&] { return DecryptNotendatei(file, QString(), skr, kPass); }, true},
        {"a decrypted copy", [&] { return DecryptNotendatei(file, kopie, skr, kPass); }, true},
        {"the search of the folder", [&] { RestoreTmpDateien(dir); return true; }, true},
        {"the explicit wait", [&] { return WarteAufEntschluesselung(dir + QStringLiteral("/./mue_2025_1.rzt")); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SyncProbe::done = false;
        openWithoutWaiting();
        ASSERT_TRUE(c.step());
        EXPECT_TRUE(SyncProbe::done);
        EXPECT_FALSE(QFileInfo::exists(tmp()));
        EXPECT_TRUE(pendingsync::pendingFiles().empty());
        EXPECT_EQ(IsPGPDatei(file), !c.plainAfter);
        if (c.plainAfter) {
            EXPECT_EQ(readAll(file), plain);
        }
        ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
        encrypted = readAll(file);
        QFile::remove(kopie);
    }
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(OpeningDecryption, FailedSyncBringsBackTheEncryptedFileAndSaysSo)
{
    struct Case {
        int error;
        const char* content;
    } cases[] = {
        {ENOSPC, "Fehlermeldung: Die entschlüsselte Datei kann nicht auf den Datenträger geschrieben werden "
                 "(Datenträger voll?)."},
        {EIO, "Fehlermeldung: Die entschlüsselte Datei kann nicht auf den Datenträger geschrieben werden."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        SyncProbe::failWith = c.error;
        dialogs.clearShown();
        dialogs.answer(mrOK);
        openWithoutWaiting();
        EXPECT_FALSE(WarteAufEntschluesselung(file));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("'") + file + u'\'');
        EXPECT_EQ(dialogs.last().content, QString::fromUtf8(c.content));
        // Nothing lost, nothing half done: the encrypted file under its name, alone.
        EXPECT_EQ(readAll(file), encrypted);
        EXPECT_FALSE(QFileInfo::exists(tmp()));
        EXPECT_EQ(filesIn(dir),
                  (QStringList{QStringLiteral("MUE.pkr"), QStringLiteral("MUE.skr"), QStringLiteral("mue_2025_1.rzt")}));
        // Told once: a later step finds nothing pending.
        EXPECT_TRUE(WarteAufEntschluesselung(file));
        EXPECT_EQ(dialogs.shown().size(), 1);
    }
}

// A crash leaves both the file and its "_tmp": the encrypted one of the two is kept, by
// content, whatever the names; grade files and class overviews alike, at the folder's search.
TEST_F(OpeningDecryption, CrashLeftoversKeepTheEncryptedFile)
{
    const QByteArray otherPlain = plain.left(1000) + "anders";
    QByteArray otherEncrypted;
    {
        const QString scratch = path(QStringLiteral("scratch"));
        writeAll(scratch, otherPlain);
        ASSERT_TRUE(EncryptNotendatei(scratch, QString(), pkr));
        otherEncrypted = readAll(scratch);
        QFile::remove(scratch);
    }
    QFile::remove(file);
    struct Case {
        const char* what;
        QByteArray file, tmp;     // null: absent
        QByteArray fileAfter, tmpAfter;
    } cases[] = {
        {"decryption not confirmed", plain, encrypted, encrypted, QByteArray()},
        {"encryption not cleaned up", encrypted, plain, encrypted, QByteArray()},
        {"lone _tmp", QByteArray(), encrypted, encrypted, QByteArray()},
        {"both encrypted: left", encrypted, otherEncrypted, encrypted, otherEncrypted},
        {"both plain: left", plain, otherPlain, plain, otherPlain},
    };
    for (const QString& name : {QStringLiteral("mue_2025_1.rzt"), QStringLiteral("7A_2025_1.KD")}) {
        const QString f = path(name);
        const QString t = f + QStringLiteral("_tmp");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what + (" " + name.toStdString()));
            if (!c.file.isNull())
                writeAll(f, c.file);
            writeAll(t, c.tmp);
            RestoreTmpDateien(dir);
            EXPECT_EQ(readAll(f), c.fileAfter);
            EXPECT_EQ(readAll(t), c.tmpAfter.isNull() ? QByteArray("<missing>") : c.tmpAfter);
            QFile::remove(f);
            QFile::remove(t);
        }
    }

    // A plain file another instance holds open (its engine's lock) is not replaced.
    writeAll(file, plain);
    writeAll(tmp(), encrypted);
    {
        FileLock other;
        ASSERT_TRUE(other.lock(file, FileLock::Exclusive));
        EXPECT_FALSE(RestoreTmpDatei(file));
        EXPECT_EQ(readAll(file), plain);
        EXPECT_EQ(readAll(tmp()), encrypted);
    }
    EXPECT_TRUE(RestoreTmpDatei(file));
    EXPECT_EQ(readAll(file), encrypted);
    EXPECT_FALSE(QFileInfo::exists(tmp()));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}
