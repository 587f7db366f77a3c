// The ribbon of the main window: its pages as the window record keeps them (active page,
// folded or not), buttons and drop-down menus that follow their actions, the keys that
// belong to actions or to the window (Alt+F4 while busy, Ctrl+Alt+F with the helper program).
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/records.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/ribbon.h"
#include "widgets/formstate.h"
#include "widgets/passwortdialog.h"
#include "widgets/styling.h"

#include "support/passworteingabe.h"
#include "support/png.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTabWidget>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace wlq;

// Every test starts with the built-in keys, not busy, and with its own folder whose Ini and prog
// subfolders exist.
class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The busy flag is global; a test sets it, so it is cleared before and after each test.
        VerarbeitungAktiv = false;
        // The key config must be active before InitSchluessel runs.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("ribbon/") + QString::fromLatin1(info->name()));
        WLQDat = TWLQDat();
        WLQDat.IniPath = dir + QStringLiteral("/Ini/");
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        QDir().mkpath(WLQDat.IniPath);
        QDir().mkpath(WLQDat.WLQPath);
    }
    void TearDown() override
    {
        VerarbeitungAktiv = false;
        // A test's password dialog runner captures its locals, so it is dropped at the end.
        SetPasswortDialogRunner({});
        ResetActiveKeyConfig();
    }
    // QTest key clicks reach the window's shortcuts only when it is active; a failed ASSERT here
    // returns from this helper, not from the test.
    void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static QToolButton* button(TFWLQ& w, const char* action)
    {
        // nullptr when the window has no button for that action.
        return w.findChild<QToolButton*>(QStringLiteral("btn_") + QString::fromLatin1(action));
    }

    QString dir;
    ScriptedDialogResponder dialogs;
};

TEST_F(RibbonTest, WindowRecordKeepsActivePageAndFold)
{
    TFWLQ a(false);
    a.atpSteuerung->show();
    a.show();
    Ribbon* r = a.atpSteuerung;
    // The ribbon's first QStackedWidget child holds its pages.
    QStackedWidget* pages = r->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);

    // A double-click on a tab folds the pages away; a second brings them back.
    EXPECT_TRUE(r->isExpanded());
    // Both double-clicks hit the centre of tab 3.
    const QPoint tab3 = r->tabBar()->tabRect(3).center();
    QTest::mouseDClick(r->tabBar(), Qt::LeftButton, Qt::NoModifier, tab3);
    EXPECT_FALSE(r->isExpanded());
    EXPECT_FALSE(pages->isVisible());
    // Folded, the tab bar stays visible so that a second double-click can unfold the pages.
    EXPECT_TRUE(r->tabBar()->isVisible());
    QTest::mouseDClick(r->tabBar(), Qt::LeftButton, Qt::NoModifier, tab3);
    EXPECT_TRUE(r->isExpanded());
    EXPECT_TRUE(pages->isVisible());

    r->setActivePage(3);
    r->setExpanded(false);
    tFormular f;
    // SaveFormState writes the active page to MenueSeite and the fold to MenueAnzeige (false while
    // folded).
    SaveFormState(&a, f);
    EXPECT_EQ(f.MenueSeite, 3);
    EXPECT_FALSE(f.MenueAnzeige);

    // A second window restores from that record.
    TFWLQ b(false);
    b.atpSteuerung->show();
    b.show();
    RestoreFormState(&b, f);
    EXPECT_EQ(b.atpSteuerung->currentIndex(), 3);
    EXPECT_EQ(b.atpSteuerung->findChild<QStackedWidget*>()->currentIndex(), 3) << "the page follows its tab";
    EXPECT_FALSE(b.atpSteuerung->isExpanded());
    EXPECT_FALSE(b.atpSteuerung->findChild<QStackedWidget*>()->isVisible());

    // A page the ribbon does not have, or one that is hidden (the online page without server
    // use), never becomes active: the page stays where it was.
    struct Case {
        int page;
        bool onlineShown;
        int expected;
    };
    // Traced from page 3: -1 and 5 lie outside the pages and 1 is hidden, so all three keep 3;
    // page 1 when shown gives 1; page 0 gives 0 even with page 1 hidden.
    const Case cases[] = {{-1, true, 3}, {5, true, 3}, {1, false, 3}, {1, true, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        // Page 1 is the online page whose visibility each case sets.
        b.atpSteuerung->setPageVisible(1, c.onlineShown);
        tFormular g = f;
        g.MenueSeite = c.page;
        g.MenueAnzeige = true;
        RestoreFormState(&b, g);
        EXPECT_EQ(b.atpSteuerung->currentIndex(), c.expected) << "page " << c.page;
        EXPECT_TRUE(b.atpSteuerung->isExpanded());
        // Each case starts again from page 3 with page 1 shown.
        b.atpSteuerung->setPageVisible(1, true);
        b.atpSteuerung->setCurrentIndex(3);
    }
}

