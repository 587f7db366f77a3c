#include "ui/main/mainwindow.h"

#include "core/config/connectionfile.h"
#include "core/config/settings.h"
#include "core/config/windowrecord.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/help.h"
#include "core/services/services.h"
#include "core/services/sitzungsende.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/ribbon.h"
#include "ui/remarks/noteneingabehilfe.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/logwindow.h"
#include "widgets/passwortdialog.h"
#include "widgets/statustext.h"
#include "widgets/styling.h"
#include "widgets/widgetservices.h"

#include <QAction>
#include <QMouseEvent>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QGroupBox>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cstdio>
#include <unistd.h>

namespace wlq {

namespace {
Q_LOGGING_CATEGORY(lcSitzungsEnde, "wlq.ende", QtInfoMsg)
}

TFWLQ::TFWLQ(bool autoStart, QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("FWLQ"));
    setWindowTitle(kStartTitel);
    setToolTip(QString());
    setStatusTip(QStringLiteral("Externe Verwaltung von Leistungsdaten für Kaltor-BZL"));
    QFont f = font();
    f.setFamilies({QStringLiteral("Segoe UI"), f.family()});
    setFont(f);
    resize(1046, 674);

    m_actions = new WLQActions(this);

    auto* central = new QWidget(this);
    auto* col = new QVBoxLayout(central);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    atpSteuerung = new Ribbon(central);
    buildRibbon();
    // The window may be narrower than the widest ribbon page (a screen of 1024 pixels):
    // the page folds its last groups into one button each then, never narrower than with
    // all of them folded (its minimum), so no caption is cut.
    col->addWidget(atpSteuerung);

    pcWLQ = new QTabWidget(central);
    pcWLQ->setObjectName(QStringLiteral("pcWLQ"));
    tsLeistungsdaten = new QWidget(pcWLQ);
    tsLeistungsdaten->setObjectName(QStringLiteral("tsLeistungsdaten"));
    auto* tsLayout = new QVBoxLayout(tsLeistungsdaten);
    tsLayout->setContentsMargins(2, 2, 2, 2);
    // The grade grids and their companions go into this slot.
    LeistungsdatenBereich = new QWidget(tsLeistungsdaten);
    LeistungsdatenBereich->setObjectName(QStringLiteral("LeistungsdatenBereich"));
    auto* bereich = new QVBoxLayout(LeistungsdatenBereich);
    bereich->setContentsMargins(0, 0, 0, 0);
    Leistungsdaten = new LeistungsdatenWidget(LeistungsdatenBereich);
    Leistungsdaten->setObjectName(QStringLiteral("Leistungsdaten"));
    bereich->addWidget(Leistungsdaten);
    tsLayout->addWidget(LeistungsdatenBereich, 1);
    pcWLQ->addTab(tsLeistungsdaten, QStringLiteral("Leistungsdaten"));
    pcWLQ->setTabToolTip(0, QStringLiteral("Leistungsdaten des aktuellen Abschnitts"));
    pcWLQ->tabBar()->setMouseTracking(true);
    pcWLQ->tabBar()->installEventFilter(this);
    col->addWidget(pcWLQ, 1);
    buildGridMenu();

    agbStatusbar = new QWidget(central);
    agbStatusbar->setObjectName(QStringLiteral("agbStatusbar"));
    agbStatusbar->setToolTip(QStringLiteral("Statusinformationen"));
    auto* sb = new QHBoxLayout(agbStatusbar);
    sb->setContentsMargins(4, 2, 4, 2);
    StatusPanel0 = new QLabel(agbStatusbar);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFrameShape(QFrame::StyledPanel);
    // Its text's width while there is room; a long section text is cut at its end rather
    // than widening the window (a smallest width of its own stands for the text's).
    StatusPanel0->setMinimumWidth(120);
    // The grade file's path, date and time: where the room is short the path gives way in
    // its middle, the date and time stay in view.
    StatusPanel1 = new StatusText(agbStatusbar);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setFrameShape(QFrame::StyledPanel);
    StatusPanel1->setMinimumWidth(150);
    atb_Zoom = new QSlider(Qt::Horizontal, agbStatusbar);
    atb_Zoom->setObjectName(QStringLiteral("atb_Zoom"));
    atb_Zoom->setRange(-5, 5);
    atb_Zoom->setValue(0);
    atb_Zoom->setFixedWidth(120);
    atb_Zoom->setTickPosition(QSlider::TicksBelow);
    atb_Zoom->setFocusPolicy(Qt::NoFocus);
    sb->addWidget(StatusPanel0);
    sb->addWidget(StatusPanel1, 1);
    sb->addWidget(new QLabel(QStringLiteral("Zoom"), agbStatusbar));
    sb->addWidget(atb_Zoom);
    connect(atb_Zoom, &QSlider::valueChanged, this, [this](int v) {
        if (zoomAnwenden)
            zoomAnwenden(v);
    });
    // The zoom sets the font of both grade-page grids from the settings' font size.
    zoomAnwenden = [this](int v) { Leistungsdaten->ApplyZoom(v); };
    col->addWidget(agbStatusbar);
    setCentralWidget(central);

