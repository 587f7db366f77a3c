/*
 * Checks the grade rules for the central exams of year 10 (zaZP10) and the central tests of year
 * EF (zaZKEF) by calling their free functions directly. Rows are built with zeile() and passed to
 * CalcAbschlussnote through Lauf. Lauf's writer callback logs each attempted write and can refuse
 * chosen columns, so each case fixes both the order of the writes and the row that results. Grade
 * texts go through ZPWert, which drops a +/- tendency, so many rule cases appear again with
 * tendencies. Further tests cover which cells can be edited, the two-digit quick entry, the
 * counters per subject, the log texts, and the choice of exam kind through scripted dialogs.
 */
#include "core/exams/zentralepruefungen.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"

#include <QList>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Builds a row from UTF-8 texts in this order: pre-grade, written grade, oral grade and final
// grade, then the oral-exam flag and the voluntary-oral flag. The oral grade, final grade and both
// flags default to empty and false.
ZPZeile zeile(const char* vn, const char* ns, const char* mp = "", const char* an = "", bool mdl = false,
              bool fw = false)
{
    return {QString::fromUtf8(vn), QString::fromUtf8(ns), QString::fromUtf8(mp), QString::fromUtf8(an), mdl, fw};
}

// Runs the rule with a writer that stores everything except the refused columns and
// records every write as "column=value".
struct Lauf {
    // The callback never touches this row. CalcAbschlussnote changes it itself, and the refusal
    // test shows that it does so only for writes the callback accepts.
    ZPZeile z;
    // Every attempted write in call order, refused ones included.
    QStringList writes;
    // Column names whose writes the callback refuses by returning false.
    QStringList refused;
    void operator()()
    {
        CalcAbschlussnote(z, [this](const QString& feld, const QString& wert) {
            writes << feld + QLatin1Char('=') + wert;
            // Returning false tells the rule that the write failed. The rule then keeps the cell
            // and skips the writes that depend on it, as
            // ARefusedWriteLeavesItsCellAndWhatDependsOnIt shows.
            return !refused.contains(feld);
        });
    }
};

// ZPGewichteteNote weighs the pre-grade by 5, the written grade by 3 and the oral grade by 2, then
// divides by 10. For example, 2, 4, 3 gives (10 + 12 + 6) / 10 = 2.8, which becomes 3, and 2, 5, 5
// gives 35 / 10 = 3.5, which rounds to the better grade 3.
TEST(ZPGewichteteNote, WeightsFiveThreeTwoAndRoundsHalfDown)
{
    struct {
        int vn, ns, mp, note;
    } cases[] = {
        {2, 4, 3, 3}, // 2.8 -> 3
        {3, 2, 2, 2}, // 2.5 -> 2: exactly .5 toward the better grade
        {4, 2, 1, 3}, // 2.8 -> 3
        {5, 3, 2, 4}, // 3.8 -> 4
        {1, 1, 1, 1}, {6, 6, 6, 6},
        {2, 3, 3, 2}, // 2.5 -> 2
        {3, 4, 3, 3}, // 3.3 -> 3
        {3, 5, 4, 4}, // 3.8 -> 4
        {4, 1, 3, 3}, // 2.9 -> 3
        {1, 3, 2, 2}, // 1.8 -> 2
        {2, 2, 4, 2}, // 2.4 -> 2
        {1, 4, 4, 2}, // 2.5 -> 2
        {2, 5, 5, 3}, // 3.5 -> 3
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZPGewichteteNote(c.vn, c.ns, c.mp), c.note) << c.vn << ' ' << c.ns << ' ' << c.mp;
}

// A row before the rule, the writes it makes and the row after it.
struct RegelFall {
    // Case description, streamed with each failed expectation.
    const char* was;
    ZPZeile vorher;
    // The expected writes in order; empty when the rule must leave the row alone.
    QStringList writes;
    ZPZeile nachher;
};

// Takes the array by reference so that N is deduced as the number of cases.
template <size_t N>
void pruefeRegel(const RegelFall (&faelle)[N])
{
    for (const RegelFall& f : faelle) {
        // Copies the row before running the rule. No column is refused, so every write is applied.
        Lauf l{f.vorher, {}, {}};
        l();
        EXPECT_EQ(l.writes, f.writes) << f.was;
        EXPECT_EQ(l.z, f.nachher) << f.was;
    }
}

