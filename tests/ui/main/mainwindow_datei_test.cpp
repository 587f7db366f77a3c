// The main window on a teacher's data folder made by tools/wlq-sample (the demo data of the
// start script): the start-up signs on, opens the grade file into the grade grids, and the
// close protects the file again and keeps the grid's column order and sort for the next run.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "ui/dialogs/saveto.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "widgets/grid/gridexport.h"
#include "widgets/logindialog.h"
#include "widgets/logwindow.h"

#include "support/pdfwoerter.h"
#include "support/png.h"
#include "support/werkzeugleiste.h"
#include "support/demolauf.h"
#include "support/enterfueralles.h"
#include "support/process.h"
#include "support/sampledata.h"
#include "support/vollerordner.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wlq;

using wlqtest::isPlainJet;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class MainWindowDatei : public wlqtest::DemoLauf {
protected:
    void SetUp() override
    {
        legeDemoAn(QStringLiteral("mainwin/datei_"), [](TWLQDat& s) {
            s.ZeigeLerngruppen = s.ZeigeNotenDiagramm = s.ZeigeSuchdialoge = true;
            s.PunktSpalteAnzeigen = s.FSSpaltenAnzeigen = true;
        });
        SetLoginDialogRunner([this](TfLoginDlg& dlg) {
            ++logins;
            EXPECT_EQ(dlg.EPW->text(), kPasswort) << "from PW= on the command line";
            dlg.btnAnmelden->click();
            return dlg.result();
        });
    }
    QString settingsFile() const { return sv + QStringLiteral("/Ini/WLQ.ini"); }
    tFormular gespeichertesLogFenster() const
    {
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        ReadEinstellungen(s, neu);
        return s.LogFenster;
    }
    // The main window record as the settings file holds it now.
    tFormular gespeichert() const
    {
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        ReadEinstellungen(s, neu);
        return s.Formularfenster;
    }

    QStringList instructions() const
    {
        QStringList out;
        for (const auto& d : dialogs.shown())
            out << d.instruction;
        return out;
    }
    // A data row whose grade cell is empty and may be edited (a lower-school row, where a
    // plain grade like "2" is valid).
    int leereNotenZeile() const
    {
        const tSpalten& sp = WLQDat.Spalten;
        for (int r = 0; r < grid()->rowCount(); ++r) {
            bool ok = false;
            const int jg = grid()->cell(r, sp.JG).toInt(&ok);
            if (ok && jg >= 5 && jg <= 9 && grid()->cell(r, sp.Noten).isEmpty() &&
                window->Leistungsdaten->CanEditCell(r, sp.Noten))
                return r;
        }
        return -1;
    }
    // Opens the grade cell's editor and types without leaving the cell.
    QLineEdit* tippe(int row, const QString& text)
    {
        const int col = WLQDat.Spalten.Noten;
        grid()->setCurrent(row, col);
        grid()->editCell(row, col);
        QApplication::processEvents();
        auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        if (ed) {
            ed->selectAll();
            QTest::keyClicks(ed, text);
        }
        return ed;
    }

    int logins = 0;
};

