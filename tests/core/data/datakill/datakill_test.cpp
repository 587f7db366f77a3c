// A program killed (SIGKILL) while it holds a grade file open, writes to it, or decrypts
// or encrypts it in place must leave a file that the next opening reads completely: the
// lock goes with the process, the engine's journal rolls back a write in flight, and a
// "<file>_tmp" of an interrupted protection step is the file itself.
#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

#include <random>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Kill-Passphrase-1");

using wlqtest::isPlainJet;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class DataKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        QString error;
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {QStringLiteral("--rows"), QStringLiteral("1500")}, &error);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        // What a complete file holds, read once before any child touches it.
        shownRows = readShownRows();
        ASSERT_GT(shownRows, 0);
    }
    void TearDown() override
    {
        if (child && child->state() != QProcess::NotRunning) {
            child->kill();
            child->waitForFinished(10000);
        }
        WLQDat = TWLQDat{};
        TabellenListe.clear();
    }

    // Finds the file as the start-up does (the search of the grade folder, which also puts
    // back a file an interrupted protection step left as "_tmp"), opens it, counts the shown
    // grade rows and the support measures the children wrote, and closes it again: it must
    // end protected. A file the child left plain is protected at once, and the teacher told.
    int readShownRows(int* kindRows = nullptr)
    {
        ScriptedDialogResponder dialogs;
        QString fn;
        if (!SelectNotendatei(fn, true)) {
            ADD_FAILURE() << "the search does not find it";
            return -1;
        }
        EXPECT_EQ(fn, rzt);
        const bool ungeschuetzt = isPlainJet(rzt);
        if (ungeschuetzt)
            dialogs.answer(mrOK);
        TdmWLQ dm;
        if (!dm.OpenDBRZT(fn)) {
            ADD_FAILURE() << "does not open";
            return -1;
        }
        if (ungeschuetzt) {
            EXPECT_EQ(dialogs.shown().size(), 1);
            if (!dialogs.shown().isEmpty()) {
                EXPECT_EQ(dialogs.last().instruction,
                          QStringLiteral("Die Notendatei 'mue_2025_1.rzt' wurde nach einem unerwarteten Programmende "
                                         "ungeschützt vorgefunden."));
            }
            dialogs.clearShown();
        }
        QList<tLeistung> ld;
        dm.GetlstLeistungsdaten(ld);
        if (kindRows) {
            TDictionary<QString, tFoerderMassnahme> fm;
            EXPECT_TRUE(dm.GetDicFoerderMassnahmen(fm, QStringLiteral("{S-KILL}")));
            *kindRows = fm.Count();
        }
        EXPECT_EQ(dm.CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
        for (const auto& d : dialogs.shown())
            ADD_FAILURE() << "dialog: " << qPrintable(d.instruction) << " / " << qPrintable(d.content);
        return int(ld.size());
    }

    // The start-up search leaves the protected file as it was and nothing beside it, without
    // a word; then the file opens with every row.
    void searchKeeps(const QByteArray& protectedBytes)
    {
        {
            ScriptedDialogResponder dialogs;
            QString fn;
            ASSERT_TRUE(SelectNotendatei(fn, true));
            EXPECT_EQ(readAll(rzt), protectedBytes);
            EXPECT_FALSE(QFile::exists(rzt + QStringLiteral("_tmp")));
            EXPECT_TRUE(dialogs.shown().isEmpty());
        }
        EXPECT_EQ(readShownRows(), shownRows);
    }

    void startChild(const QString& mode)
    {
        child = std::make_unique<QProcess>();
        child->setProcessChannelMode(QProcess::SeparateChannels);
        child->start(QStringLiteral(WLQ_BIN_DIR "/wlq-datakill-kind"), {mode, dir, kPassphrase});
        ASSERT_TRUE(child->waitForStarted(10000)) << "wlq-datakill-kind missing";
    }
    // Waits until the child has written the line; false when it ended or took too long.
    bool waitForLine(const QByteArray& line, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            output += child->readAllStandardOutput();
            if (output.split('\n').contains(line))
                return true;
            if (child->state() == QProcess::NotRunning)
                break;
            child->waitForReadyRead(50);
        }
        ADD_FAILURE() << "child: " << output.constData() << child->readAllStandardError().constData();
        return false;
    }
    void killChild()
    {
        child->kill(); // SIGKILL: no destructor, no close, no cleanup runs
        ASSERT_TRUE(child->waitForFinished(10000));
        output += child->readAllStandardOutput();
        const QByteArray err = child->readAllStandardError();
        EXPECT_FALSE(err.contains("DIALOG")) << err.constData();
        EXPECT_EQ(child->exitStatus(), QProcess::CrashExit) << "the child ended on its own: " << err.constData();
    }

    QString dir, rzt;
    int shownRows = 0;
    std::unique_ptr<QProcess> child;
    QByteArray output;
};