TEST(CalcAbschlussnote, TheRuleCasesInOrder)
{
    // The cases cover each outcome: equal grades, two or more steps apart, an oral grade present,
    // one step apart, and empty or non-numeric grades. An empty written grade counts as 0, so a
    // pre-grade of 2 is two steps from it and a pre-grade of 1 only one.
    const RegelFall faelle[] = {
        {"written equals pre-grade: final grade copied, both flags cleared",
         zeile("3", "3", "", "", true, true),
         {"Noteabschluss=3", "MdlPruefung=-", "MdlPruefungFW=-"},
         zeile("3", "3", "", "3")},
        {"the same final grade already there: nothing written", zeile("3", "3", "", "3"), {}, zeile("3", "3", "", "3")},
        {"two steps apart: the oral exam is set", zeile("2", "4"), {"MdlPruefung=+"}, zeile("2", "4", "", "", true)},
        {"two apart with the voluntary flag: it gives way to the oral exam", zeile("2", "4", "", "", false, true),
         {"MdlPruefung=+", "MdlPruefungFW=-"}, zeile("2", "4", "", "", true, false)},
        {"with the oral grade 3: 2.8 -> 3", zeile("2", "4", "3", "", true), {"Noteabschluss=3"},
         zeile("2", "4", "3", "3", true)},
        {"3, 2, oral 2: 2.5 -> 2", zeile("3", "2", "2", "", true), {"Noteabschluss=2"}, zeile("3", "2", "2", "2", true)},
        {"4, 2, oral 1: 2.8 -> 3", zeile("4", "2", "1", "", true), {"Noteabschluss=3"}, zeile("4", "2", "1", "3", true)},
        {"5, 3, oral 2: 3.8 -> 4", zeile("5", "3", "2", "", true), {"Noteabschluss=4"}, zeile("5", "3", "2", "4", true)},
        {"the computed grade is there already", zeile("5", "3", "2", "4", true), {}, zeile("5", "3", "2", "4", true)},
        {"one step apart, no oral grade: nothing", zeile("3", "4"), {}, zeile("3", "4")},
        {"pre-grade 2 with the written grade still empty sets the oral exam at once", zeile("2", ""),
         {"MdlPruefung=+"}, zeile("2", "", "", "", true)},
        {"pre-grade 1 with the written grade empty: one step from 0, nothing", zeile("1", ""), {}, zeile("1", "")},
        {"no pre-grade: the rule does not run", zeile("", "4", "2"), {}, zeile("", "4", "2")},
        {"a text that is no number counts as 0", zeile("3", "x"), {"MdlPruefung=+"}, zeile("3", "x", "", "", true)},
    };
    pruefeRegel(faelle);
}

TEST(CalcAbschlussnote, ARefusedWriteLeavesItsCellAndWhatDependsOnIt)
{
    // The final grade is refused: the flags are neither counted as cleared nor written.
    Lauf a{zeile("3", "3", "", "", true, false), {}, {"Noteabschluss"}};
    a();
    EXPECT_EQ(a.writes, QStringList({"Noteabschluss=3"}));
    // The oral-exam flag stays true because clearing the flags follows only an accepted final
    // grade.
    EXPECT_EQ(a.z, zeile("3", "3", "", "", true, false));
    // The flag write is refused: the check box keeps its state.
    Lauf b{zeile("2", "5"), {}, {"MdlPruefung"}};
    b();
    EXPECT_EQ(b.writes, QStringList({"MdlPruefung=+"}));
    EXPECT_FALSE(b.z.mdl);
    // The computed grade is refused: the cell keeps its text.
    Lauf c{zeile("2", "4", "3", "2", true), {}, {"Noteabschluss"}};
    // Pre-grade 2, written 4 and oral 3 compute 3, but with that write refused the old final grade
    // 2 remains.
    c();
    EXPECT_EQ(c.z.abschluss, QStringLiteral("2"));
}

