// The end the system asks for: SIGTERM (logout, shutdown), SIGHUP and SIGINT sent to a
// teacher's session at several moments. Each must end the program on its own (not killed by
// the signal) and leave the grade file protected with nothing plain beside it (no "_tmp",
// no journal, no marker of an open file); a grade typed into the open editor is stored as
// on "Beenden". The real program is sent the signals at its login, after the start-up found
// the plain file of an interrupted close and protected it before showing anything.
#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace wlq;

namespace {

const QString kPasswort = QStringLiteral("Demo#2026");
const QString kPassphrase = QStringLiteral("Zensur-Probe-2025"); // wlq-sample's

struct Signal {
    const char* name;
    int nummer;
};
const Signal kSignale[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}};

class SitzungKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        // The keys of the encrypted settings files, as the program takes them.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        sv = wlqtest::caseDir();
    }
    void TearDown() override
    {
        if (kind && kind->state() != QProcess::NotRunning) {
            kind->kill();
            kind->waitForFinished(10000);
        }
        WLQDat = TWLQDat();
        TabellenListe.clear();
        pgp::forgetUnlockedKeys();
        ResetActiveKeyConfig();
        if (umaskGesetzt)
            ::umask(umaskVorher);
    }
    void neueDaten()
    {
        ASSERT_EQ(wlqtest::makeDemoData(sv, kPasswort), QString());
        rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
        ASSERT_TRUE(IsPGPDatei(rzt));
    }
    void starte(const QString& programm, const QStringList& args)
    {
        ausgabe.clear();
        kind = std::make_unique<QProcess>();
        kind->setProcessChannelMode(QProcess::SeparateChannels);
        kind->setWorkingDirectory(sv);
        kind->start(programm, args);
        ASSERT_TRUE(kind->waitForStarted(10000)) << qPrintable(programm) << " missing";
    }
    // The line starting with `anfang` the child wrote; '' when it ended or took too long.
    QByteArray warteAufZeile(const QByteArray& anfang, int ms = 120000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            ausgabe += kind->readAllStandardOutput();
            for (const QByteArray& z : ausgabe.split('\n'))
                if (z.startsWith(anfang))
                    return z;
            if (kind->state() == QProcess::NotRunning)
                break;
            kind->waitForReadyRead(50);
        }
        ADD_FAILURE() << "child: " << ausgabe.constData() << kind->readAllStandardError().constData();
        return {};
    }
    // Sends the signal; the program must end on its own within 30 s.
    void sende(int nummer, const QList<int>& codes = {0})
    {
        ASSERT_EQ(::kill(pid_t(kind->processId()), nummer), 0);
        ASSERT_TRUE(kind->waitForFinished(30000)) << "still running after the signal";
        const QByteArray err = kind->readAllStandardError();
        EXPECT_EQ(kind->exitStatus(), QProcess::NormalExit) << "ended by the signal itself: " << err.constData();
        EXPECT_TRUE(codes.contains(kind->exitCode())) << kind->exitCode() << err.constData();
    }
    // The grade file protected, nothing of it plain beside it.
    void nurGeschuetzt()
    {
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_FALSE(wlqtest::isPlainJet(rzt));
        const QStringList neben = QDir(sv + QStringLiteral("/Noten")).entryList(QDir::Files | QDir::Hidden)
                                      .filter(QStringLiteral("mue_2025_1.rzt"));
        EXPECT_EQ(neben, QStringList{QStringLiteral("mue_2025_1.rzt")}) << qPrintable(neben.join(u' '));
    }
    // The grade of a row as the file holds it.
    QString note(int leistungId)
    {
        WLQDat.KeyPath = sv + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        ScriptedDialogResponder still;
        TdmWLQ dm;
        if (!dm.OpenDBRZT(rzt))
            return QStringLiteral("<does not open>");
        QList<tLeistung> ld;
        dm.GetlstLeistungsdaten(ld);
        QString n = QStringLiteral("<no row>");
        for (const tLeistung& l : ld)
            if (l.Leistung_ID == leistungId)
                n = l.NotenKrz;
        EXPECT_EQ(dm.CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
        return n;
    }

    QString sv, rzt;
    mode_t umaskVorher = 0;
    bool umaskGesetzt = false;
    std::unique_ptr<QProcess> kind;
    QByteArray ausgabe;
};

