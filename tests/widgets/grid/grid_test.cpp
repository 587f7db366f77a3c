#include "core/config/sortsettings.h"
#include "shared/clock.h"
#include "support/pdfwoerter.h"
#include "support/bildschirme.h"
#include "support/gridbreiten.h"
#include "support/png.h"
#include "support/qtmeldungen.h"
#include "support/werkzeugleiste.h"
#include "widgets/grid/grid.h"
#include "widgets/formstate.h"
#include "widgets/styling.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStyleOptionViewItem>
#include <QScrollBar>
#include <QTableView>
#include <QMenu>
#include <QVBoxLayout>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolBar>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <cstdlib>
#include <utility>

using namespace wlq;

namespace {

// Five pupils; column 0 is the key (an id that has nothing to do with positions).
struct GridFixture : ::testing::Test {
    Grid grid;
    void SetUp() override {
        grid.clear(0, 4);
        grid.setTitles({"ID", "Name", "Note", "Datum"});
        grid.appendRow({"k17", "Zoe", "2,5", "03.02.2025"});
        grid.appendRow({"k03", "adam", "10", "1.12.2024"});
        grid.appendRow({"k42", "Ärne", "", "15.01.2025"});
        grid.appendRow({"k08", "Bert", "9", "15.01.2025"});
        grid.appendRow({"k11", "bert", "2,5", ""});
        grid.setKeyColumn(0);
        grid.setSortStyle(2, SortStyle::Number);
        grid.setSortStyle(3, SortStyle::Date);
        grid.resize(500, 300);
    }
    QStringList shownKeys() const {
        QStringList k;
        for (int s = 0; s < grid.shownRowCount(); ++s)
            k << grid.keyOfShownRow(s);
        return k;
    }
};

} // namespace

TEST(GridCompare, StylesOrderAsATeacherExpects) {
    struct Case {
        const char* a;
        const char* b;
        SortStyle style;
        int expect;
    } cases[] = {
        {"adam", "Bert", SortStyle::Text, -1},    // without regard to case
        {"bert", "Bert", SortStyle::Text, 0},
        {"Ärne", "Bert", SortStyle::Text, -1},    // umlaut sorts with its letter
        {"9", "10", SortStyle::Number, -1},       // not as text
        {"2,5", "2.4", SortStyle::Number, 1},     // German and English decimal mark
        {"", "1", SortStyle::Number, -1},         // empty before numbers
        {"1.12.2024", "15.01.2025", SortStyle::Date, -1},
        {"15.01.2025", "2025-01-15", SortStyle::Date, 0},
        {"", "01.01.2000", SortStyle::Date, -1},
        {"01.01.25", "31.12.2024", SortStyle::Date, 1}, // two-digit years before 50 are 20xx
        {"31.12.99", "01.01.2000", SortStyle::Date, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareCells(QString::fromUtf8(c.a), QString::fromUtf8(c.b), c.style), c.expect)
            << c.a << " vs " << c.b;
}

TEST_F(GridFixture, SortReordersTheViewOnlyAndKeysFindTheRecords) {
    struct Case {
        QList<SortKey> keys;
        QStringList expect;
    } cases[] = {
        {{{1, Qt::AscendingOrder}}, {"k03", "k42", "k08", "k11", "k17"}},         // Bert/bert stable
        {{{2, Qt::AscendingOrder}}, {"k42", "k17", "k11", "k08", "k03"}},         // numbers, empty first
        {{{3, Qt::DescendingOrder}}, {"k17", "k42", "k08", "k03", "k11"}},        // dates
        {{{2, Qt::DescendingOrder}, {1, Qt::AscendingOrder}}, {"k03", "k08", "k11", "k17", "k42"}},
        {{{3, Qt::AscendingOrder}, {1, Qt::DescendingOrder}}, {"k11", "k03", "k08", "k42", "k17"}},
        {{}, {"k17", "k03", "k42", "k08", "k11"}}, // no keys: real order again
    };
    for (const Case& c : cases) {
        grid.sortBy(c.keys);
        EXPECT_EQ(shownKeys(), c.expect);
        // Real rows never move: every shown row maps back to the record with its key.
        for (int s = 0; s < grid.shownRowCount(); ++s) {
            const int r = grid.realRow(s);
            EXPECT_EQ(grid.cell(r, 0), c.expect[s]);
            EXPECT_EQ(grid.shownRow(r), s);
            EXPECT_EQ(grid.realRowOfKey(c.expect[s]), r);
        }
    }
    EXPECT_EQ(grid.cell(0, 0), "k17");
    EXPECT_EQ(grid.realRow(99), -1);
    // A sort after a change sees the new text (the parsed keys live for one sort only).
    grid.setCell(grid.realRowOfKey("k03"), 2, "1");
    grid.sortBy(QList<SortKey>{{2, Qt::AscendingOrder}});
    EXPECT_EQ(shownKeys(), (QStringList{"k42", "k03", "k17", "k11", "k08"}));
}

// A column whose title is its widest text keeps the whole title beside the sort arrow; the
// other columns keep their widths.
TEST_F(GridFixture, FittedTitleLeavesRoomForTheSortArrow) {
    grid.autoSizeColumns(4);
    QList<int> vorher;
    for (int c = 0; c < grid.columnCount(); ++c)
        vorher << grid.columnWidth(c);
    grid.sortBy(QList<SortKey>{{2, Qt::AscendingOrder}});
    grid.autoSizeColumns(4);
    const QHeaderView* h = grid.view()->horizontalHeader();
    EXPECT_GE(grid.columnWidth(2) - vorher[2], h->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, h));
    for (int c : {0, 1, 3})
        EXPECT_EQ(grid.columnWidth(c), vorher[c]) << c;
}

