// Window state to and from window records, the grid sort-settings text and the grid font
// size from the settings.
#include "core/config/sortsettings.h"
#include "core/config/windowrecord.h"
#include "core/state/wlqdat.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/styling.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace wlq;

// --- sort-settings text ---

TEST(SortSettings, RoundTripsKeysInOrder)
{
    const struct {
        QList<SortKey> keys;
        const char* text;
    } cases[] = {
        {{}, "0#"},
        {{{2, Qt::AscendingOrder}}, "1#2:A,"},
        {{{3, Qt::DescendingOrder}, {0, Qt::AscendingOrder}, {11, Qt::DescendingOrder}}, "3#3:D,0:A,11:D,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatSortSettings(c.keys), QString::fromLatin1(c.text));
        const auto back = ParseSortSettings(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(*back, c.keys) << c.text;
    }
}

TEST(SortSettings, ReadsWithoutFinalCommaAndWithSpaces)
{
    const auto keys = ParseSortSettings(QStringLiteral(" 2# 1 :D, 0:A"));
    ASSERT_TRUE(keys.has_value());
    EXPECT_EQ(*keys, (QList<SortKey>{{1, Qt::DescendingOrder}, {0, Qt::AscendingOrder}}));
}

TEST(SortSettings, RefusesBrokenTexts)
{
    const char* broken[] = {
        "",           // nothing stored
        "1;0",        // no count
        "x#1:A,",     // count not a number
        "-1#",        // negative count
        "2#1:A,",     // fewer keys than counted
        "1#1:A,2:D,", // more keys than counted
        "1#1:X,",     // unknown direction
        "1#1:a,",     // directions are upper case
        "1#1,",       // direction missing
        "1#1:A:D,",   // too many fields
        "1#-1:A,",    // negative column
        "1#b:A,",     // column not a number
        "2#1:A,1:D,", // column twice
        "1#1:A,#",    // extra part
        "0#,",        // empty entry
    };
    for (const char* t : broken)
        EXPECT_FALSE(ParseSortSettings(QString::fromLatin1(t)).has_value()) << t;
}

class SortGridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        grid.clear(0, 3);
        grid.setTitles({"Nr", "Name", "Note"});
        grid.setSortStyle(0, SortStyle::Number);
        grid.setSortStyle(2, SortStyle::Number);
        grid.appendRow({"1", "Berg", "2"});
        grid.appendRow({"2", "Adler", "3"});
        grid.appendRow({"3", "Christ", "2"});
        grid.appendRow({"10", "Dorn", "3"});
    }
    QStringList shownColumn(int col) const
    {
        QStringList out;
        for (int s = 0; s < grid.shownRowCount(); ++s)
            out << grid.cell(grid.realRow(s), col);
        return out;
    }
    Grid grid;
};

TEST_F(SortGridFixture, StoredSortSettingsSortTheGridAgain)
{
    grid.sortBy({{2, Qt::DescendingOrder}, {1, Qt::AscendingOrder}});
    const QString stored = grid.sortSettings();
    EXPECT_EQ(stored, "2#2:D,1:A,");
    const QStringList expected = {"Adler", "Dorn", "Berg", "Christ"};
    EXPECT_EQ(shownColumn(1), expected);

    grid.clearSort();
    EXPECT_EQ(grid.sortSettings(), "0#");
    EXPECT_EQ(shownColumn(0), (QStringList{"1", "2", "3", "10"}));

    EXPECT_TRUE(grid.applySortSettings(stored));
    EXPECT_EQ(grid.sortKeys(), (QList<SortKey>{{2, Qt::DescendingOrder}, {1, Qt::AscendingOrder}}));
    EXPECT_EQ(shownColumn(1), expected);

    // "0#" is a stored unsorted grid: applying it clears the sort.
    EXPECT_TRUE(grid.applySortSettings(QStringLiteral("0#")));
    EXPECT_TRUE(grid.sortKeys().isEmpty());
    EXPECT_EQ(shownColumn(0), (QStringList{"1", "2", "3", "10"}));
}

