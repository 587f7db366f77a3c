// Main window: ribbon and action list, shortcuts and keys, hint in the title, password
// change, the close while busy, and the start-up from command line to the signed-on window.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/services/anmeldung.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "ui/main/startup.h"
#include "ui/gradetab/leistungsdaten.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"

#include "support/passworteingabe.h"
#include "support/png.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>
#include <tuple>
#include <utility>

namespace {

using namespace wlq;

// Returns the whole content of a file, or an empty array when the file cannot be opened, so a
// missing file and an empty file compare equal; the tests use it to show the settings file is
// unchanged and to search the action log.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test starts from a reset global state: built-in key configuration, no stop request, busy
// flag cleared and a fresh WLQDat. The standard login locations point into the test's own
// directory, so start-up searches never reach real user folders. TearDown removes the dialog
// runners and the locations pointer again before the fixture and its orte member are destroyed.
class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Activated before InitSchluessel runs, so the keys are initialised from the built-in
        // configuration rather than from one left active by an earlier test.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        ResetStopRequest();
        // The busy flag is global; a value left set by an earlier test would make every close in
        // this one wait.
        VerarbeitungAktiv = false;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The directory name includes the test name, so each test's files stay apart and start
        // from empty folders.
        dir = wlqtest::freshDir(QStringLiteral("mainwin/ui_") + QString::fromLatin1(info->name()));
        WLQDat = TWLQDat();
        // The trailing slash matters: file names are appended to IniPath directly, as in the
        // password test with "wlq_vd.ini".
        WLQDat.IniPath = dir + QStringLiteral("/Ini/");
        QDir().mkpath(WLQDat.IniPath);
        for (const char* sub : {"desktop", "downloads", "root"})
            QDir(dir).mkpath(QString::fromLatin1(sub));
        orte.desktop = dir + QStringLiteral("/desktop");
        orte.downloads = dir + QStringLiteral("/downloads");
        orte.suchWurzel = dir + QStringLiteral("/root");
        // Only a pointer is handed over; it stays valid because orte lives as long as the fixture,
        // and TearDown resets it to nullptr first.
        SetStandardAnmeldungOrte(&orte);
    }
    void TearDown() override
    {
        SetStandardAnmeldungOrte(nullptr);
        // Empty runners put back the normal login and password dialogs for later tests.
        SetLoginDialogRunner({});
        SetPasswortDialogRunner({});
        ResetActiveKeyConfig();
        ResetStopRequest();
        VerarbeitungAktiv = false;
    }
    // Key clicks are delivered to the active window, so the tests wait until the window really is
    // active; a failed ASSERT here ends only this helper, not the calling test.
    void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // The instruction text of each dialog the scripted responder showed, in display order, for
    // comparison with expected lists.
    QStringList instructions() const
    {
        QStringList out;
        for (const auto& s : dialogs.shown())
            out << s.instruction;
        return out;
    }

    QString dir;
    AnmeldungOrte orte;
    // Scripted responder: answers queued with answer() are given to dialogs in order, and shown()
    // records each dialog that appeared.
    ScriptedDialogResponder dialogs;
};