TEST(GridSort, OrderIsCompareCellsKeyByKeyWithTiesInRealOrder) {
    // Texts that collate in ways a byte order would get wrong (umlauts, ß, case, hyphens and
    // blanks), numbers equal in value but not in text, dates in both forms, texts repeated in
    // runs (as a pupil's name in every subject) and scattered. The sort must give exactly the
    // order that comparing the cells key by key gives, equal keys in the real order.
    const QStringList namen = {"Müller, Anna", "Mueller, Anna", "Muller, Anna", "müller, anna", "Straße, Jo",
                               "Strasse, Jo",  "Strase, Jo",    "Meyer-Lüdenscheidt, Ole", "Meyer Lüdenscheidt, Ole",
                               "Meyer, Ole",   "Öztürk, Ece",   "Oz, Ece",  "Zander, Ida", "zander, ida",
                               "",             " Abel, Tim",    "Abel, Tim", "Åberg, Eva", "1a",  "Éric, Léa"};
    const QStringList zahlen = {"1", "1,0", "1.0", "", "x", "-2", "10", "9", "2,50", "2.5", " 3", "abc"};
    const QStringList daten = {"1.12.2024", "01.12.2024", "2024-12-01", "", "15.01.2025", "31.12.99", "kein"};
    Grid grid;
    grid.clear(0, 4);
    grid.setSortStyle(2, SortStyle::Number);
    grid.setSortStyle(3, SortStyle::Date);
    for (int i = 0; i < 300; ++i) {
        const QString name = namen[(i / 4) % namen.size()]; // runs of four
        grid.appendRow({QString::number(i), name, zahlen[(i * 7) % zahlen.size()], daten[(i * 5) % daten.size()]});
    }
    const QList<QList<SortKey>> faelle = {
        {{1, Qt::AscendingOrder}},
        {{1, Qt::DescendingOrder}},
        {{2, Qt::AscendingOrder}, {1, Qt::AscendingOrder}},
        {{2, Qt::DescendingOrder}, {3, Qt::AscendingOrder}, {1, Qt::DescendingOrder}},
        {{3, Qt::DescendingOrder}},
        {{9, Qt::AscendingOrder}, {3, Qt::AscendingOrder}}, // a key beyond the columns counts not
    };
    for (const QList<SortKey>& keys : faelle) {
        QList<int> erwartet(grid.rowCount());
        std::iota(erwartet.begin(), erwartet.end(), 0);
        std::stable_sort(erwartet.begin(), erwartet.end(), [&](int a, int b) {
            for (const SortKey& k : keys) {
                if (k.column >= grid.columnCount())
                    continue;
                const int c = CompareCells(grid.cell(a, k.column), grid.cell(b, k.column),
                                           k.column == 2 ? SortStyle::Number
                                                         : k.column == 3 ? SortStyle::Date : SortStyle::Text);
                if (c != 0)
                    return k.order == Qt::AscendingOrder ? c < 0 : c > 0;
            }
            return false;
        });
        grid.sortBy(keys);
        QList<int> gezeigt;
        for (int s = 0; s < grid.shownRowCount(); ++s)
            gezeigt << grid.realRow(s);
        EXPECT_EQ(gezeigt, erwartet) << FormatSortSettings(keys).toStdString();
    }
}

TEST_F(GridFixture, FilterHidesRowsAndKeepsThemForLater) {
    grid.sortBy(1);
    grid.setColumnFilter(2, {"2,5", "9"});
    EXPECT_EQ(shownKeys(), (QStringList{"k08", "k11", "k17"}));
    EXPECT_EQ(grid.rowCount(), 5);
    EXPECT_EQ(grid.shownRow(1), -1); // "adam" is filtered out, not gone
    EXPECT_TRUE(grid.filtered());
    grid.setRowFilter([this](int r) { return grid.cell(r, 1) != "Bert"; });
    EXPECT_EQ(shownKeys(), (QStringList{"k11", "k17"}));
    grid.clearColumnFilter(2);
    grid.setRowFilter(nullptr);
    EXPECT_EQ(shownKeys(), (QStringList{"k03", "k42", "k08", "k11", "k17"})); // sort survives
    EXPECT_FALSE(grid.filtered());
    EXPECT_EQ(grid.columnValues(2), (QStringList{"", "2,5", "9", "10"}));
}

TEST_F(GridFixture, FilterListWithAllEntryDrivesTheColumnFilter) {
    grid.show();
    grid.setFilterDropDowns(true);
    emit grid.view()->horizontalHeader()->sectionClicked(1); // a title click opens the list
    auto* list = grid.filterList()->findChild<QListWidget*>("filterValues");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->item(0)->text(), "(alle)");
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    for (int i = 1; i < list->count(); ++i)
        if (list->item(i)->text() == "Zoe" || list->item(i)->text() == "adam")
            list->item(i)->setCheckState(Qt::Checked);
    EXPECT_EQ(shownKeys(), (QStringList{"k17", "k03"}));
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(grid.sortKeys().isEmpty()); // with the drop-downs on a title click filters only
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(grid.shownRowCount(), 5);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
}

