// The grade palette against a grade grid played by a small row list: the allowed buttons
// per row, what a click enters and where the grid moves, the labels, and the one palette's
// life from the first show to its close.
#include "ui/remarks/noteneingabehilfe.h"

#include "core/state/wlqdat.h"
#include "support/png.h"
#include "ui/remarks/remarkstest.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

struct Zeile {
    QString kursArt, jahrgang, note;
    bool gesperrt = false;
};

class NotenPaletteFenster : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        const QString T = FeldTrenner;
        const char* const noten[][2] = {{"1+", "15"}, {"1", "14"}, {"1-", "13"}, {"2+", "12"}, {"2", "11"},
                                        {"2-", "10"}, {"3+", "9"},  {"3", "8"},   {"3-", "7"},  {"4+", "6"},
                                        {"4", "5"},   {"4-", "4"},  {"5+", "3"},  {"5", "2"},   {"5-", "1"},
                                        {"6", "0"}};
        for (const auto& n : noten)
            WLQDat.slNoten2 << QString::fromUtf8(n[0]) + T + "b" + T + "z" + T + QString::fromUtf8(n[1]);
        WLQDat.slNoten = WLQDat.slNoten2;
        for (const char* c : {"NT", "E1", "E2", "E3", "NE", "AT", "NB"})
            WLQDat.slNoten << QString::fromUtf8(c) + T + "b" + T + "z" + T;
        WLQDat.NotenEingabeHilfe = true;
        WLQDat.NotenEingabeHilfeFenster = {};
        WLQDat.NotenEingabeHilfeFenster.L = 700;
        WLQDat.NotenEingabeHilfeFenster.T = 120;
        WLQDat.NotenEingabeHilfeFenster.W = 240;
        WLQDat.NotenEingabeHilfeFenster.H = 320;
        zeilen = {{"PUK", "07", "3"}, {"AGGT", "07", "E1"}, {"PUK", "07", "2", true}, {"LK1", "Q1", ""}};
        NotenPaletteZiel z;
        z.aktuelleZeile = [this]() -> std::optional<NotenPaletteZeile> {
            if (aktuell < 0)
                return std::nullopt;
            const Zeile& r = zeilen[aktuell];
            return NotenPaletteZeile{aktuell, r.kursArt, r.jahrgang, r.note};
        };
        z.darfBearbeiten = [this](int r) { return !zeilen[r].gesperrt; };
        z.eintragen = [this](int r, QString& w) {
            geschrieben << QString::number(r) + "=" + w;
            zeilen[r].note = w;
            return true;
        };
        z.weiter = [this](int r) {
            if (r == aktuell && aktuell + 1 < zeilen.size())
                ++aktuell;
        };
        vorher_ = SetNotenPaletteZiel(z);
    }
    void TearDown() override
    {
        CloseNotenEingabeHilfe();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetNotenPaletteZiel(vorher_);
        WLQDat = TWLQDat();
    }

    TfNotenEingabeHilfe* zeige(bool punkte = false)
    {
        const Zeile& r = zeilen[std::max(aktuell, 0)];
        ShowNotenEingabeHilfe(QStringLiteral("Adler, Anna"), r.note, punkte);
        QApplication::processEvents();
        return NotenEingabeHilfe();
    }
    static QStringList aktive(const TfNotenEingabeHilfe* p)
    {
        QStringList out;
        for (QPushButton* b : p->Knoepfe())
            if (b->isEnabled())
                out << b->text();
        return out;
    }

    QList<Zeile> zeilen;
    int aktuell = 0;
    QStringList geschrieben;

private:
    NotenPaletteZiel vorher_;
};

TEST_F(NotenPaletteFenster, ButtonsAllowedForTheRow)
{
    TfNotenEingabeHilfe* p = zeige();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Adler, Anna: 3"));
    const QStringList grundnoten = {"1+", "1", "1-", "2+", "2", "2-", "3+", "3", "3-", "4+", "4",
                                    "4-", "5+", "5", "5-", "6", "x"};
    EXPECT_EQ(aktive(p), grundnoten); // lower secondary without the extended grades
    // Enabled buttons are bold, grade rows in 70 % of the row height, 1 and 2 green, 5 and 6 red.
    const int zeilenHoehe = p->asgNoten->height() / 8 - 1;
    EXPECT_TRUE(p->Knopf("2")->font().bold());
    EXPECT_EQ(p->Knopf("2")->font().pointSize(), zeilenHoehe * 7 / 10);
    EXPECT_EQ(p->Knopf("2")->palette().color(QPalette::Active, QPalette::ButtonText), QColor(0, 128, 0));
    EXPECT_EQ(p->Knopf("6")->palette().color(QPalette::Active, QPalette::ButtonText), QColor(255, 0, 0));
    EXPECT_EQ(p->Knopf("x")->font().pointSize(), 10);
    EXPECT_FALSE(p->Knopf("NT")->font().bold());
    EXPECT_EQ(p->Knopf("NT")->font().pointSize(), 8);
    wlqtest::savePng(p, QStringLiteral("notenpalette_noten"));

    aktuell = 1; // AGGT
    zeige();
    EXPECT_EQ(aktive(p), (QStringList{"NT", "x", "E1", "E2", "E3"}));
    aktuell = 3; // upper secondary: every grade of the catalogue
    zeige();
    EXPECT_EQ(aktive(p).size(), 24);
    aktuell = 0;
    WLQDat.RZTUserDat.ZeigeErwNotenSI = true;
    zeige();
    EXPECT_EQ(aktive(p).size(), 24);
    aktuell = -1; // no grade row: nothing
    zeige();
    EXPECT_TRUE(aktive(p).isEmpty());
    EXPECT_EQ(NotenEingabeHilfe(), p); // one palette
}

