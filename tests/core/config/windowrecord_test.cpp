// Window records: keys of a window section and the rule that fits a window to the desktop.
#include "core/config/windowrecord.h"

#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Every key is written even when its value is empty: Spalten_2, Sortierung_1 and Sortierung_3
// appear although their strings were never set.
TEST(WindowRecord, WritesEveryKeyInOrderAndReadsItBack)
{
    tFormular f;
    f.L = 12; f.T = 34; f.W = 640; f.H = 480;
    f.ZoomFaktor = 3; f.MenueAnzeige = false; f.MenueSeite = 2; f.SB1 = 77;
    for (int i = 1; i <= 5; ++i)
        f.Aufteilung[i] = i * 10;
    f.asgSettings[1] = QStringLiteral("3#40,50,60,#0,2,1,#1,1,0,");
    f.asgSettings[3] = QStringLiteral("x");
    f.asgSortSettings[2] = QStringLiteral("1;0");
    IniDocument ini;
    WriteFormular(f, ini, QStringLiteral("KompetenzFenster"));
    EXPECT_EQ(ini.ReadSection(QStringLiteral("KompetenzFenster")),
              (QStringList{"links", "oben", "Breite", "Höhe", "Zoomfaktor", "MenueAnzeige", "MenueSeite", "SB1",
                           "Aufteilung_1", "Aufteilung_2", "Aufteilung_3", "Aufteilung_4", "Aufteilung_5",
                           "Spalten_1", "Spalten_2", "Spalten_3", "Sortierung_1", "Sortierung_2", "Sortierung_3"}));
    // A false MenueAnzeige is stored as the text "0".
    EXPECT_EQ(ini.ReadString("KompetenzFenster", "MenueAnzeige", ""), "0");

    tFormular back;
    // The record goes to text and back, so the round trip covers the text form too. The lower-case
    // section name still finds "KompetenzFenster". The defaults 1 to 4 lose to the stored keys,
    // and 12/34/640/480 lies inside 1920x1080, so it stays unchanged.
    ReadFormular(back, IniDocument::fromText(ini.toText()), QStringLiteral("kompetenzfenster"), 1, 2, 3, 4,
                 QRect(0, 0, 1920, 1080));
    EXPECT_EQ(back, f);
}

TEST(WindowRecord, MissingSectionGivesDefaults)
{
    tFormular f;
    f.L = 999; // overwritten by the reader
    // With no section, position and size come from the four defaults passed in. The other fields
    // take the reader's own defaults: -1 for SB1 and each Aufteilung, true for MenueAnzeige, empty
    // strings.
    ReadFormular(f, IniDocument(), QStringLiteral("LogFenster"), 100, 110, 400, 300, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(f.L, 100);
    EXPECT_EQ(f.T, 110);
    EXPECT_EQ(f.W, 400);
    EXPECT_EQ(f.H, 300);
    EXPECT_EQ(f.ZoomFaktor, 0);
    EXPECT_TRUE(f.MenueAnzeige);
    EXPECT_EQ(f.MenueSeite, 0);
    EXPECT_EQ(f.SB1, -1);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(f.Aufteilung[i], -1);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(f.asgSettings[i].isEmpty());
        EXPECT_TRUE(f.asgSortSettings[i].isEmpty());
    }
}

TEST(WindowRecord, FitsStoredGeometryToTheDesktop)
{
    struct Case {
        const char* what;
        QRect desktop;
        int L, T, W, H;
        int wantL, wantT, wantW, wantH;
    };
    const QRect fullHd(0, 0, 1920, 1080);
    const QRect twoScreensLeft(-1920, 0, 3840, 1080); // second screen left of the first
    // The 80 % limit counts from the desktop's left edge: 0.8 × 1920 = 1536, so 1536 resets to 0
    // while 1535 stays, and 0.8 × 1080 = 864 moves top 900 to 0. On the shifted desktop the limit
    // is -1920 + 0.8 × 3840 = 1152, so 1600 moves to the left edge -1920. Zero or negative sizes
    // take the 640x480 passed to the fitter.
    const Case cases[] = {
        {"inside stays", fullHd, 100, 50, 800, 600, 100, 50, 800, 600},
        {"left beyond 80 % (lost second monitor)", fullHd, 2500, 50, 800, 600, 0, 50, 800, 600},
        {"left exactly at 80 %", fullHd, 1536, 50, 800, 600, 0, 50, 800, 600},
        {"left just below 80 %", fullHd, 1535, 50, 800, 600, 1535, 50, 800, 600},
        {"top beyond 80 %", fullHd, 10, 900, 800, 600, 10, 0, 800, 600},
        {"far left of the desktop", fullHd, -700, 10, 800, 600, 0, 10, 800, 600},
        {"partly left stays", fullHd, -500, 10, 800, 600, -500, 10, 800, 600},
        {"far above", fullHd, 10, -500, 800, 600, 10, 0, 800, 600},
        {"zero size takes defaults", fullHd, 10, 10, 0, 0, 10, 10, 640, 480},
        {"negative size takes defaults", fullHd, 10, 10, -5, -1, 10, 10, 640, 480},
        {"zero record: defaults, left at edge", fullHd, 0, 0, 0, 0, 0, 0, 640, 480},
        {"screen left of primary keeps window there", twoScreensLeft, -1800, 10, 800, 600, -1800, 10, 800, 600},
        {"beyond a shifted desktop", twoScreensLeft, 1600, 10, 800, 600, -1920, 10, 800, 600},
        {"no screens: size rule only", QRect(), 5000, 5000, 0, 0, 5000, 5000, 640, 480},
    };
    for (const Case& c : cases) {
        // Puts the case text into every failure message of this iteration.
        SCOPED_TRACE(c.what);
        tFormular f;
        f.L = c.L; f.T = c.T; f.W = c.W; f.H = c.H;
        // An empty desktop rect leaves the position as stored, so only the size rule applies
        // there.
        FitFormularToDesktop(f, c.desktop, 640, 480);
        EXPECT_EQ(f.L, c.wantL);
        EXPECT_EQ(f.T, c.wantT);
        EXPECT_EQ(f.W, c.wantW);
        EXPECT_EQ(f.H, c.wantH);
    }
}

} // namespace