// Walks the ribbon page by page and group by group and compares every group's page, caption and
// button captions with the table in exact order.
TEST_F(MainWindow, RibbonPagesGroupsAndButtonCaptions)
{
    TFWLQ w(false);
    struct Group {
        int page;
        QString caption;
        QStringList buttons;
    };
    // Order is part of the check: the comparison below goes index by index, so a moved group fails
    // even when its content is right.
    const QList<Group> groups = {
        {0, QStringLiteral("Notendatei"), {QStringLiteral("Schließen"), QStringLiteral("Öffnen")}},
        {0, QStringLiteral("Sicherung"), {QStringLiteral("Erstellen"), QStringLiteral("Einlesen")}},
        {0, QStringLiteral("Protokoll"), {QStringLiteral("Anzeige"), QStringLiteral("Löschen")}},
        {0, QStringLiteral("Schließen"), {QStringLiteral("Schließen")}},
        {0, QStringLiteral("Im- / Export"), {QStringLiteral("Import"), QStringLiteral("Export")}},
        {0, QStringLiteral("Druck"), {QStringLiteral("Formulardruck")}},
        {0, QStringLiteral("sonst."),
         {QStringLiteral("Schlüssel testen"), QStringLiteral("Entschlüsseln"), QStringLiteral("Kennwort"),
          QStringLiteral("Abschnitt")}},
        {1, QStringLiteral("Notenserver"),
         {QStringLiteral("Notenserver"), QStringLiteral("Download"), QStringLiteral("Upload"),
          QStringLiteral("Verbindungstest"), QStringLiteral("Zertifikat"), QStringLiteral("Leistungsdaten")}},
        {1, QStringLiteral("Schlüssel"), {QStringLiteral("Schlüssel Upload"), QStringLiteral("Schlüssel erzeugen")}},
        {2, QStringLiteral("Filter"), {QStringLiteral("Gruppe"), QStringLiteral("Löschen")}},
        {2, QStringLiteral("Bearbeiten"),
         {QStringLiteral("Klassenleitung"), QStringLiteral("Kopieren"), QStringLiteral("Bearbeiten"),
          QStringLiteral("Klassenübersicht"), QStringLiteral("Fördern"), QStringLiteral("Zentr. Prf.")}},
        {2, QStringLiteral("Sortierung"), {QStringLiteral("Fach, Name")}},
        {3, QStringLiteral("Zusätze"),
         {QStringLiteral("Einstellungen"), QStringLiteral("Eingabehilfe"), QStringLiteral("Spalten wählen")}},
        {4, QStringLiteral("Hilfe"),
         {QStringLiteral("Informationen"), QStringLiteral("Dokumentation"), QStringLiteral("Update ?")}},
    };
    Ribbon* r = w.atpSteuerung;
    ASSERT_EQ(r->count(), 5);
    EXPECT_EQ((QStringList{r->pageTitle(0), r->pageTitle(1), r->pageTitle(2), r->pageTitle(3), r->pageTitle(4)}),
              (QStringList{QStringLiteral("Datei"), QStringLiteral("Online"), QStringLiteral("Leistungsdaten"),
                           QStringLiteral("Zusätze"), QStringLiteral("Hilfe")}));
    QList<Group> actual;
    for (int p = 0; p < r->count(); ++p) {
        for (RibbonGroup* g : r->page(p)->groups()) {
            actual << Group{p, g->caption(), g->captions()};
        }
    }
    // Checked with ASSERT before the loop so a shorter ribbon cannot make the indexed access go
    // past the end of actual.
    ASSERT_EQ(actual.size(), groups.size());
    for (int i = 0; i < groups.size(); ++i) {
        EXPECT_EQ(actual[i].page, groups[i].page);
        EXPECT_EQ(actual[i].caption, groups[i].caption);
        // The group caption is printed with a failure to name the group whose buttons differ.
        EXPECT_EQ(actual[i].buttons, groups[i].buttons) << groups[i].caption.toStdString();
    }
    // The key group of the online page is never shown; the settings button has its own hint.
    EXPECT_TRUE(r->page(1)->groups()[1]->isHidden());
    EXPECT_EQ(r->page(3)->groups()[0]->buttons()[0]->toolTip(), QStringLiteral("Einstellungen festlegen"));
    // The first button of the filter group ("Gruppe") has a menu whose four actions include one
    // separator.
    EXPECT_EQ(r->page(2)->groups()[0]->buttons()[0]->menu()->actions().size(), 4); // with the separator
}