// In these cases ZPWert trims spaces and accepts the digits 1 to 6, with 1 to 5 also taking one +
// or -. Every other text, including 0, 7- and a doubled tendency, gives 0.
TEST(ZPWert, ATendencyCountsAsItsWholeGrade)
{
    struct {
        const char* text;
        int wert;
    } faelle[] = {
        {"1+", 1}, {"1", 1}, {"1-", 1}, {"2+", 2}, {"2", 2}, {"2-", 2}, {"3+", 3}, {"3", 3}, {"3-", 3},
        {"4+", 4}, {"4", 4}, {"4-", 4}, {"5+", 5}, {"5", 5}, {"5-", 5}, {"6", 6}, {" 3- ", 3},
        {"", 0}, {" ", 0}, {"x", 0}, {"A", 0}, {"-", 0}, {"+", 0}, {"0", 0}, {"7-", 0}, {"3--", 0}, {"0-", 0},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(ZPWert(QString::fromUtf8(f.text)), f.wert) << f.text;
}

TEST(CalcAbschlussnote, APreGradeWithATendencyCountsAsItsWholeGrade)
{
    // 3- reads as 3, so against a written 4 it is only one step apart. The oral grade 3 still
    // produces a weighted final grade without the oral-exam flag being set.
    const RegelFall faelle[] = {
        {"3- with written 4, oral 3: one step apart, no oral exam; (15 + 12 + 6) / 10 = 3.3 -> 3",
         zeile("3-", "4", "3"), {"Noteabschluss=3"}, zeile("3-", "4", "3", "3")},
        {"3- with written 3: the whole grade 3 is the final grade", zeile("3-", "3"),
         {"Noteabschluss=3", "MdlPruefung=-", "MdlPruefungFW=-"}, zeile("3-", "3", "", "3")},
        {"2+ with written 2 and final 2 already: nothing", zeile("2+", "2", "", "2"), {}, zeile("2+", "2", "", "2")},
        {"2+ with written 4: two steps apart, the oral exam is set", zeile("2+", "4"), {"MdlPruefung=+"},
         zeile("2+", "4", "", "", true)},
        {"5- with written 3 and oral 2: 3.8 -> 4", zeile("5-", "3", "2", "", true), {"Noteabschluss=4"},
         zeile("5-", "3", "2", "4", true)},
        {"1+ with the written grade empty: one step from 0, nothing", zeile("1+", ""), {}, zeile("1+", "")},
        {"4- with the written grade empty: the oral exam is set", zeile("4-", ""), {"MdlPruefung=+"},
         zeile("4-", "", "", "", true)},
        {"written 3- and oral 2- read as 3 and 2", zeile("3", "2-", "2-", "", true), {"Noteabschluss=2"},
         zeile("3", "2-", "2-", "2", true)},
        {"a final grade 3+ counts as 3 against the pre-grade 3", zeile("3", "3", "", "3+"), {}, zeile("3", "3", "", "3+")},
    };
    pruefeRegel(faelle);
}

TEST(ZPZelleEditierbar, TheEditMatrix)
{
    using S = ZPSpalte;
    const ZPZeile leer = zeile("", "");
    const ZPZeile nurVN = zeile("3", "");
    const ZPZeile mitNS = zeile("3", "4");
    const ZPZeile mitFlag = zeile("3", "4", "", "", true);
    const ZPZeile mitFW = zeile("3", "4", "", "", false, true);
    // A written grade of "0" with the flag set counts as no written grade, so the oral cells stay
    // closed.
    const ZPZeile nsNull = zeile("3", "0", "", "", true);
    // The arguments are the kind, the column, the row, whether the final grade is computed, and
    // read-only mode. For zaZP10 the cases open the pre-grade on an empty row, the written grade
    // once a pre-grade exists, both flags once a nonzero written grade exists, the oral grade once
    // either flag is set, and the final grade only when it is not computed and a written grade
    // exists. For zaZKEF only the written grade is open, and zaND and read-only mode close every
    // listed cell.
    struct {
        tZPArt art;
        S spalte;
        ZPZeile z;
        bool berechnen;
        bool nurLesen;
        bool erwartet;
    } cases[] = {
        {zaZP10, S::Vornote, leer, true, false, true},
        {zaZP10, S::NoteSchriftlich, leer, true, false, false},
        {zaZP10, S::NoteSchriftlich, nurVN, true, false, true},
        {zaZP10, S::MdlPruefung, nurVN, true, false, false},   // no written grade: no flag
        {zaZP10, S::MdlPruefungFW, nsNull, true, false, false}, // written grade 0 counts as none
        {zaZP10, S::MdlPruefung, mitNS, true, false, true},
        {zaZP10, S::MdlPruefungFW, mitNS, true, false, true},
        {zaZP10, S::NoteMuendlich, mitNS, true, false, false},
        {zaZP10, S::NoteMuendlich, mitFlag, true, false, true},
        {zaZP10, S::NoteMuendlich, mitFW, true, false, true},
        {zaZP10, S::NoteMuendlich, nsNull, true, false, false},
        {zaZP10, S::NoteAbschluss, mitNS, true, false, false},
        {zaZP10, S::NoteAbschluss, mitNS, false, false, true},
        {zaZP10, S::NoteAbschluss, nurVN, false, false, false},
        {zaZP10, S::Keine, mitNS, false, false, false},
        {zaZKEF, S::NoteSchriftlich, leer, true, false, true},
        {zaZKEF, S::Vornote, leer, true, false, false},
        {zaZKEF, S::NoteMuendlich, mitFlag, false, false, false},
        {zaZKEF, S::NoteAbschluss, mitNS, false, false, false},
        // Read-only mode of the learning section: nothing at all.
        {zaZP10, S::Vornote, leer, true, true, false},
        {zaZP10, S::MdlPruefung, mitNS, true, true, false},
        {zaZKEF, S::NoteSchriftlich, leer, true, true, false},
        {zaND, S::Vornote, leer, true, false, false},
    };
    int i = 0;
    for (const auto& c : cases)
        EXPECT_EQ(ZPZelleEditierbar(c.art, c.spalte, c.z, c.berechnen, c.nurLesen), c.erwartet) << "case " << i++;
}

// ParseZPSchnellEingabe trims the input, then needs exactly two characters, each a digit from 1 to
// 6. It returns them as a pair of texts in input order; any other input gives an empty result.
TEST(ZPSchnellEingabe, TwoGradeDigitsOnly)
{
    using P = std::pair<QString, QString>;
    EXPECT_EQ(ParseZPSchnellEingabe(QStringLiteral("23")), P("2", "3"));
    EXPECT_EQ(ParseZPSchnellEingabe(QStringLiteral(" 61 ")), P("6", "1"));
    for (const char* kein : {"2", "233", "27", "02", "2+", "2-3", "ab", "", "  "})
        EXPECT_FALSE(ParseZPSchnellEingabe(QString::fromUtf8(kein))) << kein;
}

TEST(ZPSummen, TenCountersPerSubjectInTheirOrder)
{
    // German collects D and DL, mathematics collects M, and GE produces no line at all.
    const QList<std::pair<QString, ZPZeile>> zeilen = {
        {"D", zeile("3", "3", "", "3")},             // final = pre-grade
        {"D", zeile("3", "5", "4", "4", true)},      // pre-grade better by one
        {"D", zeile("4", "2", "1", "2", false, true)}, // final better by two, voluntary oral
        {"DL", zeile("2", "", "", "")},              // counts as German, no written grade
        {"M", zeile("4", "3", "", "3")},             // final better by one
        {"M", zeile("1", "4", "4", "3", true)},      // pre-grade better by two
        {"GE", zeile("2", "2", "", "2")},            // not counted
    };
    // Each line joins subject, label and count with FeldTrenner. There are ten lines per subject
    // that has rows, with German before mathematics.
    const QStringList l = ZPSummenZeilen(zeilen);
    ASSERT_EQ(l.size(), 20); // German and mathematics, no English
    auto wert = [&](int i) { return l[i].section(FeldTrenner, 2); };
    EXPECT_EQ(l[0], QStringLiteral("Deutsch") + FeldTrenner + QStringLiteral("Datensätze") + FeldTrenner + "4");
    // Read against the row comments: four rows, three with a written grade (DL has none) and three
    // with a final grade. Of these, one each has equal grades, a final grade better by two, and a
    // pre-grade better by one.
    const QStringList deutsch = {"4", "3", "1", "1", "3", "1", "0", "1", "1", "0"};
    // Pre-grade 4 against final 3 counts as the final grade better by one. Pre-grade 1 against
    // final 3 counts as the pre-grade better by more than one, so indexes 6 and 9 hold 1.
    const QStringList mathe = {"2", "2", "1", "0", "2", "0", "1", "0", "0", "1"};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(wert(i), deutsch[i]) << "Deutsch " << i;
        EXPECT_EQ(wert(10 + i), mathe[i]) << "Mathematik " << i;
    }
    EXPECT_TRUE(l[10].startsWith(QStringLiteral("Mathematik") + FeldTrenner + QStringLiteral("Datensätze")));
    EXPECT_EQ(l[19].section(FeldTrenner, 1, 1), QStringLiteral("Vornote besser als Abschlussnote (>1NS)"));
    // No rows give no lines, not ten zero counters.
    EXPECT_TRUE(ZPSummenZeilen({}).isEmpty());
}