// The file open in the grids, and a grade in the open editor: every signal ends the session
// as "Beenden" does.
TEST_F(SitzungKill, ASignalDuringTheSessionLeavesOnlyTheProtectedFile)
{
    for (const Signal& s : kSignale) {
        for (const char* moment : {"offen", "editor"}) {
            SCOPED_TRACE(std::string(s.name) + " " + moment);
            ASSERT_NO_FATAL_FAILURE(neueDaten());
            starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QString::fromLatin1(moment)});
            const QByteArray zeile = warteAufZeile(std::string(moment) == "editor" ? "EDITOR" : "OFFEN");
            ASSERT_FALSE(zeile.isEmpty());
            EXPECT_TRUE(wlqtest::isPlainJet(rzt)) << "open: plain";
            sende(s.nummer);
            nurGeschuetzt();
            if (std::string(moment) == "editor") {
                EXPECT_EQ(note(zeile.mid(7).toInt()), QStringLiteral("2")) << "the editor's grade stored";
            }
        }
    }
}

// An interrupted close left the plain file as "_tmp": the real program protects it at once
// when it puts it back, before the sign-on asks anything, and a signal at the login ends the
// program with only the protected file.
TEST_F(SitzungKill, TheRealProgramProtectsARecoveredFileBeforeTheLogin)
{
    for (const Signal& s : kSignale) {
        SCOPED_TRACE(s.name);
        ASSERT_NO_FATAL_FAILURE(neueDaten());
        const QString tmp = rzt + QStringLiteral("_tmp");
        {
            WLQDat.KeyPath = sv + QStringLiteral("/Key/");
            WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
            WLQDat.Lehrer.PGPPassphrase = kPassphrase;
            ScriptedDialogResponder still;
            ASSERT_TRUE(DecryptNotendatei(rzt, tmp));
            ASSERT_TRUE(QFile::remove(rzt));
            SetzeOffenMarke(rzt, true);
            WLQDat = TWLQDat();
        }
        ASSERT_TRUE(wlqtest::isPlainJet(tmp));
        const QByteArray iniVorher = [&] {
            QFile f(sv + QStringLiteral("/Ini/WLQ.ini"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq"),
               {QStringLiteral("SV=") + sv + QStringLiteral("/"), QStringLiteral("BN=MUE"), QStringLiteral("PW=") + kPasswort});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && !(IsPGPDatei(rzt) && !QFile::exists(tmp)) && kind->state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(IsPGPDatei(rzt)) << "not protected before the login";
        QThread::msleep(1500); // the start-up goes on to the login, which waits
        ASSERT_EQ(kind->state(), QProcess::Running) << kind->readAllStandardError().constData();
        sende(s.nummer, {0, 1}); // 1: it came while the start-up was still busy and stopped it
        nurGeschuetzt();
        QFile f(sv + QStringLiteral("/Ini/WLQ.ini"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), iniVorher) << "nothing written before the sign-on";
    }
}

// Under the usual umask 022 a whole session (the sample data made, sign-on, a backup, a grade
// written, the end by SIGTERM) leaves nothing of the data folder readable or writable by
// group or others: every file and folder is listed with its mode.
TEST_F(SitzungKill, ASessionUnderUmask022LeavesNothingForOthers)
{
    umaskVorher = ::umask(022);
    umaskGesetzt = true;
    ASSERT_NO_FATAL_FAILURE(neueDaten());
    starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("alles")});
    const QByteArray zeile = warteAufZeile("EDITOR");
    ::umask(umaskVorher);
    umaskGesetzt = false;
    ASSERT_FALSE(zeile.isEmpty());
    sende(SIGTERM);
    nurGeschuetzt();
    EXPECT_EQ(QDir(sv + QStringLiteral("/Sicherung")).entryList(QDir::Files).size(), 1) << "the backup";

    QStringList alle, offen;
    QDirIterator it(sv, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0);
        const QString zeile = QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0') + u' '
                              + p.mid(sv.size() + 1);
        alle << zeile;
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 077))
            offen << zeile;
    }
    alle.sort();
    std::printf("%s\n", qPrintable(alle.join(u'\n')));
    EXPECT_GT(alle.size(), 10);
    for (const char* muss : {"Key/MUE.skr", "Ini/WLQ.ini", "Ini/wlq_vd.ini", "Noten/mue_2025_1.rzt", "Prot/LProt.Dat"})
        EXPECT_TRUE(alle.filter(QString::fromLatin1(muss)).size() == 1) << muss;
    EXPECT_TRUE(offen.isEmpty()) << "readable or writable by others:\n" << qPrintable(offen.join(u'\n'));
}

} // namespace