// Each listed action is found by object name and checked for caption, intended shortcut and hint;
// then enabling is shown to switch on only actions that have a handler.
TEST_F(MainWindow, ActionsCarryCaptionShortcutHintAndOnlyFrameActionsSwitchOn)
{
    TFWLQ w(false);
    struct Row {
        const char* name;
        QString caption, shortcut, hint;
    };
    const Row rows[] = {
        {"Action_Close", QStringLiteral("Schließen"), QStringLiteral("Alt+F4"), QStringLiteral("Programm schließen")},
        {"Action_RZTDateiOpen", QStringLiteral("Öffnen"), QStringLiteral("F5"), QStringLiteral("Notendatei öffnen")},
        {"Action_RZTDateiClose", QStringLiteral("Schließen"), QStringLiteral("Alt+S"),
         QStringLiteral("Notendatei schließen")},
        {"Action_LDFilterDelete", QStringLiteral("Filter löschen"), QStringLiteral("Ctrl+F12"),
         QStringLiteral("Löschen des gesamten Filters - Anzeige aller Daten - Taste: Strg + F12")},
        {"Action_NotenServerConnect", QStringLiteral("Notenserver"), QStringLiteral("Ctrl+V"),
         QStringLiteral("Verbindungsaufbau zum Notenserver / Online-Austausch von Dateien  (Strg+V)")},
        {"Action_ProtFileShow", QStringLiteral("Anzeige"), QStringLiteral("Ctrl+P"),
         QStringLiteral("Anzeige des Protokolls")},
        {"Action_NotendateiDecrypt", QStringLiteral("Entschlüsseln"), QString(),
         QStringLiteral("Notendatei entschlüsseln")},
    };
    for (const Row& row : rows) {
        // ASSERT stops this row before a null action would be dereferenced; the row name is
        // printed to identify it.
        QAction* a = w.actions()->get(QString::fromLatin1(row.name));
        ASSERT_NE(a, nullptr) << row.name;
        EXPECT_EQ(a->text(), row.caption);
        // The intended shortcut is kept in the dynamic property "wlqShortcut" and compared as
        // PortableText, so modifiers read "Ctrl" on every platform; an empty string in the table
        // means no shortcut.
        EXPECT_EQ(a->property("wlqShortcut").value<QKeySequence>().toString(QKeySequence::PortableText), row.shortcut);
        EXPECT_EQ(a->toolTip(), row.hint);
    }
    EXPECT_EQ(w.actions()->all().size(), 42);
    // Ctrl+P belongs to "Drucken", the first of the two in the list.
    EXPECT_TRUE(w.actions()->get(QStringLiteral("Action_ProtFileShow"))->shortcut().isEmpty());

    // Only these six actions switch on; together with the 36 not connected they make up all 42.
    w.SetActionsEnabled(true);
    EXPECT_FALSE(w.ControlsDisabled);
    QStringList enabled;
    for (QAction* a : w.actions()->all())
        if (a->isEnabled())
            enabled << a->objectName();
    EXPECT_EQ(enabled, (QStringList{QStringLiteral("Action_Close"), QStringLiteral("Action_RZTDateiOpen"),
                                    QStringLiteral("Action_RZTDateiClose"), QStringLiteral("Action_KennwortEdit"),
                                    QStringLiteral("Action_ManualShow"), QStringLiteral("Action_NotendateiDecrypt")}));
    EXPECT_EQ(w.actions()->notConnected().size(), 36);
    // Switching off applies to every action without exception, connected or not, and sets
    // ControlsDisabled.
    w.SetActionsEnabled(false);
    EXPECT_TRUE(w.ControlsDisabled);
    for (QAction* a : w.actions()->all())
        EXPECT_FALSE(a->isEnabled());
}

TEST_F(MainWindow, ShortcutsAndKeys)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    // Counters for the two Ctrl+P candidates, for opening a grade file and for refreshing the
    // status bar.
    int drucken = 0, protokoll = 0, waehlen = 0, status = 0;
    w.actions()->connectHandler(QStringLiteral("Action_LDPrint"), [&] { ++drucken; });
    w.actions()->connectHandler(QStringLiteral("Action_ProtFileShow"), [&] { ++protokoll; });
    // The selector counts its calls and returns false, so no grade file is opened.
    w.notendatei.select = [&](QString&) { ++waehlen; return false; };
    w.notendatei.notendateiInfo = [&] { ++status; return QStringLiteral("info"); };
    w.SetActionsEnabled(true);
    showActive(w);

    // Ctrl+P goes to printing only; the protocol display, which also lists Ctrl+P, is not
    // triggered.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(drucken, 1);
    EXPECT_EQ(protokoll, 0);

    // F5 opens while "Öffnen" is enabled, and refreshes the status bar otherwise.
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(waehlen, 1);
    // With all actions off F5 must not select again, so waehlen stays 1 while status counts the
    // refresh.
    w.SetActionsEnabled(false);
    status = 0;
    QTest::keyClick(&w, Qt::Key_F5);
    EXPECT_EQ(waehlen, 1);
    EXPECT_EQ(status, 1);

    // Zoom with Ctrl and the keypad keys stops at +-5; Ctrl+Shift does nothing.
    struct Zoom {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int times, expected;
    };
    // Traced from zoom 0: seven keypad-plus presses stop at 5; Ctrl+Shift leaves 5; twelve minus
    // presses stop at -5; main plus changes nothing; two keypad plus give -3.
    const Zoom zooms[] = {
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 7, 5},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier, 1, 5},
        {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, 12, -5},
        {Qt::Key_Plus, Qt::ControlModifier, 1, -5}, // the main keyboard's plus is no zoom key
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 2, -3},
    };
    QList<int> applied;
    // Records each value passed to the zoom hook, so presses that change nothing can be told apart
    // from applied steps.
    w.zoomAnwenden = [&](int v) { applied << v; };
    for (const Zoom& z : zooms) {
        for (int i = 0; i < z.times; ++i)
            QTest::keyClick(&w, z.key, z.mods);
        EXPECT_EQ(w.atb_Zoom->value(), z.expected);
    }
    // 17 applied values: five steps up to 5, ten down to -5 and two up to -3; presses at a limit
    // and ignored keys apply nothing.
    EXPECT_EQ(applied.size(), 5 + 10 + 2);
    // From -3 a single minus press cannot reach -5, so this holds whatever FormKeyDown returns.
    EXPECT_FALSE(w.FormKeyDown(Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier) &&
                 w.atb_Zoom->value() == -5);
}

