/*
 * Checks the column model of the grade grid. LDSpaltenTitel gives 22 fixed captions plus two per
 * part-grade type, a grade column "Name~TLN:id" and a remark column "Bem. (Name)~TLB:id".
 * SetLDSpalten maps those captions, in their current order, to a tSpalten with two bitsets for the
 * part-grade columns. Display text, cell looks, hints and the kind of each column are then worked
 * out from that map, and visibility from the settings.
 */
#include "ui/gradetab/ldspalten.h"

#include "shared/textutils.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

const QString T = kFeldTrenner;
// Each entry is a part-grade type id and its name, joined by the field separator.
const QStringList kTLArten = {"3" + T + "Klausur", "7" + T + "Test"};

} // namespace

TEST(LDSpalten, CaptionsAndPartGradePairs)
{
    const QStringList none = LDSpaltenTitel({});
    ASSERT_EQ(none.size(), 22);
    EXPECT_EQ(none[ldNote], "Note");
    EXPECT_EQ(none[ldFB], "Fachbezogene Bemerkung");
    EXPECT_EQ(none[ldSort], "Sort.");
    const tSpalten spNone = SetLDSpalten(none);
    EXPECT_TRUE(spNone.TLNs.none());
    EXPECT_TRUE(spNone.TLBs.none());

    // Type 3 takes columns 22 and 23, and type 7 takes columns 24 and 25.
    const QStringList t = LDSpaltenTitel(kTLArten);
    ASSERT_EQ(t.size(), 26);
    EXPECT_EQ(t[22], "Klausur~TLN:3");
    EXPECT_EQ(t[23], "Bem. (Klausur)~TLB:3");
    EXPECT_EQ(t[25], "Bem. (Test)~TLB:7");
    const tSpalten sp = SetLDSpalten(t);
    EXPECT_TRUE(sp.TLNs.test(22) && sp.TLNs.test(24));
    EXPECT_TRUE(sp.TLBs.test(23) && sp.TLBs.test(25));
    EXPECT_EQ(sp.TLNs.count(), 2u);
    // GetTLArtID gives -1 for a caption without a part-grade marker and 0 when the text after the
    // marker is not a number.
    EXPECT_EQ(GetTLArtID(t[22]), 3);
    EXPECT_EQ(GetTLArtID(t[25]), 7);
    EXPECT_EQ(GetTLArtID("Note"), -1);
    EXPECT_EQ(GetTLArtID("X~TLN:abc"), 0);
    // The display title drops everything from "~" on.
    EXPECT_EQ(LDTitelAnzeige(t[23]), "Bem. (Klausur)");
    EXPECT_EQ(LDTitelAnzeige(t[22]), "Klausur");
    EXPECT_EQ(LDTitelAnzeige("Note"), "Note");
}

