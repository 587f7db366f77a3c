// Column states read from and applied to a table view's header.
#include "widgets/headerstates.h"

#include <QHeaderView>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// A table with five columns, some moved, resized and hidden: the state string read from
// it and applied to a fresh table gives the same widths, order and visibility.
TEST(ColumnStates, RoundTripThroughATableView)
{
    QTableWidget a(2, 5);
    QHeaderView* ha = a.horizontalHeader();
    ha->setSectionsMovable(true);
    const int widths[] = {31, 47, 53, 61, 77};
    for (int i = 0; i < 5; ++i)
        ha->resizeSection(i, widths[i]);
    ha->moveSection(4, 0); // visual: 4 0 1 2 3
    ha->moveSection(2, 3); // visual: 4 0 2 1 3
    ha->setSectionHidden(1, true);

    const QString states = GetColumnStates(&a);
    EXPECT_EQ(states, QStringLiteral("5#31,47,53,61,77,#4,0,2,1,3,#1,0,1,1,1,"));
    EXPECT_EQ(GetColumnStates(&a, true), QStringLiteral("5#31,47,53,61,77,#4,0,2,1,3,#1,1,1,1,1,"));

    QTableWidget b(2, 5);
    ASSERT_TRUE(ApplyColumnStates(&b, states));
    EXPECT_EQ(GetColumnStates(&b), states);
    QHeaderView* hb = b.horizontalHeader();
    EXPECT_TRUE(hb->isSectionHidden(1));
    EXPECT_EQ(hb->logicalIndex(0), 4);
    EXPECT_EQ(hb->sectionSize(3), 61);

    // Applying "all visible" shows the hidden column again with its old width.
    ASSERT_TRUE(ApplyColumnStates(&b, SetColumnStatesVisible(states)));
    EXPECT_FALSE(hb->isSectionHidden(1));
    EXPECT_EQ(hb->sectionSize(1), 47);
}

TEST(ColumnStates, ApplyRefusesAndLeavesTheGridAsDesigned)
{
    QTableWidget t(1, 3);
    QHeaderView* h = t.horizontalHeader();
    h->resizeSection(0, 70);
    h->resizeSection(1, 80);
    h->resizeSection(2, 90);
    const QString designed = GetColumnStates(&t);

    const char* refused[] = {
        "",                                   // nothing stored yet
        "4#10,20,30,40,#3,2,1,0,#1,0,1,0,",   // saved for four columns
        "2#10,20,#1,0,#0,1,",                 // saved for two columns
        "3#10,20,#2,1,0,#0,1,1,",             // widths list short
        "3#10,20,30,#2,2,0,#0,1,1,",          // order loses a column
    };
    for (const char* s : refused) {
        EXPECT_FALSE(ApplyColumnStates(&t, QString::fromLatin1(s))) << s;
        EXPECT_EQ(GetColumnStates(&t), designed) << s;
        EXPECT_FALSE(h->isSectionHidden(0));
    }
}

} // namespace