TEST_F(GridFixture, TitleClicksSortAndKeepTheCurrentRecord) {
    grid.show();
    grid.setCurrent(grid.realRowOfKey("k42"), 1);
    int before = 0, after = 0;
    QObject::connect(&grid, &Grid::aboutToSort, [&] { ++before; });
    QObject::connect(&grid, &Grid::sorted, [&] { ++after; });
    emit grid.view()->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(grid.sortKeys(), (QList<SortKey>{{2, Qt::AscendingOrder}}));
    EXPECT_EQ(grid.currentKey(), "k42");
    EXPECT_EQ(grid.view()->currentIndex().row(), 0); // it moved to the top with its record
    emit grid.view()->horizontalHeader()->sectionClicked(2);
    EXPECT_EQ(grid.sortKeys(), (QList<SortKey>{{2, Qt::DescendingOrder}}));
    EXPECT_EQ(grid.currentKey(), "k42");
    EXPECT_EQ(grid.view()->currentIndex().row(), 4);
    EXPECT_EQ(grid.view()->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(before, 2);
    EXPECT_EQ(after, 2);
}

TEST_F(GridFixture, MovedAndHiddenColumnsKeepRealIndexesAndStates) {
    grid.setColumnsMovable(true);
    grid.moveColumn(3, 0); // Datum first
    grid.setColumnHidden(2, true);
    EXPECT_EQ(grid.realColumn(0), 3);
    EXPECT_EQ(grid.visualColumn(0), 1);
    EXPECT_EQ(grid.cell(0, 3), "03.02.2025"); // real columns unchanged
    const GridTable t = grid.shownTable();
    EXPECT_EQ(t.rowTexts(0), (QStringList{"Datum", "ID", "Name"}));
    EXPECT_EQ(t.rowTexts(1), (QStringList{"03.02.2025", "k17", "Zoe"}));

    const QString states = grid.columnStates();
    EXPECT_TRUE(states.startsWith("4#"));
    EXPECT_TRUE(states.endsWith("#3,0,1,2,#1,1,0,1,")) << states.toStdString();
    Grid other;
    other.clear(0, 4);
    ASSERT_TRUE(other.applyColumnStates(states));
    EXPECT_EQ(other.realColumn(0), 3);
    EXPECT_TRUE(other.isColumnHidden(2));
    Grid wrong;
    wrong.clear(0, 3);
    EXPECT_FALSE(wrong.applyColumnStates(states)); // saved for another column count
    EXPECT_EQ(wrong.realColumn(0), 0);

    // Fixed columns keep their place.
    grid.setFixedColumns(1);
    grid.moveColumn(2, 0);
    EXPECT_EQ(grid.realColumn(0), 3);
}

TEST_F(GridFixture, CheckBoxesColoursAndReadOnlyCells) {
    grid.insertColumn(0);
    grid.setCheckBoxColumn(0);
    EXPECT_TRUE(grid.hasCheckBox(2, 0));
    EXPECT_EQ(grid.cell(0, 1), "k17"); // data moved one column right
    QList<std::pair<int, bool>> toggles;
    QObject::connect(&grid, &Grid::checkToggled, [&](int r, int, bool on) { toggles.append({r, on}); });
    const QModelIndex i = grid.viewIndex(3, 0);
    ASSERT_TRUE(grid.view()->model()->flags(i) & Qt::ItemIsUserCheckable);
    grid.view()->model()->setData(i, Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(grid.isChecked(3, 0));
    EXPECT_EQ(toggles, (QList<std::pair<int, bool>>{{3, true}}));
    grid.setCellReadOnly(4, 0, true);
    EXPECT_FALSE(grid.view()->model()->flags(grid.viewIndex(4, 0)) & Qt::ItemIsUserCheckable);

    grid.setEditable(true);
    EXPECT_TRUE(grid.isCellEditable(0, 2));
    grid.setColumnReadOnly(2, true);
    EXPECT_FALSE(grid.isCellEditable(0, 2));
    grid.setEditPermission([](int row, int) { return row != 1; });
    EXPECT_FALSE(grid.isCellEditable(1, 3));
    EXPECT_TRUE(grid.isCellEditable(0, 3));

    grid.setCellColors(1, 2, QColor(Qt::red), QColor(Qt::white));
    QFont bold;
    bold.setBold(true);
    grid.setCellFont(1, 2, bold);
    const QModelIndex c = grid.viewIndex(1, 2);
    EXPECT_EQ(c.data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(c.data(Qt::FontRole).value<QFont>().bold());
    const GridTable t = grid.shownTable();
    EXPECT_EQ(t.rows[4][0].text, "X"); // the tick goes out as a mark
    EXPECT_EQ(t.rows[2][2].background, QColor(Qt::red));
    EXPECT_TRUE(t.rows[2][2].bold);
}

TEST_F(GridFixture, ValidationKeepsTheEditorOpenUntilTheValueIsAccepted) {
    grid.setEditable(true);
    grid.show();
    QApplication::setActiveWindow(&grid);
    int asked = 0;
    grid.setValidator([&](int row, int col, QString& value) {
        ++asked;
        EXPECT_EQ(row, 1);
        EXPECT_EQ(col, 2);
        value = value.trimmed();
        if (value != "1" && value != "2") {
            grid.showBalloon(row, col, Grid::BalloonIcon::Error, "Eingabefehler", "Note ungültig: " + value);
            return false;
        }
        return true;
    });
    grid.sortBy(1, Qt::DescendingOrder); // the edit goes to the record, not the screen row
    grid.editCell(1, 2);
    auto* editor = grid.view()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("7");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(grid.cell(1, 2), "10");
    EXPECT_TRUE(grid.isEditing());
    EXPECT_TRUE(grid.balloonVisible());
    EXPECT_EQ(grid.balloonText(), "Note ungültig: 7");
    wlqtest::savePng(grid.balloon(), "grid_balloon");
    QTest::keyClick(grid.view(), Qt::Key_Shift);
    EXPECT_FALSE(grid.balloonVisible());

    QList<QStringList> edits;
    QObject::connect(&grid, &Grid::cellEdited, [&](int r, int c, const QString& o, const QString& n) {
        edits.append({QString::number(r), QString::number(c), o, n});
    });
    editor->setText(" 2 ");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits through a queued call
    EXPECT_EQ(grid.cell(1, 2), "2"); // trimmed by the validator
    EXPECT_FALSE(grid.isEditing());
    EXPECT_EQ(edits, (QList<QStringList>{{"1", "2", "10", "2"}}));
}

// With fixed columns a second view shares the grid's delegates: an edit still ends once, in
// the grid's own view, however it ends (Enter, Tab, an arrow key, a click on another control,
// commitEditor), and Qt never hears of the editor from the other view.
TEST(GridEdit, EndsOnceWithFixedColumnsAndQtHearsOfNoForeignEditor) {
    QWidget fenster;
    auto* lay = new QVBoxLayout(&fenster);
    auto* g = new Grid(&fenster);
    Grid& grid = *g;
    grid.clear(0, 4);
    grid.setTitles({"ID", "Name", "Note", "Datum"});
    for (const char* name : {"Zoe", "adam", "Ärne"})
        grid.appendRow({"k", QString::fromUtf8(name), "", ""});
    lay->addWidget(g);
    auto* anderes = new QLineEdit(&fenster);
    lay->addWidget(anderes);
    grid.setFixedColumns(2);
    grid.setEditable(true);
    fenster.resize(500, 340);
    fenster.show();
    QApplication::setActiveWindow(&fenster);
    QApplication::processEvents();
    ASSERT_NE(grid.fixedColumnsView(), nullptr);
    int geprueft = 0;
    grid.setValidator([&](int, int, QString&) {
        ++geprueft;
        return true;
    });
    QStringList edits;
    QObject::connect(&grid, &Grid::cellEdited, [&](int r, int c, const QString&, const QString& n) {
        edits << QStringLiteral("%1,%2=%3").arg(r).arg(c).arg(n);
    });
    struct Fall {
        const char* wie;
        std::function<void(QLineEdit*)> beenden;
    } faelle[] = {
        {"Enter", [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Return); }},
        // Tab opens the next cell's editor, which Escape closes without a change.
        {"Tab, then Escape",
         [](QLineEdit* ed) {
             QTest::keyClick(ed, Qt::Key_Tab);
             QApplication::processEvents();
             if (auto* naechster = qobject_cast<QLineEdit*>(QApplication::focusWidget()))
                 QTest::keyClick(naechster, Qt::Key_Escape);
         }},
        {"arrow down", [](QLineEdit* ed) { QTest::keyClick(ed, Qt::Key_Down); }},
        {"click elsewhere", [&](QLineEdit*) { QTest::mouseClick(anderes, Qt::LeftButton); }},
        {"commitEditor", [&](QLineEdit*) { grid.commitEditor(); }},
    };
    int wert = 0;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wie);
        wlqtest::QtMeldungen meldungen;
        geprueft = 0;
        edits.clear();
        grid.setCurrent(1, 2);
        grid.view()->setFocus();
        grid.editCell(1, 2);
        QApplication::processEvents();
        auto* ed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(ed, nullptr);
        const QString text = QString::number(++wert);
        ed->setText(text);
        f.beenden(ed);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_FALSE(grid.isEditing());
        EXPECT_EQ(grid.cell(1, 2), text);
        EXPECT_EQ(geprueft, 1) << "checked once";
        EXPECT_EQ(edits, QStringList{QStringLiteral("1,2=") + text}) << "stored once";
        const QStringList fremd = meldungen.mit(QStringLiteral("does not belong to this view"));
        EXPECT_TRUE(fremd.isEmpty()) << fremd.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(GridFixture, SearchFooterFindsFromTheStartOfCellTexts) {
    grid.show();
    grid.setSearchFooterVisible(true);
    grid.sortBy(1);
    grid.setCurrent(grid.realRowOfKey("k03"), 0);
    grid.searchEdit()->setText("be");
    EXPECT_EQ(grid.matchCount(), 2); // "Bert" and "bert", not "Albert"-like inner matches
    ASSERT_TRUE(grid.findNext());
    EXPECT_EQ(grid.currentKey(), "k08");
    EXPECT_EQ(grid.searchResultText(), "(1 von 2)");
    ASSERT_TRUE(grid.findNext());
    EXPECT_EQ(grid.currentKey(), "k11");
    EXPECT_EQ(grid.searchResultText(), "(2 von 2)");
    ASSERT_TRUE(grid.findPrevious());
    EXPECT_EQ(grid.currentKey(), "k08");
    grid.setMatchCase(true);
    EXPECT_EQ(grid.matchCount(), 1); // only "bert"
    grid.searchEdit()->setText("Be");
    EXPECT_EQ(grid.matchCount(), 1);
    grid.setHighlightMatches(true);
    EXPECT_EQ(grid.viewIndex(grid.realRowOfKey("k08"), 1).data(Qt::BackgroundRole).value<QColor>(),
              QColor(Qt::yellow));
    grid.setColumnHidden(1, true); // hidden columns are not searched
    grid.setHighlightMatches(true);
    EXPECT_EQ(grid.matchCount(), 0);
    EXPECT_FALSE(grid.findNext());
    grid.searchEdit()->setText("k1");
    EXPECT_EQ(grid.matchCount(), 2); // key column searched too

    const QStringList texts = {"Nächster", "Vorheriger", "Markieren", "Groß-/Klein"};
    for (const QString& t : texts) {
        bool found = false;
        for (auto* b : grid.searchFooter()->findChildren<QAbstractButton*>())
            found = found || b->text() == t;
        EXPECT_TRUE(found) << t.toStdString();
    }
}

TEST_F(GridFixture, ZoomSetsTheFontSize) {
    grid.setZoom(14);
    EXPECT_EQ(grid.zoom(), 14);
    EXPECT_EQ(grid.view()->horizontalHeader()->font().pointSize(), 14);
    grid.setZoom(2);
    EXPECT_EQ(grid.zoom(), 6);
}

TEST(GridPrint, AllShownRowsOverSeveralPagesWithTitleDateAndPageNumber) {
    Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(10, 0)));
    Grid grid;
    grid.clear(0, 3);
    grid.setTitles({"Nr", "Name", "Note"});
    for (int i = 1; i <= 130; ++i)
        grid.appendRow({QString::number(i), QStringLiteral("Schüler %1").arg(i), QString::number(i % 6 + 1)});
    grid.setRowFilter([](int r) { return r % 2 == 0; }); // 65 rows shown
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = wlqtest::freshDir("gridprint") + "/druck.pdf";
    printer.setOutputFileName(pdf);
    const int pages = grid.printPageCount(&printer, "Notenliste 5a");
    EXPECT_GE(pages, 2);
    grid.print(&printer, "Notenliste 5a");

    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000)) << "pdftotext missing";
    ASSERT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList pageTexts = text.split(QChar('\f'), Qt::SkipEmptyParts);
    ASSERT_EQ(pageTexts.size(), pages);
    for (int i = 0; i < pages; ++i) {
        EXPECT_TRUE(pageTexts[i].contains("Notenliste 5a"));
        EXPECT_TRUE(pageTexts[i].contains("09.03.2026"));
        EXPECT_TRUE(pageTexts[i].contains(QString("Seite %1 von %2").arg(i + 1).arg(pages)));
        EXPECT_TRUE(pageTexts[i].contains("Name")); // titles on every page
    }
    EXPECT_TRUE(text.contains("Schüler 129"));
    EXPECT_FALSE(text.contains("Schüler 2 ")); // filtered rows are not printed
    EXPECT_FALSE(text.contains("Schüler 130"));

    // One page of the real preview, for a person to look at.
    QPrintPreviewDialog dlg(&printer);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested,
                     [&](QPrinter* pr) { grid.print(pr, "Notenliste 5a"); });
    dlg.resize(700, 900);
    dlg.show();
    QApplication::processEvents();
    wlqtest::savePng(&dlg, "grid_print_preview");
    dlg.close();
    Clock::reset();
}

