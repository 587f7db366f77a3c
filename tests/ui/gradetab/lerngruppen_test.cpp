/*
 * Tests how grade rows are grouped into learning groups and the grade distributions built on those
 * groups. BuildLerngruppen turns LGZeile rows into one separator-terminated line per group.
 * CalcNotenverteilung takes those lines and the shown rows and returns per-group and overall
 * counts and averages. NotenZaehlung keeps the same result up to date one changed grade at a time.
 * The other tests check two things: the chart's count axis against Qt's nice numbers and its
 * thinning to a height, and the comma-decimal average text.
 */
#include "ui/gradetab/lerngruppen.h"

#include "shared/textutils.h"

#include <QValueAxis>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// T ends every field of an expected group line, including the last one.
const QString T = kFeldTrenner;

// Fields in aggregate order: class, subject, course type, course, number, year group, sort key and
// grade, which is empty unless given.
LGZeile z(QString klasse, QString fach, QString art, QString kurs, QString nr, QString jg, QString sort,
          QString note = {})
{
    return {klasse, fach, art, kurs, nr, jg, sort, note};
}

// An expected group line has six fields: classes or year group, subject, course type(s), course,
// number and sort key; the row's own year-group column is not among them.
QString line(QString a, QString b, QString c, QString d, QString e, QString f)
{
    return a + T + b + T + c + T + d + T + e + T + f + T;
}

} // namespace

