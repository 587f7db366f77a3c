// The end the system asks for: SIGTERM (logout, shutdown), SIGHUP and SIGINT sent to a
// teacher's session at several moments. Each must end the program on its own (not killed by
// the signal) and leave the grade file protected with nothing plain beside it (no "_tmp",
// no journal, no marker of an open file); a grade typed into the open editor is stored as
// on "Beenden", and so is a value in the open editor of every other window. The real program
// is sent the signals at its login, after the start-up found the plain file of an
// interrupted close and protected it before showing anything. On a full grade or data folder,
// where the grade file cannot be protected at the end, the end (Alt+F4 or a signal, also one
// that comes while the error is on screen) leaves the marker and the settings files whole, and
// the next start protects the file before its login; a signal ends the program also while a
// message of the busy start-up waits for an answer, and cancels a transfer that stalls.
// The loss of the display (the test's own X server killed under the program) ends the session
// the same way.
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/protect/armor.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/gradeserver.h"
#include "support/kleinesdateisystem.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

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
    void neueDaten(const std::function<void(TWLQDat&)>& einstellungen = {}, const QStringList& extra = {})
    {
        ASSERT_EQ(wlqtest::makeDemoData(sv, kPasswort, einstellungen, extra), QString());
        rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
        ASSERT_TRUE(IsPGPDatei(rzt));
    }
    // The grade folder moved onto a small file system of its own (3 MB), the files as they were.
    void notenAuf(std::unique_ptr<wlqtest::KleinesDateisystem>& fs)
    {
        QString fehler;
        fs = wlqtest::kleinesDateisystemStatt(sv + QStringLiteral("/Noten"), 3 * 1024 * 1024, &fehler);
        ASSERT_TRUE(fs) << qPrintable(fehler);
    }
    // umgebung: extra variables as "NAME=value" over the system's environment.
    void starte(const QString& programm, const QStringList& args, const QStringList& umgebung)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& e : umgebung)
            env.insert(e.section(u'=', 0, 0), e.section(u'=', 1));
        starte(programm, args, env);
    }
    void starte(const QString& programm, const QStringList& args,
                const QProcessEnvironment& umgebung = QProcessEnvironment::systemEnvironment())
    {
        ausgabe.clear();
        fehlerausgabe.clear();
        kind = std::make_unique<QProcess>();
        kind->setProcessChannelMode(QProcess::SeparateChannels);
        kind->setProcessEnvironment(umgebung);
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
    // Sends the signal; the program must end on its own within `ms`.
    void sende(int nummer, const QList<int>& codes = {0}, int ms = 30000)
    {
        ASSERT_EQ(::kill(pid_t(kind->processId()), nummer), 0);
        ASSERT_NO_FATAL_FAILURE(endet(codes, ms));
    }
    // The child ends on its own within `ms`, with one of the exit codes.
    void endet(const QList<int>& codes = {0}, int ms = 30000)
    {
        ASSERT_TRUE(kind->waitForFinished(ms)) << "still running after " << ms << " ms: " << ausgabe.constData()
                                               << kind->readAllStandardOutput().constData();
        ausgabe += kind->readAllStandardOutput();
        const QByteArray err = kind->readAllStandardError();
        fehlerausgabe += err;
        EXPECT_EQ(kind->exitStatus(), QProcess::NormalExit) << "ended by the signal itself: " << err.constData();
        EXPECT_TRUE(codes.contains(kind->exitCode())) << kind->exitCode() << err.constData();
    }
    // A plain copy of the protected grade file, for mdb-export.
    QString klarKopie()
    {
        WLQDat.KeyPath = sv + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPassphrase;
        ScriptedDialogResponder still;
        const QString kopie = sv + QStringLiteral("/klar.rzt");
        QFile::remove(kopie);
        EXPECT_TRUE(DecryptNotendatei(rzt, kopie));
        return kopie;
    }
    // The row of `tabelle` whose `spalte` holds `wert`, read with mdb-export.
    QHash<QString, QString> dateiZeile(const QString& tabelle, const QString& spalte, const QString& wert)
    {
        QString fehler;
        const auto zeilen = wlqtest::mdbExportRows(klarKopie(), tabelle, &fehler);
        EXPECT_TRUE(fehler.isEmpty()) << qPrintable(fehler);
        for (const auto& z : zeilen)
            if (z.value(spalte) == wert)
                return z;
        ADD_FAILURE() << "no row " << qPrintable(spalte) << "=" << qPrintable(wert) << " in " << qPrintable(tabelle);
        return {};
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
    QByteArray fehlerausgabe; // the child's standard error, once it ended
};

// An X server of the test's own: Xvfb on a free display number, which it picks and names on
// its standard output.
class EigenesX {
public:
    ~EigenesX()
    {
        if (x.state() != QProcess::NotRunning) {
            x.kill();
            x.waitForFinished(10000);
        }
    }
    // "" or what went wrong.
    QString start()
    {
        x.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                          QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                          QStringLiteral("1280x1024x24")});
        if (!x.waitForStarted(10000))
            return QStringLiteral("Xvfb does not start: ") + x.errorString();
        QByteArray zahl;
        QElapsedTimer t;
        t.start();
        while (!zahl.endsWith('\n') && t.elapsed() < 30000 && x.state() == QProcess::Running) {
            x.waitForReadyRead(100);
            zahl += x.readAllStandardOutput();
        }
        bool ok = false;
        zahl.trimmed().toInt(&ok);
        if (!ok)
            return QStringLiteral("Xvfb named no display: ") + QString::fromLocal8Bit(x.readAllStandardError());
        display = QStringLiteral(":") + QString::fromLatin1(zahl.trimmed());
        return {};
    }
    pid_t pid() const { return pid_t(x.processId()); }
    bool endet() { return x.waitForFinished(30000); }

    QString display;