// Cells of several lines make their row as tall as their lines (page breaks follow), and a
// table wider than the page is drawn smaller as a whole when the layout asks for it.
TEST(GridPrint, RowsOfSeveralLinesAndTablesWiderThanThePage) {
    QImage seite(800, 1100, QImage::Format_RGB32);
    seite.setDotsPerMeterX(3780); // 96 dpi
    seite.setDotsPerMeterY(3780);
    const QRect bereich = seite.rect().adjusted(20, 20, -20, -20);
    auto seiten = [&](const QString& zelle) {
        QList<QStringList> zeilen{{"Nr", "Vor-\nnote"}};
        for (int i = 1; i <= 200; ++i)
            zeilen << QStringList{QString::number(i), zelle};
        QPainter p(&seite);
        return PaintGridTable(&p, bereich, GridTable::fromTexts(zeilen), "Liste", {}, 1 << 30);
    };
    const int einzeilig = seiten("D-GK1");
    const int dreizeilig = seiten("D-GK1\nGKS\n4/1");
    EXPECT_GE(dreizeilig, 2 * einzeilig) << einzeilig << " / " << dreizeilig;

    // 30 columns of long titles: far wider than the page.
    QStringList titel, werte;
    for (int c = 0; c < 30; ++c) {
        titel << QStringLiteral("Überschrift %1").arg(c);
        werte << QStringLiteral("Wert %1").arg(c);
    }
    const GridTable breit = GridTable::fromTexts({titel, werte});
    const GridTable schmal = GridTable::fromTexts({titel.mid(0, 1), werte.mid(0, 1)});
    // The first row of the title cells' grey below the page title, at the table's left edge.
    auto kopfZeile = [&](const GridTable& tabelle) {
        seite.fill(Qt::white);
        QPainter p(&seite);
        EXPECT_EQ(PaintGridTable(&p, bereich, tabelle, "Breite Liste", {}, 0), 1);
        p.end();
        for (int y = bereich.top(); y < bereich.bottom(); ++y)
            if (seite.pixel(bereich.left() + 3, y) == qRgb(0xE0, 0xE0, 0xE0))
                return y;
        return -1;
    };
    const int natuerlich = kopfZeile(schmal);
    const int eingepasst = kopfZeile(breit);
    wlqtest::saveImagePng(seite, "grid_print_eingepasst");
    ASSERT_GT(natuerlich, bereich.top());
    ASSERT_GT(eingepasst, bereich.top());
    EXPECT_LT(eingepasst - bereich.top(), (natuerlich - bereich.top()) * 2 / 3) << "drawn smaller as a whole";

    // Rows take the layout's row colour where their cells set none.
    seite.fill(Qt::white);
    GridPrintLayout farbig;
    farbig.rowBackground = [](int zeile) { return zeile % 2 ? QColor(Qt::yellow) : QColor(); };
    {
        QPainter p(&seite);
        PaintGridTable(&p, bereich, GridTable::fromTexts({{"Nr"}, {"1"}, {"2"}, {"3"}, {"4"}}), "Farben", {}, 0, farbig);
    }
    int gelbeZeilen = 0;
    bool warGelb = false;
    for (int y = bereich.top(); y < bereich.bottom(); ++y) {
        const bool gelb = seite.pixel(bereich.left() + 1, y) == qRgb(255, 255, 0);
        gelbeZeilen += gelb && !warGelb;
        warGelb = gelb;
    }
    EXPECT_EQ(gelbeZeilen, 2) << "the second and the fourth row";
}

