/*
 * Tests the grade palette: the allowed-grade sets built from the two grade catalogues and chosen
 * per row, the fixed list of 24 buttons and their labels in points mode, the mapping of a clicked
 * label back to a grade code, and a button's look from the set and the row. The fixture fills the
 * global catalogues in WLQDat before each test and resets the whole global afterwards, so a test
 * that overwrites them leaves nothing behind.
 */
#include "core/remarks/notenpalette.h"

#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

class NotenPaletteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Krz — Bezeichnung — Zeugnisnotenbez — Punkte, in the catalogue's order.
        auto n = [](const char* krz, const char* punkte) {
            return QString::fromUtf8(krz) + FeldTrenner + QStringLiteral("b") + FeldTrenner + QStringLiteral("z")
                + FeldTrenner + QString::fromUtf8(punkte);
        };
        WLQDat.slNoten2 = {n("1+", "15"), n("1", "14"), n("2", "11"), n("5-", "1"), n("6", "0")};
        // slNoten gets the plain grades plus NT, E1 and AT after them, so the extended set is the
        // plain one followed by those three.
        WLQDat.slNoten = WLQDat.slNoten2 + QStringList{n("NT", ""), n("E1", ""), n("AT", "--")};
    }
    void TearDown() override { WLQDat = TWLQDat{}; }
};

TEST_F(NotenPaletteTest, AllowedSetsByRow)
{
    const NotenAuswahlSets sets = InitNotenAuswahl(WLQDat.slNoten2, WLQDat.slNoten);
    // Both catalogue-built sets begin with "x" and put a comma after every code, in catalogue
    // order; the AG set is fixed and has no trailing comma.
    EXPECT_EQ(sets.noten, QStringLiteral("x,1+,1,2,5-,6,"));
    EXPECT_EQ(sets.erweitert, QStringLiteral("x,1+,1,2,5-,6,NT,E1,AT,"));
    EXPECT_EQ(sets.ag, QStringLiteral("E1,E2,E3,NT,x"));

    struct Fall {
        bool zeile;
        const char* kursArt;
        bool sekI, erweitertSI;
        QString erwartet;
    };
    // The course type is compared exactly, case included, with "AGGT", which picks the AG set at
    // either school level. Otherwise the extended set goes to upper-level rows, and to lower-level
    // rows only with the right; a missing row gives an empty string.
    const Fall faelle[] = {
        {false, "", true, false, QString()},     // no grade row: nothing
        {true, "AGGT", true, false, sets.ag},    // course type AGGT wins
        {true, "AGGT", false, true, sets.ag},
        {true, "aggt", true, false, sets.noten}, // exactly "AGGT"
        {true, "PUK", true, false, sets.noten},  // lower secondary without the right
        {true, "PUK", true, true, sets.erweitert},
        {true, "LK1", false, false, sets.erweitert},
    };
    for (const Fall& f : faelle) {
        std::optional<NotenPaletteZeile> z;
        if (f.zeile)
            z = NotenPaletteZeile{3, QString::fromUtf8(f.kursArt), QStringLiteral("07"), QString()};
        EXPECT_EQ(ErlaubteNoten(sets, z, f.sekI, f.erweitertSI), f.erwartet) << f.kursArt << f.sekI << f.erweitertSI;
    }
}

