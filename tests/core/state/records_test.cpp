#include "core/state/records.h"
#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

tLeistung row(const QString& klasse, const QString& name, int id = 0)
{
    tLeistung l;
    l.Klasse = klasse;
    l.NachVorName = name;
    l.Leistung_ID = id;
    return l;
}

int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

// Klasse and name compare as one joined text, ordinally (code units, case-sensitive).
TEST(LeistungComparer, ComparesJoinedTextOrdinally)
{
    struct Case {
        const char* klasseA;
        const char* nameA;
        const char* klasseB;
        const char* nameB;
        int expectedSign;
    };
    const Case cases[] = {
        {"5a", "Zander, Zoe", "5b", "Adam, Anna", -1},   // class decides whatever the names
        {"5a", "Zander, Zoe", "5a", "adam, anna", -1},   // capital Z (0x5A) before small a (0x61)
        {"5", "amsel, Ute", "5a", "msel, Ute", 0},       // equal through the joint
        {"5a", "Meier", "5a", "Meier, Jan", -1},         // prefix sorts first
        {"10a", "Beck", "5a", "Beck", -1},               // ordinal, not numeric
        {"5a", "Özdemir", "5a", "Zorn", 1},              // Ö (0xD6) after Z
        {"", "", "", "", 0},
    };
    const TLeistungComparer cmp;
    for (const Case& c : cases) {
        const tLeistung a = row(QString::fromUtf8(c.klasseA), QString::fromUtf8(c.nameA));
        const tLeistung b = row(QString::fromUtf8(c.klasseB), QString::fromUtf8(c.nameB));
        EXPECT_EQ(sign(cmp.Compare(a, b)), c.expectedSign) << c.klasseA << c.nameA << " vs " << c.klasseB << c.nameB;
        EXPECT_EQ(sign(cmp.Compare(b, a)), -c.expectedSign) << "antisymmetry " << c.klasseA << c.nameA;
    }
}

// The result is the difference of the first differing code units, or of the lengths.
TEST(LeistungComparer, ResultIsCodeUnitOrLengthDifference)
{
    const TLeistungComparer cmp;
    EXPECT_EQ(cmp.Compare(row("5a", "Zoe"), row("5a", "adam")), int(u'Z') - int(u'a'));
    EXPECT_EQ(cmp.Compare(row("5a", "Ann"), row("5a", "Anna")), -1);
    EXPECT_EQ(cmp.Compare(row("5a", "Anna"), row("5", "a")), 4);
    // Code units, not code points: U+FF21 sorts after a surrogate pair (U+1F600).
    EXPECT_GT(cmp.Compare(row("5a", QString(QChar(0xFF21))), row("5a", QString::fromUcs4(U"\U0001F600"))), 0);
}

// Sorting keeps rows that compare equal in the order they were read.
TEST(LeistungComparer, SortIsStable)
{
    QList<tLeistung> list;
    for (int i = 0; i < 40; ++i)
        list.append(row(i % 2 ? "5b" : "5a", i % 3 ? "Same, Name" : "Other", i));
    list.append(row("5", "aOther", 100)); // equal to "5a"+"Other" through the joint
    SortList(list, TLeistungComparer());

    const TLeistungComparer cmp;
    for (qsizetype i = 1; i < list.size(); ++i) {
        const int c = cmp.Compare(list[i - 1], list[i]);
        ASSERT_LE(c, 0) << i;
        if (c == 0) {
            EXPECT_LT(list[i - 1].Leistung_ID, list[i].Leistung_ID) << "file order lost at " << i;
        }
    }
    EXPECT_EQ(list.first().Klasse, "5a");
    EXPECT_EQ(list.first().Leistung_ID, 0);
}

