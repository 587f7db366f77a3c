#include "core/services/services.h"
#include "support/png.h"
#include "widgets/initprocess.h"
#include "widgets/styling.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QtTest/QTest>
#include <QTableWidget>
#include <QFontMetrics>
#include <QScreen>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// The eleven steps of a connection test, each reported running and then with its outcome.
const struct {
    const char* text;
    const char* answer;
    int status; // final status; -1 = still running when the picture is taken
} kSteps[] = {
    {"Verbindungsdaten lesen", "Verbindungsdaten gelesen", SchrittOk},
    {"Verbindung zum Notenserver aufbauen", "Verbunden mit notenserver.schule.de", SchrittOk},
    {"Zertifikat prüfen", "Zertifikat vertrauenswürdig", SchrittOk},
    {"Anmeldung", "Angemeldet als ABC", SchrittOk},
    {"Ordner des Lehrers wechseln", "Ordner /lehrer/abc", SchrittOk},
    {"Testdatei hochladen", "Testdatei hochgeladen", SchrittOk},
    {"Testdatei herunterladen", "Zeitstempel weicht ab", SchrittWarnung},
    {"Testdatei vergleichen", "Inhalt stimmt überein", SchrittOk},
    {"Testdatei löschen", "Keine Berechtigung zum Löschen", SchrittFehler},
    {"Schlüssel der Schule prüfen", "Schlüssel vorhanden", SchrittOk},
    {"Verbindung trennen", nullptr, -1},
};

TFInitProcess* runSteps()
{
    TFInitProcess* w = ShowInitProcess(11, QStringLiteral("Initialisierung: Zugriff auf Notenserver"));
    int n = 0;
    for (const auto& s : kSteps) {
        ++n;
        w->DoSchritt(n, QString::fromUtf8(s.text), SchrittLaeuft);
        if (s.status >= 0)
            w->DoSchritt(n, QString::fromUtf8(s.answer), s.status);
    }
    return w;
}

// The title's width in the title bar's (bold) font with room for icon and buttons.
int titelBreite(const TFInitProcess* w)
{
    QFont f = w->font();
    f.setBold(true);
    return QFontMetrics(f).horizontalAdvance(w->windowTitle()) + 130;
}

// Width: the columns, or the title where that is wider; height: the rows.
void expectSizeRule(TFInitProcess* w)
{
    QTableWidget* g = w->asgSchritte();
    int width = 0;
    for (int c = 0; c < g->columnCount(); ++c)
        width += g->columnWidth(c) + 1;
    EXPECT_EQ(w->width(), std::max(width, titelBreite(w)));
    EXPECT_EQ(w->height(), (g->rowHeight(1) + 1) * g->rowCount());
}

class InitProcessTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (TFInitProcess* w = CurrentInitProcess()) {
            w->close();
            delete w;
        }
        ApplyDesignStyle(-1);
    }
};

TEST_F(InitProcessTest, ElevenStepsSecondCallWinsAndWindowFitsRows)
{
    TFInitProcess* w = runSteps();
    QTableWidget* g = w->asgSchritte();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Initialisierung: Zugriff auf Notenserver"));
    ASSERT_EQ(g->rowCount(), 12);
    ASSERT_EQ(g->columnCount(), 3);
    EXPECT_EQ(g->item(0, 0)->text(), QStringLiteral("#"));
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("Aktion"));
    EXPECT_EQ(g->item(0, 2)->text(), QStringLiteral("Ergebnis"));
    for (int n = 1; n <= 11; ++n) {
        const auto& s = kSteps[n - 1];
        EXPECT_EQ(g->item(n, 0)->text(), QString::number(n));
        EXPECT_EQ(g->item(n, 1)->text(), QString::fromUtf8(s.status >= 0 ? s.answer : s.text)) << n;
        EXPECT_EQ(w->status(n), s.status >= 0 ? s.status : int(SchrittLaeuft)) << n;
    }
    EXPECT_EQ(g->currentRow(), 11);
    expectSizeRule(w);
    // The longest text decides the width of column 1.
    EXPECT_GE(g->columnWidth(1), g->fontMetrics().horizontalAdvance(QStringLiteral("Verbunden mit notenserver.schule.de")));
    // Busy until the window closes.
    EXPECT_EQ(ScreenCursor(), Qt::WaitCursor);
    wlqtest::savePng(w, QStringLiteral("initialisierung_11_schritte"));

    // A step reported again with a failure replaces the earlier outcome.
    w->DoSchritt(3, QStringLiteral("Zertifikat abgelaufen"), SchrittFehler);
    EXPECT_EQ(w->status(3), int(SchrittFehler));
    EXPECT_EQ(g->item(3, 1)->text(), QStringLiteral("Zertifikat abgelaufen"));
    // Out-of-range step numbers change nothing.
    w->DoSchritt(0, QStringLiteral("falsch"), SchrittOk);
    w->DoSchritt(12, QStringLiteral("falsch"), SchrittOk);
    EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("Aktion"));
    EXPECT_EQ(g->rowCount(), 12);

    w->close();
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(InitProcessTest, EightStepsFitBeforeAnyStepRuns)
{
    TFInitProcess* w = ShowInitProcess(8, QStringLiteral("Initialisierung: Zugriff auf Notenserver"));
    EXPECT_EQ(w->asgSchritte()->rowCount(), 9);
    expectSizeRule(w);
    w->DoSchritt(1, QStringLiteral("Ein sehr langer Schritttext, der die Spalte breiter macht"), SchrittLaeuft);
    expectSizeRule(w);
}

