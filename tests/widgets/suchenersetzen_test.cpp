// Search and replace in a grid: the matching rules, "replace all" over the cells a user may
// edit and sees, values edited as an editor would, and stepping through the matches.
#include "widgets/suchenersetzen.h"

#include "support/png.h"
#include "widgets/grid/grid.h"

#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace wlq;

TEST(SuchenErsetzen, MatchingAndReplacingAValue)
{
    struct Fall {
        const char* wert;
        SuchenErsetzenOptionen o;
        bool passt;
        const char* danach;
    };
    const QList<Fall> faelle = {
        {"2+", {"2+", "2", false, false}, true, "2"},
        {"Gut und/oder besser", {"UND/ODER", "oder", false, false}, true, "Gut oder besser"},
        {"Gut und/oder besser", {"UND/ODER", "oder", true, false}, false, "Gut und/oder besser"},
        {"a a a", {"a", "b", false, false}, true, "b b b"},
        {"5a", {"5", "6", false, true}, false, "5a"},
        {"5", {"5", "6", false, true}, true, "6"},
        {"egal", {"", "x", false, false}, false, "egal"},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.wert);
        EXPECT_EQ(PasstZelle(f.wert, f.o), f.passt);
        EXPECT_EQ(ErsetzeInWert(f.wert, f.o), f.danach);
    }
}

TEST(SuchenErsetzen, ReplaceAllTakesOnlyShownEditableCellsAndTheirValues)
{
    Grid g;
    g.clear(4, 3);
    g.setTitles({"A", "B", "C"});
    g.setEditable(true);
    g.setColumnReadOnly(2, true);
    for (int r = 0; r < 4; ++r)
        g.setRowTexts(r, {"x1", "x2", "x3"});
    // A cell that shows more than its value: the value is searched and changed.
    g.setCell(0, 1, "x2/stored x");
    g.model()->cell(0, 1).editText = QStringLiteral("x2");
    g.setRowFilter([](int r) { return r != 3; });
    g.setColumnHidden(0, true);
    QList<QPair<int, int>> bearbeitet;
    QObject::connect(&g, &Grid::cellEdited, [&](int r, int c, const QString&, const QString&) { bearbeitet << qMakePair(r, c); });

    EXPECT_EQ(ErsetzeAlle(g, {"x", "y", false, false}), 3);
    EXPECT_EQ(g.cell(0, 1), "y2");
    EXPECT_EQ(g.cell(1, 1), "y2");
    EXPECT_EQ(g.cell(1, 0), "x1") << "hidden column";
    EXPECT_EQ(g.cell(1, 2), "x3") << "read-only column";
    EXPECT_EQ(g.cell(3, 1), "x2") << "filtered row";
    EXPECT_EQ(bearbeitet, (QList<QPair<int, int>>{{0, 1}, {1, 1}, {2, 1}}));

    SuchenErsetzenDialog d(g);
    d.edSuche->setText("y2");
    g.setCurrent(0, 1);
    EXPECT_TRUE(d.Weitersuchen());
    EXPECT_EQ(g.currentRealRow(), 1);
    d.edErsatz->setText("z");
    d.Ersetzen(); // row 1, then on to row 2
    EXPECT_EQ(g.cell(1, 1), "z");
    EXPECT_EQ(g.currentRealRow(), 2);
    d.edSuche->setText("fehlt");
    EXPECT_FALSE(d.Weitersuchen());
    EXPECT_EQ(d.lbStatus->text(), "\"fehlt\" nicht gefunden.");
    d.show();
    wlqtest::savePng(&d, "suchenersetzen");
}