TEST(ZPSummen, TendenciesCountAsWholeGradesEmptyValuesNotAtAll)
{
    const QList<std::pair<QString, ZPZeile>> zeilen = {
        {"E", zeile("3-", "3", "", "3")},   // final = pre-grade
        {"E", zeile("3+", "4", "", "2-")},  // final better by one
        {"E", zeile("2-", "5-", "4+", "4")}, // pre-grade better by two
        {"E", zeile("", "", "", "")},       // counted as a row only
        {"E", zeile("4", "", "", "5+")},    // pre-grade better by one, no written grade
    };
    const QStringList l = ZPSummenZeilen(zeilen);
    ASSERT_EQ(l.size(), 10);
    // E2 reads 3+ and 2- as 3 and 2, so the final grade is better by one. E5 has no written grade
    // but still counts its final 5+ as 5 against the pre-grade 4. The empty row raises only the
    // row count.
    const QStringList englisch = {"5", "3", "0", "0", "4", "1", "1", "0", "1", "1"};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(l[i].section(FeldTrenner, 2), englisch[i]) << "Englisch " << i;
}

TEST(ZPTexte, LogLineAndKinds)
{
    // The log line reads class: name: change text: column: old -> new. A blank old value and an
    // empty new value both appear as x.
    EXPECT_EQ(ZPProtokollZeile("10a", "Meyer, Ben", ZPAenderungsText(zaZP10), "NoteSchriftlich", " ", "3"),
              QStringLiteral("10a: Meyer, Ben: Ergebnisse ZP10 ändern: NoteSchriftlich: x -> 3"));
    EXPECT_EQ(ZPProtokollZeile("EF", "Koch, Mia", ZPAenderungsText(zaZKEF), "NoteSchriftlich", "2", ""),
              QStringLiteral("EF: Koch, Mia: Ergebnisse ZKEF ändern: NoteSchriftlich: 2 -> x"));
    EXPECT_EQ(ZPArtTitel(zaZP10), QStringLiteral("Zentrale Prüfungen Jg. 10"));
    EXPECT_EQ(ZPArtTitel(zaZKEF), QStringLiteral("Zentrale Klausuren Jg. EF"));
}

