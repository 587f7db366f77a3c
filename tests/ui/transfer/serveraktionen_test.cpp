// The main window's server actions: "Notenserver" runs the initialisation in the real step
// window (pictured before it closes), whose Escape and close box cancel a transfer that would
// not end, or a run whose transfers all fail; the actions are connected and switched on with
// the others.
#include "core/data/datamodule.h"
#include "exchange/serverinit.h"
#include "exchange/transfertest.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/wiring.h"
#include "ui/transfer/serveraktionen.h"
#include "widgets/grid/grid.h"
#include "widgets/initprocess.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QSpontaneKeyEvent>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>

using namespace wlq;
using namespace wlqtest;

namespace {

TEST(ServerAktionen, NotenserverShowsItsEightStepsInTheStepWindow)
{
    TransferUmgebung t;
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    ASSERT_TRUE(t.serverStarten(ServerArt::FtpsExplizit, &fehler)) << fehler.toStdString();

    TFWLQ w(false);
    InstallServerAktionen(w);
    w.SetActionsEnabled(true);
    for (const char* name : {"Action_NotenServerConnect", "Action_NotendateiDownload", "Action_NotendateiUpload"})
        EXPECT_TRUE(w.actions()->get(QString::fromLatin1(name))->isEnabled()) << name;

    ServerFenster f = ServerFensterFuer(w);
    QString png;
    QStringList zeilen;
    const auto schliessen = f.schritteSchliessen;
    f.schritteSchliessen = [&] {
        TFInitProcess* p = CurrentInitProcess();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), kInitTitel);
        for (int n = 1; n <= 8; ++n) {
            zeilen << p->asgSchritte()->item(n, 1)->text();
            EXPECT_EQ(p->status(n), 1) << "step " << n;
        }
        png = savePng(p, QStringLiteral("transfer_initialisierung"));
        schliessen();
    };
    t.u.dialogs.answer(mrOK);
    Action_NotenServerConnectExecute(Verbindung(w), f);
    ASSERT_EQ(zeilen.size(), 8);
    EXPECT_EQ(zeilen[0], QStringLiteral("Setze Verbingungsdaten"));
    EXPECT_TRUE(zeilen[3].startsWith(QStringLiteral("Download: "))) << zeilen[3].toStdString();
    EXPECT_FALSE(png.isEmpty());
    EXPECT_EQ(t.u.dialogs.shown().last().instruction, QStringLiteral("Zugriff auf Notenserver erfolgreich"));
    EXPECT_FALSE(w.ControlsDisabled);
}

// How the teacher ends a run of "Notenserver": Escape, the close box or the button
// "Abbrechen" of the step window, or not at all.
enum class Lehrkraft { Escape, Schliessfeld, Knopf, Wartet };

const char* wie(Lehrkraft l)
{
    return l == Lehrkraft::Escape         ? "Escape"
        : l == Lehrkraft::Schliessfeld ? "close box"
        : l == Lehrkraft::Knopf        ? "Abbrechen"
                                       : "waits";
}

// A click on the step window's "Abbrechen" as the window system delivers it: to the window,
// which hands it to the button.
void klickeAbbrechen(TFInitProcess* p)
{
    QPushButton* knopf = p->agbAbbrechen();
    ASSERT_TRUE(knopf->isVisible());
    QTest::mouseClick(p->windowHandle(), Qt::LeftButton, {}, knopf->mapTo(p, knopf->rect().center()));
}

// What a run of "Notenserver" in the main window's real step window showed.
struct Lauf {
    bool gedrueckt = false; // the teacher pressed Escape or the close box
    bool gebremst = false;  // the server had to be stopped
    bool sichtbar = false;  // the step window was still shown when the run closed it
    int status4 = -1;       // row 4 of the step window then
    QString text4;
};

// Runs "Notenserver" in the step window of `w`. Every `taktMs`, `jeTakt` runs first (true:
// the tick is used); then, once `soweit` answers true, the teacher presses Escape on the
// step window, its close box or its "Abbrechen", once. The server is stopped after `sekunden`: a run that
// cannot be ended fails the test instead of holding it. `png`: the step window pictured as
// the run closes it.
Lauf notenserver(TransferUmgebung& t, TFWLQ& w, Lehrkraft l, int taktMs, int sekunden,
                 const std::function<bool()>& soweit, const std::function<bool()>& jeTakt = {},
                 const QString& png = QString())
{
    Lauf lauf;
    ServerFenster f = ServerFensterFuer(w);
    const auto schliessen = f.schritteSchliessen;
    f.schritteSchliessen = [&] {
        TFInitProcess* p = CurrentInitProcess();
        EXPECT_NE(p, nullptr);
        if (p) {
            lauf.sichtbar = p->isVisible();
            lauf.status4 = p->status(4);
            lauf.text4 = p->asgSchritte()->item(4, 1)->text();
            if (!png.isEmpty())
                savePng(p, png);
        }
        schliessen();
    };
    QTimer wache;
    wache.setInterval(taktMs);
    QObject::connect(&wache, &QTimer::timeout, [&] {
        if (jeTakt && jeTakt())
            return;
        TFInitProcess* p = CurrentInitProcess();
        if (l == Lehrkraft::Wartet || lauf.gedrueckt || !p || !soweit())
            return;
        lauf.gedrueckt = true;
        if (l == Lehrkraft::Schliessfeld)
            p->close();
        else if (l == Lehrkraft::Knopf)
            klickeAbbrechen(p);
        else
            QTest::keyClick(p, Qt::Key_Escape);
    });
    wache.start();
    const Notbremse bremse(t.gs.files().pid(), sekunden);
    Action_NotenServerConnectExecute(Verbindung(w), f);
    lauf.gebremst = bremse.gezogen();
    return lauf;
}

