#include "ui/main/startup.h"

#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/anmeldung.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/logwindow.h"
#include "widgets/widgetservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

// The start-up's milestones for a measurement from outside (scripts/measure-startup.py
// switches them on with QT_LOGGING_RULES="wlq.start.info=true"); silent otherwise.
Q_LOGGING_CATEGORY(lcStart, "wlq.start", QtWarningMsg)

namespace wlq {

namespace {

// Reports once when the grade grid has drawn its first rows: after the paint that held a
// row has gone to the screen (a zero timer runs once the paint's event is done).
class ErsteZeilenMelder : public QObject {
public:
    ErsteZeilenMelder(Grid* grid) : QObject(grid->view()->viewport()), grid_(grid) {}
    bool eventFilter(QObject*, QEvent* ev) override
    {
        if (ev->type() == QEvent::Paint && grid_ && grid_->rowCount() > 0 && !gemeldet_) {
            gemeldet_ = true;
            QTimer::singleShot(0, this, [this] {
                qCInfo(lcStart, "erste Notenzeile gezeichnet");
                deleteLater();
            });
        }
        return false;
    }

private:
    QPointer<Grid> grid_;
    bool gemeldet_ = false;
};

} // namespace

StartupErweiterungen& startupErweiterungen()
{
    static StartupErweiterungen e;
    return e;
}

QStringList ProgrammStart::ZuweisungsListe()
{
    const QString t = FeldTrenner;
    return {QStringLiteral("E") + t + QStringLiteral("E-Kurs / E-Niveau"),
            QStringLiteral("G") + t + QStringLiteral("G-Kurs / G-Niveau"),
            QStringLiteral("FFU") + t + QStringLiteral("Fachbezogener Förderunterricht"),
            QStringLiteral("FUF") + t + QStringLiteral("Fachunabhängiger Förderunterricht"),
            QStringLiteral("EGS1") + t + QStringLiteral("Ergänzungsstunden"),
            QStringLiteral("EGSN") + t + QStringLiteral("Ergänzungsstunden mit Benotung")};
}

bool ProgrammStart::yield()
{
    QCoreApplication::processEvents();
    if (!w.closePending() && !StopRequested())
        return true;
    // The user asked to close while the start-up was busy: end here, nothing half written.
    VerarbeitungAktiv = false;
    if (!StopRequested())
        StopProgram(&w, QString());
    return false;
}

bool ProgrammStart::run(const QStringList& arguments, const QString& currentDir)
{
    const StartupErweiterungen& ext = startupErweiterungen();
    TWLQDat& d = WLQDat;
    // Mode flags and the busy flag (held until the layout is ready).
    d.OnlineModus = true;
    d.WLQModus = true;
    d.RZTModus = false;
    d.IsOpenDBRZT = false;
    VerarbeitungAktiv = true;

    w.NeuInst = false;
    w.SchluesselPaarErzeugt = false;
    w.setWindowTitle(w.FensterTitel.isEmpty() ? kStartTitel : w.FensterTitel);

    ParseKommandozeile(d, arguments, currentDir);
    InitVerzeichnisse();
    // Files an earlier version or another tool left readable by others are the teacher's
    // alone from now on.
    SchaerfeDateirechte(d);
    // What the file writer of a killed run left (a whole protected copy, or part of one) goes
    // before anything is written: on a small disk it would take the room the next protection
    // needs. A writer of another running instance holds its file, which stays.
    EntferneVerwaisteTemporaere(d);
    // A grade file an interrupted run left plain is protected before anything is asked or
    // shown (a cancelled sign-on must not leave it so); only the public key is needed. The
    // teacher is told once signed on.
    const QStringList verlassen = SchuetzeVerlasseneDateienBeimStart(d.NotenPath, d.KeyPath);
    ReadEinstellungen(d, w.NeuInst);
    w.Leistungsdaten->SetFormDesign();
    if (ext.formDesign)
        ext.formDesign();
    if (!yield())
        return false;

    // Program lists.
    for (QStringList* l : {&d.slLerngruppen, &d.slNoten, &d.slNoten2, &d.slPunkte, &d.slTLArten, &d.slFaecher,
                           &d.slFloskeln, &d.slFloskelgruppen})
        l->clear();
    d.slZuw = ZuweisungsListe();
    d.lstLeistungen.clear();
    d.lstTeilLeistungen.clear();
    d.dicZPLeistungen.Clear();
    d.dicJahrgaenge.Clear();
    d.dicLSchueler.Clear();
    d.dicKSchueler.Clear();
    d.KUeD.dicLD.Clear();
    d.KUeD.dicLS.Clear();
    d.KDel = u'|';
    d.ADel = u'|';
    if (ext.listenLaden)
        ext.listenLaden();

    w.NDAufServerGesichert = true;
    w.SetActionsEnabled(false);
    w.LD_Gelesen = false;
    if (!yield())
        return false;

    // The main window record.
    const tFormular& f = d.Formularfenster;
    TempFormular = f;
    // Ribbon page and zoom from the record; the place: a stored one pulled onto the screen
    // it is shown on, else most of the screen the window is on.
    tFormular seite = f;
    seite.L = w.x();
    seite.T = w.y();
    seite.W = w.width();
    seite.H = w.height();
    RestoreFormState(&w, seite);
    PlaceFormular(&w, f, ErsteGroesse::Bildschirm);
    w.ApplyLDFormular(f);

    if (!yield())
        return false;
    w.Leistungsdaten->InitLDGrid();
    if (ext.gridInit)
        ext.gridInit();
    VerarbeitungAktiv = false;

    const QSize platziert = w.size();
    w.atpSteuerung->show();
    w.pcWLQ->show();
    w.FensterTitel = QStringLiteral("WLQ-Zensurwerker");
    w.atpSteuerung->setPageVisible(1, true);
    w.atpSteuerung->setCurrentIndex(1);
    // Shown, the ribbon and the pages ask for their room (the search bars wrap at first): the
    // window keeps its place and size within its screen.
    HalteImBildschirm(&w, platziert);

    // The help pages come with the program: a help folder that lacks them gets them now,
    // so the online pages are needed only when they cannot be written.
    InstallHelpPages(d.HelpPath);
    if (d.HelpModus == 0 && !QFileInfo::exists(HelpStartPage(d.HelpPath)))
        d.HelpModus = 1;

    if (!CheckAnmeldung(d.IniPath + QStringLiteral("wlq_vd.ini"), d, w.NeuInst, &w)) {
        StopProgram(&w, QStringLiteral("Programm beendet!"));
        return false;
    }
    w.Angemeldet = true;
    for (const QString& datei : verlassen)
        MeldeVerlasseneDatei(datei);
    // The passphrase is known now: the secret key is unlocked on a worker thread while the
    // start goes on, instead of within the first opening of a grade file.
    SchluesselVorbereiten();

    d.OnlineModus = d.FTPVD.UseFTP;
    w.atpSteuerung->setPageVisible(1, d.FTPVD.UseFTP);
    w.atpSteuerung->setCurrentIndex(2);
    if (d.OnlineModus && d.AktionsLogZeigen) {
        ShowLogFenster();
        LogSink::instance().log(QStringLiteral("Programm wird initialisiert ..."), false);
    }
    if (ext.nachAnmeldung && !ext.nachAnmeldung()) {
        if (!StopRequested())
            StopProgram(&w, QStringLiteral("Programm angehalten!"));
        return false;
    }
    // The connection object, set up from the connection data; nothing connects here.
    w.FTPCon = std::make_unique<tFTPConnection>();
    w.FTPCon->SetLogFenster(d.OnlineModus && d.AktionsLogZeigen ? &LogSink::instance() : nullptr);
    w.FTPCon->RConnectionSetup(d.FTPVD);
    if (ext.schluesselPruefung && !ext.schluesselPruefung()) {
        if (!StopRequested())
            StopProgram(&w, QStringLiteral("Programm angehalten!"));
        return false;
    }

    w.SetActionsEnabled(true);
    w.UpdateStatusBar();
    if (lcStart().isInfoEnabled()) {
        Grid* g = w.Leistungsdaten->asgLeistungsdaten;
        g->view()->viewport()->installEventFilter(new ErsteZeilenMelder(g));
    }
    // Opens the chosen grade file, or lets the teacher choose one.
    if (w.notendatei.open)
        w.notendatei.open(d.NotenDateiFN, true);
    if (ext.nachOeffnen)
        ext.nachOeffnen();
    // Zoom and the German search bars of both grade-page grids.
    if (w.zoomAnwenden)
        w.zoomAnwenden(w.atb_Zoom->value());
    for (Grid* g : {w.Leistungsdaten->asgLeistungsdaten, w.Leistungsdaten->asgLerngruppen}) {
        LocalizeSearchFooter(g);
        g->setSearchFooterVisible(d.ZeigeSuchdialoge);
    }
    w.setWindowTitle(w.FensterTitel);
    return true;
}

// The window's start-up (mainwindow.h) is this unit's: the window only queues it.
bool TFWLQ::Startup()
{
    ProgrammStart start(*this);
    return start.run(ProgrammArgumente().mid(1), QDir::currentPath());
}

} // namespace wlq