TEST_F(SortGridFixture, BrokenOrForeignSettingsLeaveTheSortAlone)
{
    grid.sortBy(0, Qt::DescendingOrder);
    const QStringList before = shownColumn(0);
    EXPECT_EQ(before, (QStringList{"10", "3", "2", "1"}));
    const char* refused[] = {
        "",             // nothing stored
        "1#3:A,",       // column the grid does not have (saved for a wider grid)
        "2#1:A,5:D,",   // one of the keys beyond the grid
        "2#1:A,",       // truncated
        "1#1:Z,",       // garbage
    };
    for (const char* t : refused) {
        EXPECT_FALSE(grid.applySortSettings(QString::fromLatin1(t))) << t;
        EXPECT_EQ(grid.sortKeys(), (QList<SortKey>{{0, Qt::DescendingOrder}})) << t;
        EXPECT_EQ(shownColumn(0), before) << t;
    }
}

// --- window state ---

// A pager as the ribbon implements it: a tab bar whose pages can be folded away.
class TestPager : public QWidget, public ToolbarPagerState {
public:
    explicit TestPager(QWidget* parent) : QWidget(parent), tabs(new QTabBar(this))
    {
        for (const char* t : {"Start", "Bearbeiten", "Ansicht"})
            tabs->addTab(QString::fromLatin1(t));
    }
    bool isExpanded() const override { return expanded; }
    void setExpanded(bool e) override { expanded = e; }
    int activePage() const override { return tabs->currentIndex(); }
    void setActivePage(int page) override
    {
        if (page >= 0 && page < tabs->count())
            tabs->setCurrentIndex(page);
    }
    QTabBar* tabs;
    bool expanded = true;
};

// A window as the program builds them: pager and zoom slider nested in a panel, a grid.
struct TestWindow {
    TestWindow()
    {
        auto* panel = new QWidget(&form);
        auto* layout = new QVBoxLayout(panel);
        pager = new TestPager(panel);
        slider = new QSlider(Qt::Horizontal, panel);
        slider->setRange(-4, 10);
        layout->addWidget(pager);
        layout->addWidget(slider);
        grid = new Grid(&form);
        grid->clear(0, 2);
        grid->setTitles({"Nr", "Name"});
        grid->appendRow({"1", "Mustermann-Lüdenscheid"});
        QObject::connect(slider, &QSlider::valueChanged, grid, [this](int z) { ApplyGridFontSize(grid, z); });
    }
    QWidget form;
    TestPager* pager;
    QSlider* slider;
    Grid* grid;
};

class FormStateFixture : public ::testing::Test {
protected:
    void SetUp() override { saved = WLQDat; WLQDat.FontSize = 10; }
    void TearDown() override { WLQDat = saved; }
    TWLQDat saved;
};

TEST_F(FormStateFixture, WindowRoundTripsThroughItsSettingsSection)
{
    TestWindow a;
    a.form.move(120, 80);
    a.form.resize(700, 450);
    a.pager->setActivePage(2);
    a.pager->setExpanded(false);
    a.slider->setValue(3);

    tFormular f;
    f.SB1 = 55; // parts the form state does not touch stay
    f.asgSortSettings[1] = a.grid->sortSettings();
    SaveFormState(&a.form, f);
    EXPECT_EQ(f.L, 120);
    EXPECT_EQ(f.T, 80);
    EXPECT_EQ(f.W, 700);
    EXPECT_EQ(f.H, 450);
    EXPECT_FALSE(f.MenueAnzeige);
    EXPECT_EQ(f.MenueSeite, 2);
    EXPECT_EQ(f.ZoomFaktor, 3);
    EXPECT_EQ(f.SB1, 55);

    IniDocument ini;
    WriteFormular(f, ini, QStringLiteral("Testfenster"));
    tFormular read;
    ReadFormular(read, IniDocument::fromText(ini.toText()), QStringLiteral("Testfenster"), 0, 0, 300, 200,
                 QRect(0, 0, 1920, 1080));
    EXPECT_EQ(read, f);

    TestWindow b;
    RestoreFormState(&b.form, read);
    EXPECT_EQ(b.form.pos(), QPoint(120, 80));
    EXPECT_EQ(b.form.size(), QSize(700, 450));
    EXPECT_FALSE(b.pager->isExpanded());
    EXPECT_EQ(b.pager->activePage(), 2);
    EXPECT_EQ(b.slider->value(), 3);
    EXPECT_EQ(b.grid->zoom(), 13); // the slider's change reached the grid: 10 + 3

    // Expanded again, first page: both directions of each switch come back.
    b.pager->setExpanded(true);
    b.pager->setActivePage(0);
    tFormular g;
    SaveFormState(&b.form, g);
    EXPECT_TRUE(g.MenueAnzeige);
    EXPECT_EQ(g.MenueSeite, 0);
    a.form.move(0, 0);
    RestoreFormState(&a.form, g);
    EXPECT_TRUE(a.pager->isExpanded());
    EXPECT_EQ(a.pager->activePage(), 0);
    EXPECT_EQ(a.form.pos(), QPoint(120, 80));
}

