/*
 * Tests the modal selection list: ShowAuswahl and ShowAuswahlListe with their result modes,
 * presets, pre-sorting, multiple ticking, search, filters, the stored window place and the
 * placement beside a cell. The window blocks its caller, so each test first queues a Driver on a
 * zero-delay timer; it waits for the visible modal TFAusWahl, runs the test's actions on it, and
 * those actions end it with Enter, Escape or a button so the call can return. Rows are strings
 * whose fields are joined by kFeldTrenner. Several tests write the global WLQDat.AuswahlFenster,
 * which the window reads for its place and size and writes back on closing.
 */
#include "ui/dialogs/auswahl.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "support/png.h"
#include "widgets/grid/grid.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <memory>

using namespace wlq;

namespace {

// Short name for the field separator, so the row literals below stay readable.
const QString T = kFeldTrenner;

// Acts on the selection window once it is open (modal); counts how often it ran.
struct Driver {
    std::function<void(TFAusWahl&)> fn;
    int runs = 0;
    int tries = 0;
};

// Polls through the event loop: a timer lambda checks for the window and, while it is not yet open
// and visible, posts itself again. After 200 tries it stops without calling fn, and runs stays 0.
void drive(const std::shared_ptr<Driver>& d) {
    QTimer::singleShot(0, [d] {
        // The cast yields null for any other modal widget, so only a selection window counts as
        // open.
        auto* dlg = qobject_cast<TFAusWahl*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) {
            if (++d->tries < 200)
                drive(d);
            return;
        }
        ++d->runs;
        // fn runs inside the window's own event loop and must close the window, or the blocking
        // call never returns.
        d->fn(*dlg);
    });
}

// Must be called before ShowAuswahl or ShowAuswahlListe, because those calls block; the queued
// timer fires only once the window's loop is running.
std::shared_ptr<Driver> onWindow(std::function<void(TFAusWahl&)> fn) {
    auto d = std::make_shared<Driver>();
    d->fn = std::move(fn);
    drive(d);
    return d;
}

// Keys go to the grid's view, which is where the window reacts to Return and Escape.
void pressEnter(TFAusWahl& dlg) { QTest::keyClick(dlg.sgAuswahl->view(), Qt::Key_Return); }
void pressEscape(TFAusWahl& dlg) { QTest::keyClick(dlg.sgAuswahl->view(), Qt::Key_Escape); }

// Four rows in the caller's order B, A, C, " D ". The spaces around D test trimming, its empty
// name tests empty fields, and the numbers 2, 10, 1, 3 sort differently as text and as values.
const QStringList kRows = {"B" + T + "Bert" + T + "2", "A" + T + "Anna" + T + "10", "C" + T + "Carl" + T + "1",
                           " D " + T + "" + T + "3"};
const QString kTitles = "Krz.;Name;Nr";

// result starts as "stale", so a call that clears it is visible as "". nt has bit 3 set and is
// passed as the third of the four sets; the sorting tests below rely on the Nr column ordering by
// value, with 10 after 3.
QString showAuswahl(const QStringList& rows, const QString& preset, bool multi, int mode,
                    std::function<void(TFAusWahl&)> fn, int preSort = 0, bool viewOnly = false) {
    QString result = "stale";
    tSetOfByte none, nt;
    nt.set(3);
    auto d = onWindow(std::move(fn));
    ShowAuswahl(rows, "Wählen", preset, kTitles, multi, mode, none, none, nt, none, 0, preSort, viewOnly, result);
    // Every call through this helper must have reached the open window exactly once.
    EXPECT_EQ(d->runs, 1);
    return result;
}

} // namespace

// Titles are trimmed and a trailing ';' adds no column. An empty string still yields one empty
// title.
TEST(Auswahl, TitlesAreNormalised) {
    EXPECT_EQ(AuswahlTitles("Krz.;Name"), AuswahlTitles("Krz.;Name;"));
    EXPECT_EQ(AuswahlTitles(" Krz. ; Name ;"), (QStringList{"Krz.", "Name"}));
    EXPECT_EQ(AuswahlTitles(""), (QStringList{""}));
}