// A teacher without a mouse: Alt+letter opens a ribbon page with the focus on its first
// button, the arrows walk the buttons, Enter presses one, Escape goes back to the grid; F6
// and Ctrl+Tab go from pane to pane; the context-menu key and Shift+F10 open the grade grid's
// menu. Everything by keys.
TEST_F(MainWindow, EveryActionIsReachableByKeysAlone)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    QStringList gedrueckt;
    // Only actions with a handler are switched on; the others' buttons are skipped by the keys.
    for (const char* name : {"Action_KlassenArbeitenEdit", "Action_ModulUpdateCheck", "Action_AboutShow",
                             "Action_LDFilterLerngruppe", "Action_FoerdermassnahmenEdit", "Action_LDSpaltenWaehlen",
                             "Action_WLQParaEdit"})
        w.actions()->connectHandler(QString::fromLatin1(name), [&gedrueckt, name] { gedrueckt << QString::fromLatin1(name); });
    w.SetActionsEnabled(true);
    showActive(w);
    Grid* grid = w.Leistungsdaten->asgLeistungsdaten;
    // Focus starts in the grade grid; processEvents lets the focus change take effect before the
    // first key.
    grid->view()->setFocus();
    QApplication::processEvents();
    // Object name of the focused widget, empty when nothing has focus.
    auto fokus = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    // Sends the key to whichever widget has focus, as a real keyboard would; a failed ASSERT ends
    // only this lambda.
    auto taste = [](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QWidget* f = QApplication::focusWidget();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, key, mods);
        QApplication::processEvents();
    };

    // Alt+L: the page "Leistungsdaten", its first button; Right (past the switched-off
    // "Löschen"), Enter.
    taste(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(w.atpSteuerung->currentIndex(), 2);
    // Ribbon buttons are named "btn_" followed by their action's object name.
    EXPECT_EQ(fokus(), "btn_Action_LDFilterLerngruppe");
    taste(Qt::Key_Right);
    EXPECT_EQ(fokus(), "btn_Action_KlassenArbeitenEdit");
    // Saves a picture of the ribbon with the focus mark; its result is not checked here.
    wlqtest::savePng(w.atpSteuerung, "hauptfenster_ribbon_fokus");
    taste(Qt::Key_Return);
    EXPECT_EQ(gedrueckt, QStringList{"Action_KlassenArbeitenEdit"});
    // Escape: back to the grade grid.
    taste(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());

    // Alt+H, End, Enter: "Update ?"; Home, Left wraps to the last button again; Space presses.
    gedrueckt.clear();
    taste(Qt::Key_H, Qt::AltModifier);
    EXPECT_EQ(w.atpSteuerung->currentIndex(), 4);
    EXPECT_EQ(fokus(), "btn_Action_AboutShow");
    // End goes to the last button, "Update ?", and keypad Enter presses it: the first entry in
    // gedrueckt.
    taste(Qt::Key_End);
    taste(Qt::Key_Enter, Qt::KeypadModifier);
    taste(Qt::Key_Home);
    EXPECT_EQ(fokus(), "btn_Action_AboutShow");
    // From the first button Left wraps to the last, and Space presses it, giving the second entry.
    taste(Qt::Key_Left);
    EXPECT_EQ(fokus(), "btn_Action_ModulUpdateCheck");
    taste(Qt::Key_Space);
    EXPECT_EQ(gedrueckt, (QStringList{"Action_ModulUpdateCheck", "Action_ModulUpdateCheck"}));
    // Up: the tab bar; Left there is the page before; Down into its first button.
    taste(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), w.atpSteuerung->tabBar());
    taste(Qt::Key_Left);
    EXPECT_EQ(w.atpSteuerung->currentIndex(), 3);
    // Down from the tab bar enters the first button of page 3; End then Return presses that page's
    // last button.
    taste(Qt::Key_Down);
    EXPECT_EQ(fokus(), "btn_Action_WLQParaEdit");
    taste(Qt::Key_End);
    taste(Qt::Key_Return);
    EXPECT_EQ(gedrueckt.last(), "Action_LDSpaltenWaehlen");
    taste(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());
    // A folded ribbon opens for its mnemonic.
    w.atpSteuerung->setExpanded(false);
    taste(Qt::Key_L, Qt::AltModifier);
    EXPECT_TRUE(w.atpSteuerung->isExpanded());
    EXPECT_EQ(fokus(), "btn_Action_LDFilterLerngruppe");
    // A menu button's menu opens with Down (and runs until Escape closes it).
    QWidget* offen = nullptr;
    // The menu's own event loop blocks the next key until the menu closes, so this zero-delay
    // timer, which runs inside that loop, records the open popup and closes it with Escape.
    QTimer::singleShot(0, [&offen] {
        offen = QApplication::activePopupWidget();
        if (offen)
            QTest::keyClick(offen, Qt::Key_Escape);
    });
    taste(Qt::Key_Down);
    EXPECT_NE(offen, nullptr);
    // Without a window manager nothing activates the window again after a menu.
    QApplication::setActiveWindow(&w);
    EXPECT_EQ(fokus(), "btn_Action_LDFilterLerngruppe");
    taste(Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), grid->view());

    // F6 and Ctrl+Tab from pane to pane, Shift backwards, around.
    const QList<QWidget*> bereiche = w.Bereiche();
    ASSERT_GE(bereiche.size(), 3);
    EXPECT_EQ(bereiche[0], w.atpSteuerung->tabBar());
    EXPECT_EQ(bereiche[1], grid->view());
    for (const auto& [key, mods, back] : {std::tuple{Qt::Key_F6, Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                          std::tuple{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ControlModifier),
                                                     Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}}) {
        SCOPED_TRACE(int(key));
        grid->view()->setFocus();
        // Starting at the grid (index 1), press i lands on index (1 + i) modulo the count; with
        // three panes: 2, 0, then back to 1 at the grid.
        for (int i = 1; i <= bereiche.size(); ++i) {
            taste(key, mods);
            EXPECT_EQ(QApplication::focusWidget(), bereiche[(1 + i) % bereiche.size()]) << i;
        }
        // Shift+Tab arrives as Key_Backtab. From the grid one step back is the tab bar, a second
        // step wraps to the last pane.
        taste(key == Qt::Key_Tab ? Qt::Key_Backtab : key, back);
        EXPECT_EQ(QApplication::focusWidget(), bereiche[0]);
        taste(key == Qt::Key_Tab ? Qt::Key_Backtab : key, back);
        EXPECT_EQ(QApplication::focusWidget(), bereiche.last());
    }

    // The context-menu key and Shift+F10 open the grade grid's menu; its first command by
    // Down and Enter.
    gedrueckt.clear();
    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                    std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        grid->view()->setFocus();
        taste(key, mods);
        // Checked with ASSERT because the keys below are sent to this popup.
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        // Down then Return runs the menu's first command, recorded as Action_LDFilterLerngruppe.
        EXPECT_EQ(popup, grid->contextMenu());
        QTest::keyClick(popup, Qt::Key_Down);
        QTest::keyClick(popup, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The window is activated again after each popup for the next round's keys.
        QApplication::setActiveWindow(&w);
    }
    EXPECT_EQ(gedrueckt, (QStringList{"Action_LDFilterLerngruppe", "Action_LDFilterLerngruppe"}));
}