    connectFrameActions();
    qApp->installEventFilter(this);
    MarkStyleMitIcons(this);

    // Nothing else happens at creation: the start-up runs once the window is on screen.
    atpSteuerung->hide();
    pcWLQ->hide();
    if (autoStart)
        QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kStartupEvent)));
}

TFWLQ::~TFWLQ()
{
    qApp->removeEventFilter(this);
}

void TFWLQ::buildRibbon()
{
    auto A = [this](const char* name) { return m_actions->get(QString::fromLatin1(name)); };
    const QString s = QString();

    RibbonPage* datei = atpSteuerung->addPage(QStringLiteral("&Datei"), QStringLiteral("apDatei"));
    RibbonGroup* g = datei->addGroup(QStringLiteral("Notendatei"));
    g->addButton(A("Action_RZTDateiClose"));
    g->addButton(A("Action_RZTDateiOpen"));
    g = datei->addGroup(QStringLiteral("Sicherung"));
    g->addButton(A("Action_NotendateiStore"));
    g->addButton(A("Action_NotendateiRestore"));
    g = datei->addGroup(QStringLiteral("Protokoll"));
    g->addButton(A("Action_ProtFileShow"));
    g->addButton(A("Action_ProtFileDel"));
    g = datei->addGroup(QStringLiteral("Schließen"));
    g->addButton(A("Action_Close"));
    g = datei->addGroup(QStringLiteral("Im- / Export"));
    g->addButton(A("Action_LDImport"));
    g->addButton(A("Action_LDExport"));
    g = datei->addGroup(QStringLiteral("Druck"));
    auto* druckMenu = new QMenu(this);
    druckMenu->addAction(A("Action_Formulardruck"));
    auto* schnell = druckMenu->addAction(QStringLiteral("Schnelldruck"));
    connect(schnell, &QAction::triggered, A("Action_LDPrint"), &QAction::trigger);
    connect(A("Action_LDPrint"), &QAction::changed, schnell,
            [schnell, p = A("Action_LDPrint")] { schnell->setEnabled(p->isEnabled()); });
    schnell->setEnabled(false);
    g->addMenuButton(A("Action_Formulardruck"), druckMenu);
    g = datei->addGroup(QStringLiteral("sonst."));
    g->addButton(A("Action_KeyTest"));
    g->addButton(A("Action_NotendateiDecrypt"));
    g->addButton(A("Action_KennwortEdit"));
    g->addButton(A("Action_AbschnittsangabenShow"));

    RibbonPage* online = atpSteuerung->addPage(QStringLiteral("&Online"), QStringLiteral("apOnline"));
    g = online->addGroup(QStringLiteral("Notenserver"));
    g->addButton(A("Action_NotenServerConnect"));
    g->addButton(A("Action_NotendateiDownload"));
    g->addButton(A("Action_NotendateiUpload"));
    g->addButton(A("Action_Verbindungstest"));
    g->addButton(A("Action_ZertifikatsdetailsZeigen"));
    g->addButton(A("Action_ShowUploadErgebnis"), QStringLiteral("Leistungsdaten"));
    g = online->addGroup(QStringLiteral("Schlüssel"));
    g->addButton(A("Action_PubKeyUpload"));
    g->addButton(A("Action_PGPKeyGen"));
    g->hide(); // never shown

    RibbonPage* ld = atpSteuerung->addPage(QStringLiteral("&Leistungsdaten"), QStringLiteral("apLeistungsdaten"));
    g = ld->addGroup(QStringLiteral("Filter"));
    auto* filterMenu = new QMenu(this);
    filterMenu->addAction(A("Action_LDFilterLerngruppe"));
    filterMenu->addAction(A("Action_LDFilterCreate"));
    filterMenu->addSeparator();
    filterMenu->addAction(A("Action_LDFilterDelete"));
    g->addMenuButton(A("Action_LDFilterLerngruppe"), filterMenu, QStringLiteral("Gruppe"));
    g->addButton(A("Action_LDFilterDelete"), QStringLiteral("Löschen"));
    g = ld->addGroup(QStringLiteral("Bearbeiten"));
    g->addButton(A("Action_KlassenArbeitenEdit"));
    g->addButton(A("Action_NoteCopy"));
    g->addButton(A("Action_LDEdit"));
    g->addButton(A("Action_KlassenUebersichtZeigen"));
    g->addButton(A("Action_FoerdermassnahmenEdit"), QStringLiteral("Fördern"));
    g->addButton(A("Action_ZentralePruefungen"));
    g = ld->addGroup(QStringLiteral("Sortierung"));
    auto* sortMenu = new QMenu(this);
    sortMenu->addAction(A("Action_LDSortNameFach"));
    sortMenu->addAction(A("Action_LDSortFachName"));
    sortMenu->addAction(A("Action_LDSortKlasseName"));
    sortMenu->addAction(A("Action_LDSortKlasseFach"));
    g->addMenuButton(A("Action_LDSortFachName"), sortMenu);

    RibbonPage* zus = atpSteuerung->addPage(QStringLiteral("&Zusätze"), QStringLiteral("apZusaetze"));
    g = zus->addGroup(QStringLiteral("Zusätze"));
    g->addButton(A("Action_WLQParaEdit"), s, QStringLiteral("Einstellungen festlegen"));
    g->addButton(A("Action_EingabeHilfe"));
    g->addButton(A("Action_LDSpaltenWaehlen"));

    RibbonPage* hilfe = atpSteuerung->addPage(QStringLiteral("&Hilfe"), QStringLiteral("apHilfe"));
    g = hilfe->addGroup(QStringLiteral("Hilfe"));
    g->addButton(A("Action_AboutShow"));
    g->addButton(A("Action_ManualShow"));
    g->addButton(A("Action_ModulUpdateCheck"));
}