class SelectZPArtTest : public ::testing::Test {
protected:
    // Adds a row keyed by its ID with only ASDJG set, since that year group is what the exam kind
    // is chosen from.
    void add(int id, const char* jg)
    {
        tZPLeistung z;
        z.ID = id;
        z.ASDJG = QString::fromUtf8(jg);
        dic.Add(id, z);
    }
    TDictionary<int, tZPLeistung> dic;
    // Each answer, press or escape is set before the call that shows its dialog. shown() grows
    // with every dialog shown so far.
    ScriptedDialogResponder dialogs;
};

TEST_F(SelectZPArtTest, OneKindIsTakenBothAreAskedNoneIsAnError)
{
    // The message about missing rows is answered with Cancel.
    dialogs.answer(mrCancel);
    EXPECT_EQ(SelectZPArt(dic), zaND) << "no rows";
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction,
              QStringLiteral("Keine Datensätze für den Bereich \"Zentrale Prüfungen Jg. 10\" bzw. \"Zentrale Klausuren Jg. EF\" gefunden."));
    add(1, "09"); // another year group does not count
    dialogs.answer(mrCancel);
    EXPECT_EQ(SelectZPArt(dic), zaND);
    add(2, "10");
    EXPECT_EQ(SelectZPArt(dic), zaZP10);
    EXPECT_EQ(dialogs.shown().size(), 2); // no question for one kind
    add(3, "EF");
    // With both kinds present, a question is shown with one button per kind title plus Abbrechen.
    // Pressing a title picks that kind.
    dialogs.press(QStringLiteral("Zentrale Klausuren Jg. EF"));
    EXPECT_EQ(SelectZPArt(dic), zaZKEF);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Ergebnisse zentrale Prüfungen"));
    EXPECT_EQ(dialogs.last().content, QStringLiteral("Prüfungsart"));
    dialogs.press(QStringLiteral("Zentrale Prüfungen Jg. 10"));
    EXPECT_EQ(SelectZPArt(dic), zaZP10);
    dialogs.press(QStringLiteral("Abbrechen"));
    EXPECT_EQ(SelectZPArt(dic), zaND);
    // Escape closes the question the same way Abbrechen does and gives zaND.
    dialogs.escape();
    EXPECT_EQ(SelectZPArt(dic), zaND);
}

} // namespace