TEST_F(MainWindow, HintShowsInTitle)
{
    TFWLQ w(false);
    // With FensterTitel still empty, the title is just the separator and the hint.
    w.DisplayHintInCaption(QStringLiteral("Notendatei öffnen"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral(" - Notendatei öffnen")) << "before the title prefix is set";
    w.FensterTitel = QStringLiteral("WLQ-Zensurwerker");
    // For a hint containing "|" only the part after the bar appears in the title.
    w.DisplayHintInCaption(QStringLiteral("kurz|Der lange Teil"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("WLQ-Zensurwerker - Der lange Teil"));
    // Pointing at a ribbon button sends its hint to the window.
    QToolButton* b = w.atpSteuerung->page(0)->groups()[0]->buttons()[1];
    QStatusTipEvent tip(b->statusTip());
    QApplication::sendEvent(b, &tip);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("WLQ-Zensurwerker - Notendatei öffnen"));
}

// A password change that is not confirmed leaves files and memory as they were; a confirmed one
// writes the new password to the connection file and to the settings.
TEST_F(MainWindow, PasswordChangeWritesOnlyWhenConfirmed)
{
    TFWLQ w(false);
    WLQDat.DVKPassword = QStringLiteral("Alt#Pass1");
    WLQDat.Lehrer.LKPassword = QStringLiteral("Alt#Pass1");
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    const QString vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
    // Settings file name taken from WLQDat's IniPath, so it lies in the test directory.
    const QString ini = SettingsFileName(WLQDat);

    // With the last argument false the dialog ends without a change.
    SetPasswortDialogRunner(wlqtest::passwortEingabe(QStringLiteral("Alt#Pass1"), QStringLiteral("Neu#Pass2"), false));
    // One OK is queued for the single message that follows.
    dialogs.answer(mrOK);
    w.Action_KennwortEditExecute();
    EXPECT_EQ(instructions(), QStringList{QStringLiteral("Benutzerkennwort wurde NICHT geändert!")});
    EXPECT_FALSE(QFile::exists(vd));
    EXPECT_FALSE(QFile::exists(ini));
    EXPECT_EQ(WLQDat.DVKPassword, QStringLiteral("Alt#Pass1"));
    EXPECT_EQ(WLQDat.Lehrer.LKPassword, QStringLiteral("Alt#Pass1"));

    SetPasswortDialogRunner(wlqtest::passwortEingabe(QStringLiteral("Alt#Pass1"), QStringLiteral("Neu#Pass2"), true));
    // Cleared so the check below sees only the message of the second run.
    dialogs.clearShown();
    dialogs.answer(mrOK);
    w.Action_KennwortEditExecute();
    EXPECT_EQ(instructions(), QStringList{QStringLiteral("Benutzerkennwort erfolgreich geändert!")});
    tLehrer l;
    tFTPVD f;
    // Read back from disk with the INI key, showing the new password was written to the connection
    // file, not only to memory.
    ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
    EXPECT_EQ(l.LKPassword, QStringLiteral("Neu#Pass2"));
    TWLQDat s;
    s.IniPath = WLQDat.IniPath;
    bool neu = true;
    // A separate TWLQDat read from the same folder proves the settings file on disk carries the
    // new password.
    ReadEinstellungen(s, neu);
    EXPECT_EQ(s.DVKPassword, QStringLiteral("Neu#Pass2"));
}

TEST_F(MainWindow, CloseWhileBusyWaitsForTheWorkToEnd)
{
    TFWLQ w(false);
    w.show();
    const QString ini = SettingsFileName(WLQDat);
    int geschlossen = 0;
    // Counts grade-file closes; a close started by the user must ask the check question, so
    // pruefen is true.
    w.notendatei.close = [&](bool pruefen) {
        EXPECT_TRUE(pruefen);
        ++geschlossen;
        return true;
    };
    VerarbeitungAktiv = true;
    // Cancel keeps the program running; Yes records the request but tears nothing down.
    dialogs.answer(mrCancel).answer(mrYes);
    w.close();
    EXPECT_TRUE(w.isVisible());
    // After Cancel no close is pending; after Yes one is, yet the window is still shown.
    EXPECT_FALSE(w.closePending());
    w.close();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.closePending());
    EXPECT_EQ(geschlossen, 0);
    // No settings are written while the close is pending.
    EXPECT_FALSE(QFile::exists(ini));
    // The work is still busy here, so asking for the close at idle does not yet close the window.
    w.closeWhenIdle();
    EXPECT_TRUE(w.isVisible()) << "still busy";
    // The work ends: the close goes through with the grade-file close and the settings.
    VerarbeitungAktiv = false;
    // Once the flag is cleared the pending close completes while qWaitFor processes events,
    // without a further call.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.isVisible(); }, 10000));
    EXPECT_EQ(geschlossen, 1);
    EXPECT_TRUE(QFile::exists(ini));
    // Only the two questions answered above were shown; the final close asks nothing more.
    EXPECT_EQ(dialogs.shown().size(), 2);
}