TEST(Lerngruppen, MergeBranches)
{
    struct Case {
        const char* what;
        QList<LGZeile> rows;
        QStringList expected;
    };
    // Rows with one number merge their classes in first-seen order, and a repeated or differently
    // cased class ("8A") adds nothing. Lines come sorted. In the fifth case, 7b joins 7a by number
    // 5 and the group takes course AG2. Then 9c's "ag2" finds that group ahead of the later Kunst
    // group, matching case-insensitively, and the group takes 9c's course and number. In the last
    // case the first Bio row has an empty sort key, so both groups get -1.
    const Case cases[] = {
        {"course over two classes by number",
         {z("8b", "Französisch", "WP", "F8", "17", "08", "40"), z("8a", "Französisch", "WP", "F8", "17", "08", "40"),
          z("8b", "Französisch", "WP", "F8", "17", "08", "40"), z("8A", "Französisch", "WP", "F8", "17", "08", "40")},
         {line("8b,8a", "Französisch", "WP", "F8", "17", "40")}},
        {"rows without course: one group per class and subject",
         {z("5a", "Deutsch", "PUK", "", "-1", "05", "10"), z("5a", "Deutsch", "PUK", "", "-1", "05", "10"),
          z("5b", "Deutsch", "PUK", "", "-1", "05", "10"), z("5a", "Mathe", "PUK", "", "-1", "05", "20")},
         {line("5a", "Deutsch", "PUK", "", "-1", "10"), line("5a", "Mathe", "PUK", "", "-1", "20"),
          line("5b", "Deutsch", "PUK", "", "-1", "10")}},
        {"AGGT without number merges classes of the same course name",
         {z("7a", "Chor", "AGGT", "AG-Chor", "-1", "07", "90"), z("9c", "Chor", "AGGT", "AG-Chor", "-1", "09", "90")},
         {line("7a,9c", "Chor", "AGGT", "AG-Chor", "-1", "90")}},
        {"upper-level course without number: year group, course types merged",
         {z("Q1a", "Mathe", "LK1", "M1", "-1", "Q1", "30"), z("Q1b", "Mathe", "LK2", "M1", "-1", "Q1", "30"),
          z("Q2a", "Mathe", "LK1", "M1", "-1", "Q2", "30")},
         {line("Q1", "Mathe", "LK1,LK2", "M1", "-1", "30"), line("Q2", "Mathe", "LK1", "M1", "-1", "30")}},
        {"a merged group is found by its new course, the first of two in list order",
         {z("7a", "Chor", "AGGT", "AG1", "5", "07", "90"), z("8a", "Kunst", "AGGT", "AG2", "6", "08", "70"),
          z("7b", "Chor", "AGGT", "AG2", "5", "07", "90"), z("9c", "Chor", "AGGT", "ag2", "-1", "09", "90")},
         {line("7a,7b,9c", "Chor", "AGGT", "ag2", "-1", "90"), line("8a", "Kunst", "AGGT", "AG2", "6", "70")}},
        {"sort key of the first row of subject and year group; none gives -1",
         {z("6a", "Bio", "", "", "-1", "06", ""), z("6b", "Bio", "", "", "-1", "06", "55")},
         {line("6a", "Bio", "", "", "-1", "-1"), line("6b", "Bio", "", "", "-1", "-1")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildLerngruppen(c.rows), c.expected) << c.what;
}

TEST(Lerngruppen, DistributionAndAverage)
{
    // Four groups: French 8a/8b by number 17, German 5a, the Chor AGGT pair merged by course name,
    // and Q1 maths.
    const QList<LGZeile> rows = {
        z("8a", "F", "WP", "F8", "17", "08", "1", "2+"), z("8b", "F", "WP", "F8", "17", "08", "1", "2"),
        z("8b", "F", "WP", "F8", "17", "08", "1", "2-"), z("8a", "F", "WP", "F8", "17", "08", "1", "5"),
        z("8a", "F", "WP", "F8", "17", "08", "1", "E2"), z("8a", "F", "WP", "F8", "17", "08", "1", ""),
        z("5a", "D", "", "", "-1", "05", "2", "1"), z("5a", "D", "", "", "-1", "05", "2", "3"),
        z("7a", "Chor", "AGGT", "AG", "-1", "07", "3", "E1"), z("9c", "Chor", "AGGT", "AG", "-1", "09", "3", "E1"),
        z("Q1a", "M", "LK", "M1", "-1", "Q1", "4", "1"),
    };
    const QStringList groups = BuildLerngruppen(rows);
    ASSERT_EQ(groups.size(), 4);
    // Groups come back sorted by their line, so indices 0 to 3 are 5a, the Chor pair, French and
    // Q1.
    const auto r = CalcNotenverteilung(groups, rows);
    ASSERT_EQ(r.gruppen.size(), 4);
    // Sorted: "5a…", "7a,9c…", "8a,8b…", "Q1…"
    const tNotenverteilung& d = r.gruppen[0];
    EXPECT_EQ(d.JG, "5a");
    EXPECT_EQ(d.GAnzahl, 2);
    EXPECT_EQ(d.NAnzahl, 2);
    // Grades 1 and 3 give (1+3)/2 = 2.0.
    EXPECT_DOUBLE_EQ(d.Schnitt, 2.0);
    const tNotenverteilung& ag = r.gruppen[1];
    EXPECT_EQ(ag.JG, "7a,9c");
    EXPECT_EQ(ag.GAnzahl, 2);
    EXPECT_EQ(ag.NAnzahl, 2);
    // "E1" counts as a grade but carries no value, so a group holding only such grades averages 0.
    EXPECT_DOUBLE_EQ(ag.Schnitt, 0.0);
    const tNotenverteilung& f = r.gruppen[2];
    // GAnzahl counts the group's shown rows, the ungraded one included, while NAnzahl counts only
    // non-empty grades.
    EXPECT_EQ(f.GAnzahl, 6);
    EXPECT_EQ(f.NAnzahl, 5); // "E2" is graded but in no value
    // "2+", "2" and "2-" all fall into grade 2.
    EXPECT_EQ(f.Verteilung[2], 3);
    EXPECT_EQ(f.Verteilung[5], 1);
    // Only valued grades enter the average: (2+2+2+5)/4 = 11/4, with tendency signs ignored.
    EXPECT_DOUBLE_EQ(f.Schnitt, 11.0 / 4);
    EXPECT_EQ(r.gruppen[3].GAnzahl, 1);

    // The overall entry has no row count. NAnzahl is 11 rows minus one empty grade, and its
    // average is (1·2 + 2·3 + 3 + 5)/7 = 16/7 ≈ 2.2857, shown as "2,29".
    EXPECT_EQ(r.gesamt.GAnzahl, 0);
    EXPECT_EQ(r.gesamt.NAnzahl, 10);
    EXPECT_EQ(r.gesamt.Verteilung[1], 2);
    EXPECT_EQ(r.gesamt.Verteilung[2], 3);
    EXPECT_EQ(r.gesamt.Verteilung[3], 1);
    EXPECT_EQ(r.gesamt.Verteilung[5], 1);
    EXPECT_DOUBLE_EQ(r.gesamt.Schnitt, 16.0 / 7);
    EXPECT_EQ(NotenverteilungTitel(r.gesamt), "Notenverteilung (Schnitt: 2,29)");

    // Only shown rows count (a filter): the 5a rows alone.
    const auto nur5a = CalcNotenverteilung(groups, rows.mid(6, 2));
    EXPECT_EQ(nur5a.gesamt.NAnzahl, 2);
    EXPECT_EQ(nur5a.gruppen[2].GAnzahl, 0);
    // With no rows at all the average is 0 and still formatted.
    EXPECT_EQ(NotenverteilungTitel(CalcNotenverteilung(groups, {}).gesamt), "Notenverteilung (Schnitt: 0,00)");
}

TEST(Lerngruppen, MoreThanHundredGroupsAllCount)
{
    QList<LGZeile> rows;
    // Each class forms its own group, so 150 groups result; every one must be counted, with no
    // cut-off at 100.
    for (int i = 0; i < 150; ++i)
        rows << z("K" + QString::number(i), "F", "", "", "-1", "05", "1", "4");
    const QStringList groups = BuildLerngruppen(rows);
    ASSERT_EQ(groups.size(), 150);
    const auto r = CalcNotenverteilung(groups, rows);
    EXPECT_EQ(r.gesamt.NAnzahl, 150);
    EXPECT_EQ(r.gesamt.Verteilung[4], 150);
    for (const auto& g : r.gruppen)
        EXPECT_EQ(g.GAnzahl, 1) << g.JG.toStdString();
}

TEST(Lerngruppen, CountAxisIsWhatQtsNiceNumbersMake)
{
    // The chart's count axis once came from Qt itself: range 0..max, one tick per count up to
    // 10, else five ticks and the axis's own nice numbers. The axis computed ahead must be the
    // same for every count a file can have, or the chart's scale would change.
    QList<int> anzahlen;
    for (int n = 0; n <= 3000; ++n)
        anzahlen << n;
    anzahlen << 4641 << 5000 << 9999 << 10000 << 10001 << 12345 << 19999 << 20001 << 49999 << 50001 << 99999
             << 100000 << 250001 << 999999 << 1000001;
    for (int n : anzahlen) {
        QValueAxis qt;
        // A count of 0 still gets the range 0..1, and up to 10 there is one tick per unit.
        qt.setRange(0, std::max(1, n));
        if (n <= 10)
            qt.setTickCount(std::max(1, n) + 1);
        else {
            qt.setTickCount(5);
            qt.applyNiceNumbers();
        }
        // Without a height argument the axis must equal Qt's result exactly.
        const VerteilungsAchse a = VerteilungsAchseFuer(n);
        ASSERT_EQ(qt.min(), 0) << n;
        ASSERT_EQ(a.max, qt.max()) << n;
        ASSERT_EQ(a.ticks, qt.tickCount()) << n;
    }
}

// Fewer ticks where the axis is low: the step grows to the next nice whole number, the top
// to a whole step, and the ticks never exceed what the height holds.
TEST(Lerngruppen, CountAxisThinsItsTicksToTheHeight)
{
    // Each case gives a count, the ticks the height holds, and the expected {max, ticks}. For 45
    // in 5 ticks, a step of 10 would need 6 ticks, so the step grows to 20 and the top to 60 with
    // 4 ticks. For 0 the axis still runs to 1 with 2 ticks.
    const struct {
        int anzahl, striche;
        VerteilungsAchse erwartet;
    } faelle[] = {
        {10, 20, {10, 11}}, {10, 11, {10, 11}}, {10, 10, {10, 6}}, {10, 6, {10, 6}}, {10, 5, {10, 3}},
        {7, 5, {8, 5}},     {7, 3, {10, 3}},    {3, 2, {5, 2}},    {1, 2, {1, 2}},   {0, 1, {1, 2}},
        {45, 6, {50, 6}},   {45, 5, {60, 4}},   {240, 4, {300, 4}},
    };
    for (const auto& f : faelle) {
        const VerteilungsAchse a = VerteilungsAchseFuer(f.anzahl, f.striche);
        EXPECT_EQ(a, f.erwartet) << f.anzahl << " in " << f.striche << ": " << a.max << "/" << a.ticks;
        // Kept for every case: ticks never exceed the room (at least 2), the top covers the count,
        // and the top divides into whole steps.
        EXPECT_LE(a.ticks, std::max(2, f.striche));
        EXPECT_GE(a.max, std::max(1, f.anzahl));
        EXPECT_EQ(a.max % std::max(1, a.ticks - 1), 0) << "whole-number steps";
    }
    // The tick room grows with the height and never falls below 2.
    EXPECT_EQ(StricheFuerHoehe(0, 15), 2);
    EXPECT_EQ(StricheFuerHoehe(100, 15), 5);
    EXPECT_EQ(StricheFuerHoehe(400, 15), 18);
}

TEST(Lerngruppen, AverageText)
{
    // Two decimals with a comma, rounded: 2.456 gives "2,46" and 1/3 gives "0,33".
    const std::pair<double, QString> cases[] = {{0, "0,00"}, {2.5, "2,50"}, {2.456, "2,46"}, {1.0 / 3, "0,33"},
                                                {6, "6,00"}};
    for (const auto& [v, t] : cases)
        EXPECT_EQ(SchnittText(v), t) << v;
}

namespace {

// Compares every field a distribution carries: both counts, grades 1 to 6 and the average.
void expectGleich(const tNotenverteilung& a, const tNotenverteilung& b, const std::string& was)
{
    EXPECT_EQ(a.GAnzahl, b.GAnzahl) << was;
    EXPECT_EQ(a.NAnzahl, b.NAnzahl) << was;
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(a.Verteilung[n], b.Verteilung[n]) << was << " grade " << n;
    EXPECT_DOUBLE_EQ(a.Schnitt, b.Schnitt) << was;
}

} // namespace

// A new grade of one row moves only that row's contribution: after every step of a series
// of edits the kept counts equal a count of all rows from scratch.
TEST(Lerngruppen, ChangedGradeKeepsTheDistributionOfAFullCount)
{
    QList<LGZeile> rows = {
        z("8a", "F", "WP", "F8", "17", "08", "1", "2+"), z("8b", "F", "WP", "F8", "17", "08", "1", ""),
        z("5a", "D", "", "", "-1", "05", "2", "1"),      z("5a", "D", "", "", "-1", "05", "2", "3"),
        z("7a", "Chor", "AGGT", "AG", "-1", "07", "3", "E1"),
    };
    // The groups are built before the extra row is appended, so row 5 belongs to none of them.
    const QStringList groups = BuildLerngruppen(rows);
    // Shown: every row but row 3 (filtered); row 5 belongs to no group of the list.
    const LGZeile ohneGruppe = z("9z", "X", "", "", "-1", "09", "9", "4");
    // Row 3 is left out as if filtered; the indices tell zaehle where each shown row sits in rows.
    QList<int> gezeigtZeilen = {0, 1, 2, 4, 5};
    rows << ohneGruppe;
    // Rebuilds the shown rows from the current rows, so every edit is visible to the count made
    // from scratch.
    const auto gezeigt = [&] {
        QList<LGZeile> out;
        for (int r : gezeigtZeilen)
            out << rows[r];
        return out;
    };
    NotenZaehlung zaehlung;
    // Counting must happen once before any aendere call, which addresses rows by these indices.
    zaehlung.zaehle(groups, gezeigt(), gezeigtZeilen);

    struct Schritt {
        const char* was;
        int zeile;
        QString note;
        int gruppe; // the group that changed, -1 none
    };
    // Group indices follow the sorted list: 0 is 5a, 1 is the Chor group and 2 is French.
    const Schritt schritte[] = {
        {"a grade replaced", 0, "5-", 2},
        {"a first grade", 1, "1", 2},
        {"a grade deleted", 2, "", 0},
        {"a grade without value ('E1') replaced by a value", 4, "2", 1},
        {"a value replaced by a grade without value", 0, "E3", 2},
        {"a row of no group counts nowhere", 5, "1", -1},
        {"a row not shown is not counted", 3, "6", -1},
        {"the same grade again", 1, "1", 2},
    };
    for (const Schritt& s : schritte) {
        // The row is updated before aendere, so the kept count and the count from scratch see the
        // same grade.
        rows[s.zeile].note = s.note;
        // aendere returns the index of the group whose counts moved, or -1 for a row that is not
        // shown or belongs to no group; repeating a grade still reports its group.
        EXPECT_EQ(zaehlung.aendere(s.zeile, s.note), s.gruppe) << s.was;
        const NotenverteilungErgebnis neu = CalcNotenverteilung(groups, gezeigt());
        const NotenverteilungErgebnis& kept = zaehlung.ergebnis();
        expectGleich(kept.gesamt, neu.gesamt, std::string(s.was) + " (overall)");
        ASSERT_EQ(kept.gruppen.size(), neu.gruppen.size());
        for (int i = 0; i < neu.gruppen.size(); ++i)
            expectGleich(kept.gruppen[i], neu.gruppen[i], std::string(s.was) + " (group " + std::to_string(i) + ")");
    }
}