// The preset " A " is trimmed and selects Anna. Then -3 returns the whole row, -2 its position "1"
// in the caller's list, -1 the first field "A", and 0, 1 and 5 the whole row followed by a
// separator.
TEST(Auswahl, SingleChoiceResultModes) {
    struct Case {
        int mode;
        QString expect;
    } cases[] = {
        {-3, "A" + T + "Anna" + T + "10"},
        {-2, "1"},
        {-1, "A"},
        {0, "A" + T + "Anna" + T + "10" + T},
        {1, "A" + T + "Anna" + T + "10" + T},
        {5, "A" + T + "Anna" + T + "10" + T},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showAuswahl(kRows, " A ", false, c.mode, pressEnter), c.expect) << c.mode;
}

// For several choices, mode 0 returns positions, mode 1 first fields as written and mode 2 first
// fields trimmed, each followed by ';'. Modes -1, -2 and 7 return "". The preset's separator is
// detected among ';', ',' and '|', and kFeldTrenner takes priority. Letter case must match.
TEST(Auswahl, MultipleChoiceResultModesAndPresets) {
    struct Case {
        QString preset;
        int mode;
        QString expect;
    } cases[] = {
        {"A;C", 0, "1;2;"},                // in shown order
        {"A;C", 1, "A;C;"},
        {"C,B", 1, "B;C;"},                // separator guessed
        {"D|A", 2, "A;D;"},                // trimmed selection text
        {"D|A", 1, "A; D ;"},
        {"A" + T + "C", 0, "1;2;"},        // FeldTrenner wins over other separators
        {"A;C", -1, ""},
        {"A;C", -2, ""},
        {"A;C", 7, ""},
        {"a;c", 0, ""},                    // case matters
    };
    for (const Case& c : cases)
        EXPECT_EQ(showAuswahl(kRows, c.preset, true, c.mode, pressEnter), c.expect) << c.preset.toStdString();
}

TEST(Auswahl, PresetSortAndTitleClicksKeepTheCallersIndex) {
    // PreSort -99 shows the list reversed; the current row is the top one: the caller's last.
    EXPECT_EQ(showAuswahl(kRows, "", false, -2, pressEnter, -99), "3");
    // PreSort 3 sorts the numbers ascending: "1" (Carl) first.
    EXPECT_EQ(showAuswahl(kRows, "", false, -1, pressEnter, 3), "C");
    // PreSort -3 sorts the same column descending, so Anna with 10 is on top.
    EXPECT_EQ(showAuswahl(kRows, "", false, -1, pressEnter, -3), "A"); // 10 first
    // A preset in other letter case selects nothing: the first row stays current.
    EXPECT_EQ(showAuswahl(kRows, "a", false, -2, pressEnter), "0");

    // Sorted by title clicks, the chosen line is still the caller's.
    EXPECT_EQ(showAuswahl(kRows, "", false, -2,
                          [](TFAusWahl& dlg) {
                              // Two clicks on one header section sort by that column ascending,
                              // then descending.
                              QHeaderView* h = dlg.sgAuswahl->view()->horizontalHeader();
                              emit h->sectionClicked(2); // Name ascending
                              emit h->sectionClicked(2); // descending: "Carl" is on top
                              EXPECT_EQ(dlg.sgAuswahl->keyOfShownRow(1), "1");
                              // The current row is set to the top shown row. The result "2" below
                              // is that row's place in the caller's list, not its shown position
                              // 0.
                              dlg.sgAuswahl->view()->setCurrentIndex(dlg.sgAuswahl->view()->model()->index(0, 2));
                              pressEnter(dlg);
                          }),
              "2");
    // After a title click the same item stays current, not the row at the old position.
    EXPECT_EQ(showAuswahl(kRows, "A", false, -1,
                          [](TFAusWahl& dlg) {
                              // The preset "A" makes Anna current at shown row 1, her place in the
                              // unsorted list. After sorting by Nr (1, 2, 3, 10) she is at row 3,
                              // and the current index has followed her.
                              EXPECT_EQ(dlg.sgAuswahl->view()->currentIndex().row(), 1);
                              emit dlg.sgAuswahl->view()->horizontalHeader()->sectionClicked(3); // numbers
                              EXPECT_EQ(dlg.sgAuswahl->view()->currentIndex().row(), 3);
                              pressEnter(dlg);
                          }),
              "A");
}