// A grade file of the section that the server lists with 2 GB and sends without end.
const QString kEndlos = QStringLiteral("mue_2025_1_gross.rzt");

// The sample's data folder and an FTPS server that offers kEndlos in "download".
void mitEndloserNotendatei(TransferUmgebung& t)
{
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    GradeServerOptions o;
    o.endless = {QStringLiteral("download/") + kEndlos + QStringLiteral("=2147483648")};
    ASSERT_TRUE(t.serverStarten(ServerArt::FtpsExplizit, &fehler, o)) << fehler.toStdString();
}

// A megabyte of a download has reached the grade folder (in its temporary file).
bool einMegabyteDa()
{
    qint64 da = 0;
    for (const QFileInfo& fi : QDir(WLQDat.NotenPath).entryInfoList({QStringLiteral(".wlqtmp-*")}, QDir::Files | QDir::Hidden))
        da = std::max(da, fi.size());
    return da >= 1024 * 1024;
}

// kEndlos:
// "Notenserver" fetches it into the grade folder until the teacher presses Escape, the step
// window's close box or its "Abbrechen" (which the held-back input lets through). The transfer ends at once and its partial file is removed; the
// step says "abgebrochen" (the window stays until the run ends), nothing else is fetched or
// reported, and the actions are on again. The server is stopped after 20 s at the latest:
// a transfer that cannot be cancelled fails the test instead of holding it.
TEST(ServerAktionen, EscapeOrTheStepWindowsCloseBoxCancelsTheRunningDownload)
{
    for (const Lehrkraft l : {Lehrkraft::Escape, Lehrkraft::Schliessfeld, Lehrkraft::Knopf}) {
        SCOPED_TRACE(wie(l));
        TransferUmgebung t;
        ASSERT_NO_FATAL_FAILURE(mitEndloserNotendatei(t));

        TFWLQ w(false);
        InstallServerAktionen(w);
        w.SetActionsEnabled(true);
        // Once a megabyte has reached the grade folder, the teacher cancels.
        const Lauf lauf = notenserver(t, w, l, 50, 20, einMegabyteDa, {},
                                      l == Lehrkraft::Schliessfeld ? QStringLiteral("transfer_initialisierung_abgebrochen")
                                                                   : QString());
        EXPECT_FALSE(lauf.gebremst) << "the download went on after the cancel";
        EXPECT_TRUE(lauf.gedrueckt);
        EXPECT_TRUE(lauf.sichtbar) << "the step window stays until the run ends";
        EXPECT_EQ(lauf.status4, 2);
        EXPECT_EQ(lauf.text4, QStringLiteral("Überprüfe Notendatei(en) - abgebrochen"));
        EXPECT_TRUE(t.u.dialogs.shown().isEmpty()) << t.u.dialogs.last().content.toStdString();
        EXPECT_FALSE(QFileInfo::exists(WLQDat.NotenPath + kEndlos));
        EXPECT_EQ(QDir(WLQDat.NotenPath).entryList({QStringLiteral(".wlq*")}, QDir::Files | QDir::Hidden), QStringList())
            << "the partial file is removed";
        EXPECT_FALSE(t.gs.serverLog().contains(QLatin1String("mue_2025_1_kurs.rzt"))) << "nothing fetched after the cancel";
        EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Initialisierung abgebrochen: Überprüfe Notendatei(en)")));
        EXPECT_FALSE(w.ControlsDisabled);
    }
}