// An end the system asks for while work holds the busy flag and never lets go (a message of
// its own waits on screen, say): the end waits a few seconds only, then closes the grade file
// and writes the settings all the same. It asks nothing: the error of the failed protection
// goes to the action log instead of the screen.
TEST_F(MainWindow, AnEndBySignalWaitsOnlyAFewSecondsForBusyWorkAndAsksNothing)
{
    TFWLQ w(false);
    w.show();
    // The action log goes to the test directory so its content can be checked at the end.
    WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
    const QString ini = SettingsFileName(WLQDat);
    int geschlossen = 0, beendet = 0;
    w.notendatei.close = [&](bool pruefen) {
        EXPECT_FALSE(pruefen) << "no missing-grades question";
        ++geschlossen;
        // A task message raised during the grade-file close; in this path it is expected in the
        // action log, not on screen.
        ShowTaskMessageDlg(QStringLiteral("Fehler beim Verschlüsseln der Datei"), QStringLiteral("'mue_2025_1.rzt'"),
                           QStringLiteral("Datenträger voll?"), mtError, mbOK);
        return true;
    };
    // Replaces ending the process, so the test keeps running and counts the call.
    w.programmEnde = [&] { ++beendet; };
    w.Angemeldet = true;
    VerarbeitungAktiv = true;
    QElapsedTimer t;
    t.start();
    // Returns while the work is still busy: the end happens later, within 12 seconds of waiting
    // and under 10 seconds in all.
    w.SitzungBeenden();
    EXPECT_EQ(beendet, 0) << "the work gets its moment";
    EXPECT_TRUE(QTest::qWaitFor([&] { return beendet > 0; }, 12000)) << "still waiting for the busy flag";
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_EQ(beendet, 1);
    EXPECT_EQ(geschlossen, 1);
    EXPECT_TRUE(QFile::exists(ini));
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // Only the ASCII prefix is searched, so the check does not depend on how the log encodes "ü";
    // the log content is printed if it fails.
    EXPECT_TRUE(bytesOf(WLQDat.LProtFN).contains("Fehler beim Verschl")) << bytesOf(WLQDat.LProtFN).constData();
}