TEST_F(RibbonTest, EveryCaptionFitsItsButtonAtTheDesignSize)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    w.show();
    // The window must open at exactly this width for the checks below to mean anything.
    const int breite = 1046; // the window's design width
    ASSERT_EQ(w.width(), breite);
    for (int p = 0; p < w.atpSteuerung->count(); ++p) {
        w.atpSteuerung->setCurrentIndex(p);
        QApplication::processEvents();
        for (RibbonGroup* g : w.atpSteuerung->page(p)->groups()) {
            for (QToolButton* b : g->buttons()) {
                // Buttons never shown, such as the key group's, are skipped.
                if (!b->isVisibleTo(&w))
                    continue;
                // A width below the size hint means the caption is cut; the right edge mapped to
                // the window's coordinates must stay within 1046.
                EXPECT_GE(b->width(), b->sizeHint().width()) << qPrintable(b->text()) << " is cut";
                EXPECT_LE(b->mapTo(&w, QPoint(b->width(), 0)).x(), breite) << qPrintable(b->text()) << " lies outside";
            }
        }
    }
    // Even the widest page's minimum fits the design width.
    EXPECT_EQ(w.minimumSizeHint().width() <= breite, true) << "the design width holds every page";
    // A long caption stands on two lines; the group still reports it as given.
    QToolButton* test = button(w, "Action_KeyTest");
    // The button breaks the caption at the line feed, while captions() keeps the original text
    // with its space.
    EXPECT_EQ(test->text(), QStringLiteral("Schlüssel\ntesten"));
    EXPECT_EQ(w.atpSteuerung->page(0)->groups().last()->captions().first(), QStringLiteral("Schlüssel testen"));
}

TEST_F(RibbonTest, GradePageTabShowsItsHintOnlyUnderTheMouse)
{
    TFWLQ w(false);
    w.pcWLQ->show();
    w.show();
    QTabBar* bar = w.pcWLQ->tabBar();
    // A synthetic mouse move with no buttons pressed goes straight to the grade page's tab bar,
    // without a real mouse.
    auto bewege = [&](const QPoint& at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), bar->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    };
    bewege(bar->tabRect(0).center());
    EXPECT_EQ(w.pcWLQ->toolTip(), QStringLiteral("Leistungsdaten des aktuellen Abschnitts"));
    // 40 pixels right of tab 0 is off every tab, so the hint is gone.
    bewege(QPoint(bar->tabRect(0).right() + 40, bar->tabRect(0).center().y()));
    EXPECT_TRUE(w.pcWLQ->toolTip().isEmpty());
}