// Fifty grade files of the section that the server lists and will not hand out (each SIZE
// answered with 550), with the program's real dialogs: the run raises no dialog for each of
// them, so the teacher's Escape or the step window's close box reach the run and end it at
// once - the files after it are not asked for, no message follows, and the actions are on
// again. Left alone, the run asks for all fifty and ends in one message (pictured). Every
// dialog that appears is closed with Escape and counted. The server is stopped after 60 s at
// the latest.
TEST(ServerAktionen, EscapeOrTheCloseBoxEndARunWhoseDownloadsAllFail)
{
    for (const Lehrkraft l : {Lehrkraft::Escape, Lehrkraft::Schliessfeld, Lehrkraft::Wartet}) {
        SCOPED_TRACE(wie(l));
        TransferUmgebung t;
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler)) << fehler.toStdString();
        ASSERT_EQ(t.verweigerteNotendateien(50).size(), 50);
        auto gefragt = [&] { return int(t.gs.serverLog().count(QStringLiteral("SIZE /download/mue_2025_1_teil"))); };

        TFWLQ w(false);
        InstallServerAktionen(w);
        w.SetActionsEnabled(true);
        // The program's own dialogs, not the script's.
        DialogService* skript = installDialogService(nullptr);
        QStringList dialoge;
        const auto dialogSchliessen = [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return false;
            dialoge << modal->windowTitle();
            if (l == Lehrkraft::Wartet)
                savePng(modal, QStringLiteral("transfer_initialisierung_fehler"));
            QTest::keyClick(modal, Qt::Key_Escape);
            return true;
        };
        const Lauf lauf = notenserver(t, w, l, 30, 60, [&] { return gefragt() >= 5; }, dialogSchliessen);
        installDialogService(skript);
        EXPECT_FALSE(lauf.gebremst) << "the run did not end";
        EXPECT_EQ(lauf.status4, 2);
        if (l == Lehrkraft::Wartet) {
            EXPECT_EQ(dialoge, QStringList{QStringLiteral("Verbindungsaufbau Notenserver")}) << "one message at the end";
            EXPECT_EQ(gefragt(), 50);
            EXPECT_TRUE(lauf.text4.startsWith(QStringLiteral("Download: "))) << lauf.text4.toStdString();
        } else {
            EXPECT_EQ(dialoge, QStringList()) << "a dialog stood between the teacher and the run";
            EXPECT_TRUE(lauf.gedrueckt);
            EXPECT_LT(gefragt(), 50) << "the files after the cancel were still asked for";
            EXPECT_EQ(lauf.text4, QStringLiteral("Überprüfe Notendatei(en) - abgebrochen"));
        }
        EXPECT_FALSE(w.ControlsDisabled);
    }
}