private:
    QProcess x;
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

// A grade the check refuses in the open editor at the signal: its pick list would wait for an
// answer. The end asks nothing, stores nothing of it and ends with the file protected.
TEST_F(SitzungKill, ARefusedGradeInTheEditorAtTheSignalAsksNothing)
{
    ASSERT_NO_FATAL_FAILURE(neueDaten());
    starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("editor-falsch")});
    const QByteArray zeile = warteAufZeile("EDITOR");
    ASSERT_FALSE(zeile.isEmpty());
    ASSERT_NO_FATAL_FAILURE(sende(SIGTERM, {0}, 15000));
    nurGeschuetzt();
    EXPECT_EQ(note(zeile.mid(7).toInt()), QString()) << "refused: nothing stored";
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

// The grade folder, or the whole data folder, full at the end: the file cannot be protected,
// nor the settings written. Ended by Alt+F4 (every question answered with Enter), by SIGTERM
// (also with a grade in the open cell editor that the file cannot take),
// or by SIGTERM while the error is on screen, the program ends (the signal within 15 s) with
// the plain file and its marker, and both settings files still whole (they decrypt and hold
// their sections); once there is space again, the next start protects the file - armoured,
// as the program writes it - before its login shows, also when the login is then cancelled.
TEST_F(SitzungKill, AProtectionThatFailsAtTheEndIsDoneByTheNextStartBeforeTheLogin)
{
    struct Fall {
        const char* name;
        const char* modus;
        bool signal;           // SIGTERM
        bool meldungAbwarten;  // sent once the error is on screen
        bool ganzerOrdner;     // the whole data folder on the small file system, not only "Noten"
    };
    const Fall faelle[] = {
        {"Alt+F4", "schliessen", false, false, false},
        {"SIGTERM", "offen", true, false, false},
        {"SIGTERM at the error", "schliessen-offen", true, true, false},
        {"Alt+F4, whole data folder", "schliessen", false, false, true},
        {"SIGTERM, whole data folder", "offen", true, false, true},
        // A grade in the open cell editor that the full disk does not take: the signal's end
        // does not wait for it.
        {"SIGTERM, value in the editor", "editor", true, false, false},
    };
    const QString basis = sv;
    const QByteArray fehler = "DIALOG Fehler beim Verschlüsseln der Datei|";
    int n = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sv = basis + u'/' + QString::number(++n);
        // The missing-grades question would wait on screen before the error does.
        ASSERT_NO_FATAL_FAILURE(neueDaten([&](TWLQDat& d) { d.NotenCheck = !f.meldungAbwarten; }));
        const QString ini = sv + QStringLiteral("/Ini/WLQ.ini"), vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
        std::unique_ptr<wlqtest::KleinesDateisystem> fs;
        if (f.ganzerOrdner) {
            QString fehlerText;
            fs = wlqtest::kleinesDateisystemStatt(sv, 3 * 1024 * 1024, &fehlerText);
            ASSERT_TRUE(fs) << qPrintable(fehlerText);
        } else {
            ASSERT_NO_FATAL_FAILURE(notenAuf(fs));
        }
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QString::fromLatin1(f.modus)});
        const bool editor = std::string(f.modus) == "editor";
        ASSERT_FALSE(warteAufZeile(editor ? "EDITOR" : "OFFEN").isEmpty());
        ASSERT_TRUE(fs->fill());
        if (std::string(f.modus) != "offen" && !editor) {
            kind->write("schliessen\n");
            kind->waitForBytesWritten(5000);
        }
        if (f.meldungAbwarten) {
            ASSERT_FALSE(warteAufZeile(fehler, 30000).isEmpty());
        }
        QElapsedTimer t;
        t.start();
        if (f.signal) {
            ASSERT_NO_FATAL_FAILURE(sende(SIGTERM, {0}, 15000));
        } else {
            ASSERT_NO_FATAL_FAILURE(endet({0}, 30000));
            EXPECT_TRUE(ausgabe.contains(fehler)) << ausgabe.constData();
            if (f.ganzerOrdner) {
                EXPECT_TRUE(ausgabe.contains("DIALOG |Fehler beim Zugriff auf die Verbindungsdatei!"))
                    << "the settings were written on the full disk, and failed: " << ausgabe.constData();
            }
        }
        std::printf("%s: ended %lld ms after the signal or the close\n", f.name, static_cast<long long>(t.elapsed()));
        if (f.signal && !f.meldungAbwarten) {
            EXPECT_FALSE(ausgabe.contains("DIALOG ")) << "a signal asks nothing: " << ausgabe.constData();
        }
        EXPECT_TRUE(wlqtest::isPlainJet(rzt)) << "not protected on the full disk";
        EXPECT_TRUE(OffenMarkeVorhanden(rzt)) << "the marker of the file left plain";
        // Both settings files whole: they decrypt, and hold what the sign-on needs.
        for (const QString& datei : {ini, vd}) {
            SCOPED_TRACE(datei.toStdString());
            EXPECT_GT(QFileInfo(datei).size(), 0);
            try {
                EXPECT_FALSE(EncryptedIniFile(datei, datei == ini ? ProgramIniKey() : IniSchluessel).ReadSections().isEmpty());
            } catch (const IniError& e) {
                ADD_FAILURE() << "does not decrypt: " << e.what();
            }
        }
        tLehrer lehrer;
        tFTPVD ftp;
        EXPECT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, lehrer, ftp));
        EXPECT_EQ(lehrer.Kuerzel, QStringLiteral("MUE"));

        fs->release();
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("login")});
        EXPECT_EQ(warteAufZeile("LOGIN"), QByteArray("LOGIN mue_2025_1.rzt armour"));
        ASSERT_NO_FATAL_FAILURE(endet({0, 1}));
        nurGeschuetzt();
        kind.reset();
    }
}