// ---- start-up -------------------------------------------------------------------------------

struct StartCase {
    // Used as the trace label and, with spaces turned into underscores, as the case's directory
    // name.
    const char* name;
    bool settings;            // a settings file of teacher MUE with the user password exists
    QString start, lk;        // connection file (none when both are '-')
    std::deque<QString> pw;   // passwords typed at the login
    // Expected result of run; StopRequested must be its opposite.
    bool ok;
    QStringList expected;     // instructions of the dialogs in order
    bool hilfeGesperrt = false; // a file stands where the help folder belongs
};

// Runs ProgrammStart once per case in its own directory with a scripted login; every case must
// leave the settings bytes unchanged.
TEST_F(MainWindow, StartUpSignsOnOrStopsWithoutWritingSettings)
{
    const QString beendet = QStringLiteral("Programm beendet!");
    const QString ident = QStringLiteral("IDENTIFIKATIONSFEHLER");
    // In the failing login case the runner types an empty password once the five are used up, so
    // further attempts still press the button.
    const StartCase cases[] = {
        {"normal login", true, {}, QStringLiteral("Geheim#1"), {QStringLiteral("Geheim#1")}, true, {}},
        {"help pages cannot be written", true, {}, QStringLiteral("Geheim#1"), {QStringLiteral("Geheim#1")}, true, {},
         true},
        {"five wrong logins", true, {}, QStringLiteral("Geheim#1"),
         {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")},
         false,
         {ident, ident, ident, ident, ident, ident + QStringLiteral(" - Programmabbruch"),
          QStringLiteral("Benutzerdaten falsch"), beendet}},
        {"connection file missing everywhere", false, QStringLiteral("-"), QStringLiteral("-"), {}, false,
         {QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt!"),
          QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt:"), beendet}},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString sv = wlqtest::freshDir(QStringLiteral("mainwin/start_") +
                                             QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        WLQDat = TWLQDat();
        ResetStopRequest();
        QDir(sv).mkpath(QStringLiteral("Ini"));
        // A plain file named "Hilfe" blocks creation of the help folder.
        if (c.hilfeGesperrt)
            QFile(sv + QStringLiteral("/Hilfe")).open(QIODevice::WriteOnly);
        const QString ini = sv + QStringLiteral("/Ini/WLQ.ini");
        if (c.settings) {
            TWLQDat s;
            s.IniPath = sv + QStringLiteral("/Ini/");
            s.DVKKuerzel = QStringLiteral("MUE");
            s.DVKPassword = c.lk;
            // Written before start-up so the bytes saved below hold them and any later write would
            // show.
            ASSERT_TRUE(WriteEinstellungen(s));
        }
        // "-" means no connection file, so the start-up cannot find one anywhere.
        if (c.lk != QStringLiteral("-")) {
            tLehrer l;
            l.Kuerzel = QStringLiteral("MUE");
            l.LKPassword = c.lk;
            l.WLQPassword = c.start;
            ASSERT_TRUE(WriteVerbindungsdatei(sv + QStringLiteral("/Ini/wlq_vd.ini"), IniSchluessel, l, tFTPVD()));
        }
        // For a missing file this is empty, so the comparison also catches a settings file newly
        // created.
        const QByteArray vorher = bytesOf(ini);
        std::deque<QString> pw = c.pw;
        // pw is captured by reference, so each login attempt consumes the next password.
        SetLoginDialogRunner([&](TfLoginDlg& dlg) {
            EXPECT_EQ(dlg.EBN->text(), QStringLiteral("MUE")) << "from BN= on the command line";
            dlg.EPW->setText(pw.empty() ? QString() : pw.front());
            if (!pw.empty())
                pw.pop_front();
            dlg.btnAnmelden->click();
            return dlg.result();
        });
        dialogs.clearShown();
        for (const QString& e : c.expected)
            dialogs.answer(e == QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt!") ? mrYes : mrOK);

        TFWLQ w(false);
        w.show();
        ProgrammStart start(w);
        const bool ok = start.run({QStringLiteral("SV=") + sv, QStringLiteral("BN=MUE")}, sv);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(StopRequested(), !c.ok);
        EXPECT_EQ(instructions(), c.expected);
        EXPECT_EQ(bytesOf(ini), vorher) << "the start-up writes no settings";
        // Six entries whether the start-up signs on or stops.
        EXPECT_EQ(WLQDat.slZuw.size(), 6);
        EXPECT_EQ(w.FensterTitel, QStringLiteral("WLQ-Zensurwerker"));
        if (c.ok) {
            EXPECT_EQ(w.atpSteuerung->currentIndex(), 2);
            EXPECT_FALSE(w.atpSteuerung->isPageVisible(1)) << "no server use in this connection file";
            EXPECT_FALSE(w.ControlsDisabled);
            EXPECT_TRUE(w.actions()->get(QStringLiteral("Action_RZTDateiOpen"))->isEnabled());
            // The help pages come with the program; online help only when they cannot be written.
            EXPECT_EQ(QFileInfo(sv + QStringLiteral("/Hilfe/index.htm")).isFile(), !c.hilfeGesperrt);
            // HelpModus is 1 when the help pages could not be written, else 0.
            EXPECT_EQ(WLQDat.HelpModus, c.hilfeGesperrt ? 1 : 0);
        } else {
            EXPECT_TRUE(w.ControlsDisabled);
        }
        EXPECT_FALSE(VerarbeitungAktiv);
        // The runner captures this iteration's pw by reference, so it is removed before pw goes
        // out of scope.
        SetLoginDialogRunner({});
    }
}

TEST_F(MainWindow, ClosingDuringStartUpStopsAtTheNextYield)
{
    const QString sv = dir + QStringLiteral("/sv");
    TFWLQ w(false);
    w.show();
    int ende = 0;
    // This hook runs during the start-up; a close confirmed with Yes while the start-up is busy
    // must end it at the next point where it yields.
    startupErweiterungen().formDesign = [&] {
        // A close request arrives while the start-up is busy.
        dialogs.answer(mrYes);
        w.close();
        ++ende;
    };
    ProgrammStart start(w);
    const bool ok = start.run({QStringLiteral("SV=") + sv}, sv);
    // The hooks are global; resetting them keeps later tests on the default start-up.
    startupErweiterungen() = StartupErweiterungen{};
    EXPECT_EQ(ende, 1);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(StopRequested());
    EXPECT_FALSE(VerarbeitungAktiv);
    EXPECT_EQ(instructions(),
              QStringList{QStringLiteral("Es werden momentan Daten verarbeitet - Programm trotzdem schließen?")});
    // The question's default button is No, so a close is not confirmed by just pressing Enter.
    EXPECT_EQ(dialogs.last().defaultResult, mrNo);
    // The stopped start-up leaves no settings file behind.
    EXPECT_FALSE(QFile::exists(sv + QStringLiteral("/Ini/WLQ.ini")));
}

TEST_F(MainWindow, PicturesOfEveryRibbonPage)
{
    TFWLQ w(false);
    w.FensterTitel = QStringLiteral("WLQ-Zensurwerker");
    w.setWindowTitle(w.FensterTitel);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    // A fixed school-term text, so every picture shows the same status bar.
    w.notendatei.lernabschnittText = [] { return QStringLiteral("Schuljahr 2026/27 - 1. Halbjahr"); };
    w.SetActionsEnabled(true);
    w.UpdateStatusBar();
    w.show();
    const char* names[] = {"datei", "online", "leistungsdaten", "zusaetze", "hilfe"};
    // Each ribbon page is selected and the whole window saved; the check only asks savePng for a
    // non-empty result.
    for (int p = 0; p < 5; ++p) {
        w.atpSteuerung->setCurrentIndex(p);
        EXPECT_FALSE(wlqtest::savePng(&w, QStringLiteral("hauptfenster_") + QString::fromLatin1(names[p])).isEmpty());
    }
}

} // namespace
