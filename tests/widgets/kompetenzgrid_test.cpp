/*
 * Tests how KompetenzGridZeilen turns separated competence lines into seven-column rows and how it
 * cuts each input line in place before its level part. It also tests how FillKompetenzGrid loads
 * those rows into a Grid with titles, fixed columns and column widths. sample() covers valid
 * levels, a line without a level part, an out-of-range level, an empty note and a level part
 * without a second colon. The last test saves a picture and then refills the same grid to show
 * that no old content survives.
 */
#include "support/png.h"
#include "widgets/grid/grid.h"
#include "widgets/kompetenzgrid.h"

#include <QStyle>
#include <QTableView>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Each line is number, group and competence, optionally followed by a KN:level:note part; the
// expected rows below show level 1 landing in column 3 and level 3 in column 5.
QStringList sample()
{
    return {
        QStringLiteral("1|Sprechen|Sich verständlich ausdrücken|KN:1:spricht frei und deutlich"),
        QStringLiteral("2|Sprechen|Gesprächsregeln einhalten|KN:3:unterbricht oft"),
        QStringLiteral("3|Sprechen|Vor anderen vortragen"),
        QStringLiteral("4|Lesen|Texte sinnerfassend lesen|KN:2:liest sicher vor"),
        QStringLiteral("5|Lesen|Informationen entnehmen|KN:7:ungültige Stufe"),
        QStringLiteral("6|Schreiben|Rechtschreibung|KN:4:"),
        QStringLiteral("7|Schreiben|Texte planen|KN:ohne Doppelpunkt"),
    };
}

TEST(KompetenzGrid, RowsLevelsGroupsAndCutLines)
{
    QStringList list = sample();
    // The list is passed non-const because the call rewrites its entries, which the checks after
    // the loop confirm.
    const QList<QStringList> rows = KompetenzGridZeilen(list, u'|');
    // Worked trace for row 2: "KN:3:unterbricht oft" puts the note in column 2+3=5, and "Sprechen"
    // repeats row 1's group, so column 1 stays empty. Level 7 and "KN:ohne Doppelpunkt" give no
    // note at all, while "KN:4:" gives an empty one.
    const QStringList expected[] = {
        {"1", "Sprechen", "Sich verständlich ausdrücken", "spricht frei und deutlich", "", "", ""},
        {"2", "", "Gesprächsregeln einhalten", "", "", "unterbricht oft", ""},
        {"3", "", "Vor anderen vortragen", "", "", "", ""},
        {"4", "Lesen", "Texte sinnerfassend lesen", "", "liest sicher vor", "", ""},
        {"5", "", "Informationen entnehmen", "", "", "", ""},
        {"6", "Schreiben", "Rechtschreibung", "", "", "", ""},
        {"7", "", "Texte planen", "", "", "", ""},
    };
    // ASSERT rather than EXPECT, so the loop never indexes past the end of expected.
    ASSERT_EQ(rows.size(), std::size(expected));
    for (int r = 0; r < rows.size(); ++r)
        EXPECT_EQ(rows[r], expected[r]) << r;
    // Lines are cut before the level part; a line without one stays as it was.
    EXPECT_EQ(list[0], QStringLiteral("1|Sprechen|Sich verständlich ausdrücken"));
    EXPECT_EQ(list[2], QStringLiteral("3|Sprechen|Vor anderen vortragen"));
    EXPECT_EQ(list[4], QStringLiteral("5|Lesen|Informationen entnehmen")); // bad level, still cut
    EXPECT_EQ(list[6], QStringLiteral("7|Schreiben|Texte planen"));
}

TEST(KompetenzGrid, GroupRunsAndOtherSeparator)
{
    // A group name appears only on the first row of a run, and it appears again when the group
    // returns after another group, as G1 does in the last line.
    QStringList list = {QStringLiteral("a;G1;k1"), QStringLiteral("a;G1;k2"), QStringLiteral("a;G1;k3"),
                        QStringLiteral("a;G2;k4;KN:2:x"), QStringLiteral("a;G2;k5"), QStringLiteral("a;G1;k6")};
    const QList<QStringList> rows = KompetenzGridZeilen(list, u';');
    const char* groups[] = {"G1", "", "", "G2", "", "G1"};
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(rows[r][1], QString::fromLatin1(groups[r])) << r;
    // Row 3's KN:2 puts "x" into column 4, so the level mark is found with the separator that is
    // passed in.
    EXPECT_EQ(rows[3][4], QStringLiteral("x"));
    // "|KN:" is no level mark when the separator is ";".
    QStringList other = {QStringLiteral("1;G;k|KN:1:x")};
    // With ';' as separator the "|KN:" part counts as competence text: no note column is filled
    // and the line is not cut.
    EXPECT_EQ(KompetenzGridZeilen(other, u';')[0][3], QString());
    EXPECT_EQ(other[0], QStringLiteral("1;G;k|KN:1:x"));
}

TEST(KompetenzGrid, FillsTheGridComponent)
{
    QStringList list = sample();
    Grid grid;
    // The last argument ends up as the width of column 2, the competence text column, as the check
    // below shows.
    FillKompetenzGrid(grid, list, u'|', 220);
    ASSERT_EQ(grid.columnCount(), 7);
    ASSERT_EQ(grid.rowCount(), 7);
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(grid.title(c), KompetenzGridTitel()[c]);
    EXPECT_EQ(grid.cell(0, 3), QStringLiteral("spricht frei und deutlich"));
    EXPECT_EQ(grid.cell(3, 1), QStringLiteral("Lesen"));
    EXPECT_EQ(grid.fixedColumns(), 2);
    EXPECT_EQ(grid.columnWidth(2), 220);
    // Wide enough that the cell draws the text whole (Qt draws cell text inside a margin).
    const int margin = 2 * (grid.view()->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid.view()) + 1);
    const QFontMetrics fm(grid.view()->font());
    EXPECT_GE(grid.columnWidth(3), fm.horizontalAdvance(QStringLiteral("spricht frei und deutlich")) + margin);
    EXPECT_GE(grid.columnWidth(1), fm.horizontalAdvance(QStringLiteral("Schreiben")) + margin);
    grid.resize(900, 260);
    wlqtest::savePng(&grid, QStringLiteral("kompetenzraster"));

    // Filled again with fewer lines: nothing of the old content stays.
    QStringList one = {QStringLiteral("1|Neu|Nur eine")};
    // Refilling with a single line leaves one row, and the old note in cell (0,3) is gone because
    // the new line has no level part.
    FillKompetenzGrid(grid, one, u'|', 0);
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cell(0, 3), QString());
}

} // namespace