// A message of the start-up waits on screen while the start-up holds the busy flag (a
// settings file cut short by a full disk): a signal ends the program within 15 s all the
// same, with nothing of the grade file left plain.
TEST_F(SitzungKill, ASignalEndsTheProgramWhileTheBusyStartUpShowsAMessage)
{
    ASSERT_NO_FATAL_FAILURE(neueDaten());
    {
        QFile ini(sv + QStringLiteral("/Ini/WLQ.ini"));
        ASSERT_TRUE(ini.open(QIODevice::ReadWrite));
        ASSERT_TRUE(ini.resize(ini.size() / 2));
    }
    starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("offen")});
    ASSERT_FALSE(warteAufZeile("DIALOG |Fehler beim Zugriff auf die Verbindungsdatei!").isEmpty());
    QThread::msleep(300); // the message is open and waits
    ASSERT_EQ(kind->state(), QProcess::Running);
    sende(SIGTERM, {0, 1}, 15000);
    nurGeschuetzt();
}

// A value typed into the open cell or field editor of each window (without leaving it), then
// SIGTERM: the file holds it afterwards, as when the window is closed before "Beenden". The
// read-only section values have nothing to store but their window's place.
TEST_F(SitzungKill, ASignalStoresTheValueInTheOpenEditorOfEveryWindow)
{
    struct Fall {
        const char* modus;
        const char* tabelle;  // '' : the window's place in the settings
        const char* schluessel;
        const char* feld;
    };
    const Fall faelle[] = {
        {"klassenleitung", "Kopfnoten", "S_GUID", "SumFehlstd"},
        {"foerdern", "Foerdermassnahmen", "GU_ID", "Methodische_Komp"},
        {"zp", "SchuelerBKFaecher", "ID", "NoteSchriftlich"},
        {"bemerkung", "SchuelerLeistungsDaten", "Leistung_ID", "Lernentw"},
        {"kompetenzen", "SchuelerLeistungsDaten", "Leistung_ID", "Lernentw"},
        {"abschnitt", "", "", ""},
    };
    const QString basis = sv;
    const auto fall = [&](const Fall& f) {
        sv = basis + u'/' + QString::fromLatin1(f.modus);
        ASSERT_NO_FATAL_FAILURE(neueDaten());
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QString::fromLatin1(f.modus)});
        const QByteArray zeile = warteAufZeile("EDITOR");
        ASSERT_FALSE(zeile.isEmpty());
        // "EDITOR <key> <value>"
        const QString rest = QString::fromUtf8(zeile.mid(7));
        const QString schluessel = rest.section(u' ', 0, 0);
        const QString wert = rest.section(u' ', 1);
        sende(SIGTERM, {0}, 15000);
        nurGeschuetzt();
        if (*f.tabelle == 0) {
            TWLQDat d;
            d.IniPath = sv + QStringLiteral("/Ini/");
            bool neu = false;
            ReadEinstellungen(d, neu);
            EXPECT_EQ(QStringLiteral("%1x%2").arg(d.LAParaFenster.W).arg(d.LAParaFenster.H), wert);
            return;
        }
        const QString gespeichert =
            dateiZeile(QString::fromLatin1(f.tabelle), QString::fromLatin1(f.schluessel), schluessel)
                .value(QString::fromLatin1(f.feld));
        if (std::string(f.modus) == "kompetenzen")
            EXPECT_TRUE(gespeichert.contains(wert)) << qPrintable(gespeichert);
        else
            EXPECT_EQ(gespeichert, wert);
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.modus);
        fall(f);
        kind.reset();
    }
}