// Accepting by Enter, F11, double click or the choose button returns true with choice "A" and list
// {"A"} for selection column 1. Escape and the cancel button return false and empty choice but
// leave list. The close box, and Enter in view-only mode, return false and leave both unchanged.
TEST(Auswahl, EnterEscapeAndCloseBox) {
    tSetOfByte none;
    struct Case {
        const char* name;
        bool viewOnly;
        std::function<void(TFAusWahl&)> act;
        bool expect;
        QString choice;
        QStringList list;
    } cases[] = {
        {"Enter", false, pressEnter, true, "A", {"A"}},
        {"F11", false, [](TFAusWahl& d) { QTest::keyClick(d.sgAuswahl->view(), Qt::Key_F11); }, true, "A", {"A"}},
        {"double click", false, [](TFAusWahl& d) { emit d.sgAuswahl->cellDoubleClicked(1, 1); }, true, "A", {"A"}},
        {"button", false, [](TFAusWahl& d) { d.agbWaehlen->click(); }, true, "A", {"A"}},
        {"Escape", false, pressEscape, false, "", {"alt"}},
        {"cancel button", false, [](TFAusWahl& d) { d.agbCancel->click(); }, false, "", {"alt"}},
        {"close box", false, [](TFAusWahl& d) { d.close(); }, false, " A ", {"alt"}},
        {"view only Enter", true, pressEnter, false, " A ", {"alt"}},
    };
    for (const Case& c : cases) {
        // Both are reset on every pass, because the call writes them and the preset " A " must
        // match again.
        QString choice = " A ";
        QStringList list{"alt"};
        auto d = onWindow(c.act);
        const bool ok = ShowAuswahlListe(kRows, "Liste", choice, kTitles, false, 0, none, none, none, none, 0, 0,
                                         c.viewOnly, 1, list, ";");
        EXPECT_EQ(d->runs, 1) << c.name;
        EXPECT_EQ(ok, c.expect) << c.name;
        EXPECT_EQ(choice, c.choice) << c.name;
        EXPECT_EQ(list, c.list) << c.name;
    }
    // A view-only ShowAuswahl returns nothing even on Enter, and hides the choose button.
    EXPECT_EQ(showAuswahl(kRows, "A", false, -1,
                          [](TFAusWahl& dlg) {
                              EXPECT_FALSE(dlg.agbWaehlen->isVisible());
                              pressEnter(dlg);
                          },
                          0, true),
              "");
}

// The separator here is ", " and every result ends with it. Single mode 0 returns the selection
// column's field; modes 1 and 3 return all fields. For several choices, 0 returns positions, 1 the
// fields as written, 2 trimmed, 3 whole rows, where D's empty name field drops out. Mode 9 returns
// nothing.
TEST(Auswahl, ListResultModes) {
    tSetOfByte none;
    struct Case {
        bool multi;
        int mode;
        int selCol;
        QString choice;
        QStringList list;
    } cases[] = {
        {false, 0, 2, "Anna", {"Anna"}},
        {false, 1, 1, "A, Anna, 10, ", {"A", "Anna", "10"}},
        {false, 3, 1, "A, Anna, 10, ", {"A", "Anna", "10"}},
        {true, 0, 1, "1, 3, ", {"1", "3"}},
        {true, 1, 2, "Anna, ", {"Anna"}},
        {true, 1, 1, "A,  D , ", {"A", " D "}},
        {true, 2, 1, "A, D, ", {"A", "D"}},
        {true, 3, 1, "A" + T + "Anna" + T + "10, " + " D " + T + "3, ", {"A" + T + "Anna" + T + "10", " D " + T + "3"}},
        {true, 9, 1, "", {}},
    };
    for (const Case& c : cases) {
        // The preset is written in the selection column's terms: names for column 2 and first
        // fields for column 1. "Anna; " also shows that a trailing separator and space are
        // tolerated.
        QString choice = c.multi ? (c.selCol == 2 ? "Anna; " : "A;D") : (c.selCol == 2 ? "Anna" : "A");
        QStringList list{"alt"};
        auto d = onWindow(pressEnter);
        EXPECT_TRUE(ShowAuswahlListe(kRows, "Liste", choice, kTitles, c.multi, c.mode, none, none, none, none, 0, 1,
                                     false, c.selCol, list, ", "));
        EXPECT_EQ(choice, c.choice) << c.multi << " " << c.mode;
        EXPECT_EQ(list, c.list) << c.multi << " " << c.mode;
    }
}