TEST_F(RibbonTest, ButtonsAndMenusFollowTheirActions)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    int drucken = 0, protokoll = 0, sortiert = 0;
    // Counters are attached to the handlers before the window is shown.
    w.actions()->connectHandler(QStringLiteral("Action_LDPrint"), [&] { ++drucken; });
    w.actions()->connectHandler(QStringLiteral("Action_ProtFileShow"), [&] { ++protokoll; });
    w.actions()->connectHandler(QStringLiteral("Action_LDSortKlasseName"), [&] { ++sortiert; });
    showActive(w);

    // Everything off at first, as from the start-up's early steps on.
    w.SetActionsEnabled(false);
    QToolButton* anzeige = button(w, "Action_ProtFileShow");
    ASSERT_NE(anzeige, nullptr);
    EXPECT_FALSE(anzeige->isEnabled());
    // A disabled button's click does not reach its action.
    anzeige->click();
    EXPECT_EQ(protokoll, 0);

    w.SetActionsEnabled(true);
    EXPECT_TRUE(anzeige->isEnabled());
    // Action_NotendateiStore stays off even when every action is enabled.
    EXPECT_FALSE(button(w, "Action_NotendateiStore")->isEnabled()) << "not built yet: stays off";
    // The protocol display is reached by its button; Ctrl+P prints.
    anzeige->click();
    // Ctrl+P reaches the Action_LDPrint handler: drucken goes to 1.
    QTest::keyClick(&w, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(protokoll, 1);
    EXPECT_EQ(drucken, 1);

    // "Druck": the button runs the form print; its menu holds it and the quick print.
    QToolButton* druck = button(w, "Action_Formulardruck");
    ASSERT_NE(druck->menu(), nullptr);
    QStringList druckMenu;
    for (QAction* a : druck->menu()->actions())
        druckMenu << a->text();
    EXPECT_EQ(druckMenu, (QStringList{QStringLiteral("Formulardruck"), QStringLiteral("Schnelldruck")}));
    // The second entry, "Schnelldruck", also runs the Action_LDPrint handler, so drucken goes to
    // 2.
    QAction* schnell = druck->menu()->actions()[1];
    EXPECT_TRUE(schnell->isEnabled());
    schnell->trigger();
    EXPECT_EQ(drucken, 2);
    w.SetActionsEnabled(false);
    EXPECT_FALSE(schnell->isEnabled()) << "the quick print follows the print action";
    w.SetActionsEnabled(true);

    // "Sortierung": one button, the four orders in its menu in the window's order.
    QToolButton* sort = button(w, "Action_LDSortFachName");
    QStringList sortMenu;
    for (QAction* a : sort->menu()->actions())
        sortMenu << a->text();
    EXPECT_EQ(sortMenu, (QStringList{QStringLiteral("Name, Fach"), QStringLiteral("Fach, Name"),
                                     QStringLiteral("Klasse, Name"), QStringLiteral("Klasse, Fach")}));
    // Entry 2, "Klasse, Name", runs Action_LDSortKlasseName.
    sort->menu()->actions()[2]->trigger();
    EXPECT_EQ(sortiert, 1);
}

// A window narrower than a page folds the page's last groups into one button each; its menu
// holds the group's buttons with their whole captions and runs their actions; the keys reach
// it in the buttons' place. Wide again, the groups unfold.
TEST_F(RibbonTest, ANarrowWindowFoldsTheLastGroupsIntoMenus)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    int abschnitt = 0, drucken = 0;
    w.actions()->connectHandler(QStringLiteral("Action_AbschnittsangabenShow"), [&] { ++abschnitt; });
    w.actions()->connectHandler(QStringLiteral("Action_LDPrint"), [&] { ++drucken; });
    showActive(w);
    w.SetActionsEnabled(true);
    Ribbon* r = w.atpSteuerung;
    r->setCurrentIndex(0);
    RibbonPage* datei = r->page(0);
    const QList<RibbonGroup*> gruppen = datei->groups();
    // Narrow first, then the design width to unfold, and last the narrowest, which the menu checks
    // after the loop need.
    for (const int breite : {700, 1046, 520}) {
        SCOPED_TRACE(breite);
        w.resize(breite, 600);
        QApplication::processEvents();
        bool einGefaltet = false, danachUngefaltet = false;
        int gezeigt = 0;
        for (const RibbonGroup* g : gruppen) {
            // Checked before einGefaltet takes in this group, so only an unfolded group after a
            // folded one counts: folded then unfolded is an error, unfolded then folded is not.
            danachUngefaltet = danachUngefaltet || (einGefaltet && !g->isFolded());
            einGefaltet = einGefaltet || g->isFolded();
            // findChildren also finds a folded group's own button, so folded groups count as
            // shown.
            for (const QToolButton* b : g->findChildren<QToolButton*>()) {
                if (!b->isVisibleTo(&w))
                    continue;
                ++gezeigt;
                EXPECT_GE(b->width(), b->sizeHint().width()) << qPrintable(b->text()) << " is cut";
                EXPECT_LE(b->mapTo(&w, QPoint(b->width(), 0)).x(), w.width()) << qPrintable(b->text()) << " lies outside";
            }
        }
        EXPECT_GT(gezeigt, 0);
        EXPECT_FALSE(danachUngefaltet) << "the last groups fold first";
        // Folding happens exactly when the window is narrower than 1046.
        EXPECT_EQ(einGefaltet, breite < 1046) << "folded only where the page does not fit";
        wlqtest::savePng(&w, QStringLiteral("ribbon_gefaltet_%1").arg(breite));
    }
    // At 520 pixels "sonst." and "Druck" are folded: their menus hold the buttons, whole.
    RibbonGroup* sonst = gruppen.last();
    ASSERT_TRUE(sonst->isFolded());
    EXPECT_EQ(sonst->foldButton()->text(), QStringLiteral("sonst."));
    QMenu* menu = sonst->foldButton()->menu();
    // The entries are read only after aboutToShow has been emitted, as when the menu opens.
    emit menu->aboutToShow();
    QStringList eintraege;
    for (const QAction* a : menu->actions())
        eintraege << a->text();
    EXPECT_EQ(eintraege, sonst->captions());
    // The last entry is "Abschnitt".
    menu->actions().last()->trigger();
    EXPECT_EQ(abschnitt, 1) << "\"Abschnitt\" runs its action";
    // The second-to-last group is "Druck"; its one entry keeps the button's drop-down menu as a
    // submenu.
    RibbonGroup* druck = gruppen[gruppen.size() - 2];
    ASSERT_TRUE(druck->isFolded());
    emit druck->foldButton()->menu()->aboutToShow();
    ASSERT_EQ(druck->foldButton()->menu()->actions().size(), 1);
    QMenu* unter = druck->foldButton()->menu()->actions()[0]->menu();
    ASSERT_NE(unter, nullptr) << "a button with a drop-down menu keeps it";
    unter->actions().last()->trigger(); // "Schnelldruck"
    EXPECT_EQ(drucken, 1);
    // The keys reach a folded group's button in its buttons' place.
    const QList<QToolButton*> erreichbar = datei->reachableButtons();
    EXPECT_TRUE(erreichbar.contains(sonst->foldButton()));
    EXPECT_FALSE(erreichbar.contains(button(w, "Action_AbschnittsangabenShow")));
}

