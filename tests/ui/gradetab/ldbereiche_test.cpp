// The panels of the grade tab: the stored splits reach the panels once they are laid out
// and come back at close, the competence grid follows its setting and keeps the width the
// teacher dragged its text column to, and the zoom reaches all four grids.
#include "ui/gradetab/leistungsdaten.h"

#include "core/state/wlqdat.h"
#include "support/png.h"
#include "widgets/grid/grid.h"
#include "widgets/kompetenzgrid.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

namespace {

// Each test gets a fresh default TWLQDat with the learning groups and the grade chart switched on
// and a font size of 9, and then a new widget. TearDown destroys the widget before it resets the
// global settings, so the widget is gone before the settings return to their defaults for the next
// test.
struct Bereiche : ::testing::Test {
    std::unique_ptr<LeistungsdatenWidget> w;
    void SetUp() override
    {
        // The settings are set before the widget is made, so anything the widget reads while it is
        // built already sees these values.
        WLQDat = TWLQDat();
        WLQDat.ZeigeLerngruppen = WLQDat.ZeigeNotenDiagramm = true;
        WLQDat.FontSize = 9;
        w = std::make_unique<LeistungsdatenWidget>();
    }
    void TearDown() override
    {
        w.reset();
        WLQDat = TWLQDat();
    }
    // Uses a fixed 1400x800 size so that split values such as 410 fit in every test. The two
    // rounds of event processing let the show and the layout that follows it run before any size
    // is read.
    void zeigen()
    {
        w->resize(1400, 800);
        w->show();
        QApplication::processEvents();
        QApplication::processEvents();
    }
    // Aufteilung[1] to [4] carry the four splits and SB1 the width of the competence grid's text
    // column. Aufteilung[5] is set to -1 so a test can see that the tab never writes it. Passing
    // -1 everywhere gives an empty target for StoreAufteilung.
    static tFormular gespeichert(int lg, int chart, int filter, int komp, int sb1)
    {
        tFormular f;
        f.Aufteilung[1] = lg;
        f.Aufteilung[2] = chart;
        f.Aufteilung[3] = filter;
        f.Aufteilung[4] = komp;
        f.Aufteilung[5] = -1;
        f.SB1 = sb1;
        return f;
    }
};

// The stored values map onto the panels as follows: [1] is the second pane of
// SplittergbLerngruppen, [2] and [3] are panes 1 and 2 of SplitterLerngruppenChart, [4] is pane 1
// of SplitterZusatzInfo, and SB1 is column 2 of the competence grid.
TEST_F(Bereiche, StoredSplitsReachThePanelsOnceLaidOutAndComeBackAtClose)
{
    // The competence column must be on, or the grid stays hidden and SB1 could not be checked.
    WLQDat.KompSpalteAnzeigen = true;
    w->SetFormDesign();
    // Given before the window has any size, as the start-up does: they wait.
    w->ApplyAufteilung(gespeichert(410, 260, 130, 180, 240));
    zeigen();
    EXPECT_EQ(w->SplittergbLerngruppen->sizes().value(1), 410);
    EXPECT_EQ(w->gbLerngruppen->width(), 410);
    EXPECT_EQ(w->SplitterLerngruppenChart->sizes().value(1), 260);
    EXPECT_EQ(w->SplitterLerngruppenChart->sizes().value(2), 130);
    EXPECT_EQ(w->SplitterZusatzInfo->sizes().value(1), 180);
    EXPECT_EQ(w->asgFachKompetenzen->columnWidth(2), 240);
    wlqtest::savePng(w.get(), "gradetab_panels");

    // The teacher moves the splitters; the close stores what stands now.
    w->SplittergbLerngruppen->setSizes({1000, 350});
    w->SplitterLerngruppenChart->setSizes({300, 200, 150});
    w->SplitterZusatzInfo->setSizes({500, 220});
    // Every slot starts at -1, so a slot that StoreAufteilung leaves alone shows up as -1.
    tFormular f = gespeichert(-1, -1, -1, -1, -1);
    w->StoreAufteilung(f);
    EXPECT_EQ(f.Aufteilung[1], w->SplittergbLerngruppen->sizes().value(1));
    EXPECT_EQ(f.Aufteilung[2], w->SplitterLerngruppenChart->sizes().value(1));
    EXPECT_EQ(f.Aufteilung[3], w->SplitterLerngruppenChart->sizes().value(2));
    EXPECT_EQ(f.Aufteilung[4], w->SplitterZusatzInfo->sizes().value(1));
    // setSizes fits the requested 1000/350 to the splitter's real width. The stored value is
    // therefore compared with what the splitter reports and only bounded here.
    EXPECT_GT(f.Aufteilung[1], 300);
    // Nothing resized the text column after ApplyAufteilung, so the 240 from the start is what
    // gets stored.
    EXPECT_EQ(f.SB1, 240);
    EXPECT_EQ(f.Aufteilung[5], -1) << "not the tab's";
}

// Stored splits that leave the learning groups less than their grid and its search bar
// need (a narrow panel puts the bar on several lines): the grid keeps what it needs, the
// chart and the filter box give way, and nothing is cut.
TEST_F(Bereiche, StoredSplitsGiveWayToTheLearningGroupsAndTheirSearchBar)
{
    struct Fall {
        const char* name;
        int lg, chart, filter;
    };
    const Fall faelle[] = {
        {"narrow panel, tall chart and filter box", 210, 420, 300},
        {"narrow panel, chart and filter box fill the column", 210, 500, 290},
        {"wide panel, tall chart and filter box", 420, 420, 300},
    };
    // Replacing w destroys the previous case's widget. ZeigeSuchdialoge is set before
    // SetFormDesign so the search bar is part of the layout.
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        w = std::make_unique<LeistungsdatenWidget>();
        WLQDat.ZeigeSuchdialoge = true;
        w->SetFormDesign();
        // Passing -1 for the competence split and SB1 keeps this test to the learning-group
        // column.
        w->ApplyAufteilung(gespeichert(f.lg, f.chart, f.filter, -1, -1));
        zeigen();
        EXPECT_EQ(w->gbLerngruppen->width(), f.lg);
        Grid* lg = w->asgLerngruppen;
        QWidget* leiste = lg->searchFooter();
        ASSERT_TRUE(leiste->isVisible());
        // The grid, its footer and its view must each get at least their minimum height, and the
        // footer must lie fully inside the grid, which means nothing is clipped.
        EXPECT_GE(lg->height(), lg->minimumSizeHint().height());
        EXPECT_GE(leiste->height(), leiste->minimumHeight());
        EXPECT_TRUE(lg->rect().contains(leiste->geometry()));
        EXPECT_GE(lg->view()->height(), lg->view()->minimumSizeHint().height());
        const QList<int> s = w->SplitterLerngruppenChart->sizes();
        // The chart and the filter box may shrink below the stored sizes but must never grow past
        // them.
        EXPECT_LE(s.value(1), f.chart);
        EXPECT_LE(s.value(2), f.filter);
        // &f - faelle is the case index, 0 to 2, so each case writes its own picture.
        wlqtest::savePng(w.get(), QStringLiteral("gradetab_panels_%1").arg(&f - faelle));
        w->hide();
    }
    WLQDat.ZeigeSuchdialoge = false;
}

