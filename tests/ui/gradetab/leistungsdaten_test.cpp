#include "ui/gradetab/leistungsdaten.h"

#include "core/data/datamodule.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "support/png.h"
#include "ui/gradetab/gradegridfixture.h"
#include "ui/gradetab/ldspalten.h"
#include "widgets/styling.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChart>
#include <QBarCategoryAxis>
#include <QChartView>
#include <QGroupBox>
#include <QLineEdit>
#include <QBarSet>
#include <QPieSeries>
#include <QPieSlice>
#include <QSplitter>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

using namespace wlq;
using namespace gradegrid;

TEST_F(GradeGridFixture, FillShowsRowsInSortOrderWithPartGrades)
{
    const tSpalten& sp = WLQDat.Spalten;
    ASSERT_EQ(g()->rowCount(), 6);
    ASSERT_EQ(g()->columnCount(), 26);
    // "Sort." then "Name": Deutsch rows (10) by name, then Mathe (20), then Chor (90).
    QStringList order;
    for (int i = 0; i < g()->shownRowCount(); ++i)
        order << g()->cell(g()->realRow(i), sp.VNName) + "/" + g()->cell(g()->realRow(i), sp.Fach);
    EXPECT_EQ(order, QStringList({"Adler, Anna/Deutsch", "Berg, Ben/Deutsch", "Cramer, Cleo/Deutsch",
                                  "Dorn, Dana/Deutsch", "Adler, Anna/Mathe", "Eck, Emil/Chor"}));
    const int anna = rowOf(101);
    EXPECT_EQ(g()->cell(anna, 22), "2");
    EXPECT_EQ(g()->cell(anna, 23), "gut gemacht");
    EXPECT_EQ(g()->cell(anna, 24), "1");
    EXPECT_EQ(g()->cell(rowOf(102), 22), "x");
    EXPECT_EQ(g()->title(22), "Klausur");
    EXPECT_EQ(g()->title(25), "Bem. (Mündlich)");
    EXPECT_TRUE(g()->isColumnHidden(sp.ID));
    EXPECT_TRUE(g()->isColumnHidden(sp.JG));
    EXPECT_TRUE(g()->isColumnHidden(sp.KursID));
    EXPECT_FALSE(g()->isColumnHidden(sp.Punkte));
    EXPECT_TRUE(g()->isColumnHidden(sp.Komp));
    // Part-grade "x" cells are locked; grade cells of lower-level pupils are editable, points not.
    EXPECT_FALSE(w->CanEditCell(rowOf(102), 22));
    EXPECT_TRUE(w->CanEditCell(anna, 22));
    EXPECT_TRUE(w->CanEditCell(anna, sp.Noten));
    EXPECT_FALSE(w->CanEditCell(anna, sp.Punkte));
    // Groups: 5a Deutsch, 5a Mathe, 5b Deutsch, AGGT Chor; "Sum." and "Anz." per group.
    EXPECT_EQ(w->asgLerngruppen->rowCount(), 4);
    EXPECT_EQ(lgCell("5a", "Deutsch", 15), "3");
    EXPECT_EQ(lgCell("5a", "Deutsch", 14), "2");
    EXPECT_EQ(lgCell("5a", "Mathe", 14), "1");
    EXPECT_EQ(w->ChartLDVerteilung->chart()->title(), "Notenverteilung (Schnitt: 2,75)");
}

TEST_F(GradeGridFixture, FixedRowsHiddenBySetting)
{
    WLQDat.FixierteNichtAnzeigen = true;
    w->umgebung().fixMarke = [](const tLeistung& l) { return l.Klasse == "5b" ? QString("x") : QString(); };
    w->FillLDGrid();
    EXPECT_EQ(g()->rowCount(), 5);
    EXPECT_EQ(rowOf(104), -1);
    // Every remaining row still reaches its own record.
    for (int id : {101, 102, 103, 105, 106}) {
        tLeistung l;
        ASSERT_TRUE(w->GetLeistung(rowOf(id), l));
        EXPECT_EQ(l.Leistung_ID, id);
    }
    // The groups and the distribution count the shown rows only: no 5b group is left.
    for (int r = 0; r < w->asgLerngruppen->rowCount(); ++r)
        EXPECT_NE(w->asgLerngruppen->cell(r, 1), "5b");
    EXPECT_EQ(lgCell("5a", "Deutsch", 15), "3");
}