void TFWLQ::buildGridMenu()
{
    // The grade grid's menu (right click, context-menu key, Shift+F10): the commands on its
    // rows that have no key of their own reach the keyboard this way as well.
    auto A = [this](const char* name) { return m_actions->get(QString::fromLatin1(name)); };
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("apmLeistungsdaten"));
    for (const char* name : {"Action_LDFilterLerngruppe", "Action_LDFilterCreate", "Action_LDFilterDelete"})
        menu->addAction(A(name));
    menu->addSeparator();
    for (const char* name : {"Action_NoteCopy", "Action_KlassenArbeitenEdit", "Action_KlassenUebersichtZeigen",
                             "Action_FoerdermassnahmenEdit", "Action_ZentralePruefungen"})
        menu->addAction(A(name));
    menu->addSeparator();
    for (const char* name : {"Action_LDSortNameFach", "Action_LDSortFachName", "Action_LDSortKlasseName",
                             "Action_LDSortKlasseFach"})
        menu->addAction(A(name));
    menu->addSeparator();
    for (const char* name : {"Action_LDPrint", "Action_LDExport", "Action_LDSpaltenWaehlen"})
        menu->addAction(A(name));
    Leistungsdaten->asgLeistungsdaten->setContextMenu(menu);
}

QList<QWidget*> TFWLQ::Bereiche() const
{
    QList<QWidget*> out;
    if (atpSteuerung->isVisible())
        out << atpSteuerung->tabBar();
    for (QWidget* w : Leistungsdaten->Bereiche())
        if (w->isVisible() && w->isEnabled())
            out << w;
    return out;
}