TEST(Auswahl, EmptyLists) {
    tSetOfByte none;
    QString choice = "x";
    QStringList list{"alt"};
    // With an empty row list or empty titles the call returns false, presumably without opening
    // the window, since no Driver is queued and the test does not block. choice and list stay
    // untouched.
    EXPECT_FALSE(ShowAuswahlListe({}, "Liste", choice, kTitles, false, 0, none, none, none, none, 0, 0, false, 1, list, ";"));
    EXPECT_FALSE(ShowAuswahlListe(kRows, "Liste", choice, "", false, 0, none, none, none, none, 0, 0, false, 1, list, ";"));
    EXPECT_EQ(choice, "x");
    EXPECT_EQ(list, QStringList{"alt"});
    // ShowAuswahl with no rows still opens with one row, numbered "1" in column 0 and empty in
    // column 1. Enter gives "" in mode -3 and "0" in mode -2.
    EXPECT_EQ(showAuswahl({}, "", false, -3,
                          [](TFAusWahl& dlg) {
                              ASSERT_EQ(dlg.sgAuswahl->rowCount(), 1);
                              EXPECT_EQ(dlg.sgAuswahl->cell(0, 0), "1");
                              EXPECT_EQ(dlg.sgAuswahl->cell(0, 1), "");
                              pressEnter(dlg);
                          }),
              "");
    EXPECT_EQ(showAuswahl({}, "", false, -2, pressEnter), "0");
}

TEST(Auswahl, TickingByKeysClicksAndPopup) {
    WLQDat.AuswahlFenster.H = 220;
    EXPECT_EQ(showAuswahl(kRows, "", true, 1,
                          [](TFAusWahl& dlg) {
                              Grid& g = *dlg.sgAuswahl;
                              EXPECT_FALSE(dlg.apAuswahl->isVisible());
                              // With several choices the tick column is fixed as column 0, where
                              // isChecked looks. It shifts the data, so Nr becomes column 4.
                              EXPECT_EQ(g.fixedColumns(), 1);
                              // Space ticks the current row; ticked rows are drawn yellow.
                              g.setCurrent(2, 2);
                              QTest::keyClick(g.view(), Qt::Key_Space);
                              EXPECT_TRUE(g.isChecked(2, 0));
                              EXPECT_EQ(g.viewIndex(2, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow));
                              // A click on a data cell toggles its row.
                              emit g.cellClicked(2, 2);
                              EXPECT_FALSE(g.isChecked(2, 0));
                              // The popup ticks, unticks and inverts the rows as filtered.
                              g.setColumnFilter(4, {"2", "10", "3"}); // hides Carl
                              QList<QAction*> acts = dlg.apmMehrfachAuswahl->actions();
                              ASSERT_EQ(acts.size(), 3);
                              EXPECT_EQ(acts[0]->text(), "Alle markieren");
                              EXPECT_EQ(acts[2]->text(), "Markierungen umkehren");
                              // "Alle markieren" ticks only the rows shown, so Carl's row stays
                              // unticked.
                              acts[0]->trigger();
                              EXPECT_FALSE(g.isChecked(2, 0));
                              EXPECT_TRUE(g.isChecked(0, 0));
                              g.setCurrent(1, 2);
                              QTest::keyClick(g.view(), Qt::Key_Space); // untick Anna
                              // Inverting also acts only on shown rows. Bert and D, ticked before,
                              // go off and Anna goes on; the hidden Carl is not touched.
                              acts[2]->trigger();                       // invert: only Anna
                              dlg.filterClear();
                              EXPECT_EQ(g.shownRowCount(), 4);
                              // Ticking Carl gives Anna and Carl, returned in mode 1 as "A;C;" in
                              // list order.
                              emit g.cellClicked(2, 1); // and Carl by a click
                              dlg.sgAuswahl->setFixedColumns(1);
                              wlqtest::savePng(&dlg, "auswahl_multiple");
                              pressEnter(dlg);
                          }),
              "A;C;");
}