TEST_F(RibbonTest, OpenAndCloseOfTheGradeFile)
{
    // Grade-file operations that record what the frame asked of them.
    struct Ops {
        QString gewaehlt;   // the choice ('' = cancelled)
        bool schliessenOk = true;
        QStringList log;
    };
    // Each case gives the state before, the answers of the three operations, the calls expected in
    // order and the file name afterwards.
    struct Case {
        const char* name;
        bool offen;         // the current file is open
        QString gewaehlt;
        bool schliessenOk;
        QStringList log;
        QString danach;     // NotenDateiFN afterwards
    };
    const QString a = QStringLiteral("/noten/mue_2025_1.rzt");
    const QString b = QStringLiteral("/noten/mue_2025_2.rzt");
    // Traced for "another file, close declined": select returns b, close(1) refuses, open is never
    // called, and NotenDateiFN stays a.
    const Case cases[] = {
        {"choice cancelled", true, {}, true, {QStringLiteral("select")}, a},
        {"the open file again", true, a, true, {QStringLiteral("select")}, a},
        // Closed before with "Schließen": choosing it opens it again.
        {"the closed file again", false, a, true,
         {QStringLiteral("select"), QStringLiteral("close(1)"), QStringLiteral("open(") + a + QStringLiteral(",0)")}, a},
        {"another file, close declined", true, b, false, {QStringLiteral("select"), QStringLiteral("close(1)")}, a},
        {"another file", true, b, true,
         {QStringLiteral("select"), QStringLiteral("close(1)"), QStringLiteral("open(") + b + QStringLiteral(",0)")}, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFWLQ w(false);
        QStringList log;
        // select receives the current name and writes back the choice; an empty choice counts as
        // cancelled.
        w.notendatei.select = [&](QString& name) {
            log << QStringLiteral("select");
            EXPECT_EQ(name, a) << "offered the current name";
            name = c.gewaehlt;
            return !c.gewaehlt.isEmpty();
        };
        w.notendatei.close = [&](bool pruefen) {
            // The check flag is logged as 0 or 1; every case expects close(1).
            log << QStringLiteral("close(%1)").arg(int(pruefen));
            return c.schliessenOk;
        };
        w.notendatei.open = [&](const QString& name, bool zuerst) {
            log << QStringLiteral("open(%1,%2)").arg(name).arg(int(zuerst));
            // The fake open marks the file open, as a real open would.
            WLQDat.IsOpenDBRZT = true;
        };
        WLQDat.NotenDateiFN = a;
        WLQDat.IsOpenDBRZT = c.offen;
        w.Action_RZTDateiOpenExecute();
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(WLQDat.NotenDateiFN, c.danach);
        // A file that was open is still open afterwards: either it was never closed, or it was
        // opened again.
        EXPECT_TRUE(WLQDat.IsOpenDBRZT || !c.offen) << "a declined close keeps the file open";
    }

    // "Schließen": a declined close changes nothing; otherwise the grids are emptied.
    for (const bool ok : {false, true}) {
        TFWLQ w(false);
        int geleert = 0, status = 0;
        w.notendatei.close = [&](bool pruefen) {
            EXPECT_TRUE(pruefen) << "with the missing-grades check";
            return ok;
        };
        w.notendatei.clearGrids = [&] { ++geleert; };
        w.notendatei.notendateiInfo = [&] {
            ++status;
            return QString();
        };
        WLQDat.IsOpenDBRZT = true;
        // LD_Gelesen must be cleared only when the close succeeds.
        w.LD_Gelesen = true;
        w.Action_RZTDateiCloseExecute();
        EXPECT_EQ(WLQDat.IsOpenDBRZT, !ok);
        EXPECT_EQ(w.LD_Gelesen, !ok);
        EXPECT_EQ(geleert, ok ? 1 : 0);
        EXPECT_EQ(status, ok ? 1 : 0);
    }
}

TEST_F(RibbonTest, CancelledPasswordChangeLeavesBothFilesAndOnlyTheUserPasswordChanges)
{
    TFWLQ w(false);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.DVKKuerzel = QStringLiteral("MUE");
    WLQDat.DVKPassword = WLQDat.Lehrer.LKPassword = QStringLiteral("Alt#Pass1");
    WLQDat.ALTPassword = WLQDat.Lehrer.ALTPassword = QStringLiteral("Zweit#9");
    WLQDat.PGPPassphrase = WLQDat.Lehrer.PGPPassphrase = QStringLiteral("Satz-der-Schluessel");
    // The connection file lies in the Ini folder next to the settings file.
    const QString vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
    ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, WLQDat.Lehrer, WLQDat.FTPVD));
    ASSERT_TRUE(WriteEinstellungen(WLQDat));
    auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Both files are compared byte for byte afterwards to show that neither was written.
    const QByteArray vdVorher = bytes(vd), iniVorher = bytes(SettingsFileName(WLQDat));

    // Typed everything right, then cancelled; and closed by a wrong old password then cancel.
    for (const QString& alt : {QStringLiteral("Alt#Pass1"), QStringLiteral("falsch")}) {
        // For the wrong old password the save is refused and the dialog stays open, so Abbrechen
        // still closes it.
        SetPasswortDialogRunner([&](TfPasswortEdit& dlg) {
            EXPECT_EQ(dlg.lPWalt->text(), QStringLiteral("Altes Passwort eingeben"));
            dlg.aePWalt->setText(alt);
            dlg.aePWneu->setText(QStringLiteral("Neu#Pass2"));
            dlg.aePWneuCheck->setText(QStringLiteral("Neu#Pass2"));
            if (alt == QStringLiteral("falsch"))
                dlg.btnSpeichern->click(); // refused: the dialog stays
            dlg.btnAbbrechen->click();
            return dlg.result();
        });
        dialogs.clearShown();
        // The refused save shows one extra message, so one more OK is queued ahead of the final
        // message's.
        if (alt == QStringLiteral("falsch"))
            dialogs.answer(mrOK);
        dialogs.answer(mrOK);
        w.Action_KennwortEditExecute();
        EXPECT_EQ(dialogs.shown().last().instruction, QStringLiteral("Benutzerkennwort wurde NICHT geändert!"));
        EXPECT_EQ(bytes(vd), vdVorher);
        EXPECT_EQ(bytes(SettingsFileName(WLQDat)), iniVorher);
        EXPECT_EQ(WLQDat.DVKPassword, QStringLiteral("Alt#Pass1"));
        EXPECT_EQ(WLQDat.Lehrer.LKPassword, QStringLiteral("Alt#Pass1"));
    }

    // Confirmed: the user password changes in both files; passphrase and second password stay.
    SetPasswortDialogRunner(wlqtest::passwortEingabe(QStringLiteral("Alt#Pass1"), QStringLiteral("Neu#Pass2"), true));
    dialogs.answer(mrOK);
    w.Action_KennwortEditExecute();
    // Dropped at once, so no later dialog in this test uses the scripted input.
    SetPasswortDialogRunner({});
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
    EXPECT_EQ(l.LKPassword, QStringLiteral("Neu#Pass2"));
    EXPECT_EQ(l.ALTPassword, QStringLiteral("Zweit#9"));
    EXPECT_EQ(l.PGPPassphrase, QStringLiteral("Satz-der-Schluessel"));
    // A fresh record read from the same Ini folder shows what the settings file holds, not what is
    // in memory.
    TWLQDat s;
    s.IniPath = WLQDat.IniPath;
    bool neu = true;
    ReadEinstellungen(s, neu);
    EXPECT_EQ(s.DVKPassword, QStringLiteral("Neu#Pass2"));
    EXPECT_EQ(s.ALTPassword, QStringLiteral("Zweit#9"));
    EXPECT_EQ(s.PGPPassphrase, QStringLiteral("Satz-der-Schluessel"));
}