TEST(TeilLeistungComparer, OrdersByGradeRowThenKindAndFindsByPair)
{
    auto tl = [](int leistungId, int artId, int id) {
        tTeilLeistung t;
        t.Leistung_ID = leistungId;
        t.Art_ID = artId;
        t.ID = id;
        return t;
    };
    QList<tTeilLeistung> list{tl(7, 3, 1), tl(2, 9, 2), tl(7, 1, 3), tl(2, 9, 4), tl(-5, 100, 5),
                              tl(7, 2, 6)};
    const TTeilLeistungComparer cmp;
    SortList(list, cmp);
    QList<int> ids;
    for (const auto& t : list)
        ids.append(t.ID);
    EXPECT_EQ(ids, (QList<int>{5, 2, 4, 3, 6, 1}));

    // The result is a sign, even for ids whose difference would overflow.
    EXPECT_EQ(cmp.Compare(tl(INT_MIN, 0, 0), tl(INT_MAX, 0, 0)), -1);
    EXPECT_EQ(cmp.Compare(tl(INT_MAX, 0, 0), tl(INT_MIN, 0, 0)), 1);
    EXPECT_EQ(cmp.Compare(tl(1, 5, 0), tl(1, 5, 9)), 0);

    struct Probe {
        int leistungId;
        int artId;
        bool found;
        qsizetype index;
    };
    const Probe probes[] = {
        {2, 9, true, 1},   // first of two equal part grades
        {7, 2, true, 4},
        {7, 4, false, 6},  // same grade row, other kind: not found, insertion at the end
        {9, 2, false, 6},  // kind 2 exists only for another grade row
        {-5, 99, false, 0},
    };
    for (const Probe& p : probes) {
        qsizetype index = -1;
        EXPECT_EQ(BinarySearch(list, tl(p.leistungId, p.artId, 0), index, cmp), p.found)
            << p.leistungId << "/" << p.artId;
        EXPECT_EQ(index, p.index) << p.leistungId << "/" << p.artId;
    }
}

// A second class-teacher row with the same S_GUID must fail instead of replacing the first.
TEST(Dictionary, DuplicateKeyFailsAndKeepsFirst)
{
    TDictionary<QString, TKSchueler> dic;
    TKSchueler first;
    first.S_GUID = "{A1}";
    first.NachVorName = "Erste, Eva";
    TKSchueler second = first;
    second.NachVorName = "Zweite, Zoe";

    dic.Add(first.S_GUID, first);
    try {
        dic.Add(second.S_GUID, second);
        FAIL() << "duplicate S_GUID accepted";
    } catch (const EListError& e) {
        EXPECT_TRUE(e.message().contains("{A1}")) << e.message().toStdString();
    }
    EXPECT_EQ(dic.Count(), 1);
    EXPECT_EQ(dic.Items("{A1}").NachVorName, "Erste, Eva");
    EXPECT_FALSE(dic.TryAdd("{A1}", second));

    // Keys are exact: another case is another pupil.
    dic.Add("{a1}", second);
    EXPECT_EQ(dic.Count(), 2);

    // Replacing is explicit.
    dic.AddOrSetValue("{A1}", second);
    EXPECT_EQ(dic.Items("{A1}").NachVorName, "Zweite, Zoe");
    EXPECT_THROW(dic.Items("{B2}"), EListError);
}

// Iteration follows insertion order, also after removals and replacements.
TEST(Dictionary, KeepsInsertionOrderAcrossRemoveAndReplace)
{
    TDictionary<int, TLSchueler> dic;
    for (int id : {30, 10, 20, 40}) {
        TLSchueler s;
        s.Schueler_ID = id;
        dic.Add(id, s);
    }
    EXPECT_TRUE(dic.Remove(10));
    EXPECT_FALSE(dic.Remove(10));
    TLSchueler repl;
    repl.Schueler_ID = 20;
    repl.Klasse = "6c";
    dic.AddOrSetValue(20, repl); // the last row of a pupil wins, place unchanged
    TLSchueler extra;
    extra.Schueler_ID = 10;
    dic.Add(10, extra);

    EXPECT_EQ(dic.Keys(), (QList<int>{30, 20, 40, 10}));
    TLSchueler got;
    ASSERT_TRUE(dic.TryGetValue(20, got));
    EXPECT_EQ(got.Klasse, "6c");
    EXPECT_EQ(dic.Find(40)->Schueler_ID, 40);
    EXPECT_EQ(dic.Find(99), nullptr);
    QList<int> seen;
    for (const auto& [key, value] : dic) {
        EXPECT_EQ(key, value.Schueler_ID);
        seen.append(key);
    }
    EXPECT_EQ(seen, dic.Keys());
}

TEST(Records, ClassOverviewKeyAndRangeArrays)
{
    EXPECT_EQ(KUeLeistungKey("{G}", "Mathematik"), QString::fromUtf8("{G} \u2014 Mathematik"));

    TRangeArray<QString, 5, 10> komp;
    komp[5] = "fünf";
    komp[10] = "zehn";
    EXPECT_EQ(komp.items.front(), "fünf");
    EXPECT_EQ(komp.items.back(), "zehn");
    EXPECT_THROW(komp[4], std::out_of_range);
    EXPECT_THROW(komp[11], std::out_of_range);
}