// The display goes away while the grade file is open and a value waits in an open editor:
// the X server is killed (a crash) or ended (a logout that ends the display before the
// program), the value in the grade grid's cell editor or in the class-teacher window's (a
// modal window, with an event loop of its own). Qt ends the program from within its event
// loop ("The X11 connection broke"); the session ends first as at a signal: the value
// stored, the grade file closed and protected - armoured, no marker of an open file left -
// and the program gone on its own.
TEST_F(SitzungKill, TheLossOfTheDisplayStoresTheOpenEditorsValueAndProtectsTheFile)
{
    struct Fall {
        const char* name;
        int signal; // sent to the X server
        const char* modus;
    };
    const Fall faelle[] = {
        {"X server killed, grade editor", SIGKILL, "editor"},
        {"X server ended, grade editor", SIGTERM, "editor"},
        {"X server killed, class-teacher window", SIGKILL, "klassenleitung"},
    };
    const QString basis = sv;
    int n = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sv = basis + u'/' + QString::number(++n);
        ASSERT_NO_FATAL_FAILURE(neueDaten());
        EigenesX x;
        const QString fehler = x.start();
        ASSERT_TRUE(fehler.isEmpty()) << qPrintable(fehler);
        QProcessEnvironment umgebung = QProcessEnvironment::systemEnvironment();
        umgebung.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        umgebung.insert(QStringLiteral("DISPLAY"), x.display);
        umgebung.remove(QStringLiteral("WAYLAND_DISPLAY"));
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QString::fromLatin1(f.modus)}, umgebung);
        const QByteArray zeile = warteAufZeile("EDITOR");
        ASSERT_FALSE(zeile.isEmpty());
        ASSERT_TRUE(wlqtest::isPlainJet(rzt)) << "open: plain";
        // "EDITOR <key> [<value>]"
        const QString rest = QString::fromUtf8(zeile.mid(7));
        const QString schluessel = rest.section(u' ', 0, 0);
        const QString wert = rest.section(u' ', 1);

        ASSERT_EQ(::kill(x.pid(), f.signal), 0);
        ASSERT_TRUE(x.endet());
        QElapsedTimer t;
        t.start();
        ASSERT_NO_FATAL_FAILURE(endet({0}, 30000));
        std::printf("%s: ended %lld ms after the X server\n", f.name, static_cast<long long>(t.elapsed()));
        EXPECT_TRUE(fehlerausgabe.contains("The X11 connection broke")) << "not Qt's end: " << fehlerausgabe.constData();
        nurGeschuetzt();
        {
            QFile datei(rzt);
            ASSERT_TRUE(datei.open(QIODevice::ReadOnly));
            EXPECT_TRUE(pgp::startsAsArmor(datei.read(pgp::kArmorLookahead))) << "armoured, as the program writes it";
        }
        EXPECT_FALSE(OffenMarkeVorhanden(rzt)) << "no marker of an open file";
        if (!IsPGPDatei(rzt)) {
            kind.reset();
            continue; // left plain: the next start's recovery would ask, the value is not read
        }
        if (std::string(f.modus) == "editor")
            EXPECT_EQ(note(schluessel.toInt()), QStringLiteral("2")) << "the editor's grade stored";
        else
            EXPECT_EQ(dateiZeile(QStringLiteral("Kopfnoten"), QStringLiteral("S_GUID"), schluessel)
                          .value(QStringLiteral("SumFehlstd")),
                      wert);
        kind.reset();
    }
}