TEST_F(DataKill, KilledWhileHoldingTheFileOpen)
{
    startChild(QStringLiteral("offen"));
    ASSERT_TRUE(waitForLine("OFFEN"));
    EXPECT_TRUE(isPlainJet(rzt)); // open: decrypted in place, locked
    killChild();
    EXPECT_TRUE(isPlainJet(rzt)); // nothing protected it again
    EXPECT_EQ(readShownRows(), shownRows);
}

TEST_F(DataKill, KilledBeforeTheDecryptedFileIsOnDiskKeepsTheEncryptedOne)
{
    const QByteArray protectedBytes = readAll(rzt);
    startChild(QStringLiteral("fenster"));
    ASSERT_TRUE(waitForLine("FENSTER"));
    // The opening reads the plain file while its encrypted original still lies beside it.
    EXPECT_TRUE(isPlainJet(rzt));
    EXPECT_EQ(readAll(rzt + QStringLiteral("_tmp")), protectedBytes);
    killChild();
    // The next start's search keeps the encrypted file (the plain one was never confirmed
    // on disk): no plain copy left, no notice of an unprotected file, every row there.
    searchKeeps(protectedBytes);
}

TEST_F(DataKill, PlainTmpOfAFinishedEncryptionIsRemovedAtTheStart)
{
    // An encryption in place that ended before removing its plain source (a crash between
    // the two): the encrypted file is whole, its plain "_tmp" a copy of the grades in the
    // clear that the next start's search removes.
    const QByteArray protectedBytes = readAll(rzt);
    ASSERT_TRUE(DecryptNotendatei(rzt, rzt + QStringLiteral("_tmp"), GetSecretKeyDatei(), kPassphrase));
    ASSERT_TRUE(isPlainJet(rzt + QStringLiteral("_tmp")));
    searchKeeps(protectedBytes);
}

TEST_F(DataKill, KilledWhileWritingLosesAtMostTheWriteInFlight)
{
    std::mt19937 rng(20261212);
    int committed = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        output.clear();
        startChild(QStringLiteral("schreiben"));
        ASSERT_TRUE(waitForLine("1"));
        QThread::msleep(std::uniform_int_distribution<int>(20, 400)(rng));
        killChild();
        // The last number the child reported was committed; one more may have been.
        int reported = 0;
        for (const QByteArray& l : output.split('\n'))
            reported = std::max(reported, l.toInt());
        ASSERT_GT(reported, 0);
        // The engine's own check of the left file (its open rolls back a journal first).
        int code = -1;
        const QString check = wlqtest::runProgram(QStringLiteral(WLQ_BIN_DIR "/jettool"),
                                  {QStringLiteral("--password"), GetDBPasswoerter().aktuell, QStringLiteral("check"), rzt}, &code);
        EXPECT_EQ(code, 0) << qPrintable(check);
        int rows = -1;
        EXPECT_EQ(readShownRows(&rows), shownRows);
        EXPECT_GE(rows, committed + reported);
        EXPECT_LE(rows, committed + reported + 1);
        committed = rows;
    }
}

// Killed while writing, the file lies plain with the engine's journal beside it (the pages a
// write changes, pupil data among them). Protecting the left file first rolls the journal
// into it (or back) and removes it: nothing plain stays beside the protected file, and the
// file opens with every row.
TEST_F(DataKill, ProtectingAFileLeftByAKillRemovesItsJournal)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        output.clear();
        startChild(QStringLiteral("schreiben"));
        ASSERT_TRUE(waitForLine("1"));
        QThread::msleep(50 + 100 * round);
        killChild();
        const QString journal = rzt + QStringLiteral("-journal");
        ASSERT_TRUE(QFile::exists(journal)) << "a write leaves its journal while the file is open";
        ASSERT_TRUE(isPlainJet(rzt));
        {
            ScriptedDialogResponder dialogs;
            dialogs.answer(mrOK);
            ASSERT_TRUE(SchuetzeVerlassenDatei(rzt));
            EXPECT_EQ(dialogs.last().content, QStringLiteral("Sie ist jetzt wieder verschlüsselt."));
        }
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_FALSE(QFile::exists(journal)) << "the journal stayed beside the protected file";
        EXPECT_EQ(readShownRows(), shownRows);
    }
}

TEST_F(DataKill, KilledWhileOpeningOrClosingLeavesTheFileWhole)
{
    // The child decrypts, opens, closes and encrypts in a loop; killing it at random moments
    // hits every step of the protection in place.
    std::mt19937 rng(1212);
    int plain = 0, armoured = 0, interrupted = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        output.clear();
        startChild(QStringLiteral("wechseln"));
        ASSERT_TRUE(waitForLine("O"));
        QThread::msleep(std::uniform_int_distribution<int>(0, 300)(rng));
        killChild();
        if (QFile::exists(rzt + QStringLiteral("_tmp")))
            ++interrupted;
        else if (isPlainJet(rzt))
            ++plain;
        else
            ++armoured;
        EXPECT_EQ(readShownRows(), shownRows);
    }
    std::printf("killed with the file plain %d, protected %d, in the middle of a step %d times\n", plain, armoured,
                interrupted);
}

} // namespace
