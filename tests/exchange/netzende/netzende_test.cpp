// Network work whose host name's look-up never returns (as on a network whose name server
// swallows the question): a cancel ends the connection at once (FTP and SFTP), and at the
// program's end the process ends by itself after a few seconds at most, also when the work
// is a bare look-up that nothing cancels. The child (wlq-netz-kind) runs in a network
// namespace of its own, so not even a name server's question leaves it; the look-up hangs
// because HOSTALIASES names a FIFO that nobody opens for writing (glibc opens it before it
// asks any name server).
#include "exchange/netzlauf.h"
#include "support/testdir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Far beyond what an end may take on a loaded machine; only work that never ends reaches it.
constexpr int kGrenzeMs = 45000;

struct Lauf {
    bool gestartet = false;
    bool vonSelbstBeendet = false;
    int exitCode = -1;
    qint64 ms = 0; // from the start of the child to its end
    QByteArray ausgabe;
    QByteArray fehler;
};

class NetzEnde : public ::testing::Test {
protected:
    void SetUp() override
    {
        fifo = wlqtest::caseDir() + QStringLiteral("/hostaliases");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    void TearDown() override { QFile::remove(fifo); }

    // Runs the child in the mode; it must start and end by itself, with exit code 0.
    void lauf(const QString& modus, Lauf& l)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOSTALIASES"), fifo);
        p.setProcessEnvironment(env);
        QElapsedTimer uhr;
        uhr.start();
        p.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("--"),
                                            QStringLiteral(WLQ_BIN_DIR "/wlq-netz-kind"), modus});
        l.gestartet = p.waitForStarted(10000);
        ASSERT_TRUE(l.gestartet) << "unshare --net cannot start";
        l.vonSelbstBeendet = p.waitForFinished(kGrenzeMs);
        l.ms = uhr.elapsed();
        if (!l.vonSelbstBeendet) {
            p.kill();
            p.waitForFinished(10000);
        }
        l.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        l.ausgabe = p.readAllStandardOutput();
        l.fehler = p.readAllStandardError();
        ASSERT_TRUE(l.vonSelbstBeendet) << "still waiting after " << kGrenzeMs << " ms: " << l.ausgabe.constData()
                                        << l.fehler.constData();
        EXPECT_EQ(l.exitCode, 0) << l.fehler.constData();
    }

    QString fifo;
};

// The cancel (Escape) while the look-up hangs ends verbinden() at once, as cancelled.
TEST_F(NetzEnde, ACancelEndsTheConnectionWhileTheHostNameLookUpHangs)
{
    for (const char* modus : {"ftp-abbruch", "sftp-abbruch"}) {
        SCOPED_TRACE(modus);
        Lauf l;
        ASSERT_NO_FATAL_FAILURE(lauf(QString::fromLatin1(modus), l));
        const QList<QByteArray> zeilen = l.ausgabe.trimmed().split('\n');
        ASSERT_EQ(zeilen.size(), 2) << l.ausgabe.constData() << l.fehler.constData();
        EXPECT_EQ(zeilen[0], "START");
        const QList<QByteArray> ende = zeilen[1].split(' ');
        ASSERT_GE(ende.size(), 3) << zeilen[1].constData();
        EXPECT_EQ(ende[0], "ENDE");
        EXPECT_EQ(ende[2], "abgebrochen") << zeilen[1].constData();
        // A cancel looks at its flag every tenth of a second; far below the look-up's
        // nothing-ever and the connection's time-out of 30 s.
        EXPECT_LT(ende[1].toLongLong(), 10000) << zeilen[1].constData();
    }
}

// The program's end (the application quits) while the look-up hangs: the process ends by
// itself - at once where the connection's cancel reaches the look-up, within the end's wait
// where nothing does.
TEST_F(NetzEnde, TheProgramEndsWhileTheHostNameLookUpHangs)
{
    for (const char* modus : {"ftp-ende", "sftp-ende", "haengt"}) {
        SCOPED_TRACE(modus);
        Lauf l;
        ASSERT_NO_FATAL_FAILURE(lauf(QString::fromLatin1(modus), l));
        EXPECT_TRUE(l.ausgabe.startsWith("START")) << l.ausgabe.constData();
        if (QByteArray(modus) == "haengt") {
            // The end's wait ran out: the process ended there, never back from the work.
            EXPECT_FALSE(l.ausgabe.contains("ENDE")) << l.ausgabe.constData();
            EXPECT_TRUE(l.fehler.contains("network work did not end within")) << l.fehler.constData();
            EXPECT_GE(l.ms, wlq::kEndeWartezeitMs);
        } else {
            EXPECT_TRUE(l.ausgabe.contains("ENDE")) << l.ausgabe.constData() << l.fehler.constData();
        }
    }
}

} // namespace