TEST_F(NotenPaletteTest, PointsLabelsMapThroughTheCatalogue)
{
    const QList<NotenKnopf>& k = NotenKnoepfe();
    // Positions are fixed by NotenKnoepfe: 17 is the delete button and 22 the attest button, and
    // the label check below walks all 24 in this order.
    ASSERT_EQ(k.size(), 24);
    EXPECT_EQ(k[0].code, QStringLiteral("1+"));
    EXPECT_EQ(k[17].code, QStringLiteral("x"));
    EXPECT_EQ(k[17].hinweis, QStringLiteral("Eintrag löschen"));
    EXPECT_EQ(k[22].hinweis, QStringLiteral("Ärztliches Attest"));

    QStringList punkte;
    for (const NotenKnopf& b : k)
        punkte << NotenKnopfBeschriftung(b.code, true);
    // In points mode the first buttons carry the fixed points 15 down to 1 and then 0, with NT
    // between them, whether or not the catalogue has a grade for each. The remaining codes keep
    // their own label.
    EXPECT_EQ(punkte, (QStringList{"15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1",
                                   "NT", "0", "x", "E1", "E2", "E3", "NE", "AT", "NB"}));
    EXPECT_EQ(NotenKnopfBeschriftung(QStringLiteral("1+"), false), QStringLiteral("1+"));

    struct Fall {
        const char* beschriftung;
        bool pkt;
        std::optional<QString> wert;
    };
    // A points label maps to the grade whose catalogue points equal it (11 gives "2"), and points
    // the catalogue lacks give nullopt. "x" gives an empty string, meaning delete, and outside
    // points mode a non-empty label comes back as it is.
    const Fall faelle[] = {
        {"11", true, QStringLiteral("2")},  // the catalogue's grade for 11 points
        {"0", true, QStringLiteral("6")},
        {"13", true, std::nullopt},         // no grade with 13 points: nothing
        {"x", true, QString()},             // delete, in both modes
        {"x", false, QString()},
        {"NT", true, QStringLiteral("NT")}, // the other codes keep their meaning
        {"11", false, QStringLiteral("11")},
        {"2", false, QStringLiteral("2")},
        {"", false, std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(NotenKlickWert(QString::fromUtf8(f.beschriftung), f.pkt), f.wert) << f.beschriftung << f.pkt;
}

TEST_F(NotenPaletteTest, PointsLabelsFindTwoDigitPointsOfTheCatalogue)
{
    // The grade catalogue of a grade file writes points below ten with a leading zero.
    auto n = [](const char* krz, const char* punkte) {
        return QString::fromUtf8(krz) + FeldTrenner + QStringLiteral("b") + FeldTrenner + QStringLiteral("z")
            + FeldTrenner + QString::fromUtf8(punkte);
    };
    // Points here are written as "09", "00" or " 7 ", and labels "9", "0" and "7" must still find
    // them (9 gives "3+", 7 gives "E1"). Entries with empty or "--" points stand in the list too.
    WLQDat.slNoten = {n("1+", "15"), n("2-", "10"), n("3+", "09"), n("3", "08"), n("5-", "01"),
                      n("6", "00"),  n("NT", ""),   n("AT", "--"), n("E1", " 7 ")};
    // The first six entries are the plain grades, so the extended set also holds NT, AT and E1.
    WLQDat.slNoten2 = WLQDat.slNoten.mid(0, 6);
    const QString set = InitNotenAuswahl(WLQDat.slNoten2, WLQDat.slNoten).erweitert;
    struct Fall {
        const char* beschriftung;
        std::optional<QString> wert;
    };
    const Fall faelle[] = {
        {"15", QStringLiteral("1+")}, {"10", QStringLiteral("2-")}, {"9", QStringLiteral("3+")},
        {"8", QStringLiteral("3")},   {"1", QStringLiteral("5-")},  {"0", QStringLiteral("6")},
        {"7", QStringLiteral("E1")},  {"13", std::nullopt},          {"09", QStringLiteral("09")},
    };
    for (const Fall& f : faelle) {
        const QString b = QString::fromUtf8(f.beschriftung);
        EXPECT_EQ(NotenKlickWert(b, true), f.wert) << f.beschriftung;
        // Every label whose grade the set holds is enabled.
        if (f.wert && f.wert != u"09") {
            EXPECT_TRUE(NotenKnopfStil(NotenKnopfCode(b, true), 2, set, 40).aktiv) << f.beschriftung;
        }
    }
}

TEST_F(NotenPaletteTest, ButtonLooksFollowTheSetAndTheRowHeight)
{
    const QString set = QStringLiteral("x,1+,2,5-,6,NT,");
    struct Fall {
        const char* code;
        int zeile;
        bool aktiv;
        int groesse;
        QColor farbe;
    };
    // A code in the set is active. The grade codes 1+, 2, 5- and 6 get size 28, green for 1+ and 2
    // and red for 5- and 6, and the active NT and x get size 10 and no colour. Codes missing from
    // the set, the empty one included, are inactive with size 8.
    const Fall faelle[] = {
        {"1+", 0, true, 28, QColor(0, 128, 0)}, {"2", 1, true, 28, QColor(0, 128, 0)},
        {"5-", 4, true, 28, QColor(255, 0, 0)}, {"6", 5, true, 28, QColor(255, 0, 0)},
        {"NT", 5, true, 10, QColor()},          {"x", 5, true, 10, QColor()},
        {"1", 0, false, 8, QColor()},           {"E1", 6, false, 8, QColor()},
        {"", 0, false, 8, QColor()},
    };
    for (const Fall& f : faelle) {
        const NotenKnopfAussehen a = NotenKnopfStil(QString::fromUtf8(f.code), f.zeile, set, 40);
        EXPECT_EQ(a.aktiv, f.aktiv) << f.code;
        EXPECT_EQ(a.schriftgroesse, f.groesse) << f.code;
        EXPECT_EQ(a.farbe, f.farbe) << f.code;
    }
}

} // namespace