TEST_F(MainWindowDatei, StartUpOpensTheGradeFileIntoTheGrids)
{
    ASSERT_TRUE(start());
    EXPECT_EQ(logins, 1);
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_TRUE(WLQDat.IsOpenDBRZT);
    EXPECT_TRUE(window->LD_Gelesen);
    EXPECT_TRUE(window->Leistungsdaten->LD_Gelesen());
    EXPECT_EQ(WLQDat.NotenDateiFN, rzt);
    ASSERT_GT(WLQDat.lstLeistungen.size(), 0);
    EXPECT_EQ(grid()->rowCount(), WLQDat.lstLeistungen.size());
    EXPECT_FALSE(IsPGPDatei(rzt)) << "plain while open";
    EXPECT_TRUE(window->StatusPanel1->text().contains(QStringLiteral("mue_2025_1")))
        << window->StatusPanel1->text().toStdString();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WLQ-Zensurwerker"));
    // The search bars of both grids speak German.
    for (Grid* g : {grid(), window->Leistungsdaten->asgLerngruppen}) {
        QStringList texte;
        for (QPushButton* b : g->searchFooter()->findChildren<QPushButton*>())
            texte << b->text();
        EXPECT_TRUE(texte.contains(QStringLiteral("&nächster"))) << texte.join(u'|').toStdString();
    }
    window->resize(1600, 1000); // the whole window as a teacher's screen shows it
    for (int p : {0, 2}) {
        window->atpSteuerung->setCurrentIndex(p);
        QApplication::processEvents();
        EXPECT_FALSE(wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_demo_%1").arg(p)).isEmpty());
    }
    EXPECT_TRUE(dialogs.shown().empty()) << dialogs.shown().front().instruction.toStdString();
}

// The window system shows the application's name for an empty title. The title the last
// start-up step sets must therefore be different from whatever shows before, or a watcher
// from outside (the start-up measurement) sees "started" before any grade is loaded.
TEST_F(MainWindowDatei, TitleShowsTheEndOfTheStartUpOnly)
{
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("WLQ-Zensurwerker")); // as the program names itself
    const auto gezeigt = [this] {
        return window->windowTitle().isEmpty() ? QCoreApplication::applicationName() : window->windowTitle();
    };
    QStringList unterwegs;
    SetLoginDialogRunner([&](TfLoginDlg& dlg) {
        unterwegs << gezeigt();
        dlg.btnAnmelden->click();
        return dlg.result();
    });
    ASSERT_TRUE(start([&] {
        unterwegs << gezeigt();
        auto danach = startupErweiterungen().nachOeffnen;
        startupErweiterungen().nachOeffnen = [&, danach] {
            unterwegs << gezeigt();
            if (danach)
                danach();
        };
    }));
    QCoreApplication::setApplicationName(appName);
    ASSERT_EQ(unterwegs.size(), 3);
    for (const QString& t : unterwegs)
        EXPECT_NE(t, QStringLiteral("WLQ-Zensurwerker"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WLQ-Zensurwerker"));
    EXPECT_GT(grid()->rowCount(), 0) << "the grades are shown by then";
    WLQDat.NotenCheck = false;
    window->close();
}

// The main window is styled from the settings at start and again after they change: the
// grade grid shows the screen font and the selection-bar colour the teacher chose.
TEST_F(MainWindowDatei, SettingsStyleTheGradeGridAtStartAndAfterAChange)
{
    {
        TWLQDat s;
        s.IniPath = sv + QStringLiteral("/Ini/");
        bool neu = false;
        ReadEinstellungen(s, neu);
        s.BildschirmFont = QStringLiteral("DejaVu Serif");
        s.MarkierungsbalkenFarbe = 0x0000C0FF; // $00BBGGRR: orange
        s.FontSize = 11;
        ASSERT_TRUE(WriteEinstellungen(s));
    }
    ASSERT_TRUE(start());
    QTableView* v = grid()->view();
    EXPECT_EQ(v->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(v->font().pointSize(), 11);
    EXPECT_EQ(v->palette().color(QPalette::Highlight), QColor(0xFF, 0xC0, 0x00));
    EXPECT_EQ(window->Leistungsdaten->asgLerngruppen->view()->font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(window->font().family(), QStringLiteral("DejaVu Serif"));
    grid()->setCurrent(grid()->realRow(1), WLQDat.Spalten.Noten);
    window->resize(1280, 760);
    QApplication::processEvents();
    wlqtest::savePng(window.get(), QStringLiteral("hauptfenster_einstellungen"));

    // The settings dialog changed them: the main window takes them on again.
    WLQDat.BildschirmFont = QStringLiteral("DejaVu Sans Mono");
    WLQDat.MarkierungsbalkenFarbe = 0x00008000; // green
    WLQDat.FontSize = 9;
    window->Leistungsdaten->SetFormDesign();
    EXPECT_EQ(v->font().family(), QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(v->font().pointSize(), 9 + window->atb_Zoom->value());
    EXPECT_EQ(v->palette().color(QPalette::Highlight), QColor(0x00, 0x80, 0x00));
    WLQDat.NotenCheck = false;
    window->close();
}

// Enter and Tab in the running program (the main window styled by the settings): Tab moves
// down the column, Enter does so only with EnterGleichTab, also after a quick entry whose
// second grade waits in the next row's editor.
TEST_F(MainWindowDatei, EnterAndTabFollowTheSettingInTheRunningProgram)
{
    for (const bool enterGleichTab : {true, false}) {
        SCOPED_TRACE(enterGleichTab);
        {
            TWLQDat s;
            s.IniPath = sv + QStringLiteral("/Ini/");
            bool neu = false;
            ReadEinstellungen(s, neu);
            s.EnterGleichTab = enterGleichTab;
            s.NotenSchnellEingeben = true;
            ASSERT_TRUE(WriteEinstellungen(s));
        }
        ASSERT_TRUE(start());
        const int col = WLQDat.Spalten.Noten;
        const int row = leereNotenZeile();
        ASSERT_GE(row, 0);
        const int shown = grid()->shownRow(row);
        const auto zeileNach = [&](int schritte) { return grid()->realRow(shown + schritte); };
        // Not editing: Tab moves down; Enter as the setting says.
        grid()->setCurrent(row, col);
        grid()->view()->setFocus();
        QTest::keyClick(grid()->view(), Qt::Key_Tab);
        EXPECT_EQ(grid()->currentRealRow(), zeileNach(1));
        grid()->setCurrent(row, col);
        QTest::keyClick(grid()->view(), Qt::Key_Return);
        EXPECT_EQ(grid()->currentRealRow(), enterGleichTab ? zeileNach(1) : row);
        // Editing: the grade is written once, then Enter moves on or stays.
        QLineEdit* ed = tippe(row, QStringLiteral("3"));
        ASSERT_TRUE(ed);
        QTest::keyClick(ed, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(grid()->cell(row, col), QStringLiteral("3"));
        EXPECT_FALSE(grid()->isEditing());
        EXPECT_EQ(grid()->currentRealRow(), enterGleichTab ? zeileNach(1) : row);
        // Quick entry "24": this row 2, the next row's editor holds 4; Enter stores it.
        const int naechste = zeileNach(1);
        if (grid()->cell(naechste, col) != QLatin1String("x") && window->Leistungsdaten->CanEditCell(naechste, col)) {
            ed = tippe(row, QStringLiteral("24"));
            ASSERT_TRUE(ed);
            QApplication::processEvents();
            QApplication::processEvents();
            EXPECT_EQ(grid()->cell(row, col), QStringLiteral("2"));
            auto* zweiter = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            ASSERT_TRUE(zweiter);
            EXPECT_EQ(zweiter->text(), QStringLiteral("4"));
            EXPECT_EQ(grid()->currentRealRow(), naechste);
            QTest::keyClick(zweiter, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(grid()->cell(naechste, col), QStringLiteral("4"));
            EXPECT_EQ(grid()->currentRealRow(), enterGleichTab ? zeileNach(2) : naechste);
        }
        WLQDat.NotenCheck = false;
        window->close();
    }
}

TEST_F(MainWindowDatei, ClosingProtectsTheFileAndKeepsOrderAndSortForTheNextRun)
{
    ASSERT_TRUE(start());
    const int n = grid()->columnCount();
    const int klasse = WLQDat.Spalten.Klasse;
    const int note = WLQDat.Spalten.Noten;
    ASSERT_GE(klasse, 0);
    ASSERT_GT(note, 3);
    const int aufteilungVorher = gespeichert().Aufteilung[1];
    // The teacher sorts by class, descending, and moves the grade column to the first place
    // after the fixed columns.
    grid()->sortBy(klasse, Qt::DescendingOrder);
    QHeaderView* h = grid()->view()->horizontalHeader();
    h->moveSection(h->visualIndex(note), 3);
    ASSERT_EQ(h->logicalIndex(3), note);
    const int lgBreite = window->Leistungsdaten->SplittergbLerngruppen->sizes().value(1);

    WLQDat.NotenCheck = true;
    dialogs.answer(mrYes); // missing grades: close anyway
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_TRUE(IsPGPDatei(rzt)) << "protected again";
    EXPECT_EQ(window->Leistungsdaten->asgLeistungsdaten->rowCount(), 0) << "the grids let go of the file";
    const tFormular f = gespeichert();
    EXPECT_EQ(f.asgSortSettings[1], QStringLiteral("1#%1:D,").arg(klasse));
    EXPECT_TRUE(f.asgSettings[1].startsWith(QString::number(n) + QLatin1Char('#'))) << f.asgSettings[1].toStdString();
    EXPECT_EQ(f.Aufteilung[1], lgBreite > 0 ? lgBreite : aufteilungVorher);

    // Next run: same order and sort.
    ASSERT_TRUE(start());
    ASSERT_EQ(grid()->columnCount(), n);
    EXPECT_EQ(grid()->view()->horizontalHeader()->logicalIndex(3), note);
    ASSERT_EQ(grid()->sortKeys().size(), 1);
    EXPECT_EQ(grid()->sortKeys()[0].column, klasse);
    EXPECT_EQ(grid()->sortKeys()[0].order, Qt::DescendingOrder);
}

TEST_F(MainWindowDatei, DecliningToCloseKeepsFileAndGrids)
{
    ASSERT_TRUE(start());
    const int rows = grid()->rowCount();
    const QByteArray vorher = bytesOf(settingsFile());
    WLQDat.NotenCheck = true;
    dialogs.answer(mrNo);
    window->close();
    ASSERT_EQ(dialogs.shown().size(), 1u) << "the sample file has rows without a grade";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(grid()->rowCount(), rows);
    EXPECT_TRUE(window->Leistungsdaten->LD_Gelesen());
    EXPECT_EQ(bytesOf(settingsFile()), vorher);
    // The file closed from the ribbon: grids empty, file protected.
    dialogs.answer(mrYes);
    window->Action_RZTDateiCloseExecute();
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_TRUE(IsPGPDatei(rzt));
}

// A stop ends the run at once: no close query, nothing written, the grade file not touched.
TEST_F(MainWindowDatei, StopsEndTheRunWithoutWritingAnything)
{
    struct Stop {
        const char* name;
        bool loginAbbrechen;  // the teacher cancels the login
        bool spaeterAbgelehnt; // a later start-up step (key check) refuses
        QStringList expected;
    };
    const Stop stops[] = {
        {"login cancelled", true, false,
         {QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"), QStringLiteral("Benutzerdaten falsch"),
          QStringLiteral("Programm beendet!")}},
        {"a later step refuses", false, true, {QStringLiteral("Programm angehalten!")}},
    };
    for (const Stop& st : stops) {
        SCOPED_TRACE(st.name);
        ResetStopRequest();
        dialogs.clearShown();
        for (int i = 0; i < st.expected.size(); ++i)
            dialogs.answer(i == 0 && st.loginAbbrechen ? mrYes : mrOK);
        if (st.loginAbbrechen)
            SetLoginDialogRunner([](TfLoginDlg& dlg) {
                dlg.btnAbbrechen->click();
                return dlg.result();
            });
        const QByteArray iniVorher = bytesOf(settingsFile());
        const QByteArray rztVorher = bytesOf(rzt);
        const bool ok = start([&] {
            if (st.spaeterAbgelehnt)
                startupErweiterungen().nachAnmeldung = [] { return false; };
        });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(StopRequested());
        EXPECT_EQ(instructions(), st.expected);
        EXPECT_FALSE(dm->IsOpen());
        EXPECT_EQ(grid()->rowCount(), 0);
        // The program ends here: the window goes without its close handlers.
        window.reset();
        EXPECT_EQ(bytesOf(settingsFile()), iniVorher);
        EXPECT_EQ(bytesOf(rzt), rztVorher);
        EXPECT_EQ(instructions(), st.expected) << "no close query";
        SetLoginDialogRunner([](TfLoginDlg& dlg) {
            dlg.btnAnmelden->click();
            return dlg.result();
        });
    }
}

// Closing with an open editor says only what happened: stored, or (a refused value, whose
// balloon goes with the window) not stored - never both.
TEST_F(MainWindowDatei, ClosingInEditModeStoresTheValueAndSaysSo)
{
    struct Fall {
        const char* name;
        QString getippt;
        QString auswahl; // answer of the pick list a wrong grade opens ('' = left without choice)
        QString gespeichert;
        QString meldung, inhalt;
    };
    const QString ja = QStringLiteral("Bearbeitungsmodus - Leistungsdaten wurden gespeichert");
    const Fall faelle[] = {
        {"valid grade", QStringLiteral("2"), {}, QStringLiteral("2"), ja, {}},
        {"wrong grade, picked from the list", QStringLiteral("9z"), QStringLiteral("3-"), QStringLiteral("3-"), ja, {}},
        {"wrong grade, list left", QStringLiteral("9z"), {}, {},
         QStringLiteral("Bearbeitungsmodus - Note wurde nicht gespeichert"), QStringLiteral("Ungültige Eingabe: '9z'")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(start());
        const int row = leereNotenZeile();
        ASSERT_GE(row, 0);
        const int id = WLQDat.lstLeistungen[window->Leistungsdaten->GetLeistungIndex(row)].Leistung_ID;
        window->Leistungsdaten->umgebung().auswahl = [&](const AuswahlListe&, const QString&) { return f.auswahl; };
        ASSERT_TRUE(tippe(row, f.getippt));
        ASSERT_TRUE(grid()->isEditing());
        WLQDat.NotenCheck = false;
        dialogs.clearShown();
        dialogs.answer(mrOK);
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(instructions(), QStringList{f.meldung});
        EXPECT_EQ(dialogs.last().content, f.inhalt);
        EXPECT_FALSE(dm->IsOpen());

        ASSERT_TRUE(start());
        bool gefunden = false;
        for (const tLeistung& l : WLQDat.lstLeistungen)
            if (l.Leistung_ID == id) {
                gefunden = true;
                EXPECT_EQ(l.NotenKrz, f.gespeichert);
            }
        EXPECT_TRUE(gefunden);
        WLQDat.NotenCheck = false;
        window->close();
    }
}

// A second program on the same data folder: one German message that the file is open in
// another window, empty grids, and a status bar that does not claim a file is loaded.
TEST_F(MainWindowDatei, SecondInstanceSaysOnceThatTheFileIsOpenElsewhere)
{
    TdmWLQ ersteInstanz;
    {
        TWLQDat merken = WLQDat;
        WLQDat.KeyPath = sv + QStringLiteral("/Key/");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = QStringLiteral("Zensur-Probe-2025"); // wlq-sample's
        ScriptedDialogResponder ruhig;
        ASSERT_TRUE(ersteInstanz.OpenDBRZT(rzt));
        WLQDat = merken;
    }
    dialogs.answer(mrOK);
    ASSERT_TRUE(start());
    EXPECT_EQ(instructions(),
              QStringList{QStringLiteral("Die Notendatei 'mue_2025_1.rzt' ist bereits in einem anderen Fenster des "
                                         "Programms geöffnet.")});
    EXPECT_FALSE(dm->IsOpen());
    EXPECT_FALSE(WLQDat.IsOpenDBRZT);
    EXPECT_EQ(grid()->rowCount(), 0);
    EXPECT_EQ(window->StatusPanel1->text(), QStringLiteral("Keine Notendatei geöffnet"));
    EXPECT_TRUE(isPlainJet(rzt)) << "the first instance's file is not touched";
    EXPECT_EQ(ersteInstanz.CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(IsPGPDatei(rzt));
    WLQDat.NotenCheck = false;
    window->close();
}

// A grid whose check keeps the editor open (refused input) keeps the window open too: the
// close never claims a value was stored that was not; it says only why the program stays
// open.
TEST_F(MainWindowDatei, ClosingWithARefusedEditKeepsTheWindowOpen)
{
    ASSERT_TRUE(start());
    const int row = leereNotenZeile();
    ASSERT_GE(row, 0);
    grid()->setValidator([](int, int, QString&) { return false; });
    QLineEdit* ed = tippe(row, QStringLiteral("2"));
    ASSERT_TRUE(ed);
    WLQDat.NotenCheck = false;
    const QByteArray iniVorher = bytesOf(settingsFile());
    dialogs.clearShown();
    dialogs.answer(mrOK);
    window->close();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(grid()->isEditing());
    EXPECT_EQ(ed->text(), QStringLiteral("2"));
    EXPECT_TRUE(dm->IsOpen());
    EXPECT_EQ(instructions(), QStringList{kBleibtWegenZellwert});
    EXPECT_EQ(bytesOf(settingsFile()), iniVorher);
}

// On a full disk the file does not take the grade typed into the open cell editor. Every
// close of the window (Alt+F4, every message answered with Enter) shows the write error and
// then says that the program stays open because of that value and that Esc drops it; after
// Esc the window closes.
TEST_F(MainWindowDatei, AValueTheFullDiskRefusesKeepsTheWindowOpenAndSaysWhy)
{
    wlqtest::VollerOrdner fs(sv + QStringLiteral("_klein"), 3 * 1024 * 1024);
    ASSERT_TRUE(fs.echt()) << "a small file system of its own is needed: the grade file's writes must fail";
    int code = -1;
    const QString kopie = wlqtest::runProgram(QStringLiteral("cp"), {QStringLiteral("-a"), sv + QStringLiteral("/."), fs.path()}, &code);
    ASSERT_EQ(code, 0) << kopie.toStdString();
    sv = fs.path();
    rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
    ASSERT_TRUE(start());
    const int row = leereNotenZeile();
    ASSERT_GE(row, 0);
    QLineEdit* ed = tippe(row, QStringLiteral("2"));
    ASSERT_TRUE(ed);
    ASSERT_TRUE(grid()->isEditing());
    WLQDat.NotenCheck = false;
    ASSERT_TRUE(fs.fuellen());

    // Every message answered with Enter, to the end of the case (the close on the full disk
    // reports its own errors too).
    wlqtest::EnterFuerAlles enter;
    const QString bleibt = kBleibtWegenZellwert + u'|' + kBleibtWegenZellwertEsc;
    for (int versuch = 1; versuch <= 3; ++versuch) {
        SCOPED_TRACE(versuch);
        enter.gezeigt.clear();
        window->close();
        EXPECT_TRUE(window->isVisible()) << "still open";
        EXPECT_TRUE(grid()->isEditing());
        EXPECT_EQ(ed->text(), QStringLiteral("2")) << "the value kept in the editor";
        EXPECT_EQ(enter.gezeigt.size(), 2) << enter.gezeigt.join(u'\n').toStdString();
        EXPECT_TRUE(enter.gezeigt.value(0).startsWith(QStringLiteral("Leistungsdaten ändern|Fehlermeldung:")))
            << enter.gezeigt.value(0).toStdString();
        EXPECT_EQ(enter.gezeigt.value(1), bleibt);
    }

    if (grid()->isEditing())
        QTest::keyClick(ed, Qt::Key_Escape);
    EXPECT_FALSE(grid()->isEditing()) << "Esc dropped the value";
    enter.gezeigt.clear();
    window->close();
    EXPECT_FALSE(window->isVisible()) << "closed after Esc: " << enter.gezeigt.join(u'\n').toStdString();
    EXPECT_FALSE(enter.gezeigt.contains(bleibt));
    beendeLauf();
    fs.leeren();
}

TEST_F(MainWindowDatei, ActionLogWindowOpensWhenAskedForAndKeepsItsPlace)
{
    // Settings that ask for the log window; the connection file uses the grade server.
    const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
    f.UseFTP = true;
    f.Host = QStringLiteral("127.0.0.1"); // the start-up sets the connection up (nothing connects)
    ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, l, f));
    TWLQDat s;
    s.IniPath = sv + QStringLiteral("/Ini/");
    bool neu = false;
    ReadEinstellungen(s, neu);
    s.AktionsLogZeigen = true;
    ASSERT_TRUE(WriteEinstellungen(s));

    ASSERT_TRUE(start());
    TFLogFenster* log = CurrentLogFenster();
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isVisible());
    ASSERT_GE(log->lvLog()->topLevelItemCount(), 1);
    EXPECT_TRUE(log->lvLog()->topLevelItem(0)->text(0).contains(QStringLiteral("Programm wird initialisiert ..."))
                || log->lvLog()->topLevelItem(0)->text(1).contains(QStringLiteral("Programm wird initialisiert ...")));
    log->move(40, 50);
    QApplication::processEvents();
    const QPoint ort = log->pos();
    WLQDat.NotenCheck = false;
    window->close();
    EXPECT_FALSE(log->isVisible()) << "closed with the main window";
    // Where it was moved to (the offscreen frame may add its border).
    EXPECT_NEAR(gespeichertesLogFenster().L, ort.x(), 4);
    EXPECT_NEAR(gespeichertesLogFenster().T, ort.y(), 4);
}

TEST_F(MainWindowDatei, PrintPreviewOpensAtItsStoredPlaceAndTheCloseKeepsTheNewOne)
{
    ASSERT_TRUE(start());
    WLQDat.VorschauFenster.L = 30;
    WLQDat.VorschauFenster.T = 40;
    // Sizes at which the preview's whole tool bar fits (the window is never narrower).
    WLQDat.VorschauFenster.W = 980;
    WLQDat.VorschauFenster.H = 500;
    QSize groesse;
    QTimer::singleShot(0, [&] {
        QWidget* dlg = QApplication::activeModalWidget();
        ASSERT_NE(dlg, nullptr);
        groesse = dlg->size();
        // In the program's design every button of the bar stands in it, also at the
        // smallest width.
        QApplication::processEvents();
        auto* leiste = dlg->findChild<QToolBar*>();
        ASSERT_NE(leiste, nullptr);
        EXPECT_EQ(wlqtest::versteckteAktionen(*leiste), QStringList());
        dlg->resize(1, 480);
        QApplication::processEvents();
        EXPECT_EQ(wlqtest::versteckteAktionen(*leiste), QStringList()) << dlg->width();
        wlqtest::savePng(dlg, QStringLiteral("druckvorschau_hauptfenster_schmalste"));
        dlg->resize(960, 480);
        dlg->close();
    });
    grid()->printPreview(QStringLiteral("Leistungsdaten"), window.get(), &WLQDat.VorschauFenster);
    EXPECT_EQ(groesse, QSize(980, 500));
    WLQDat.NotenCheck = false;
    window->close();
    TWLQDat s;
    s.IniPath = sv + QStringLiteral("/Ini/");
    bool neu = false;
    ReadEinstellungen(s, neu);
    EXPECT_EQ(s.VorschauFenster.W, 960);
    EXPECT_EQ(s.VorschauFenster.H, 480);
}

// "Drucken" of the demo's grade list, printed to PDF and read back: every printed word stands
// whole in its cell (row numbers, titles, names, remarks), and every shown row is there.
TEST_F(MainWindowDatei, TheGradeListPrintsEveryCellWhole)
{
    ASSERT_TRUE(start());
    const QString pdf = sv + QStringLiteral("/notenliste.pdf");
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->printer()->setOutputFormat(QPrinter::PdfFormat);
        dlg->printer()->setOutputFileName(pdf);
        if (auto* seiten = dlg->findChild<QPrintPreviewWidget*>())
            seiten->print();
        dlg->close();
    });
    window->Leistungsdaten->Action_LDPrintExecute();
    EXPECT_FALSE(wlqtest::pdfPagePng(pdf, 1, QStringLiteral("notenliste_demo_seite1")).isEmpty());
    EXPECT_EQ(wlqtest::pdfUeberstehendeWoerter(pdf), QStringList());
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Klasse")));
    EXPECT_TRUE(text.contains(QString::number(grid()->shownRowCount()))) << "the last row number";
    WLQDat.NotenCheck = false;
    window->close();
}

TEST_F(MainWindowDatei, ExportsAskThroughTheExportFormatWindow)
{
    ASSERT_TRUE(start());
    bool gefragt = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TFSaveTo*>(QApplication::activeModalWidget());
        gefragt = dlg != nullptr;
        if (QWidget* m = QApplication::activeModalWidget())
            m->close();
    });
    ExportGrid(*grid(), QLatin1Char(' '), QString());
    EXPECT_TRUE(gefragt);
}

} // namespace

namespace {

// Keys pressed on the grade grid of the running program reach the grade tab's operations:
// Delete empties a grade, Insert picks one; both are in the file at the next start.
TEST_F(MainWindowDatei, GridKeysOnTheGradeGridReachTheFile)
{
    ASSERT_TRUE(start());
    const tSpalten sp = WLQDat.Spalten;
    const int leer = leereNotenZeile();
    ASSERT_GE(leer, 0);
    int benotet = -1;
    for (int r = 0; r < grid()->rowCount() && benotet < 0; ++r) {
        bool ok = false;
        const int jg = grid()->cell(r, sp.JG).toInt(&ok);
        if (ok && jg >= 5 && jg <= 9 && !grid()->cell(r, sp.Noten).isEmpty() && grid()->cell(r, sp.Art) != "AGGT"
            && window->Leistungsdaten->CanEditCell(r, sp.Noten))
            benotet = r;
    }
    ASSERT_GE(benotet, 0);
    const auto idOf = [&](int r) {
        return WLQDat.lstLeistungen[window->Leistungsdaten->GetLeistungIndex(r)].Leistung_ID;
    };
    const int idLeer = idOf(leer), idBenotet = idOf(benotet);
    WLQDat.LoeschenBestaetigen = false;
    window->Leistungsdaten->umgebung().auswahl = [](const AuswahlListe&, const QString&) { return QStringLiteral("2"); };
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    grid()->view()->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(grid()->view()->hasFocus());

    grid()->setCurrent(benotet, sp.Noten);
    QTest::keyClick(grid()->view(), Qt::Key_Delete);
    EXPECT_EQ(grid()->cell(benotet, sp.Noten), QString());
    grid()->setCurrent(leer, sp.Noten);
    QTest::keyClick(grid()->view(), Qt::Key_Insert);
    EXPECT_EQ(grid()->cell(leer, sp.Noten), QStringLiteral("2"));
    EXPECT_FALSE(grid()->isEditing()); // the grid lets Insert pass
    EXPECT_TRUE(dialogs.shown().empty());
    WLQDat.NotenCheck = false;
    window->close();
    EXPECT_FALSE(dm->IsOpen());

    ASSERT_TRUE(start());
    for (const tLeistung& l : WLQDat.lstLeistungen) {
        if (l.Leistung_ID == idBenotet) {
            EXPECT_EQ(l.NotenKrz, QString());
        }
        if (l.Leistung_ID == idLeer) {
            EXPECT_EQ(l.NotenKrz, QStringLiteral("2"));
        }
    }
    WLQDat.NotenCheck = false;
    window->close();
}

} // namespace