TEST_F(GradeGridFixture, TypedGradeIsWrittenForTheRightPupilAfterSortFilterAndMove)
{
    const tSpalten sp = WLQDat.Spalten;
    // Sort by name descending, filter to Deutsch, drag "Note" next to "Name".
    g()->sortBy(sp.VNName, Qt::DescendingOrder);
    g()->setColumnFilter(sp.Fach, {"Deutsch"});
    g()->moveColumn(g()->visualColumn(sp.Noten), 3);
    QApplication::processEvents();
    const int ben = rowOf(102);
    // Columns of the learning groups too narrow for anything: the write's group row widens them.
    Grid* lg = w->asgLerngruppen;
    for (int c = 0; c < lg->columnCount(); ++c)
        lg->setColumnWidth(c, 1);
    QPieSlice* gut = w->Series1->slices().value(4); // 6 ... 1: "gut" fifth
    ASSERT_TRUE(gut);
    EXPECT_EQ(gut->value(), 1);
    type(ben, WLQDat.Spalten.Noten, "2");
    EXPECT_EQ(log, QStringList{"102:NotenKrz=2"});
    // The chart counts the new grade in its slice and bar.
    EXPECT_EQ(w->Series1->slices().value(4), gut);
    EXPECT_EQ(gut->value(), 2);
    EXPECT_EQ(w->Series2->barSets().value(4)->at(4), 2);
    EXPECT_EQ(g()->cell(ben, sp.Noten), "2");
    EXPECT_EQ(g()->cell(ben, sp.Punkte), "11"); // counterpart set from the record
    EXPECT_EQ(stored[102].NotenKrz, "2");
    EXPECT_EQ(lgCell("5a", "Deutsch", 14), "3"); // every 5a Deutsch row now graded
    EXPECT_EQ(w->asgLerngruppen->model()->cell(0, 0).background, QColor(0, 128, 0));
    const QFontMetrics fm(lg->view()->font());
    for (int r = 0; r < lg->rowCount(); ++r) {
        if (lg->cell(r, 1) != "5a" || lg->cell(r, 2) != "Deutsch")
            continue;
        for (int c = 0; c < lg->columnCount(); ++c) {
            if (!lg->isColumnHidden(c)) {
                EXPECT_GT(lg->columnWidth(c), fm.horizontalAdvance(lg->cell(r, c))) << c << " " << lg->cell(r, c).toStdString();
            }
        }
    }
    // Only shown rows count in the chart: 2, 2, 5, 3.
    EXPECT_EQ(w->ChartLDVerteilung->chart()->title(), "Notenverteilung (Schnitt: 3,00)");
}

TEST_F(GradeGridFixture, InvalidGradeOpensPickListAndCancelKeepsOldValue)
{
    const int cleo = rowOf(103);
    type(cleo, WLQDat.Spalten.Noten, "2x");
    EXPECT_EQ(pickLists, QStringList{"Noten"});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(g()->cell(cleo, WLQDat.Spalten.Noten), "5");
    EXPECT_TRUE(g()->balloonVisible());
    EXPECT_EQ(g()->balloonText(), "Note wurde nicht gespeichert");
    wlqtest::savePngWithPopups(w.get(), "gradegrid_balloon");

    pick = "4";
    type(cleo, WLQDat.Spalten.Noten, "9");
    EXPECT_EQ(log, QStringList{"103:NotenKrz=4"});
    EXPECT_EQ(g()->cell(cleo, WLQDat.Spalten.Noten), "4");
}

TEST_F(GradeGridFixture, RemarkAndCompetenceCellsOpenNoCellEditor)
{
    // Their commands (editors, keys) may act on them, but typed text would never be stored.
    const tSpalten sp = WLQDat.Spalten;
    const int cleo = rowOf(103);
    for (int col : {sp.FB, sp.Komp}) {
        SCOPED_TRACE(col);
        ASSERT_GE(col, 0);
        EXPECT_TRUE(w->CanEditCell(cleo, col));
        EXPECT_EQ(startEdit(cleo, col), nullptr);
        EXPECT_FALSE(g()->isEditing());
    }
    EXPECT_NE(startEdit(cleo, sp.Noten), nullptr) << "the grade cell still opens its editor";
}