// Printed on paper and read back: every cell's whole text, also in a table far wider than
// the page (the grade list: row numbers in the hundreds, short titles beside long ones, a
// long remark that wraps into a taller row).
TEST(GridPrint, EveryCellPrintsItsWholeText) {
    Grid grid;
    QStringList titel{"#", "Klasse", "Name", "Fach", "Note", "uF", "FS", "Bemerkung"};
    for (int c = 0; c < 14; ++c)
        titel << QStringLiteral("Teilleistung %1").arg(c + 1);
    grid.clear(0, int(titel.size()));
    grid.setTitles(titel);
    grid.setColumnAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    const QString bemerkung = QStringLiteral(
        "Engagiert sich in der Schülervertretung und übernimmt Verantwortung für die Klasse; "
        "arbeitet im Unterricht aufmerksam mit und hilft anderen gern bei den Hausaufgaben. Schlusswort");
    for (int i = 1; i <= 340; ++i) {
        QStringList z{QString::number(i), "10a", QStringLiteral("Großmann, Amelie %1").arg(i), "Mathematik",
                      "3-", QString::number(i % 30), QString::number(100 + i), i == 221 ? bemerkung : QString()};
        for (int c = 0; c < 14; ++c)
            z << "2+";
        grid.appendRow(z);
    }
    grid.setRowFilter([](int r) { return (r >= 215 && r <= 225) || r == 336; });
    // Narrow screen columns must not matter: the printout measures its texts.
    for (int c = 0; c < grid.columnCount(); ++c)
        grid.setColumnWidth(c, 12);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = wlqtest::freshDir("gridprint_ganz") + "/druck.pdf";
    printer.setOutputFileName(pdf);
    grid.print(&printer, "WLQ - Lerngruppen");
    const QString png = wlqtest::pdfPagePng(pdf, 1, "grid_print_ganze_texte");
    EXPECT_FALSE(png.isEmpty());
    // Every word stands whole in its cell: none is cut at an edge or runs under a neighbour.
    EXPECT_EQ(wlqtest::pdfUeberstehendeWoerter(pdf), QStringList());

    QProcess p;
    p.start("pdftotext", {pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(30000)) << "pdftotext missing";
    ASSERT_EQ(p.exitCode(), 0);
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList worte = text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    for (const char* t : {"Klasse", "Note", "Bemerkung", "uF", "221", "337", "Mathematik", "316", "325",
                          "Teilleistung", "14"})
        EXPECT_TRUE(worte.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(text.contains(QStringLiteral("Großmann, Amelie 221")));
    // The remark wraps: each of its words is there, the last one too.
    for (const QString& w : bemerkung.split(' '))
        EXPECT_TRUE(worte.contains(w)) << w.toStdString();
}

// The preview of a grid printout on the small and the large screen: at its first size (no
// stored place) and at the smallest size it allows, every action of its tool bar stands
// whole in the bar, "Schließen" among them, and "Schließen" closes it.
struct VorschauBildschirm {
    const char* name;
    QSize groesse;
};
void PrintTo(const VorschauBildschirm& b, std::ostream* os) { *os << b.name; }

class GridVorschauLeiste : public ::testing::TestWithParam<VorschauBildschirm> {};

TEST_P(GridVorschauLeiste, EveryActionInTheBarAtTheFirstAndTheSmallestSize) {
    QScreen* screen = wlqtest::bildschirm(GetParam().groesse);
    ASSERT_NE(screen, nullptr) << "the test main sets up both screens";
    const QRect frei = screen->availableGeometry();
    QWidget owner;
    wlqtest::besitzerInDerMitte(&owner, screen);
    Grid grid(&owner);
    grid.clear(0, 3);
    grid.setTitles({"Nr", "Name", "Note"});
    for (int i = 1; i <= 60; ++i)
        grid.appendRow({QString::number(i), QStringLiteral("Schüler %1").arg(i), QString::number(i % 6 + 1)});
    const QString name = QLatin1String(GetParam().name);
    bool gesehen = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<QPrintPreviewDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        gesehen = true;
        // Closed on every way out of here, so a failed check never leaves it waiting.
        struct Schliesser {
            QDialog* d;
            ~Schliesser() {
                if (d->isVisible())
                    d->reject();
            }
        } schliesser{dlg};
        QApplication::processEvents();
        auto* leiste = dlg->findChild<QToolBar*>();
        ASSERT_NE(leiste, nullptr);
        // A narrow screen takes the bar a few layouts (texts, then icons made smaller).
        QElapsedTimer uhr;
        uhr.start();
        while (!wlqtest::versteckteAktionen(*leiste).isEmpty() && uhr.elapsed() < 2000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(dlg->screen(), screen);
        EXPECT_TRUE(frei.contains(dlg->frameGeometry()))
            << dlg->frameGeometry().width() << "x" << dlg->frameGeometry().height();
        EXPECT_EQ(wlqtest::versteckteAktionen(*leiste).join(", ").toStdString(), "") << "first size " << dlg->width();
        wlqtest::savePng(dlg, "gridvorschau_erste_" + name);
        dlg->resize(1, 1);
        QApplication::processEvents();
        EXPECT_LE(dlg->width() + kFensterRahmen.width(), std::min(wlqtest::kKleinerBildschirm.width(), frei.width()));
        EXPECT_EQ(wlqtest::versteckteAktionen(*leiste).join(", ").toStdString(), "") << "smallest size " << dlg->width();
        wlqtest::savePng(dlg, "gridvorschau_kleinste_" + name);
        QAction* schliessen = nullptr;
        for (QAction* a : leiste->actions())
            if (a->text() == QStringLiteral("Schließen"))
                schliessen = a;
        ASSERT_NE(schliessen, nullptr) << "a \"Schließen\" in the bar";
        schliessen->trigger();
        EXPECT_FALSE(dlg->isVisible()) << "\"Schließen\" closes the preview";
    });
    grid.printPreview("Notenliste 5a", &owner);
    EXPECT_TRUE(gesehen);
}

INSTANTIATE_TEST_SUITE_P(Bildschirme, GridVorschauLeiste,
                         ::testing::Values(VorschauBildschirm{"klein", {1024, 768}},
                                           VorschauBildschirm{"gross", {1600, 1000}},
                                           VorschauBildschirm{"kleinst", {800, 600}}),
                         [](const auto& info) { return std::string(info.param.name); });

namespace {

// The widest text found from estimates must be the one the text engine measures widest,
// also where the longest text is not the widest (narrow letters) and for repeats.
TEST(GridWidestText, FindsWhatMeasuringEveryTextFinds) {
    QFont bold = QApplication::font();
    bold.setBold(true);
    QFont big = QApplication::font();
    big.setPointSize(big.pointSize() + 8);
    QList<QStringList> faelle = {
        {"iiiiiiiiiiiiiiii", "WWWWWWWW", "lllllllllllll", "MMMMMMM"},
        {"Müller-Lüdenscheidt, Anna-Lena", "Ölçer, Zoë", "Wawrzyniak, Mateusz", "Li, Yi"},
        {"2", "2-", "ausr.", "2", "befriedigend", "sehr gut", "x", ""},
        {"fi fl ffi", "AVAVAVAV", "To Ta Ty", "WAVE WAVE"},
        {"漢字かな交じり", "abcdefghijklmnopq", "😀😀😀"},
        {},
        {}, // thousands of numbers of equal estimate, and one wider below them
    };
    for (int i = 1; i <= 5000; ++i)
        faelle.last() << QString::number(i);
    faelle.last() << QStringLiteral("W4999");
    for (const QFont& f : {QApplication::font(), bold, big}) {
        const QFontMetrics fm(f);
        for (const QStringList& texte : faelle) {
            SCOPED_TRACE(texte.join(u'|').toStdString());
            int erwartet = 0;
            WidestText w(fm);
            for (int runde = 0; runde < 2; ++runde) // the character widths are kept between columns
                for (const QString& t : texte) {
                    w.add(t);
                    erwartet = std::max(erwartet, int(std::ceil(QFontMetricsF(f).horizontalAdvance(t))));
                }
            EXPECT_EQ(w.take(), erwartet);
            EXPECT_EQ(w.take(7), 7) << "each take starts anew";
            for (const QString& t : texte)
                w.add(t);
            EXPECT_EQ(w.take(erwartet + 50), erwartet + 50);
        }
    }
}

// Columns fitted to their texts cut none of them at any zoom: a name whose advance is a
// fraction of a pixel more than whole pixels ("Zimmermann, Johanna" at 9 points: 137.19)
// gets the pixel it needs.
TEST(GridAutoSize, FittedColumnsCutNoTextAtAnyZoom) {
    Grid grid;
    grid.clear(0, 3);
    grid.setTitles({"Nr", "Name", "Klasse"});
    const QStringList namen = {"Zimmermann, Johanna", "Neumann, Charlotte", "Krüger, Frieda", "Hofmann, Elif",
                               "Schröder, Zoë",       "Braun, Amelie",      "Schwarz, Greta", "Müller-Lüdenscheidt, Anna-Lena"};
    for (const QString& name : namen) {
        grid.clear(0, 3);
        grid.appendRow({"12", name, "5a"});
        for (int pt = 6; pt <= 18; ++pt) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(pt) + " pt");
            grid.setZoom(pt);
            for (int rand : {0, 4}) { // autoSizeColumns' least padding and the zoom's
                grid.autoSizeColumns(rand);
                EXPECT_EQ(wlqtest::abgeschnitteneSpalten(grid).join(" | ").toStdString(), "");
            }
        }
    }
}