TEST_F(FormStateFixture, WindowWithoutPagerOrSliderKeepsThoseFields)
{
    QWidget form;
    form.move(5, 6);
    form.resize(320, 240);
    tFormular f;
    f.MenueAnzeige = false;
    f.MenueSeite = 4;
    f.ZoomFaktor = -2;
    SaveFormState(&form, f);
    EXPECT_EQ(QRect(f.L, f.T, f.W, f.H), QRect(5, 6, 320, 240));
    EXPECT_FALSE(f.MenueAnzeige);
    EXPECT_EQ(f.MenueSeite, 4);
    EXPECT_EQ(f.ZoomFaktor, -2);

    f.L = 40; f.T = 50; f.W = 500; f.H = 400;
    RestoreFormState(&form, f);
    EXPECT_EQ(form.pos(), QPoint(40, 50));
    EXPECT_EQ(form.size(), QSize(500, 400));
}

TEST_F(FormStateFixture, StoredZoomOutsideTheSliderRangeIsHeldToIt)
{
    TestWindow w;
    tFormular f;
    f.W = 400; f.H = 300;
    f.MenueSeite = 17; // a page the pager does not have
    f.ZoomFaktor = 99;
    RestoreFormState(&w.form, f);
    EXPECT_EQ(w.slider->value(), 10);
    EXPECT_EQ(w.pager->activePage(), 0);
    EXPECT_EQ(w.grid->zoom(), 20);
}

// --- grid font size ---

TEST_F(FormStateFixture, GridFontFollowsSettingsPlusZoomAndSizesColumns)
{
    Grid grid;
    grid.clear(0, 2);
    grid.setTitles({"Nr", "Name"});
    grid.appendRow({"1", "Mustermann-Lüdenscheid"});
    grid.appendRow({"22", "Ott"});

    const struct {
        int fontSize;
        int zoom;
        int expected;
    } cases[] = {
        {10, 0, 10},
        {10, 2, 12},
        {10, 2, 12},  // the same zoom again keeps the size
        {10, -3, 7},
        {12, 2, 14},  // a new settings size, same zoom
        {0, 1, 10},   // settings never read: default 9
        {10, 50, 40}, // the grid's limit
    };
    for (const auto& c : cases) {
        WLQDat.FontSize = c.fontSize;
        ApplyGridFontSize(&grid, c.zoom);
        const std::string what = std::to_string(c.fontSize) + "+" + std::to_string(c.zoom);
        EXPECT_EQ(grid.zoom(), c.expected) << what;
        EXPECT_EQ(grid.view()->horizontalHeader()->font().pointSize(), c.expected) << what;
        const QFontMetricsF fm(grid.view()->font());
        // A margin of 4, never less than what a cell keeps beside its text, beside the name's
        // exact width rounded up (the name whole).
        EXPECT_EQ(grid.columnWidth(1), int(std::ceil(fm.horizontalAdvance(QStringLiteral("Mustermann-Lüdenscheid"))))
                                           + std::max(4, grid.textMargins()))
            << what;
        EXPECT_GE(grid.view()->rowHeight(0), fm.height()) << what;
    }
    WLQDat.FontSize = 10;
    ApplyGridFontSize(&grid, 0);
    const int small = grid.view()->rowHeight(0);
    ApplyGridFontSize(&grid, 10);
    EXPECT_GT(grid.view()->rowHeight(0), small);
}

TEST_F(FormStateFixture, StyledSlidersKeepThePlainLook)
{
    ApplyDesignStyle(18); // a dark design
    TestWindow w;
    StyleForm(&w.form, false);
    const QPalette plain = DesignPalette(TmsStyle::Terminal);
    EXPECT_EQ(w.slider->palette().color(QPalette::Window), plain.color(QPalette::Window));
    EXPECT_EQ(w.slider->palette().color(QPalette::Highlight), plain.color(QPalette::Highlight));
    EXPECT_NE(QApplication::palette().color(QPalette::Window), plain.color(QPalette::Window));
    ApplyDesignStyle(-1);
}

} // namespace