// A transfer that stalls - the grade file's "Download" from the server, its "Upload", the
// download of another grade file of the section by "Notenserver", the upload of the
// connection test - and SIGTERM while it hangs: the end cancels the transfer at once and lets
// its action unwind, then closes and protects the grade file as usual. The program ends
// within 15 s, asks nothing, and leaves nothing half written: no temporary file in the grade
// or temporary folder, no grade file under its real name in the server's upload folder (the
// upload's temporary name may stay there: the connection is gone, a later upload removes it).
TEST_F(SitzungKill, ASignalCancelsAStalledTransferAndEndsQuietly)
{
    struct Fall {
        const char* modus;
        const char* befehl; // the command that stalls on the server
    };
    const Fall faelle[] = {{"download", "RETR /download/mue_2025_1.rzt"},
                           {"upload", "STOR /upload/"},
                           {"notenserver", "RETR /download/mue_2025_1_kurs.rzt"},
                           {"verbindungstest", "STOR /upload/"}};
    const QString basis = sv;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.modus);
        sv = basis + u'/' + QString::fromLatin1(f.modus);
        ASSERT_NO_FATAL_FAILURE(neueDaten({}, {QStringLiteral("--server")}));
        wlqtest::GradeServer gs;
        wlqtest::GradeServerOptions o;
        o.stallRetr = {QStringLiteral("download/mue_2025_1.rzt"), QStringLiteral("download/mue_2025_1_kurs.rzt")};
        o.stallStor = {QStringLiteral("upload")};
        ASSERT_TRUE(gs.start(wlqtest::ServerArt::Ftp, basis + QStringLiteral("/server-") + QString::fromLatin1(f.modus), o))
            << qPrintable(gs.error());
        // The section's delivery window open whatever the day.
        {
            EncryptedIniFile la(sv + QStringLiteral("/Server/lernabschnittsdaten.dat"), IniSchluessel);
            la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Beginn"), QStringLiteral("01.01.2000 08:00"));
            la.WriteString(QStringLiteral("Zeitfenster"), QStringLiteral("Ende"), QStringLiteral("31.12.2099 18:00"));
            la.UpdateFile();
        }
        gs.files().putTree(sv + QStringLiteral("/Server"));
        ASSERT_TRUE(gs.files().exists(QStringLiteral("download/mue_2025_1.rzt")));
        // The connection file names the test server.
        const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
        tLehrer lehrer;
        tFTPVD ftp;
        ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, lehrer, ftp));
        gs.vd.HomeDir = QStringLiteral("/");
        ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, lehrer, gs.vd));

        const auto namen = [&](const QString& ordner) {
            return QDir(sv + u'/' + ordner).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        };
        const QStringList notenVorher = namen(QStringLiteral("Noten"));
        const QStringList tempVorher = namen(QStringLiteral("Temp"));
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QString::fromLatin1(f.modus)});
        ASSERT_FALSE(warteAufZeile("AKTION").isEmpty());
        // The transfer hangs on the server.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000 && !gs.serverLog().contains(QLatin1String(f.befehl))
               && kind->state() == QProcess::Running)
            QThread::msleep(50);
        ASSERT_TRUE(gs.serverLog().contains(QLatin1String(f.befehl))) << qPrintable(gs.serverLog());
        QThread::msleep(500);
        ASSERT_EQ(kind->state(), QProcess::Running);
        // Everything the child wrote before the signal.
        do
            ausgabe += kind->readAllStandardOutput();
        while (kind->waitForReadyRead(300));
        const qsizetype vorDemSignal = ausgabe.size();

        t.restart();
        ASSERT_NO_FATAL_FAILURE(sende(SIGTERM, {0}, 15000));
        std::printf("%s: ended %lld ms after the signal\n", f.modus, static_cast<long long>(t.elapsed()));
        EXPECT_FALSE(ausgabe.mid(vorDemSignal).contains("DIALOG ")) << "a signal asks nothing: " << ausgabe.constData();
        EXPECT_TRUE(ausgabe.contains("AKTION-ENDE")) << "the transfer unwound before the end: " << ausgabe.constData();
        nurGeschuetzt();
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        EXPECT_EQ(namen(QStringLiteral("Noten")).join(u' ').toStdString(), notenVorher.join(u' ').toStdString())
            << "nothing half written left in the grade folder";
        EXPECT_EQ(namen(QStringLiteral("Temp")).join(u' ').toStdString(), tempVorher.join(u' ').toStdString())
            << "nothing left in the temporary folder";
        EXPECT_FALSE(gs.files().exists(QStringLiteral("upload/mue_2025_1.rzt"))) << "nothing under the real name";
        kind.reset();
    }
}