TEST_F(GradeGridFixture, QuickEntryFillsTwoRows)
{
    const tSpalten sp = WLQDat.Spalten;
    const int anna = rowOf(101);
    const int ben = rowOf(102);
    QLineEdit* ed = startEdit(anna, sp.Noten);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, "34");
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(g()->cell(anna, sp.Noten), "3");
    EXPECT_EQ(log, QStringList{"101:NotenKrz=3"});
    // The next row's editor holds the second grade, caret after it, not yet written.
    auto* ed2 = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(ed2);
    EXPECT_EQ(ed2->text(), "4");
    EXPECT_FALSE(ed2->hasSelectedText());
    EXPECT_EQ(ed2->cursorPosition(), 1);
    EXPECT_FALSE(w->schnellEingabe().aktiv);
    QTest::keyClick(ed2, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(log, QStringList({"101:NotenKrz=3", "102:NotenKrz=4"}));
    EXPECT_EQ(g()->cell(ben, sp.Noten), "4");
}

TEST_F(GradeGridFixture, QuickEntryInLastRowLeavesNothingPending)
{
    const tSpalten sp = WLQDat.Spalten;
    const int last = g()->realRow(g()->shownRowCount() - 1);
    QLineEdit* ed = startEdit(last, sp.Noten);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, "23");
    QApplication::processEvents();
    EXPECT_FALSE(w->schnellEingabe().aktiv);
    EXPECT_EQ(ed->text(), "2");
    // A later palette entry of that row is not replaced by the old typed value.
    QString v = "E2";
    EXPECT_TRUE(w->ValidateCell(last, sp.Noten, v));
    EXPECT_EQ(log.last(), "106:NotenKrz=E2");
}

TEST_F(GradeGridFixture, ChartKindsAndPictures)
{
    wlqtest::savePng(w.get(), "gradegrid_bars");
    auto* bars = w->Series2;
    auto* pie = w->Series1;
    EXPECT_TRUE(bars->isVisible());
    EXPECT_FALSE(pie->isVisible());
    ASSERT_EQ(pie->count(), 6);
    EXPECT_EQ(pie->slices()[0]->label(), "ung.");
    EXPECT_EQ(pie->slices()[5]->label(), "sehr gut");
    EXPECT_EQ(pie->slices()[3]->value(), 1); // one "3"
    WLQDat.NotenDiagrammArt = 1;
    w->UpdateNotenverteilung();
    EXPECT_FALSE(bars->isVisible());
    EXPECT_TRUE(pie->isVisible());
    wlqtest::savePng(w.get(), "gradegrid_pie");
    wlqtest::savePng(w->asgLerngruppen, "gradegrid_lerngruppen");
}

TEST_F(GradeGridFixture, QuickEntryStopsBeforeALockedPartGradeCell)
{
    // Anna's "Klausur" cell holds a part grade, Ben (next shown row) has none ("x").
    const int anna = rowOf(101);
    ASSERT_EQ(g()->cell(rowOf(102), 22), "x");
    QLineEdit* ed = startEdit(anna, 22);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, "34");
    QApplication::processEvents();
    EXPECT_FALSE(w->schnellEingabe().aktiv);
    EXPECT_EQ(ed->text(), "3");
    EXPECT_EQ(g()->currentRealRow(), anna);
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(log, QStringList{"TL 101:NotenKrz=3"});
    EXPECT_EQ(g()->cell(rowOf(102), 22), "x");
}