TEST(LDSpalten, LookupByKeyFollowsMovedColumns)
{
    struct Case {
        QString key;
        int expected;
    };
    const QStringList t = LDSpaltenTitel({});
    // Lookup is case-sensitive: "Note" finds the grade column and "note" finds nothing. "M" and
    // "W" both give ldM.
    const Case cases[] = {
        {"K", ldKlasse}, {"Kl", ldKlasse}, {"N", ldName}, {"F", ldFach}, {"Fa", ldFach}, {"A", ldArt},
        {"Ku", ldKurs}, {"Nr.", ldKursNr}, {"No", ldNote}, {"P", ldPunkte}, {"Pk", ldPunkte}, {"FS", ldFS},
        {"uF", lduFS}, {"M", ldM}, {"W", ldM}, {"Zuw", ldZuw}, {"Z", ldZuw}, {"FB", ldFB}, {"Fx", ldFix},
        {"KF", ldKF}, {"Kom", ldKomp}, {"Ko", ldKomp}, {"ID", ldID}, {"JG", ldJG}, {"AOSF", ldAOSF},
        {"ZdL", ldZdL}, {"S", ldSort}, {"So", ldSort}, {"Note", ldNote}, {"note", -1}, {"Xy", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLDSpalte(t, c.key), c.expected) << c.key.toStdString();

    // "Note" dragged to the front: the map follows the caption, every other index shifts.
    QStringList moved = t;
    // Moving Note to index 3 shifts the columns that lay between one place to the right. Columns
    // after the old Note position, such as Punkte, keep their index.
    moved.move(ldNote, 3);
    const tSpalten sp = SetLDSpalten(moved);
    EXPECT_EQ(sp.Noten, 3);
    EXPECT_EQ(sp.Fach, 4);
    EXPECT_EQ(sp.Punkte, ldPunkte);
    EXPECT_EQ(GetLDSpaltenArt(sp, 3), LDSpaltenArt::Note);
    EXPECT_EQ(GetLDSpaltenArt(sp, ldNote), LDSpaltenArt::Sonstige); // now "Kurs"
}

TEST(LDSpalten, PartGradeColumnsAbove255AreNotInTheSets)
{
    QStringList arten;
    // 130 types give 22 + 260 = 282 captions. Type 116 takes columns 22 + 2*116 = 254 and 255, the
    // last ones the bitsets hold, and column 256 falls outside them.
    for (int i = 0; i < 130; ++i)
        arten << QString::number(i) + T + "K" + QString::number(i);
    const QStringList t = LDSpaltenTitel(arten);
    const tSpalten sp = SetLDSpalten(t);
    EXPECT_TRUE(sp.TLNs.test(254));
    EXPECT_TRUE(sp.TLBs.test(255));
    EXPECT_EQ(GetLDSpaltenArt(sp, 256), LDSpaltenArt::Sonstige);
}

TEST(LDSpalten, ShownBySettings)
{
    TWLQDat dat;
    // With default settings, only number, class, name, subject and grade are shown among the fixed
    // columns.
    for (int c = 0; c < kLDFesteSpalten; ++c) {
        const bool always = c == ldNr || c == ldKlasse || c == ldName || c == ldFach || c == ldNote;
        EXPECT_EQ(LDSpalteSichtbar(c, dat), always) << c;
    }
    // Switching these settings on shows the points, unexcused-absence, KF and ZdL columns. ID,
    // year and course number stay hidden.
    dat.PunktSpalteAnzeigen = dat.FSSpaltenAnzeigen = dat.KompSpalteAnzeigen = dat.AOSFZdLAnzeigen = true;
    EXPECT_TRUE(LDSpalteSichtbar(ldPunkte, dat));
    EXPECT_TRUE(LDSpalteSichtbar(lduFS, dat));
    EXPECT_TRUE(LDSpalteSichtbar(ldKF, dat));
    EXPECT_TRUE(LDSpalteSichtbar(ldZdL, dat));
    EXPECT_FALSE(LDSpalteSichtbar(ldID, dat));
    EXPECT_FALSE(LDSpalteSichtbar(ldJG, dat));
    EXPECT_FALSE(LDSpalteSichtbar(ldKursNr, dat));
}

TEST(LDSpalten, DisplayText)
{
    const tSpalten sp = SetLDSpalten(LDSpaltenTitel(kTLArten));
    const auto punkte = [](const QString& n) { return n == "2+" ? QString("11") : QString("?"); };
    const QString lang = QString(60, 'a');
    struct Case {
        int col;
        QString text;
        bool punkteAnzeige;
        QString expected;
    };
    // Remark and competence texts are cut at the first line break, or after 50 characters,
    // followed by " ...". In points mode a part grade is converted only when it is a real grade,
    // so "x" and an empty text pass unchanged even though the callback would give "?". The grade
    // column and the name column are never changed.
    const Case cases[] = {
        {ldFB, "erste\r\nzweite", false, "erste ..."},
        {ldKomp, lang, false, QString(50, 'a') + " ..."},
        {23, "kurz", false, "kurz"},
        {23, "a\nb", false, "a ..."},
        {22, "2+", true, "11"},  // qualification phase in points mode
        {22, "2+", false, "2+"}, // lower level
        {22, "x", true, "x"},
        {22, "", true, ""},
        {ldNote, "2+", true, "2+"},
        {ldName, lang, false, lang},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LDAnzeigeText(sp, c.col, c.text, c.punkteAnzeige, punkte), c.expected) << c.col;
}

TEST(LDSpalten, CellColours)
{
    const tSpalten sp = SetLDSpalten(LDSpaltenTitel(kTLArten));
    // The look holds background, font colour and a flag. The expected values compare these two
    // inputs and the numbers as given.
    const TColor hg = 0x00C0FFFF, sperr = 0x00DDDDDD;
    const auto note = [](const QString& p) {
        return p == "14" ? QString("1-") : p == "2" ? QString("5") : p.isEmpty() ? QString("E1") : QString();
    };
    struct Case {
        int col;
        QString text;
        LDZellAussehen expected;
    };
    // The grades 1 and 2- share one font colour, 5 and 6 share another, and 3 and E1 have none.
    // Points take the look of the grade the callback gives: "14" looks like a good grade and "2"
    // like a 5. Points with no grade, such as "99" or an empty text, get the default look. In a
    // part-grade column, "x" gets the locked background with the flag off.
    const Case cases[] = {
        {ldNote, "1", {hg, 0x008000, true}},
        {ldNote, "2-", {hg, 0x008000, true}},
        {ldNote, "3", {hg, std::nullopt, true}},
        {ldNote, "5", {hg, 0x0000FF, true}},
        {ldNote, "6", {hg, 0x0000FF, true}},
        {ldNote, "E1", {hg, std::nullopt, true}},
        {ldNote, "x", {}},
        {ldNote, "", {}},
        {ldPunkte, "14", {hg, 0x008000, true}}, // by the grade the points stand for
        {ldPunkte, "2", {hg, 0x0000FF, true}},
        {ldPunkte, "99", {}},
        {ldPunkte, "", {}}, // no points: no grade, whatever the catalogue holds for ''

        {22, "2", {hg, 0x008000, true}},
        {22, "x", {sperr, std::nullopt, false}},
        {23, "x", {sperr, std::nullopt, false}},
        {23, "gut", {}},
        {ldM, "+", {0x0000FF, 0xFFFFFF, true}},
        {ldM, "-", {}},
        {ldName, "1", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetLDZellAussehen(sp, c.col, c.text, hg, sperr, note), c.expected)
            << c.col << " " << c.text.toStdString();
}

TEST(LDSpalten, Hints)
{
    const QStringList t = LDSpaltenTitel(kTLArten);
    const tSpalten sp = SetLDSpalten(t);
    // Hints name the subject passed in. The remark hints add the cell text after a "\r", and the
    // name column has no hint.
    EXPECT_EQ(LDHinweis(sp, ldFach, t[ldFach], "D", "Deutsch"), "Unterrichtsfach: Deutsch");
    EXPECT_EQ(LDHinweis(sp, ldNote, t[ldNote], "2", "Deutsch"),
              "Leistungsnote (Auswahl: Doppelklicken od. Taste: Einfg) im Fach: Deutsch");
    EXPECT_EQ(LDHinweis(sp, ldZuw, t[ldZuw], "", "Mathe"),
              "Zuweisung (\"E\", \"G\", \"FFU\", \"FUF\") im Fach: Mathe");
    EXPECT_EQ(LDHinweis(sp, ldFB, t[ldFB], "a\rb", "X"),
              "Bemerkungen zum Fach (Auswahl: Doppelklicken od. Taste: Einfg / Löschen: Taste: Entf): \ra\rb");
    EXPECT_EQ(LDHinweis(sp, ldFix, t[ldFix], "x", "X"), "Datensatz ist fixiert (J/N)");
    EXPECT_EQ(LDHinweis(sp, 22, t[22], "2", "X"), "Klausur: Teilleistungsnote");
    EXPECT_EQ(LDHinweis(sp, 23, t[23], "gut", "X"),
              "Bemerkungen zur Teilleistung (Auswahl: Doppelklicken od. Taste: Einfg): \rgut");
    EXPECT_EQ(LDHinweis(sp, ldName, t[ldName], "A", "X"), "");
}