// Row heights fitted per kind of row end as resizeRowsToContents makes them.
TEST_F(GridFixture, HiddenColumnIsFittedWhenShownOrItsWidthIsRead) {
    // The fitter gives each column a width of its own, so a wrong or a missing fit shows.
    QList<int> gefittet;
    grid.setColumnFitter([&](int c) {
        gefittet << c;
        grid.setColumnWidth(c, 50 + c);
    });
    struct Case {
        const char* wie;
        std::function<void()> zeige; // shows column 2 (or reads its width)
        bool gefittetErwartet;
    } cases[] = {
        {"setColumnHidden", [&] { grid.setColumnHidden(2, false); }, true},
        {"the header", [&] { grid.view()->horizontalHeader()->showSection(2); }, true},
        {"stored states applied", [&] { grid.applyColumnStates(QStringLiteral("4#0,0,0,0,#0,1,2,3,#1,1,1,1,")); }, true},
        {"states read", [&] { EXPECT_EQ(grid.columnStates().section(QLatin1Char(','), 2, 2), "52"); }, true},
        {"a width set before", [&] { grid.setColumnWidth(2, 77); grid.setColumnHidden(2, false); }, false},
        {"the grid cleared", [&] { grid.clear(0, 4); grid.setColumnHidden(2, false); }, false},
    };
    for (const Case& c : cases) {
        grid.setColumnHidden(2, false);
        grid.setColumnWidth(2, 30);
        grid.setColumnHidden(2, true);
        gefittet.clear();
        grid.markUnfitted(2);
        EXPECT_TRUE(grid.isUnfitted(2)) << c.wie;
        c.zeige();
        if (c.gefittetErwartet) {
            EXPECT_EQ(gefittet, QList<int>{2}) << c.wie;
        } else {
            EXPECT_TRUE(gefittet.isEmpty()) << c.wie; // (two empty lists compare with a null memcmp)
        }
        EXPECT_FALSE(grid.isUnfitted(2)) << c.wie;
        if (c.gefittetErwartet) {
            EXPECT_EQ(grid.columnStates().section(QLatin1Char(','), 2, 2), "52") << c.wie;
        }
        gefittet.clear();
        grid.setColumnHidden(2, true); // hiding and showing again fits no more
        grid.setColumnHidden(2, false);
        EXPECT_TRUE(gefittet.isEmpty()) << c.wie;
    }
    grid.markUnfitted(1); // a shown column has its width: nothing waits
    EXPECT_FALSE(grid.isUnfitted(1));
    grid.setColumnFitter({});
    grid.setColumnHidden(0, true);
    grid.markUnfitted(0); // without a fitter nothing waits
    EXPECT_FALSE(grid.isUnfitted(0));
}

TEST_F(GridFixture, FittedRowHeightsMatchMeasuringEveryRow) {
    QFont gross = grid.view()->font();
    gross.setPointSize(gross.pointSize() + 10);
    grid.setCellFont(1, 1, gross); // a font of its own
    QFont fett = grid.view()->font();
    fett.setBold(true);
    grid.setCellFont(0, 2, fett); // a bold grade
    grid.setCell(3, 1, QStringLiteral("Bert\nzweite Zeile")); // a line break
    grid.setChecked(0, 0, true); // rows with a check box: a kind of their own
    grid.setChecked(2, 0, false);
    grid.setRowFilter([](int r) { return r != 4; });
    grid.sortBy({SortKey{1, Qt::DescendingOrder}}); // shown order is not the stored order
    const auto gepasstWieGemessen = [&](const char* wann) {
        QList<int> gepasst;
        for (int s = 0; s < grid.shownRowCount(); ++s)
            gepasst << grid.view()->rowHeight(s);
        grid.view()->resizeRowsToContents();
        for (int s = 0; s < grid.shownRowCount(); ++s)
            EXPECT_EQ(gepasst[s], grid.view()->rowHeight(s)) << wann << ", shown row " << s;
        return gepasst;
    };
    grid.setZoom(13); // fits the rows
    const QList<int> gepasst = gepasstWieGemessen("after the zoom");
    EXPECT_GT(gepasst[grid.shownRow(3)], gepasst[grid.shownRow(0)]);
    EXPECT_GT(gepasst[grid.shownRow(1)], gepasst[grid.shownRow(0)]);

    // Fitted again (twice, so the common height is the header's default by then): a row that
    // was taller before shrinks back, and a hidden column's font or line break counts not.
    grid.setCell(3, 1, QStringLiteral("Bert"));
    grid.setCell(2, 0, QStringLiteral("verborgen\nzweite Zeile"));
    grid.setColumnHidden(0, true);
    for (const char* runde : {"fitted again", "fitted a third time"}) {
        grid.fitRowHeights();
        const QList<int> wieder = gepasstWieGemessen(runde);
        EXPECT_EQ(wieder[grid.shownRow(2)], gepasst[grid.shownRow(0)]) << runde;
        EXPECT_EQ(wieder[grid.shownRow(3)], gepasst[grid.shownRow(0)]) << runde;
    }
    // Small print, where a check box stands taller than a line of text; and a whole column
    // of check boxes, where the rows with one are the more frequent kind.
    grid.setZoom(5);
    gepasstWieGemessen("at a small zoom");
    grid.setCheckBoxColumn(2);
    grid.fitRowHeights();
    gepasstWieGemessen("with a column of check boxes");
    grid.setZoom(13);
    gepasstWieGemessen("with a column of check boxes, zoomed");
}

} // namespace