// The computer's clock is wrong: behind the key's creation (a dead clock battery, an hour
// off) or past what OpenPGP counts (2106). The real clock of the session is faked
// (libfaketime). The backup is made, and a grade typed is stored and protected at the end
// (SIGTERM) as under the right clock; a plain file left by a crash is protected by the next
// start under that clock before its login.
TEST_F(SitzungKill, AWrongClockLeavesTheGradesProtected)
{
    const QString faketime = QStringLiteral("/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1");
    ASSERT_TRUE(QFileInfo::exists(faketime)) << "libfaketime is missing (scripts/setup.sh installs it)";
    struct Fall {
        const char* name;
        const char* uhr; // FAKETIME
    };
    const Fall faelle[] = {
        {"2000-01-01 00:00:30", "@2000-01-01 00:00:30"},
        {"an hour behind the key's creation", "-1h"},
        {"past 2106", "@2107-01-01 00:00:00"},
    };
    const QString basis = sv;
    int n = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        sv = basis + u'/' + QString::number(++n);
        ASSERT_NO_FATAL_FAILURE(neueDaten());
        // Under AddressSanitizer the preloaded library comes before its runtime: allowed here.
        const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        const QStringList uhr = {QStringLiteral("LD_PRELOAD=") + faketime, QStringLiteral("FAKETIME=") + QString::fromLatin1(f.uhr),
                                 QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1"),
                                 QStringLiteral("ASAN_OPTIONS=") + asan + (asan.isEmpty() ? "" : ":")
                                     + QStringLiteral("verify_asan_link_order=0")};
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("alles")}, uhr);
        const QByteArray zeile = warteAufZeile("EDITOR");
        ASSERT_FALSE(zeile.isEmpty());
        ASSERT_NO_FATAL_FAILURE(sende(SIGTERM));
        EXPECT_FALSE(kind->readAllStandardError().contains("Verschl")) << "no protection failed";
        nurGeschuetzt();
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        const QStringList sicherungen = QDir(sv + QStringLiteral("/Sicherung")).entryList(QDir::Files);
        ASSERT_EQ(sicherungen.size(), 1) << "the backup";
        EXPECT_TRUE(IsVerschluesseltePGPDatei(sv + QStringLiteral("/Sicherung/") + sicherungen.first()));
        EXPECT_EQ(note(zeile.mid(7).toInt()), QStringLiteral("2")) << "the grade stored";
        const QString lprot = [&] {
            QFile log(sv + QStringLiteral("/Prot/LProt.Dat"));
            return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
        }();
        EXPECT_FALSE(lprot.contains(QStringLiteral("konnte nicht verschl"))) << qPrintable(lprot);

        // Left plain by a crash, with its marker: the next start under that clock protects it.
        {
            WLQDat.KeyPath = sv + QStringLiteral("/Key/");
            WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
            WLQDat.Lehrer.PGPPassphrase = kPassphrase;
            ScriptedDialogResponder still;
            ASSERT_TRUE(DecryptNotendatei(rzt));
            SetzeOffenMarke(rzt, true);
            WLQDat = TWLQDat();
        }
        ASSERT_TRUE(wlqtest::isPlainJet(rzt));
        starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("login")}, uhr);
        EXPECT_EQ(warteAufZeile("LOGIN"), QByteArray("LOGIN mue_2025_1.rzt armour"));
        ASSERT_NO_FATAL_FAILURE(endet({0, 1}));
        nurGeschuetzt();
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
        kind.reset();
    }
}