// In "never shown" all panels are on but the widget is never laid out, so all four splits must
// come back unchanged. In "panels switched off" the widget is shown, and [1], [2] and [4] must
// still come back. An SB1 of -1 must come back as -1 in both cases.
TEST_F(Bereiche, HiddenOrNeverShownPanelsKeepWhatWasStored)
{
    struct Fall {
        const char* name;
        bool lerngruppen, diagramm, kompetenzen, anzeigen;
    };
    const Fall faelle[] = {
        {"never shown", true, true, true, false},
        {"panels switched off", false, false, false, true},
    };
    for (const Fall& fall : faelle) {
        SCOPED_TRACE(fall.name);
        w = std::make_unique<LeistungsdatenWidget>();
        WLQDat.ZeigeLerngruppen = fall.lerngruppen;
        WLQDat.ZeigeNotenDiagramm = fall.diagramm;
        WLQDat.KompSpalteAnzeigen = fall.kompetenzen;
        w->SetFormDesign();
        const tFormular vorher = gespeichert(410, 260, 130, 180, -1);
        w->ApplyAufteilung(vorher);
        if (fall.anzeigen)
            zeigen();
        tFormular f = gespeichert(-1, -1, -1, -1, -1);
        w->StoreAufteilung(f);
        EXPECT_EQ(f.Aufteilung[1], 410);
        EXPECT_EQ(f.Aufteilung[2], 260);
        EXPECT_EQ(f.Aufteilung[4], 180);
        // The filter-box split is only checked in the unshown case.
        if (!fall.anzeigen) {
            EXPECT_EQ(f.Aufteilung[3], 130);
        }
        EXPECT_EQ(f.SB1, -1);
        w->hide();
    }
}