TEST_F(NotenPaletteFenster, ClicksEnterAndMoveOn)
{
    TfNotenEingabeHilfe* p = zeige();
    p->Knopf("2-")->click(); // row 0: written, next row
    EXPECT_EQ(aktuell, 1);
    p->Knopf("E1")->click(); // row 1 holds E1 already: nothing written, still moves
    EXPECT_EQ(aktuell, 2);
    p->Knopf("1")->click();  // row 2 is locked: nothing written, moves on
    EXPECT_EQ(aktuell, 3);
    p->Knopf("1+")->click(); // the last row: written, stays
    EXPECT_EQ(aktuell, 3);
    p->Knopf("x")->click();  // deletes the grade
    EXPECT_EQ(geschrieben, (QStringList{"0=2-", "3=1+", "3="}));
    aktuell = -1;
    p->Knopf("1")->click(); // no grade row: nothing
    EXPECT_EQ(geschrieben.size(), 3);
}

TEST_F(NotenPaletteFenster, PointsLabelsAndTheMenu)
{
    // "1-" carries no points: no grade with 13 points.
    WLQDat.slNoten2[2] = QStringLiteral("1-") + FeldTrenner + "b" + FeldTrenner + "z" + FeldTrenner;
    WLQDat.slNoten[2] = WLQDat.slNoten2[2];
    aktuell = 3;
    TfNotenEingabeHilfe* p = zeige(true);
    ASSERT_TRUE(p->PktModus());
    QStringList texte;
    for (QPushButton* b : p->Knoepfe())
        texte << b->text();
    EXPECT_EQ(texte, (QStringList{"15", "14", "13", "12", "11", "10", "9", "8", "7", "6", "5", "4", "3", "2", "1",
                                  "NT", "0", "x", "E1", "E2", "E3", "NE", "AT", "NB"}));
    EXPECT_FALSE(p->Knoepfe()[2]->isEnabled()); // 13 points: no grade
    EXPECT_TRUE(p->Knoepfe()[4]->isEnabled());
    EXPECT_TRUE(p->Knopf("x")->isEnabled());
    wlqtest::savePng(p, QStringLiteral("notenpalette_punkte"));
    p->Knoepfe()[2]->click(); // disabled: nothing
    p->Knoepfe()[4]->click(); // "11": the catalogue's grade for 11 points
    EXPECT_EQ(geschrieben, QStringList{"3=2"});

    // The menu: "Noten" gives the grade labels back, "Punkte" the points.
    ASSERT_EQ(p->pmNoten->actions().size(), 2);
    EXPECT_EQ(p->miNoten->text(), QStringLiteral("Noten"));
    p->miNoten->trigger();
    EXPECT_FALSE(p->PktModus());
    EXPECT_EQ(p->Knoepfe()[2]->text(), QStringLiteral("1-"));
    EXPECT_TRUE(p->Knoepfe()[2]->isEnabled()); // refreshed at once: "1-" is no points value
    p->miPunkte->trigger();
    EXPECT_EQ(p->Knoepfe()[2]->text(), QStringLiteral("13"));
    EXPECT_FALSE(p->Knoepfe()[2]->isEnabled());
}

TEST_F(NotenPaletteFenster, OnePaletteFromShowToClose)
{
    TfNotenEingabeHilfe* p = zeige();
    p->activateWindow();
    QApplication::processEvents();
    ASSERT_TRUE(p->FensterIstAusgerichtet());
    EXPECT_EQ(p->pos(), QPoint(700, 120)); // the first activation takes the stored place
    EXPECT_EQ(p->size(), QSize(240, 320));
    aktuell = 1;
    ShowNotenEingabeHilfe(QStringLiteral("Eck, Emil"), QStringLiteral("E1"), true);
    EXPECT_EQ(NotenEingabeHilfe(), p);
    EXPECT_FALSE(p->PktModus()); // the label mode is taken at creation only
    EXPECT_EQ(p->windowTitle(), QStringLiteral("Eck, Emil: E1"));
    p->move(710, 130);
    p->resize(250, 330);
    p->close(); // by its close box
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(NotenEingabeHilfe(), nullptr);
    EXPECT_FALSE(WLQDat.NotenEingabeHilfe);
    EXPECT_EQ(WLQDat.NotenEingabeHilfeFenster.W, 250);
    EXPECT_EQ(WLQDat.NotenEingabeHilfeFenster.H, 330);
    CloseNotenEingabeHilfe(); // none there: nothing happens
    WLQDat.NotenEingabeHilfe = true;
    TfNotenEingabeHilfe* neu = zeige(true);
    ASSERT_TRUE(neu);
    EXPECT_TRUE(neu->PktModus());
}

} // namespace