// The grid's own cell paint against the style's: the same pixels, for every kind of cell the
// grids show, in the plain and in two coloured designs, at two font sizes.
TEST(GridPaint, PlainCellsLookAsTheStylePaintsThem) {
    // The grid's paint, counting the cells it paints itself (a comparison where every cell
    // went to the style would prove nothing).
    struct Schlank : GridDelegate {
        using GridDelegate::GridDelegate;
        mutable int selbst = 0, stil = 0;
        void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
            if (paintPlainCell(p, opt)) {
                ++selbst;
                return;
            }
            ++stil;
            QStyledItemDelegate::paint(p, option, index);
        }
    };
    const QString lang = QStringLiteral("Mustermann-Lüdenscheidt, Annemarie-Luise");
    Grid grid;
    grid.clear(0, 6);
    grid.setTitles({"ID", "Name", "Note", "Punkte", "Bemerkung", "Datum"});
    grid.setColumnAlignment(2, Qt::AlignHCenter | Qt::AlignVCenter);
    grid.setColumnAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    grid.setColumnAlignment(5, Qt::AlignRight | Qt::AlignBottom);
    grid.appendRow({"k1", "Zoe", "2+", "12", "", "03.02.2025"});
    grid.appendRow({"k2", "Ärne Öztürk-Weiß", "1-", "7", lang, "1.12.2024"});       // umlauts, elided
    grid.appendRow({"k3", "Bert", "", "", "zwei\nZeilen", ""});                        // empty, multi-line
    grid.appendRow({"k4", " vorn frei", lang, lang, "hinten frei ", "15.01.2025"});    // elided when centred/right
    grid.appendRow({"k5", "Łukasz Dvořák", "6", "0", "— Gedankenstrich", "31.12.99"}); // beyond Latin-1
    grid.appendRow({"k6", "mit Kasten", "3", "9", "", ""});
    grid.setCheckBoxColumn(0);
    QFont fett = grid.view()->font();
    fett.setBold(true);
    grid.setCellFont(0, 2, fett);
    grid.setCellFont(1, 3, fett);
    QFont schraeg = grid.view()->font();
    schraeg.setItalic(true);
    schraeg.setPointSize(schraeg.pointSize() + 3);
    grid.setCellFont(4, 1, schraeg);
    grid.setCellColors(0, 1, QColor(0xC0, 0xFF, 0xC0));
    grid.setCellColors(1, 2, QColor(Qt::red), QColor(Qt::white));
    grid.setRowColors(5, QColor(0xFF, 0xFF, 0xE0), QColor(0x80, 0, 0));
    grid.setFixedColumns(1);
    grid.resize(620, 260);
    grid.show();
    for (const int design : {-1, 0, 18}) {
        ApplyDesignStyle(design);
        for (const int zoom : {0, 11, 13, 17}) {
            if (zoom)
                grid.setZoom(zoom);
            for (int c = 0; c < grid.columnCount(); ++c)
                grid.setColumnWidth(c, c == 1 || c == 4 ? 150 : 60);
            grid.setColumnWidth(2, 45);
            grid.fitRowHeights();
            grid.setCurrent(1, 3); // row 1 selected, its points cell focused
            grid.view()->setFocus();
            QApplication::processEvents();
            const auto bild = [&](QAbstractItemDelegate* d) {
                grid.view()->setItemDelegate(d);
                return grid.view()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
            };
            QStyledItemDelegate vomStil;
            Schlank eigen;
            // Painted twice: the second time from the texts laid out the first time.
            const QImage erwartet = bild(&vomStil), gemalt = bild(&eigen), nochmal = bild(&eigen);
            grid.view()->setItemDelegate(new GridDelegate(grid.view()));
            const std::string was = "design " + std::to_string(design) + ", zoom " + std::to_string(zoom);
            EXPECT_TRUE(nochmal == gemalt) << was;
            EXPECT_GT(eigen.selbst, 2 * 20) << was;
            EXPECT_GT(eigen.stil, 2 * 6) << was; // check boxes, line break, blanks at the end, focus
            ASSERT_EQ(erwartet.size(), gemalt.size()) << was;
            int anders = 0;
            for (int y = 0; y < erwartet.height(); ++y)
                for (int x = 0; x < erwartet.width(); ++x)
                    anders += erwartet.pixel(x, y) != gemalt.pixel(x, y);
            EXPECT_EQ(anders, 0) << was;
            if (anders) {
                const QString name = QStringLiteral("grid_paint_%1_%2").arg(design + 1).arg(zoom);
                wlqtest::saveImagePng(erwartet, name + QStringLiteral("_stil"));
                wlqtest::saveImagePng(gemalt, name + QStringLiteral("_eigen"));
            }
        }
    }
    wlqtest::savePng(&grid, QStringLiteral("grid_paint"));
    ApplyDesignStyle(-1);
}

// Typing into a cell that opens no editor leaves the current cell where it is, in a grid
// that edits (a locked cell) and in a list grid alike; the text goes nowhere.
TEST_F(GridFixture, TypedTextNeverMovesTheCurrentCell) {
    struct Case {
        const char* name;
        bool editable;
        int row, col; // real
        QString typed;
    };
    const Case cases[] = {
        {"locked column of an edit grid", true, 0, 2, "1"},   // "10" of row 1 begins with 1
        {"locked cell, a name's first letter", true, 0, 1, "b"}, // Bert and bert follow
        {"list grid without editing", false, 3, 1, "a"},     // adam
        {"list grid, a key's first letters", false, 0, 0, "k0"},
    };
    grid.show();
    QApplication::setActiveWindow(&grid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        grid.setEditable(c.editable);
        grid.setColumnReadOnly(2, true);
        grid.setColumnReadOnly(1, true);
        grid.setColumnReadOnly(0, true);
        grid.setCurrent(c.row, c.col);
        grid.view()->setFocus();
        const QList<QStringList> before = [&] {
            QList<QStringList> t;
            for (int r = 0; r < grid.rowCount(); ++r)
                t << QStringList{grid.cell(r, 0), grid.cell(r, 1), grid.cell(r, 2), grid.cell(r, 3)};
            return t;
        }();
        QTest::keyClicks(grid.view(), c.typed);
        EXPECT_FALSE(grid.isEditing());
        EXPECT_EQ(grid.currentRealRow(), c.row);
        EXPECT_EQ(grid.currentRealColumn(), c.col);
        for (int r = 0; r < grid.rowCount(); ++r)
            EXPECT_EQ((QStringList{grid.cell(r, 0), grid.cell(r, 1), grid.cell(r, 2), grid.cell(r, 3)}), before[r]);
    }
}

