/*
 * Tests for the class overview helpers: the class taken from a file name, the number and position
 * of grade columns, the information text and grade colour of a cell, the table built from overview
 * data, and the print title. The fixture holds two pupils, two subjects and three grade rows, one
 * pupil lacking a German row. BaueKUeTabelle combines the other helpers: its rows use KUeInfoText
 * for info cells and put grades or points in the columns KUeNotenSpalte gives.
 */
#include "core/exams/klassenuebersicht.h"
#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// The class is the part after "<code>_" in the base name only; an empty code, a code that is only
// a prefix of the first part, or a name without that part all give an empty class.
TEST(KUeKlasse, FromTheFileNameNeverFromItsFolders)
{
    struct {
        const char* pfad;
        const char* kuerzel;
        const char* klasse;
    } cases[] = {
        {"/daten/Noten/MUE_5a_2021_1.kd", "MUE", "5a"},
        {"/daten/Noten/MUE_10b_2021_1.kd", "MUE", "10b"},
        {"/home/MUE_x/Noten/MUE_5b_2021_1.kd", "MUE", "5b"}, // a folder like "MUE_x" changes nothing
        {"/home/mue_privat/Noten/MUE_EF_2021_1.kd", "MUE", "EF"},
        {"MUE_7a_2025_1.kd", "MUE", "7a"},
        {"/daten/Noten/ABC_7a_2025_1.kd", "AB", ""}, // "AB_" is not in "ABC_…"
        {"/daten/Noten/MUE.kd", "MUE", ""},
        {"/daten/Noten/MUE_5a_2021_1.kd", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUeKlasseAusDatei(QString::fromUtf8(c.pfad), QString::fromUtf8(c.kuerzel)), QString::fromUtf8(c.klasse))
            << c.pfad;
}

TEST(KUeSpalten, GradeColumnsForOneAndTwoColumnsPerSubject)
{
    // A stored index of 0 means one column per subject, and any higher index means two.
    EXPECT_EQ(KUeSpaltenJeFach(0), 1);
    EXPECT_EQ(KUeSpaltenJeFach(1), 2);
    EXPECT_EQ(KUeSpaltenJeFach(2), 2); // a stored index above 1 selects the last item
    for (int k = 0; k < 3; ++k) {
        // Three leading columns (#, Klasse, Name) come first; with two columns the info column
        // precedes the grade, e.g. subject 2 has its grade in column 8.
        EXPECT_EQ(KUeNotenSpalte(k, 1), 3 + k);
        EXPECT_EQ(KUeNotenSpalte(k, 2), 4 + 2 * k);
    }
}

// Builds a grade row with only the fields the information text reads; the grade and points are set
// by the callers that need them.
tKUeLeistung leistung(const char* lk, const char* kurs, const char* art, int fs, int ufs, const char* lernentw,
                      bool warnung)
{
    tKUeLeistung l;
    l.LK = QString::fromUtf8(lk);
    l.KurzBez = QString::fromUtf8(kurs);
    l.KursArtKrz = QString::fromUtf8(art);
    l.Fehlstd = fs;
    l.uFehlstd = ufs;
    l.Lernentw = QString::fromUtf8(lernentw);
    l.Warnung = warnung;
    return l;
}

// Lines are teacher, course, course type, absences and flags; values are trimmed, empty ones and
// the course type PUK are skipped, the absence line appears only when Fehlstd is not zero, [F]
// marks a non-empty learning-development text and [W] a warning.
TEST(KUeInfo, TheInformationLines)
{
    struct {
        tKUeLeistung l;
        const char* text;
    } cases[] = {
        {leistung("ABC", "E1", "GK", 4, 1, "Arbeitet mit.", true), "ABC\nE1\nGK\n4/1\n[F][W]"},
        {leistung("", "D", "PUK", 0, 0, "", false), "D"},   // empty teacher: no empty first line; PUK left out
        {leistung(" SCH ", "", "LK1", 2, 0, "", true), "SCH\nLK1\n2/0\n[W]"},
        {leistung("MUE", "", " PUK ", 0, 3, "x", false), "MUE\n[F]"}, // no absences: no line
        {leistung("", "", "", 0, 0, "", false), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUeInfoText(c.l), QString::fromUtf8(c.text)) << c.text;
}

TEST(KUeFarben, GradesAndPoints)
{
    // Grades 1 to 2- are green, 3 to 4+ black, 4- to 6 red; points 10 and up are green, 05 to 09
    // black, 04 and below red, text that is no number red like 0; empty text and E1 are black.
    const QColor gruen(0, 0x80, 0), rot(0xFF, 0, 0), schwarz(Qt::black);
    struct {
        const char* text;
        bool punkte;
        QColor farbe;
    } cases[] = {
        {"1", false, gruen}, {"2-", false, gruen}, {"3", false, schwarz}, {"4", false, schwarz},
        {"4+", false, schwarz}, {"4-", false, rot}, {"5+", false, rot}, {"6", false, rot}, {"", false, schwarz},
        {"E1", false, schwarz},
        {"11", true, gruen}, {"10", true, gruen}, {"05", true, schwarz}, {"09", true, schwarz},
        {"04", true, rot}, {"0", true, rot}, {"abc", true, rot}, {"", true, schwarz},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KUeNotenFarbe(QString::fromUtf8(c.text), c.punkte), c.farbe) << c.text << ' ' << c.punkte;
}

class KUeTabelleTest : public ::testing::Test {
protected:
    // Pupils are added Becker before Adler; the tables below keep that order rather than sorting
    // by name.
    void SetUp() override
    {
        d.Faecher = QStringLiteral("Deutsch|Mathematik");
        schueler("g1", "Becker, Ben", "5a");
        schueler("g2", "Adler, Ada", "5a");
        auto l = leistung("ABC", "D", "PUK", 2, 1, "", false);
        l.NotenKrz = QStringLiteral("2");
        l.Punkte = QStringLiteral("11");
        d.dicLD.Add(KUeLeistungKey("g1", "Deutsch"), l);
        l = leistung("XY", "M", "GK", 0, 0, "", true);
        l.NotenKrz = QStringLiteral("5");
        l.Punkte = QStringLiteral("04");
        d.dicLD.Add(KUeLeistungKey("g1", "Mathematik"), l);
        l.NotenKrz = QStringLiteral("3");
        // The reused row keeps teacher XY, course M, the warning and points 04, so g2 differs from
        // g1 in Mathematics only by its grade.
        d.dicLD.Add(KUeLeistungKey("g2", "Mathematik"), l); // no German row for g2
    }
    void schueler(const char* guid, const char* name, const char* klasse)
    {
        d.dicLS.Add(QString::fromUtf8(guid), {QString::fromUtf8(guid), QString::fromUtf8(name), QString::fromUtf8(klasse)});
    }
    TKlassenUebersichtsdaten d;
};

TEST_F(KUeTabelleTest, OneColumnPerSubjectWithGrades)
{
    // Index 0 for both settings: one column per subject showing grades, with S_GUID as the last
    // column.
    const KUeTabelle t = BaueKUeTabelle(d, 0, 0);
    EXPECT_EQ(t.titel, QStringList({"#", "Klasse", "Name", "Deutsch", "Mathematik", "S_GUID"}));
    EXPECT_EQ(t.notenSpalten, QSet<int>({3, 4}));
    EXPECT_EQ(t.guidSpalte, 5);
    ASSERT_EQ(t.zeilen.size(), 2);
    EXPECT_EQ(t.zeilen[0], QStringList({"", "5a", "Becker, Ben", "2", "5", "g1"}));
    EXPECT_EQ(t.zeilen[1], QStringList({"", "5a", "Adler, Ada", "", "3", "g2"})); // no row: empty cell
}

TEST_F(KUeTabelleTest, TwoColumnsPerSubjectWithPoints)
{
    const KUeTabelle t = BaueKUeTabelle(d, 1, 1);
    // The info column gets an empty title and the subject name stands over its grade column, which
    // is why the grade columns are 4 and 6.
    EXPECT_EQ(t.titel, QStringList({"#", "Klasse", "Name", "", "Deutsch", "", "Mathematik", "S_GUID"}));
    EXPECT_EQ(t.notenSpalten, QSet<int>({4, 6}));
    ASSERT_EQ(t.zeilen.size(), 2);
    // The German info omits PUK and has no [W]; the points 11 and 04 replace the grades here.
    EXPECT_EQ(t.zeilen[0], QStringList({"", "5a", "Becker, Ben", "ABC\nD\n2/1", "11", "XY\nM\nGK\n[W]", "04", "g1"}));
    EXPECT_EQ(t.zeilen[1], QStringList({"", "5a", "Adler, Ada", "", "", "XY\nM\nGK\n[W]", "04", "g2"}));
    // Stored indexes above 1 select the last items: two columns, points.
    EXPECT_EQ(BaueKUeTabelle(d, 2, 5).zeilen, t.zeilen);
}

TEST_F(KUeTabelleTest, NoPupilsOrNoSubjects)
{
    TKlassenUebersichtsdaten leer;
    const KUeTabelle t = BaueKUeTabelle(leer, 1, 1);
    // Without pupils or subjects the header ends in one empty column and has no S_GUID column.
    EXPECT_EQ(t.titel, QStringList({"#", "Klasse", "Name", ""}));
    EXPECT_TRUE(t.zeilen.isEmpty());
    d.Faecher.clear();
    const KUeTabelle o = BaueKUeTabelle(d, 1, 1);
    // With pupils but no subjects S_GUID follows Name directly and no column counts as a grade
    // column.
    EXPECT_EQ(o.titel, QStringList({"#", "Klasse", "Name", "S_GUID"}));
    EXPECT_EQ(o.zeilen.size(), 2);
    EXPECT_TRUE(o.notenSpalten.isEmpty());
}

TEST(KUeDruck, Title)
{
    // The class is followed by school year and section in parentheses.
    EXPECT_EQ(KUeDruckTitel("7a", 2025, 1), QStringLiteral("Leistungsdaten: Klassenübersicht: 7a (2025 / 1)"));
}

} // namespace