TEST(Auswahl, SearchFooterFiltersAndWindowRecord) {
    WLQDat.AuswahlFenster = {};
    WLQDat.AuswahlFenster.L = 120;
    WLQDat.AuswahlFenster.T = 80;
    WLQDat.AuswahlFenster.W = 900;
    WLQDat.AuswahlFenster.H = 320;
    int width = 0;
    QSize closing;
    QStringList rows;
    for (int i = 0; i < 12; ++i)
        rows << QString("K%1").arg(i) + T + QString("Schüler %1").arg(QChar('A' + i)) + T + QString::number(i % 4 + 1);
    rows << "X" + T + "Schulz" + T + "2";
    EXPECT_EQ(showAuswahl(rows, "", false, -1,
                          [&](TFAusWahl& dlg) {
                              Grid& g = *dlg.sgAuswahl;
                              width = dlg.width();
                              // The window opens at the width given by its width rule, but at the
                              // stored height and position.
                              EXPECT_EQ(width, dlg.ruleClientWidth());
                              EXPECT_EQ(dlg.height(), 320);
                              EXPECT_EQ(dlg.pos(), QPoint(120, 80));
                              EXPECT_FALSE(g.searchFooterVisible());
                              // Ctrl+F shows the search footer, and toggleSearch hides and shows
                              // it again.
                              QTest::keyClick(g.view(), Qt::Key_F, Qt::ControlModifier);
                              EXPECT_TRUE(g.searchFooterVisible());
                              dlg.toggleSearch();
                              EXPECT_FALSE(g.searchFooterVisible());
                              dlg.toggleSearch();
                              EXPECT_TRUE(g.searchFooterVisible());
                              g.searchEdit()->setText("schu");
                              EXPECT_EQ(g.matchCount(), 1); // "Schüler" does not start with "schu"
                              EXPECT_TRUE(g.findNext());
                              EXPECT_EQ(g.searchResultText(), "(1 von 1)");
                              EXPECT_EQ(g.currentKey(), "13");
                              wlqtest::savePng(&dlg, "auswahl_single_search");
                              // Filters: the drop-downs on, then cleared again.
                              dlg.filterOn();
                              EXPECT_TRUE(g.filterDropDowns());
                              g.setColumnFilter(3, {"4"});
                              EXPECT_EQ(g.shownRowCount(), 3);
                              dlg.filterClear();
                              EXPECT_FALSE(g.filterDropDowns());
                              EXPECT_EQ(g.shownRowCount(), 13);
                              // After the filters are cleared, the search still finds the same
                              // single row.
                              EXPECT_TRUE(g.findNext()); // the filter moved the current row away
                              EXPECT_EQ(g.currentKey(), "13");
                              // The size is changed just before closing, to check that closing
                              // stores the new width and height while the stored left edge stays
                              // 120.
                              dlg.resize(dlg.width() + 40, 350);
                              closing = dlg.size();
                              pressEnter(dlg);
                          }),
              "X");
    EXPECT_GT(width, 200);
    EXPECT_EQ(WLQDat.AuswahlFenster.W, closing.width());
    EXPECT_EQ(WLQDat.AuswahlFenster.H, 350);
    EXPECT_EQ(WLQDat.AuswahlFenster.L, 120);
}