TEST_F(RibbonTest, PasswordChangeThatCannotBeWrittenIsReportedAndUndone)
{
    TFWLQ w(false);
    WLQDat.Lehrer.Kuerzel = WLQDat.DVKKuerzel = QStringLiteral("MUE");
    WLQDat.DVKPassword = WLQDat.Lehrer.LKPassword = QStringLiteral("Alt#Pass1");
    const QString vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
    ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, WLQDat.Lehrer, WLQDat.FTPVD));
    // A folder where the settings file belongs: the settings cannot be written.
    ASSERT_TRUE(QDir().mkpath(SettingsFileName(WLQDat)));
    SetPasswortDialogRunner(wlqtest::passwortEingabe(QStringLiteral("Alt#Pass1"), QStringLiteral("Neu#Pass2"), true));
    // Two OKs in order: one for each message that follows.
    dialogs.answer(mrOK); // the settings writer's own error
    dialogs.answer(mrOK);
    w.Action_KennwortEditExecute();
    SetPasswortDialogRunner({});
    QStringList gezeigt;
    for (const auto& d : dialogs.shown())
        gezeigt << d.instruction;
    // Both messages, in this order, and nothing else.
    EXPECT_EQ(gezeigt, (QStringList{QStringLiteral("Fehler beim Zugriff auf die Verbindungsdatei!"),
                                    QStringLiteral("Das Benutzerkennwort konnte nicht gespeichert werden und wurde "
                                                   "NICHT geändert!")}));
    // The new password is undone in memory too.
    EXPECT_EQ(WLQDat.DVKPassword, QStringLiteral("Alt#Pass1"));
    EXPECT_EQ(WLQDat.Lehrer.LKPassword, QStringLiteral("Alt#Pass1"));
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
    EXPECT_EQ(l.LKPassword, QStringLiteral("Alt#Pass1")) << "the connection file keeps the old password";
}