// Before its steps have texts the window is narrow; its title is shown whole all the same,
// and the window stays on the screen of its owner.
TEST_F(InitProcessTest, TitleIsNotCutAndTheWindowStaysOnTheScreen)
{
    QWidget owner;
    owner.setGeometry(600, 500, 400, 200);
    owner.show();
    TFInitProcess* w = ShowInitProcess(3, QStringLiteral("Initialisierung: Zugriff auf Notenserver"), &owner);
    QApplication::processEvents();
    EXPECT_GE(w->width(), titelBreite(w));
    const QRect frei = owner.screen()->availableGeometry();
    EXPECT_TRUE(frei.contains(w->frameGeometry())) << w->frameGeometry().x() << "," << w->frameGeometry().y();
    wlqtest::savePng(w, QStringLiteral("initialisierung_titel"));
    w->close();
    delete w;
}

TEST_F(InitProcessTest, SameDialogUnderTwoDesigns)
{
    const struct {
        int design;
        const char* png;
    } designs[] = {{5, "initialisierung_design_office2003_blau"}, {21, "initialisierung_design_office2019_schwarz"}};
    for (const auto& d : designs) {
        ApplyDesignStyle(d.design);
        TFInitProcess* w = runSteps();
        EXPECT_EQ(CurrentDesign(), d.design);
        EXPECT_EQ(qApp->styleSheet(), DesignStyleSheet(DesignStyle(d.design)));
        EXPECT_EQ(w->palette().color(QPalette::Window), DesignPalette(DesignStyle(d.design)).color(QPalette::Window));
        expectSizeRule(w);
        wlqtest::savePng(w, QString::fromLatin1(d.png));
        w->close();
        delete w;
    }
}

// While work runs with a cancel set, Escape and the close box cancel it (as "Abbrechen"
// would) and the window stays to show how the steps end; the work closes it. Without a cancel
// the close box closes as ever.
TEST_F(InitProcessTest, EscapeAndTheCloseBoxCancelTheWorkWhileItRuns)
{
    TFInitProcess* w = runSteps();
    int abgebrochen = 0;
    w->setAbbrechen([&] { ++abgebrochen; });
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(abgebrochen, 1);
    EXPECT_FALSE(w->close()) << "the close box cancels and the window stays";
    EXPECT_EQ(abgebrochen, 2);
    EXPECT_TRUE(w->isVisible());
    w->beenden();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(abgebrochen, 2);
    delete w;

    TFInitProcess* ohne = runSteps();
    EXPECT_TRUE(ohne->close());
    EXPECT_FALSE(ohne->isVisible());
    delete ohne;
}

// While work runs with a cancel set, "Abbrechen" stands below the steps: a click (as the
// window system delivers it, through the window) cancels the work as Escape does; the window
// stays to show how the steps end, the button shows that the cancel was taken, and the work
// closes the window. The steps keep their size rule, the button's bar adds its height and
// lies whole inside the window. Without a cancel there is no button and no bar.
TEST_F(InitProcessTest, AbbrechenCancelsTheWorkAsEscapeDoes)
{
    TFInitProcess* ohne = runSteps();
    ASSERT_NE(ohne->agbAbbrechen(), nullptr);
    EXPECT_FALSE(ohne->agbAbbrechen()->isVisible());
    expectSizeRule(ohne);
    ohne->close();
    delete ohne;

    TFInitProcess* w = runSteps();
    int abgebrochen = 0;
    w->setAbbrechen([&] { ++abgebrochen; });
    QApplication::processEvents();
    QPushButton* knopf = w->agbAbbrechen();
    ASSERT_TRUE(knopf->isVisible());
    EXPECT_EQ(knopf->text(), QStringLiteral("Abbrechen"));
    EXPECT_TRUE(knopf->isEnabled());
    QTableWidget* g = w->asgSchritte();
    EXPECT_EQ(g->height(), (g->rowHeight(1) + 1) * g->rowCount());
    EXPECT_GT(w->height(), g->height());
    EXPECT_TRUE(w->rect().contains(QRect(knopf->mapTo(w, QPoint(0, 0)), knopf->size())));
    wlqtest::savePng(w, QStringLiteral("initialisierung_abbrechen"));

    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, knopf->mapTo(w, knopf->rect().center()));
    EXPECT_EQ(abgebrochen, 1);
    EXPECT_TRUE(w->isVisible()) << "the window stays until the work ends";
    EXPECT_FALSE(knopf->isEnabled());
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(abgebrochen, 2) << "Escape cancels as ever";
    w->beenden();
    EXPECT_FALSE(w->isVisible());
    delete w;
}

} // namespace