// Fixed columns stay at the left edge while the others scroll sideways; moving to a cell
// never hides it behind them, and moving to a fixed cell does not scroll the others back.
TEST(GridFixedColumns, StayInPlaceWhileTheRestScrolls) {
    Grid grid;
    constexpr int kCols = 24;
    grid.clear(0, kCols);
    QStringList titles = {"#", "Klasse", "Name"};
    for (int c = 3; c < kCols; ++c)
        titles << QStringLiteral("Teil %1").arg(c - 2);
    grid.setTitles(titles);
    const QStringList namen = {"Bauer, Paula", "Braun, Clara", "Yılmaz, Deniz", "Bauer, Zoë"};
    for (int r = 0; r < namen.size(); ++r) {
        QStringList row = {QString::number(r + 1), "Q1", namen[r]};
        for (int c = 3; c < kCols; ++c)
            row << QString::number((r + c) % 15);
        grid.appendRow(row);
    }
    grid.setFixedColumns(3);
    for (int c = 0; c < kCols; ++c)
        grid.setColumnWidth(c, c == 2 ? 110 : 60);
    grid.resize(560, 220);
    grid.show();
    QApplication::processEvents();

    QTableView* fixed = grid.fixedColumnsView();
    ASSERT_NE(fixed, nullptr);
    EXPECT_TRUE(fixed->isVisible());
    EXPECT_EQ(grid.fixedWidth(), 60 + 60 + 110);
    EXPECT_EQ(fixed->width(), grid.fixedWidth());
    EXPECT_EQ(fixed->horizontalHeader()->height(), grid.view()->horizontalHeader()->height());

    // Scrolled right to the end: the fixed view still shows "#", "Klasse", "Name" of every row
    // at the left edge, the grid's own view shows part-grade columns there.
    QScrollBar* h = grid.view()->horizontalScrollBar();
    h->setValue(h->maximum());
    QApplication::processEvents();
    ASSERT_GT(h->value(), 0);
    for (int r = 0; r < namen.size(); ++r) {
        const int y = grid.view()->visualRect(grid.viewIndex(r, 0)).center().y();
        const QModelIndex unter = grid.view()->indexAt(QPoint(170, y));
        EXPECT_GE(unter.column(), 3) << "the grid itself has scrolled";
        const QModelIndex fest = fixed->indexAt(QPoint(170, y));
        EXPECT_EQ(fest.column(), 2);
        EXPECT_EQ(fest.data().toString(), namen[r]);
        EXPECT_EQ(fixed->visualRect(fixed->model()->index(r, 0)).top(), grid.view()->visualRect(grid.viewIndex(r, 0)).top());
    }
    // A click on a name selects that row of the grid and leaves the focus with the grid.
    const QRect name = fixed->visualRect(grid.viewIndex(2, 2));
    QTest::mouseClick(fixed->viewport(), Qt::LeftButton, {}, name.center());
    EXPECT_EQ(grid.currentRealRow(), 2);
    wlqtest::savePng(&grid, "grid_fixed_columns_scrolled");

    // Moving to the first scrolling column brings it out from behind the fixed ones ...
    grid.setCurrent(1, 3);
    QApplication::processEvents();
    EXPECT_GE(grid.view()->visualRect(grid.viewIndex(1, 3)).left(), grid.fixedWidth());
    // ... moving to the last one and then to a fixed cell leaves the sideways scroll alone.
    grid.setCurrent(1, kCols - 1);
    QApplication::processEvents();
    const int scrolled = h->value();
    ASSERT_GT(scrolled, 0);
    grid.setCurrent(3, 2);
    QApplication::processEvents();
    EXPECT_EQ(h->value(), scrolled);

    // Zoomed, the fixed view follows the grid's rows and titles.
    grid.setZoom(14);
    QApplication::processEvents();
    EXPECT_EQ(fixed->rowHeight(0), grid.view()->rowHeight(0));
    EXPECT_EQ(fixed->horizontalHeader()->height(), grid.view()->horizontalHeader()->height());
    // A hidden fixed column narrows the fixed part.
    grid.setColumnHidden(1, true);
    QApplication::processEvents();
    EXPECT_EQ(grid.fixedWidth(), 60 + 110);
    EXPECT_EQ(fixed->width(), 60 + 110);
}

// Tab moves from cell to cell and never out of a grid; Ctrl+Tab leaves it for the window's
// next control, Ctrl+Shift+Tab for the one before. The context-menu key and Shift+F10 open
// the grid's menu at the current cell.
TEST(GridKeys, CtrlTabLeavesTheGridAndTheMenuKeyOpensItsMenu) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new Grid(&window);
    auto* after = new QLineEdit(&window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    grid->clear(0, 3);
    grid->setTitles({"Name", "Note", "Bemerkung"});
    grid->appendRow({"Adler, Anna", "2", ""});
    grid->appendRow({"Berg, Ben", "3", ""});
    grid->setEditable(true);
    grid->setColumnReadOnly(0, true);
    QMenu menu;
    int gewaehlt = 0;
    QObject::connect(menu.addAction("Eintrag"), &QAction::triggered, [&] { ++gewaehlt; });
    grid->setContextMenu(&menu);
    window.resize(400, 300);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    grid->setCurrent(0, 1);
    grid->view()->setFocus();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(grid->view(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid->view()) << "Tab stays with the cells";
    QTest::keyClick(grid->view(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), after);
    grid->view()->setFocus();
    QTest::keyClick(grid->view(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);

    for (const auto& [key, mods] : {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()},
                                    std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        grid->setCurrent(1, 1);
        grid->view()->setFocus();
        QTest::keyClick(grid->view(), key, mods);
        ASSERT_EQ(QApplication::activePopupWidget(), &menu);
        const QRect cell = grid->view()->visualRect(grid->viewIndex(1, 1));
        const QPoint at = grid->view()->viewport()->mapToGlobal(cell.center());
        EXPECT_LE(std::abs(menu.pos().y() - at.y()), cell.height()) << "the menu opens at the current cell";
        QTest::keyClick(&menu, Qt::Key_Down);
        QTest::keyClick(&menu, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(menu.isVisible());
        EXPECT_FALSE(grid->isEditing());
    }
    EXPECT_EQ(gewaehlt, 2);
}