// The grade file cannot be decrypted (its message is cut short) and the error is on screen
// when SIGTERM comes: the program ends at once, the action log holds the error, the file
// stays as it was, and no marker claims it was left plain.
TEST_F(SitzungKill, ASignalWhileTheOpeningsErrorIsShownLeavesItInTheLog)
{
    ASSERT_NO_FATAL_FAILURE(neueDaten());
    QByteArray beschaedigt;
    {
        QFile f(rzt);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray ganz = f.readAll();
        beschaedigt = ganz.left(ganz.size() / 2) + "\r\n-----END PGP MESSAGE-----\r\n";
        ASSERT_TRUE(f.resize(0));
        ASSERT_TRUE(f.seek(0));
        ASSERT_EQ(f.write(beschaedigt), beschaedigt.size());
    }
    const QString lprotDatei = sv + QStringLiteral("/Prot/LProt.Dat");
    QFile::remove(lprotDatei);
    starte(QStringLiteral(WLQ_BIN_DIR "/wlq-sitzung-kind"), {sv, kPasswort, QStringLiteral("offen")});
    ASSERT_FALSE(warteAufZeile("DIALOG Fehler beim Entschlüsseln der Datei|").isEmpty());
    QThread::msleep(300); // the message is open and waits
    ASSERT_EQ(kind->state(), QProcess::Running);
    ASSERT_NO_FATAL_FAILURE(sende(SIGTERM, {0, 1}, 15000));
    QFile log(lprotDatei);
    EXPECT_TRUE(log.open(QIODevice::ReadOnly)) << "no action log";
    const QString zeilen = QString::fromLatin1(log.readAll());
    EXPECT_TRUE(zeilen.contains(QStringLiteral("Fehler beim Entschl"))) << qPrintable(zeilen);
    EXPECT_TRUE(zeilen.contains(QStringLiteral("Beim Programmende unbeantwortet: Fehler beim Entschl"))) << qPrintable(zeilen);
    EXPECT_FALSE(OffenMarkeVorhanden(rzt)) << "a marker for a file never opened";
    QFile f(rzt);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), beschaedigt) << "the file as it was";
    EXPECT_FALSE(QFileInfo::exists(rzt + QStringLiteral("_tmp")));
}