// Traced cases: the rule is the sum of the column widths plus 25, but at least 225. 150 and 30
// both give 225; 500 gives 525; 204 gives 229.
TEST(Auswahl, WidthRule) {
    struct Case {
        QList<int> widths;
        int expect;
    } cases[] = {{{50, 50, 50}, 225}, {{10, 20}, 225}, {{200, 300}, 525}, {{100, 74, 30}, 229}};
    for (const Case& c : cases) {
        TFAusWahl dlg;
        // n-1 semicolons make n titles, so the grid gets one column per width.
        dlg.SGAuswahlSetup(QString(";").repeated(int(c.widths.size()) - 1), {}, false);
        ASSERT_EQ(dlg.sgAuswahl->columnCount(), c.widths.size());
        for (int i = 0; i < c.widths.size(); ++i)
            dlg.sgAuswahl->setColumnWidth(i, c.widths[i]);
        EXPECT_EQ(dlg.ruleClientWidth(), c.expect);
    }
}

namespace {

// A pick list for a cell opens beside it, not over the row: to its right where there is
// room, else to its left, always whole on the screen; its stored place stays the teacher's.
TEST(Auswahl, PickListForACellOpensBesideIt) {
    // A 1600 by 1000 free area of the screen and a 300 by 240 list.
    const QRect frei(0, 0, 1600, 1000);
    const QSize gr(300, 240);
    struct Fall {
        const char* name;
        QRect zelle;
        QPoint erwartet;
    };
    // QRect::right() is left+width-1. To the right the list starts 6 pixels past the cell's right
    // edge, at the cell's top. Otherwise it ends 6 pixels before the cell's left edge. It is
    // pulled up so its bottom is at 1000-1, and clamped so its right edge is at 1600-1.
    const Fall faelle[] = {
        {"room on the right", QRect(400, 300, 60, 20), QPoint(400 + 60 - 1 + 6, 300)},
        {"at the right edge: to the left", QRect(1450, 300, 60, 20), QPoint(1450 - 6 - 300, 300)},
        {"low on the screen: pulled up", QRect(400, 950, 60, 20), QPoint(465, 1000 - 1 - 240)},
        {"no room on either side: on the screen", QRect(10, 10, 1580, 20), QPoint(1600 - 1 - 300, 10)},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QPoint p = NebenZelle(f.zelle, gr, frei);
        EXPECT_EQ(p, f.erwartet);
        EXPECT_TRUE(frei.contains(QRect(p, gr)));
    }

    // The real list takes that place once, and the stored place is kept.
    WLQDat = TWLQDat();
    WLQDat.AuswahlFenster.L = 50;
    WLQDat.AuswahlFenster.T = 40;
    WLQDat.AuswahlFenster.W = 320;
    WLQDat.AuswahlFenster.H = 200;
    const QRect zelle(120, 90, 40, 18);
    QPoint gezeigt;
    QRect frame;
    // Places only the next list beside this cell; the stored L and T must survive it.
    SetAuswahlNeben(zelle);
    showAuswahl(kRows, "", false, -1, [&](TFAusWahl& dlg) {
        gezeigt = dlg.pos();
        frame = dlg.frameGeometry();
        pressEscape(dlg);
    });
    const QScreen* screen = QGuiApplication::screenAt(zelle.center());
    ASSERT_TRUE(screen);
    // The expected place is computed from the real screen under the cell and the window's frame
    // size, since these differ by platform.
    EXPECT_EQ(gezeigt, NebenZelle(zelle, frame.size(), screen->availableGeometry()));
    EXPECT_EQ(WLQDat.AuswahlFenster.L, 50);
    EXPECT_EQ(WLQDat.AuswahlFenster.T, 40);
    // The next list without a cell opens at the stored place again.
    showAuswahl(kRows, "", false, -1, [&](TFAusWahl& dlg) {
        gezeigt = dlg.pos();
        pressEscape(dlg);
    });
    // Without a new SetAuswahlNeben the list opens at the stored place, so the cell placement was
    // used once.
    EXPECT_EQ(gezeigt, QPoint(50, 40));
    WLQDat = TWLQDat();
}

} // namespace
