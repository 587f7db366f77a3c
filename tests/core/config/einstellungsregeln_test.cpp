// The settings dialog's decisions: the TLS choice text both ways, the one exclusive pair of
// extra columns, and the design number the dialog selects.
#include "core/config/einstellungsregeln.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Each case is checked in both directions: the ticked items must give exactly this text, and
// reading the text must give back the same ticks. With nothing ticked the text is a lone
// semicolon, so ";" and the empty string read alike.
TEST(TLSAuswahl, TextOfTheTickedItemsAndBack)
{
    struct Fall {
        std::array<bool, 3> an;
        const char* text;
    } faelle[] = {
        {{false, false, false}, ";"}, {{true, false, false}, ";1;"}, {{false, true, true}, ";2;3;"},
        {{true, false, true}, ";1;3;"}, {{true, true, true}, ";1;2;3;"},
    };
    for (const Fall& f : faelle) {
        EXPECT_EQ(TLSAuswahlText(f.an), QString::fromLatin1(f.text));
        // Streaming the text after the check names the failing case in the test output.
        EXPECT_EQ(TLSAuswahlLesen(QString::fromLatin1(f.text)), f.an) << f.text;
    }
}

// An item counts only when its number is enclosed by semicolons on both sides. In "1;2;3" only the
// 2 is enclosed, so only the second tick is set. ";12;" matches no single item, and the empty
// field in ";1;;3;" is passed over.
TEST(TLSAuswahl, ReadingTicksOnlyNumbersBetweenSemicolons)
{
    struct Fall {
        const char* text;
        std::array<bool, 3> an;
    } faelle[] = {
        {"", {false, false, false}},   {";1;2;", {true, true, false}}, {";3;", {false, false, true}},
        {"1;2;3", {false, true, false}}, {";12;", {false, false, false}}, {";1;;3;", {true, false, true}},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(TLSAuswahlLesen(QString::fromLatin1(f.text)), f.an) << f.text;
}

// With both boxes on, a click on Fachbemerkungen switches Fachbemerkungen off, while a click on
// Kompetenzen, Lernbereichsnoten or KaltorSortierung switches Kompetenzen off. With at most one
// box on, any click leaves both flags as they were.
TEST(KompetenzenFachBem, TheBoxJustTickedGivesWayAndOtherClicksRunTheCompetenceTest)
{
    struct Fall {
        SpaltenKlick klick;
        bool komp, fachBem;
        bool kompDanach, fachBemDanach;
    } faelle[] = {
        {SpaltenKlick::Fachbemerkungen, true, true, true, false},
        {SpaltenKlick::Kompetenzen, true, true, false, true},
        {SpaltenKlick::Lernbereichsnoten, true, true, false, true},
        {SpaltenKlick::KaltorSortierung, true, true, false, true},
        {SpaltenKlick::Kompetenzen, true, false, true, false},
        {SpaltenKlick::Fachbemerkungen, false, true, false, true},
        {SpaltenKlick::Lernbereichsnoten, false, false, false, false},
    };
    for (const Fall& f : faelle) {
        // The function changes both flags through references, so copies are passed and the table
        // row stays intact for the comparison.
        bool komp = f.komp, fachBem = f.fachBem;
        KompetenzenFachBemAusschluss(f.klick, komp, fachBem);
        // The click is printed as its enum number, followed by both starting flags, so a failure
        // names its row.
        EXPECT_EQ(komp, f.kompDanach) << static_cast<int>(f.klick) << f.komp << f.fachBem;
        EXPECT_EQ(fachBem, f.fachBemDanach) << static_cast<int>(f.klick) << f.komp << f.fachBem;
    }
}

// In the cases shown, 0, 9 and 24 pass through unchanged. -1, 25 and -7 all come out as 24, the
// value the test name calls standard.
TEST(DesignImDialog, MinusOneAndNumbersOutsideTheListAreStandard)
{
    for (const auto& [gespeichert, gewaehlt] : {std::pair{-1, 24}, {0, 0}, {9, 9}, {24, 24}, {25, 24}, {-7, 24}})
        EXPECT_EQ(DesignImDialog(gespeichert), gewaehlt) << gespeichert;
}

} // namespace
