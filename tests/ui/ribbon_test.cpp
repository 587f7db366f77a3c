// The ribbon of the main window: its pages as the window record keeps them (active page,
// folded or not), buttons and drop-down menus that follow their actions, the keys that
// belong to actions or to the window (Alt+F4 while busy, Ctrl+Alt+F with the helper program).
#include "core/dialogs.h"
#include "core/formstate.h"
#include "core/records.h"
#include "core/services.h"
#include "core/settings.h"
#include "core/wlqdat.h"
#include "ui/actions.h"
#include "ui/mainwindow.h"
#include "ui/ribbon.h"

#include "support/png.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

class RibbonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VerarbeitungAktiv = false;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("ribbon/") + QString::fromLatin1(info->name()));
        WLQDat = TWLQDat();
        WLQDat.IniPath = dir + QStringLiteral("/Ini/");
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        QDir().mkpath(WLQDat.IniPath);
        QDir().mkpath(WLQDat.WLQPath);
    }
    void TearDown() override { VerarbeitungAktiv = false; }
    void showActive(QWidget& w)
    {
        w.show();
        QApplication::setActiveWindow(&w);
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    static QToolButton* button(TFWLQ& w, const char* action)
    {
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
    QStackedWidget* pages = r->findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);

    // A double-click on a tab folds the pages away; a second brings them back.
    EXPECT_TRUE(r->isExpanded());
    const QPoint tab3 = r->tabBar()->tabRect(3).center();
    QTest::mouseDClick(r->tabBar(), Qt::LeftButton, Qt::NoModifier, tab3);
    EXPECT_FALSE(r->isExpanded());
    EXPECT_FALSE(pages->isVisible());
    EXPECT_TRUE(r->tabBar()->isVisible());
    QTest::mouseDClick(r->tabBar(), Qt::LeftButton, Qt::NoModifier, tab3);
    EXPECT_TRUE(r->isExpanded());
    EXPECT_TRUE(pages->isVisible());

    r->setActivePage(3);
    r->setExpanded(false);
    tFormular f;
    SaveFormState(&a, f);
    EXPECT_EQ(f.MenueSeite, 3);
    EXPECT_FALSE(f.MenueAnzeige);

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
    const Case cases[] = {{-1, true, 3}, {5, true, 3}, {1, false, 3}, {1, true, 1}, {0, false, 0}};
    for (const Case& c : cases) {
        b.atpSteuerung->setPageVisible(1, c.onlineShown);
        tFormular g = f;
        g.MenueSeite = c.page;
        g.MenueAnzeige = true;
        RestoreFormState(&b, g);
        EXPECT_EQ(b.atpSteuerung->currentIndex(), c.expected) << "page " << c.page;
        EXPECT_TRUE(b.atpSteuerung->isExpanded());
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
    const int breite = 1046; // the window's design width
    ASSERT_EQ(w.width(), breite);
    for (int p = 0; p < w.atpSteuerung->count(); ++p) {
        w.atpSteuerung->setCurrentIndex(p);
        QApplication::processEvents();
        for (RibbonGroup* g : w.atpSteuerung->page(p)->groups()) {
            for (QToolButton* b : g->buttons()) {
                if (!b->isVisibleTo(&w))
                    continue;
                EXPECT_GE(b->width(), b->sizeHint().width()) << qPrintable(b->text()) << " is cut";
                EXPECT_LE(b->mapTo(&w, QPoint(b->width(), 0)).x(), breite) << qPrintable(b->text()) << " lies outside";
            }
        }
    }
    EXPECT_EQ(w.minimumSizeHint().width() <= breite, true) << "the design width holds every page";
    // A long caption stands on two lines; the group still reports it as given.
    QToolButton* test = button(w, "Action_KeyTest");
    EXPECT_EQ(test->text(), QStringLiteral("Schlüssel\ntesten"));
    EXPECT_EQ(w.atpSteuerung->page(0)->groups().last()->captions().first(), QStringLiteral("Schlüssel testen"));
}

TEST_F(RibbonTest, ButtonsAndMenusFollowTheirActions)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    int drucken = 0, protokoll = 0, sortiert = 0;
    w.actions()->connectHandler(QStringLiteral("Action_LDPrint"), [&] { ++drucken; });
    w.actions()->connectHandler(QStringLiteral("Action_ProtFileShow"), [&] { ++protokoll; });
    w.actions()->connectHandler(QStringLiteral("Action_LDSortKlasseName"), [&] { ++sortiert; });
    showActive(w);

    // Everything off at first, as from the start-up's early steps on.
    w.SetActionsEnabled(false);
    QToolButton* anzeige = button(w, "Action_ProtFileShow");
    ASSERT_NE(anzeige, nullptr);
    EXPECT_FALSE(anzeige->isEnabled());
    anzeige->click();
    EXPECT_EQ(protokoll, 0);

    w.SetActionsEnabled(true);
    EXPECT_TRUE(anzeige->isEnabled());
    EXPECT_FALSE(button(w, "Action_NotendateiStore")->isEnabled()) << "not built yet: stays off";
    // The protocol display is reached by its button; Ctrl+P prints.
    anzeige->click();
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
    sort->menu()->actions()[2]->trigger();
    EXPECT_EQ(sortiert, 1);
}

TEST_F(RibbonTest, AltF4ClosesOnlyWhenNotBusy)
{
    TFWLQ w(false);
    w.atpSteuerung->show();
    w.pcWLQ->show();
    int geschlossen = 0;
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
    QTest::qWait(100);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    QFile fw(WLQDat.WLQPath + QStringLiteral("FW.exe"));
    ASSERT_TRUE(fw.open(QIODevice::WriteOnly));
    fw.write(QStringLiteral("#!/bin/sh\necho \"$#\" >> '%1'\n").arg(marke).toUtf8());
    fw.close();
    fw.setPermissions(fw.permissions() | QFileDevice::ExeOwner);

    // Ctrl+Alt with F or with keypad 6 starts it without parameters; without Alt it does not.
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier | Qt::AltModifier);
    QTest::keyClick(&w, Qt::Key_6, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
    auto zeilen = [&] {
        QFile f(marke);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return zeilen() == "0\n0\n"; }, 10000)) << zeilen().constData();
    QTest::qWait(200);
    EXPECT_EQ(zeilen(), QByteArray("0\n0\n"));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