TEST_F(RibbonTest, AltF4ClosesOnlyWhenNotBusy)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    int geschlossen = 0;
    // Counts the grade-file closes the window asks for.
    w.notendatei.close = [&](bool) {
        ++geschlossen;
        return true;
    };
    w.SetActionsEnabled(true);
    showActive(w);

    // Busy: the close action does nothing and asks nothing.
    VerarbeitungAktiv = true;
    QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(dialogs.shown().isEmpty());
    EXPECT_EQ(geschlossen, 0);
    EXPECT_FALSE(QFile::exists(SettingsFileName(WLQDat)));

    // Not busy: the window closes with the grade-file close and the settings written.
    VerarbeitungAktiv = false;
    // Not busy: one close of the grade file, and the settings file now exists.
    QTest::keyClick(&w, Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(geschlossen, 1);
    EXPECT_TRUE(QFile::exists(SettingsFileName(WLQDat)));
}

TEST_F(RibbonTest, CtrlAltFStartsTheHelperProgramWhenItIsThere)
{
    TFWLQ w(false);
    w.pcWLQ->show();
    showActive(w);
    const QString marke = dir + QStringLiteral("/gestartet");

    // Not there: nothing happens and nothing is shown.
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    // Gives a wrongly started program time to show something.
    QTest::qWait(100);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // The helper is a shell script that appends its argument count to the marker file, one line
    // per start.
    QFile fw(WLQDat.WLQPath + QStringLiteral("FW.exe"));
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    fw.write(QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marke).toUtf8());
    fw.close();
    // Without the owner's execute bit the script could not be started.
    fw.setPermissions(fw.permissions() | QFileDevice::ExeOwner);

    // Ctrl+Alt with F or with keypad 6 starts it without parameters; without Alt it does not.
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&w, Qt::Key_6, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    // Ctrl+F without Alt must not start it: two starts, two lines.
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    auto zeilen = [&] {
        QFile f(marke);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Waits up to 10 seconds for both starts, each with no arguments, and prints the marker's text
    // on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return zeilen() == "0\n0\n"; }, 10000)) << zeilen().constData();
    // A short extra wait would catch a late third start.
    QTest::qWait(200);
    EXPECT_EQ(zeilen(), QByteArray("0\n0\n"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace

namespace {

// The ribbon's focused button is framed in the highlight colour in every design (the flat
// buttons' own focus mark shows only now and then), and the focus goes there by keys alone.
TEST(RibbonKeys, FocusedButtonIsFramedInEveryDesign)
{
    // Every design from -1 to 23 is checked; design -1 is set back at the end.
    for (int design = -1; design < 24; ++design) {
        SCOPED_TRACE(design);
        ApplyDesignStyle(design);
        QWidget fenster;
        // A line edit below the ribbon holds the focus before the keys move it into the ribbon.
        auto* col = new QVBoxLayout(&fenster);
        auto* vorher = new QLineEdit(&fenster);
        auto* ribbon = new Ribbon(&fenster);
        col->addWidget(ribbon);
        col->addWidget(vorher);
        QAction eins(QStringLiteral("Eins")), zwei(QStringLiteral("Zwei"));
        eins.setObjectName(QStringLiteral("Eins"));
        zwei.setObjectName(QStringLiteral("Zwei"));
        RibbonGroup* g = ribbon->addPage(QStringLiteral("&Datei"), QStringLiteral("apDatei"))->addGroup(QStringLiteral("Gruppe"));
        QToolButton* a = g->addButton(&eins);
        QToolButton* b = g->addButton(&zwei);
        fenster.show();
        QApplication::setActiveWindow(&fenster);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&fenster));
        vorher->setFocus();
        // Alt+D, for the page caption "&Datei", moves the focus from the line edit to the page's
        // first button.
        QTest::keyClick(vorher, Qt::Key_D, Qt::AltModifier);
        ASSERT_EQ(QApplication::focusWidget(), a);
        QApplication::processEvents();
        // The button with the focus, then after Right, the same button without it.
        const QImage mit = a->grab().toImage();
        QTest::keyClick(a, Qt::Key_Right);
        ASSERT_EQ(QApplication::focusWidget(), b);
        QApplication::processEvents();
        const QImage ohne = a->grab().toImage();
        // The frame: the button's left and right edge clearly differ from the unfocused button.
        ASSERT_EQ(mit.size(), ohne.size());
        // Samples the columns at x = 1 and x = width - 2 and counts the pixels whose red, green
        // and blue differences add up to more than 90; at a height of 40, 80 samples are taken and
        // more than 40 must differ.
        int rahmen = 0;
        for (int y = 0; y < mit.height(); ++y)
            for (int x : {1, mit.width() - 2}) {
                const QColor c = mit.pixelColor(x, y), o = ohne.pixelColor(x, y);
                rahmen += std::abs(c.red() - o.red()) + std::abs(c.green() - o.green()) + std::abs(c.blue() - o.blue()) > 90;
            }
        EXPECT_GT(rahmen, mit.height()) << "both edges, most of their height";
        // Escape gives the focus back to the line edit that had it before.
        QTest::keyClick(b, Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), vorher);
    }
    ApplyDesignStyle(-1);
}

} // namespace