// The grid is hidden while the setting is off. After the setting is switched on and SetFormDesign
// runs again, the grid appears with more than 60 pixels of height. Of the seven columns checked,
// only the text column (2) can be resized by the user; the others are fixed.
TEST_F(Bereiche, CompetenceGridFollowsItsSettingAndKeepsTheDraggedTextWidth)
{
    WLQDat.KompSpalteAnzeigen = false;
    w->SetFormDesign();
    zeigen();
    EXPECT_FALSE(w->asgFachKompetenzen->isVisible());
    WLQDat.KompSpalteAnzeigen = true;
    w->SetFormDesign();
    QApplication::processEvents();
    ASSERT_TRUE(w->asgFachKompetenzen->isVisible());
    EXPECT_GT(w->SplitterZusatzInfo->sizes().value(1), 60) << "a usable height when first shown";

    QStringList kompetenzen = {"D|Deutsch|Sprechen und Zuhören|KN:1:sicher im Vortrag",
                               "D|Deutsch|Schreiben|KN:3:", "D|Deutsch|Lesen"};
    FillKompetenzGrid(*w->asgFachKompetenzen, kompetenzen, u'|', w->KompSpaltenBreite);
    QHeaderView* h = w->asgFachKompetenzen->view()->horizontalHeader();
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(h->sectionResizeMode(c), c == 2 ? QHeaderView::Interactive : QHeaderView::Fixed) << c;
    // Fitting and zoom resize the text column; only the teacher's drag is kept.
    const int gefittet = w->asgFachKompetenzen->columnWidth(2);
    // A zoom change resizes column 2 by itself. KompSpaltenBreite staying at 0 shows that such a
    // resize is not taken as the teacher's width.
    w->ApplyZoom(2);
    EXPECT_EQ(w->KompSpaltenBreite, 0);
    // The mouse press and release around resizeSection make the resize look like a drag on the
    // header. Only a resize done this way is stored in KompSpaltenBreite.
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
    h->resizeSection(2, gefittet + 77);
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(2) + 5, 5));
    EXPECT_EQ(w->KompSpaltenBreite, gefittet + 77);
    w->ApplyZoom(-1);
    // Refilling the grid with the stored width after another zoom change must bring back exactly
    // the dragged width.
    FillKompetenzGrid(*w->asgFachKompetenzen, kompetenzen, u'|', w->KompSpaltenBreite);
    EXPECT_EQ(w->asgFachKompetenzen->columnWidth(2), gefittet + 77);
    wlqtest::savePng(w.get(), "gradetab_kompetenzen");
}

TEST_F(Bereiche, ZoomReachesAllFourGrids)
{
    // The zoom is the font size plus the offset. With FontSize 9, ApplyZoom(3) gives 12. After
    // FontSize becomes 11 and SetFormDesign runs, the same offset gives 14 in all four grids.
    w->ApplyZoom(3);
    for (Grid* g : {w->asgLeistungsdaten, w->asgLerngruppen, w->asgASVBem, w->asgFachKompetenzen})
        EXPECT_EQ(g->zoom(), 12) << g->objectName().toStdString();
    WLQDat.FontSize = 11;
    w->SetFormDesign();
    for (Grid* g : {w->asgLeistungsdaten, w->asgLerngruppen, w->asgASVBem, w->asgFachKompetenzen})
        EXPECT_EQ(g->zoom(), 14) << g->objectName().toStdString();
}

TEST_F(Bereiche, FilterBoxSitsUnderTheChartAndSaysNoFilter)
{
    zeigen();
    EXPECT_TRUE(w->gbLerngruppenFilter->isVisible());
    // The filter box's top must lie below the chart box's bottom, so the filter box sits strictly
    // below the chart and never overlaps it.
    EXPECT_GT(w->gbLerngruppenFilter->geometry().top(), w->gbLDVerteilung->geometry().bottom());
    EXPECT_TRUE(w->mLDFilter->isReadOnly());
    EXPECT_TRUE(w->mLDFilter->toPlainText().endsWith(QStringLiteral("-- kein Filter gesetzt --")));
    // The grid of ASV remarks stays hidden under the default settings.
    EXPECT_FALSE(w->asgASVBem->isVisible());
}

} // namespace