bool TFWLQ::NaechsterBereich(bool forward)
{
    const QList<QWidget*> bereiche = Bereiche();
    if (bereiche.isEmpty())
        return false;
    QWidget* focus = QApplication::focusWidget();
    qsizetype at = -1;
    for (qsizetype i = 0; i < bereiche.size() && at < 0; ++i) {
        QWidget* b = bereiche[i];
        // The ribbon's pane is the whole ribbon (its buttons too); a grid's, its view and editors.
        QWidget* ganz = b == atpSteuerung->tabBar() ? static_cast<QWidget*>(atpSteuerung) : b;
        if (focus && (focus == ganz || ganz->isAncestorOf(focus)))
            at = i;
    }
    const qsizetype n = bereiche.size();
    const qsizetype next = at < 0 ? (forward ? 0 : n - 1) : (at + (forward ? 1 : n - 1)) % n;
    bereiche[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TFWLQ::connectFrameActions()
{
    m_actions->connectHandler(QStringLiteral("Action_Close"), [this] { Action_CloseExecute(); });
    m_actions->connectHandler(QStringLiteral("Action_RZTDateiOpen"), [this] { Action_RZTDateiOpenExecute(); });
    m_actions->connectHandler(QStringLiteral("Action_RZTDateiClose"), [this] { Action_RZTDateiCloseExecute(); });
    m_actions->connectHandler(QStringLiteral("Action_KennwortEdit"), [this] { Action_KennwortEditExecute(); });
    m_actions->connectHandler(QStringLiteral("Action_ManualShow"), [this] { Action_ManualShowExecute(); });
    m_actions->connectHandler(QStringLiteral("Action_NotendateiDecrypt"), [this] { Action_NotendateiDecryptExecute(); });
}

void TFWLQ::SetActionsEnabled(bool enabled)
{
    m_actions->setAllEnabled(enabled);
    ControlsDisabled = !enabled;
}

void TFWLQ::UpdateStatusBar()
{
    StatusPanel0->setText(notendatei.lernabschnittText ? notendatei.lernabschnittText() : QString());
    StatusPanel1->setText(notendatei.notendateiInfo ? notendatei.notendateiInfo()
                                                    : QFileInfo(WLQDat.NotenDateiFN).fileName());
    // Called after every opening and closing of the grade file: the actions that need an
    // open grade file follow it.
    m_actions->pruefeBedingungen();
}

void TFWLQ::DisplayHintInCaption(const QString& hint)
{
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    const QString lang = bar >= 0 ? hint.mid(bar + 1) : hint;
    setWindowTitle(FensterTitel + QStringLiteral(" - ") + lang);
}

bool TFWLQ::event(QEvent* event)
{
    if (event->type() == QEvent::Type(kStartupEvent)) {
        Startup();
        return true;
    }
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        if (!tip.isEmpty())
            DisplayHintInCaption(tip);
        return true;
    }
    return QMainWindow::event(event);
}

bool TFWLQ::eventFilter(QObject* watched, QEvent* event)
{
    // The tab "Leistungsdaten" shows its hint only while the mouse is over it.
    if (watched == pcWLQ->tabBar() && event->type() == QEvent::MouseMove) {
        const auto* me = static_cast<QMouseEvent*>(event);
        const int tab = pcWLQ->tabBar()->tabAt(me->position().toPoint());
        pcWLQ->setToolTip(tab == 0 ? pcWLQ->tabToolTip(0) : QString());
    }
    // The window sees a key before the focused control (only keys no action took).
    if (event->type() == QEvent::KeyPress) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this && isActiveWindow()) {
            auto* ke = static_cast<QKeyEvent*>(event);
            if (FormKeyDown(ke->key(), ke->modifiers()))
                return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TFWLQ::FormKeyDown(int key, Qt::KeyboardModifiers mods)
{
    const Qt::KeyboardModifiers plain = mods & ~Qt::KeypadModifier;
    const bool keypad = mods.testFlag(Qt::KeypadModifier);
    // Ctrl+Alt+F (or numpad 6): the helper program beside the program, when it is there.
    if (plain.testFlag(Qt::ControlModifier) && plain.testFlag(Qt::AltModifier) &&
        (key == Qt::Key_F || (keypad && key == Qt::Key_6))) {
        const QString fw = WLQDat.WLQPath + QStringLiteral("FW.exe");
        if (QFileInfo(fw).isFile())
            RunProgram(fw, QString(), false);
    }
    if (key == Qt::Key_F5) {
        UpdateStatusBar();
        return true;
    }
    // F6 and Ctrl+Tab (with Shift: backwards) go from pane to pane: the ribbon, the grade
    // grid, the learning groups. Tab itself stays with the grid's cells.
    {
        const Qt::KeyboardModifiers m = plain & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        const bool ctrlTab = (key == Qt::Key_Tab && m == Qt::ControlModifier)
                             || (key == Qt::Key_Backtab && m == (Qt::ControlModifier | Qt::ShiftModifier));
        const bool f6 = key == Qt::Key_F6 && (m == Qt::NoModifier || m == Qt::ShiftModifier);
        if ((ctrlTab || f6) && QApplication::activePopupWidget() == nullptr)
            return NaechsterBereich(ctrlTab ? key == Qt::Key_Tab : m == Qt::NoModifier);
    }
    if (keypad && plain == Qt::ControlModifier && key == Qt::Key_Plus) {
        if (atb_Zoom->value() >= atb_Zoom->maximum())
            return false;
        atb_Zoom->setValue(atb_Zoom->value() + 1);
        return true;
    }
    if (keypad && plain == Qt::ControlModifier && key == Qt::Key_Minus) {
        if (atb_Zoom->value() <= atb_Zoom->minimum())
            return false;
        atb_Zoom->setValue(atb_Zoom->value() - 1);
        return true;
    }
    if (gridKeyHandler)
        return gridKeyHandler(key, mods);
    return false;
}

void TFWLQ::Action_CloseExecute()
{
    if (VerarbeitungAktiv)
        return;
    close();
}

void TFWLQ::Action_RZTDateiOpenExecute()
{
    QString name = WLQDat.NotenDateiFN;
    if (!notendatei.select || !notendatei.select(name))
        return;
    // The open file chosen again: nothing to do. After "Schließen" the same name opens it again
    // (a teacher who closed the file and chooses it must not be left with nothing open).
    if (name == WLQDat.NotenDateiFN && WLQDat.IsOpenDBRZT)
        return;
    if (notendatei.close && !notendatei.close(true))
        return;
    WLQDat.IsOpenDBRZT = false;
    WLQDat.NotenDateiFN = name;
    if (notendatei.open)
        notendatei.open(WLQDat.NotenDateiFN, false);
    UpdateStatusBar();
}

void TFWLQ::Action_RZTDateiCloseExecute()
{
    if (notendatei.close && !notendatei.close(true))
        return;
    WLQDat.IsOpenDBRZT = false;
    LD_Gelesen = false;
    if (notendatei.clearGrids)
        notendatei.clearGrids();
    UpdateStatusBar();
}

void TFWLQ::NotendateiNachLesefehlerSchliessen()
{
    if (notendatei.close)
        notendatei.close(false);
    WLQDat.IsOpenDBRZT = false;
    LD_Gelesen = false;
    if (notendatei.clearGrids)
        notendatei.clearGrids();
    UpdateStatusBar();
}

void TFWLQ::Action_KennwortEditExecute()
{
    QString neu;
    if (ShowPasswortEdit(neu, WLQDat.DVKPassword, QString(), true, QString())) {
        // Both files carry the password; the change counts only when both were written.
        // Otherwise the old password is put back, in memory and in the connection file, so
        // the next sign-on still finds the two files agreeing.
        const QString alt = WLQDat.DVKPassword;
        const QString vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
        WLQDat.Lehrer.LKPassword = neu;
        WLQDat.DVKPassword = neu;
        const bool vdGeschrieben = WriteVerbindungsdatei(vd, IniSchluessel, WLQDat.Lehrer, WLQDat.FTPVD);
        if (vdGeschrieben && WriteEinstellungen(WLQDat)) {
            ShowMessageDlg(QStringLiteral("Benutzerkennwort erfolgreich geändert!"), mtInformation, mbOK);
            return;
        }
        WLQDat.Lehrer.LKPassword = alt;
        WLQDat.DVKPassword = alt;
        if (vdGeschrieben)
            WriteVerbindungsdatei(vd, IniSchluessel, WLQDat.Lehrer, WLQDat.FTPVD);
        ShowMessageDlg(QStringLiteral("Das Benutzerkennwort konnte nicht gespeichert werden und wurde NICHT geändert!"),
                       mtError, mbOK);
    } else {
        ShowMessageDlg(QStringLiteral("Benutzerkennwort wurde NICHT geändert!"), mtInformation, mbOK);
    }
}

void TFWLQ::Action_ManualShowExecute() { OpenHelp(QStringLiteral("index")); }

void TFWLQ::Action_NotendateiDecryptExecute()
{
    const QString chosen = entschluesselnZiel
                               ? entschluesselnZiel()
                               : QFileDialog::getSaveFileName(this, QString(), WLQDat.TempPath,
                                                              QStringLiteral("Notendatei (*.rzt)"));
    if (chosen.isEmpty())
        return;
    QString target = chosen;
    if (QFileInfo(target).suffix().isEmpty())
        target += QStringLiteral(".rzt");
    WLQDat.IsOpenDBRZT = NotendateiDecryptExecute(
        WLQDat.NotenDateiFN, target,
        [this] {
            if (notendatei.close)
                notendatei.close(false);
            WLQDat.IsOpenDBRZT = false;
        },
        [this] { return notendatei.openDb ? notendatei.openDb(WLQDat.NotenDateiFN) : false; });
}

void TFWLQ::warteBisFrei()
{
    if (!m_idleTimer) {
        m_idleTimer = new QTimer(this);
        m_idleTimer->setInterval(100);
        connect(m_idleTimer, &QTimer::timeout, this, &TFWLQ::closeWhenIdle);
    }
    m_idleTimer->start();
}

bool TFWLQ::arbeitLaeuft() const
{
    return VerarbeitungAktiv || ServerArbeiten > 0;
}

void TFWLQ::closeWhenIdle()
{
    if (m_beendenWartet && (!arbeitLaeuft() || m_beendenSeit.hasExpired(kSitzungsEndeWartezeitMs))) {
        m_beendenWartet = false;
        m_beendenWarZuLang = arbeitLaeuft();
        if (m_idleTimer)
            m_idleTimer->stop();
        SitzungBeenden();
        return;
    }
    if (m_closePending && !VerarbeitungAktiv) {
        m_closePending = false;
        if (m_idleTimer)
            m_idleTimer->stop();
        close();
    }
}

void TFWLQ::SitzungBeenden()
{
    if (m_beendet)
        return;
    if (!StillesEnde()) {
        // Nobody is there to answer: from here on nothing is shown or asked (what would be
        // shown goes to the log).
        BeginStillesEnde();
        // Work that waits on an answer goes on as after Escape.
        if (arbeitLaeuft())
            SchliesseOffeneMeldungen();
    }
    // A transfer or listing on the grade server ends now instead of when the server lets it:
    // its action unwinds quietly (partial files removed, nothing renamed into place) and
    // returns, and only then is the grade file closed - never while a transfer still writes
    // beside it.
    if (FTPCon)
        FTPCon->Abbrechen();
    if (arbeitLaeuft() && !m_beendenWarZuLang) {
        // Work under way (the start-up, a transfer) is not torn down under its feet: the end
        // follows once it clears the busy flag (the start-up's yields stop at once) and the
        // server action returned, or after a few seconds all the same - the system ends the
        // session soon after asking.
        if (!m_beendenWartet) {
            m_beendenWartet = true;
            m_beendenSeit.start();
            warteBisFrei();
        }
        return;
    }
    if (arbeitLaeuft() && m_anzeigeVerloren)
        qCWarning(lcSitzungsEnde) << "work under way when the display was lost: the program ends all the same";
    else if (arbeitLaeuft())
        qCWarning(lcSitzungsEnde) << "work under way did not end within" << kSitzungsEndeWartezeitMs
                                  << "ms: the program ends all the same";
    m_beendet = true;
    m_closing = true; // a close event from here on asks nothing
    // The windows still open take the values of their open editors as closing them would.
    OffeneEingabenUebernehmen();
    // An open cell editor: its value goes through the check and write of leaving the cell;
    // a refused value is not stored (nobody is there to correct it).
    Leistungsdaten->asgLeistungsdaten->commitEditor();
    if (notendatei.close)
        notendatei.close(false);
    WLQDat.IsOpenDBRZT = false;
    // Before the sign-on nothing is written, as when the start-up stops.
    if (Angemeldet)
        FormClose();
    if (programmEnde) {
        programmEnde();
        return;
    }
    // Dialogs may be open with event loops of their own: the process ends here, with the
    // grade file protected and the settings on disk.
    std::fflush(nullptr);
    ::_exit(0);
}

void TFWLQ::AnzeigeVerloren()
{
    m_anzeigeVerloren = true;
    m_beendenWartet = false;
    m_beendenWarZuLang = true; // nothing can be waited for: no event loop runs again
    if (m_idleTimer)
        m_idleTimer->stop();
    SitzungBeenden();
}

void TFWLQ::SchliessenNachServerArbeit()
{
    m_schliessenNachServer = true;
    if (FTPCon)
        FTPCon->Abbrechen();
}

void TFWLQ::ServerArbeitBeendet()
{
    if (!m_schliessenNachServer)
        return;
    m_schliessenNachServer = false;
    // After the action's frame is gone: the close runs from the event loop.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void TFWLQ::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // A server action runs: it ends first (cancelled), then the window closes.
    if (ServerArbeiten > 0) {
        SchliessenNachServerArbeit();
        event->ignore();
        return;
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    FormClose();
    event->accept();
}

bool TFWLQ::FormCloseQuery()
{
    if (VerarbeitungAktiv) {
        if (ShowMessageDlg(QStringLiteral("Es werden momentan Daten verarbeitet - Programm trotzdem schließen?"),
                           mtInformation, mbYes | mbNo | mbCancel, 0, mrNo) != mrYes)
            return false;
        // The running work is not torn down under its feet: the close happens once it ends.
        m_closePending = true;
        warteBisFrei();
        return false;
    }
    // An open cell editor: its value goes through the same check and write as on leaving
    // the cell. A value the file did not take (its error was shown) keeps the window open
    // with the editor, so nothing typed is lost unseen; the teacher is told why the program
    // stays open and how to leave without the value. (An end the system asks for never
    // waits for it: SitzungBeenden.)
    Grid* g = Leistungsdaten->asgLeistungsdaten;
    if (g->isEditing()) {
        g->commitEditor();
        if (g->isEditing()) {
            ShowTaskMessageDlg(QString(), kBleibtWegenZellwert, kBleibtWegenZellwertEsc, mtWarning, mbOK);
            return false;
        }
        // Only what happened: a refused value kept the stored one (its balloon goes with the
        // window, so the teacher reads it here); a failed write has reported itself.
        const auto& p = Leistungsdaten->letztePruefung();
        if (!p.abgelehnt)
            ShowMessageDlg(QStringLiteral("Bearbeitungsmodus - Leistungsdaten wurden gespeichert"), mtInformation, mbOK);
        else if (!p.text.isEmpty())
            ShowTaskMessageDlg(QString(), QStringLiteral("Bearbeitungsmodus - ") + p.text, p.titel, mtWarning, mbOK);
    }
    return notendatei.close ? notendatei.close(true) : true;
}

void TFWLQ::FormClose()
{
    WLQDat.IsOpenDBRZT = false;
    tFormular& f = WLQDat.Formularfenster;
    SaveFormState(this, f);
    StoreLDFormular(f);
    // The log window keeps its place in its own record when it closes; the grade palette
    // too, and closing it switches it off in the settings written now.
    if (TFLogFenster* log = CurrentLogFenster())
        log->close();
    CloseNotenEingabeHilfe();
    WriteEinstellungen(WLQDat);
}

void TFWLQ::ApplyLDFormular(const tFormular& f)
{
    Leistungsdaten->ApplyAufteilung(f);
    Leistungsdaten->SetColumnStates(f.asgSettings[1]);
    Leistungsdaten->setSortSettings(f.asgSortSettings[1]);
}

void TFWLQ::StoreLDFormular(tFormular& f)
{
    Leistungsdaten->StoreAufteilung(f);
    if (LDGefuellt) {
        f.asgSettings[1] = Leistungsdaten->GetColumnStates(true);
        f.asgSortSettings[1] = Leistungsdaten->sortSettings();
    }
}

void TFWLQ::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    UpdateStatusBar();
}

} // namespace wlq