// The teacher closes the main window (its close box, as the window system sends it) while
// "Notenserver" fetches a file that would never end: the run ends at once, as on Escape,
// without a message, and then the program ends without a second close - the grade file
// closed and protected, nothing of the transfer left in the grade folder. (Before: the run
// was cancelled and the program stayed open until the teacher closed it again.)
TEST(ServerAktionen, ClosingTheMainWindowDuringARunEndsTheRunAndThenTheProgram)
{
    TransferUmgebung t;
    ASSERT_NO_FATAL_FAILURE(mitEndloserNotendatei(t));
    WLQDat.NotenCheck = false;

    TdmWLQ dm;
    dmWLQ = &dm;
    bool geschlossen = false;
    bool zu = false;
    {
        TFWLQ w(false);
        VerbindeProgrammteile(w);
        w.SetActionsEnabled(true);
        w.notendatei.open(t.rzt, false);
        ASSERT_TRUE(dm.IsOpen());
        w.resize(1100, 700);
        w.show();
        QCoreApplication::processEvents();
        // Once a megabyte has reached the grade folder, the teacher closes the main window.
        QTimer wache;
        wache.setInterval(30);
        QObject::connect(&wache, &QTimer::timeout, [&] {
            if (geschlossen || !einMegabyteDa())
                return;
            geschlossen = true;
            QCloseEvent e;
            QSpontaneKeyEvent::setSpontaneous(&e);
            QCoreApplication::sendEvent(w.windowHandle(), &e);
        });
        wache.start();
        const Notbremse bremse(t.gs.files().pid(), 20);
        w.actions()->get(QStringLiteral("Action_NotenServerConnect"))->trigger();
        wache.stop();
        EXPECT_FALSE(bremse.gezogen()) << "the download went on after the close";
        EXPECT_TRUE(geschlossen);
        EXPECT_EQ(w.ServerArbeiten, 0);
        // The close follows from the event loop, once the action has returned.
        const QDeadlineTimer frist(10000);
        while (w.isVisible() && !frist.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        zu = !w.isVisible();
        EXPECT_FALSE(dm.IsOpen()) << "the grade file is closed";
    }
    if (dm.IsOpen())
        dm.CloseDBRZT(false);
    dmWLQ = nullptr;
    EXPECT_TRUE(zu) << "the program stayed open after the run";
    EXPECT_TRUE(IsPGPDatei(t.rzt)) << "protected again";
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty()) << t.u.dialogs.last().content.toStdString();
    EXPECT_FALSE(QFileInfo::exists(WLQDat.NotenPath + kEndlos));
    EXPECT_EQ(QDir(WLQDat.NotenPath).entryList({QStringLiteral(".wlq*")}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Initialisierung abgebrochen: Überprüfe Notendatei(en)")));
}

// "Download" of the open grade file that fails - the server refuses the transfer, or sends a
// file for another key - leaves the teacher where she was: the same file open, the grids
// filled, the status bar right, one message and no stale second one.
TEST(ServerAktionen, AFailedDownloadLeavesTheGradeFileOpenAsBefore)
{
    const struct {
        const char* was;
        QStringList permDirs;
        bool fremderSchluessel;
        int meldungen; // after the question: the transfer's error, then the download's message
        QString meldung; // the content the last message starts with
    } faelle[] = {
        {"the server refuses the transfer", {QStringLiteral("download=el")}, false, 2,
         QStringLiteral("Notendatei konnte NICHT vom Server geladen werden!")},
        {"a file for another key", {}, true, 1, QStringLiteral("Die Notendatei vom Server wurde NICHT übernommen:")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        TransferUmgebung t;
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        GradeServerOptions o;
        o.permDirs = f.permDirs;
        ASSERT_TRUE(t.serverStarten(ServerArt::FtpsExplizit, &fehler, o)) << fehler.toStdString();
        // Only the grade file is at stake: no class overview for the download to try first.
        for (const QString& kd : t.serverDateien(QStringLiteral("download"))) {
            if (kd.endsWith(QStringLiteral(".kd"))) {
                ASSERT_TRUE(QFile::remove(t.gs.files().root() + QStringLiteral("/download/") + kd));
            }
        }
        const QString name = QStringLiteral("download/mue_2025_1.rzt");
        QByteArray server = t.gs.files().readFile(name);
        if (f.fremderSchluessel) {
            const QString plain = t.u.dir + QStringLiteral("/plain.mdb");
            const QString fremd = t.u.dir + QStringLiteral("/fremd.rzt");
            ASSERT_TRUE(pgp::decryptFile(t.rzt, plain, GetSecretKeyDatei(), kLehrerPassphrase).ok);
            ASSERT_TRUE(pgp::encryptFile(plain, fremd, WLQDat.KeyPath + QStringLiteral("schule.pkr"),
                                         QStringLiteral("x"), QDateTime::currentDateTimeUtc())
                            .ok);
            server = leseDatei(fremd);
        }
        t.gs.files().putFile(name, server, QDateTime(QDate(2031, 1, 1), QTime(8, 0, 0), Qt::UTC));

        TdmWLQ dm;
        dmWLQ = &dm;
        {
            TFWLQ w(false);
            VerbindeProgrammteile(w);
            w.SetActionsEnabled(true);
            w.notendatei.open(t.rzt, false);
            ASSERT_TRUE(dm.IsOpen());
            const int zeilen = w.Leistungsdaten->asgLeistungsdaten->rowCount();
            ASSERT_GT(zeilen, 0);
            const QString status = w.StatusPanel1->text();
            ASSERT_TRUE(status.contains(QStringLiteral("mue_2025_1"))) << status.toStdString();

            t.u.dialogs.answer(mrYes);
            for (int i = 0; i < f.meldungen; ++i)
                t.u.dialogs.answer(mrOK);
            w.actions()->get(QStringLiteral("Action_NotendateiDownload"))->trigger();
            QStringList titel;
            for (const auto& d : t.u.dialogs.shown())
                titel << d.instruction;
            EXPECT_FALSE(titel.contains(QStringLiteral("Verbindungsfehler"))) << titel.join(" | ").toStdString();
            ASSERT_FALSE(t.u.dialogs.shown().isEmpty());
            EXPECT_TRUE(t.u.dialogs.last().raw.content.startsWith(f.meldung)) << t.u.dialogs.last().raw.content.toStdString();
            EXPECT_TRUE(dm.IsOpen()) << "open again";
            EXPECT_TRUE(WLQDat.IsOpenDBRZT);
            EXPECT_EQ(WLQDat.NotenDateiFN, t.rzt);
            EXPECT_EQ(w.Leistungsdaten->asgLeistungsdaten->rowCount(), zeilen) << "the grids filled again";
            EXPECT_EQ(w.StatusPanel1->text(), status);
            EXPECT_FALSE(w.ControlsDisabled);
            w.resize(1100, 700);
            w.show();
            QCoreApplication::processEvents();
            savePng(&w, QStringLiteral("transfer_download_fehlgeschlagen"));
        }
        if (dm.IsOpen())
            dm.CloseDBRZT(false);
        dmWLQ = nullptr;
        EXPECT_TRUE(IsPGPDatei(t.rzt)) << "protected again";
        EXPECT_EQ(t.u.dialogs.takeFailures(), QStringList()) << "no further dialog";
    }
}

} // namespace