// Started as the demo is (SV=, BN=, PW=), the real program's arguments keep the sign-on
// password from every other local user while it runs (read as "nobody" where the test runs
// as root): /proc/<pid>/cmdline and ps show "PW=" without it; the other arguments stay.
TEST_F(SitzungKill, TheRealProgramKeepsThePasswordFromOtherUsers)
{
    ASSERT_NO_FATAL_FAILURE(neueDaten());
    starte(QStringLiteral(WLQ_BIN_DIR "/wlq"),
           {QStringLiteral("SV=") + sv + QStringLiteral("/"), QStringLiteral("BN=MUE"), QStringLiteral("PW=") + kPasswort});
    const QString pid = QString::number(kind->processId());
    // As another user where the test may switch to one; else as the owner.
    const auto lies = [&](const QStringList& befehl) {
        QProcess p;
        if (::geteuid() == 0)
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"), QStringLiteral("--")} + befehl);
        else
            p.start(befehl.first(), befehl.mid(1));
        EXPECT_TRUE(p.waitForFinished(30000)) << qPrintable(befehl.join(u' '));
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
        return p.readAllStandardOutput();
    };
    QThread::msleep(1500); // the start-up goes on to the login, which waits
    ASSERT_EQ(kind->state(), QProcess::Running) << kind->readAllStandardError().constData();
    for (int i = 0; i < 2; ++i) {
        const QByteArray cmdline = lies({QStringLiteral("cat"), QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline")});
        const QByteArray ps = lies({QStringLiteral("ps"), QStringLiteral("-o"), QStringLiteral("args="), QStringLiteral("-p"), pid});
        EXPECT_FALSE(cmdline.contains(kPasswort.toUtf8())) << cmdline.constData();
        EXPECT_FALSE(ps.contains(kPasswort.toUtf8())) << ps.constData();
        EXPECT_TRUE(cmdline.contains("BN=MUE")) << "the command line stays";
        EXPECT_TRUE(cmdline.contains(QByteArray("SV=") + QFile::encodeName(sv)));
        EXPECT_TRUE(ps.contains("PW=")) << ps.constData();
        QThread::msleep(1000);
    }
    ASSERT_EQ(kind->state(), QProcess::Running);
    sende(SIGTERM, {0, 1});
}

} // namespace