TEST_F(GradeGridFixture, EnterAndTabEndTheEditOnceAndMoveDownTheColumn)
{
    struct Fall {
        const char* name;
        bool enterGleichTab;
        bool styleForm; // the window styling's own Enter-as-Tab filter on the view as well
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int schritt;
    };
    const Fall faelle[] = {
        {"Enter stays", false, false, Qt::Key_Return, Qt::NoModifier, 0},
        {"Enter as Tab", true, false, Qt::Key_Return, Qt::NoModifier, 1},
        {"Enter as Tab, styled window", true, true, Qt::Key_Return, Qt::NoModifier, 1},
        {"keypad Enter as Tab", true, true, Qt::Key_Enter, Qt::KeypadModifier, 1},
        {"Tab", false, true, Qt::Key_Tab, Qt::NoModifier, 1},
        {"Shift+Tab", false, false, Qt::Key_Backtab, Qt::ShiftModifier, -1},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        WLQDat.EnterGleichTab = f.enterGleichTab;
        StyleForm(w.get(), false);
        w->FillLDGrid();
        log.clear();
        const int col = WLQDat.Spalten.Noten;
        const int cleo = rowOf(103); // shown third of six: rows above and below
        QLineEdit* ed = startEdit(cleo, col);
        ASSERT_TRUE(ed);
        QTest::keyClicks(ed, "4");
        QTest::keyClick(ed, f.key, f.mods);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_EQ(log, QStringList{"103:NotenKrz=4"}); // checked and written exactly once
        EXPECT_EQ(g()->cell(cleo, col), "4");
        EXPECT_FALSE(g()->isEditing());
        EXPECT_EQ(g()->currentRealRow(), g()->realRow(g()->shownRow(cleo) + f.schritt));
        EXPECT_EQ(g()->currentRealColumn(), col);
    }

    // Outside an edit Tab moves down as well; at the last shown row nothing moves.
    WLQDat.EnterGleichTab = false;
    StyleForm(w.get(), false);
    const int col = WLQDat.Spalten.Noten;
    g()->setCurrent(rowOf(101), col);
    g()->view()->setFocus();
    QTest::keyClick(g()->view(), Qt::Key_Tab);
    EXPECT_EQ(g()->currentRealRow(), rowOf(102));
    const int last = g()->realRow(g()->shownRowCount() - 1);
    g()->setCurrent(last, col);
    QTest::keyClick(g()->view(), Qt::Key_Tab);
    EXPECT_EQ(g()->currentRealRow(), last);

    // A refused grade left with Tab: one beep-and-pick-list, the old value, then the move.
    log.clear();
    pickLists.clear();
    const int cleo = rowOf(103);
    const QString alt = g()->cell(cleo, col);
    QLineEdit* ed = startEdit(cleo, col);
    ASSERT_TRUE(ed);
    QTest::keyClicks(ed, "2x");
    QTest::keyClick(ed, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(pickLists, QStringList{"Noten"});
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(g()->cell(cleo, col), alt);
    EXPECT_TRUE(g()->balloonVisible());
    EXPECT_EQ(g()->currentRealRow(), g()->realRow(g()->shownRow(cleo) + 1));
}

TEST_F(GradeGridFixture, FormDesignAppliesPanelsAndZoomToBothGrids)
{
    WLQDat.FontSize = 9;
    w->ApplyZoom(3);
    EXPECT_EQ(g()->zoom(), 12);
    EXPECT_EQ(w->asgLerngruppen->zoom(), 12);
    // After the settings dialog: new font size, no chart; the zoom stays on top of it.
    WLQDat.FontSize = 11;
    WLQDat.ZeigeNotenDiagramm = false;
    WLQDat.Design = 3;
    TdmWLQ dm;
    dmWLQ = &dm;
    w->SetFormDesign();
    dmWLQ = nullptr;
    EXPECT_EQ(CurrentDesign(), 3);
    ApplyDesignStyle(-1);
    EXPECT_EQ(g()->zoom(), 14);
    EXPECT_EQ(w->asgLerngruppen->zoom(), 14);
    EXPECT_FALSE(w->gbLDVerteilung->isVisible());
    EXPECT_TRUE(w->gbLerngruppen->isVisible());
    wlqtest::savePng(w.get(), "gradegrid_zoom");
}

TEST_F(GradeGridFixture, ChartDoubleClickRecomputesTheDistribution)
{
    ASSERT_EQ(w->ChartLDVerteilung->chart()->title(), "Notenverteilung (Schnitt: 2,75)");
    // A grade that reached the grid without the recount (as a copy action may leave it).
    g()->setCell(rowOf(102), WLQDat.Spalten.Noten, "6");
    EXPECT_EQ(w->ChartLDVerteilung->chart()->title(), "Notenverteilung (Schnitt: 2,75)");
    QTest::mouseDClick(w->ChartLDVerteilung->viewport(), Qt::LeftButton);
    EXPECT_EQ(w->ChartLDVerteilung->chart()->title(), "Notenverteilung (Schnitt: 3,40)");
    EXPECT_EQ(lgCell("5a", "Deutsch", 14), "3");
}

TEST_F(GradeGridFixture, SavedSortSettingsOrderTheNextFill)
{
    const auto firstNames = [this] {
        QStringList out;
        for (int i = 0; i < 3; ++i)
            out << g()->cell(g()->realRow(i), WLQDat.Spalten.VNName);
        return out;
    };
    // Name descending, as the window record keeps it; read back in the same format.
    w->setSortSettings("1#2:D,");
    w->FillLDGrid();
    EXPECT_EQ(firstNames(), QStringList({"Eck, Emil", "Dorn, Dana", "Cramer, Cleo"}));
    EXPECT_EQ(w->sortSettings(), "1#2:D,");
    // Broken text or a column the grid lacks: "Sort." then "Name".
    for (const QString& text : {QString("2#2:D,"), QString("1#2:X,"), QString("1#99:A,"), QString("2,1;")}) {
        SCOPED_TRACE(text.toStdString());
        w->setSortSettings(text);
        w->FillLDGrid();
        EXPECT_EQ(firstNames(), QStringList({"Adler, Anna", "Berg, Ben", "Cramer, Cleo"}));
        EXPECT_EQ(w->sortSettings(), "2#21:A,2:A,");
    }
}

TEST_F(GradeGridFixture, NarrowChartTurnsTheGradeNamesInsteadOfCuttingThem)
{
    auto* achse = qobject_cast<QBarCategoryAxis*>(w->ChartLDVerteilung->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_TRUE(achse);
    EXPECT_EQ(achse->categories(), QStringList({"ung.", "man.", "ausr.", "befr.", "gut", "sehr gut"}));
    EXPECT_FALSE(achse->truncateLabels());
    w->SplittergbLerngruppen->setSizes({1000, 500});
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(achse->labelsAngle(), 0);
    w->SplittergbLerngruppen->setSizes({1300, 220});
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_EQ(achse->labelsAngle(), -90);
    wlqtest::savePng(w->gbLDVerteilung, "gradegrid_chart_schmal");
}

TEST_F(GradeGridFixture, RowsAlternateInTheSettingsColourWhereCellsHaveNoneOfTheirOwn)
{
    WLQDat.ZeilenwechselFarbe = 0x00D0F0E0; // $00BBGGRR
    const QColor wechsel(0xE0, 0xF0, 0xD0);
    w->FillLDGrid();
    w->asgLeistungsdaten->view()->viewport()->update();
    QApplication::processEvents();
    const auto pixel = [](Grid* grid, int shownRow, int col) {
        QTableView* v = grid->view();
        const QImage img = v->viewport()->grab().toImage();
        const QRect r = v->visualRect(v->model()->index(shownRow, col));
        return img.pixelColor(r.left() + 2, r.center().y());
    };
    // "Pkte." is empty in every row: first shown row in the settings colour, then white.
    const int pkte = WLQDat.Spalten.Punkte;
    EXPECT_EQ(pixel(g(), 0, pkte), wechsel);
    EXPECT_EQ(pixel(g(), 1, pkte), QColor(Qt::white));
    EXPECT_EQ(pixel(g(), 2, pkte), wechsel);
    for (int c : {WLQDat.Spalten.Fach, WLQDat.Spalten.FS, WLQDat.Spalten.uFS, WLQDat.Spalten.M, WLQDat.Spalten.Zuw})
        EXPECT_EQ(pixel(g(), 0, c), wechsel) << c;
    // A graded cell keeps its grade background; the learning-group grid alternates too.
    EXPECT_EQ(pixel(g(), 0, WLQDat.Spalten.Noten), QColor(0xFF, 0xFF, 0xE0));
    EXPECT_EQ(pixel(w->asgLerngruppen, 0, 2), wechsel);
    EXPECT_EQ(pixel(w->asgLerngruppen, 1, 2), QColor(Qt::white));
    wlqtest::savePng(w.get(), "gradegrid_zeilenfarben");
}
