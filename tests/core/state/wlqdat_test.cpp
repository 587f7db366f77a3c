#include "core/state/wlqdat.h"

#include <gtest/gtest.h>

using namespace wlq;

// The state before start-up: zero everywhere except the few program-load values. The
// settings reader's defaults (font size 9, colours, window geometry) are not start values:
// a settings file that cannot be read must leave zeros behind.
TEST(WLQDat, StartValues)
{
    const TWLQDat d;
    EXPECT_TRUE(d.OnlineModus);
    EXPECT_TRUE(d.WLQModus);
    EXPECT_FALSE(d.RZTModus);
    EXPECT_FALSE(d.IsOpenDBRZT);
    EXPECT_EQ(d.RZTFileModus.FN, "");
    EXPECT_FALSE(d.RZTFileModus.Crypted);
    EXPECT_EQ(d.RZTFileModus.ZWPara, (tZipWriterPara{"", 8, 6, false}));
    EXPECT_EQ(d.LAPara.NoEdit, tNoEdit{});
    EXPECT_FALSE(d.LAPara.NoEdit.RO);
    EXPECT_EQ(d.KDel, u'|');
    EXPECT_EQ(d.ADel, u'|');

    EXPECT_EQ(d.FontSize, 0);
    EXPECT_EQ(d.TLSAuswahl, "");
    EXPECT_EQ(d.Design, 0);
    EXPECT_EQ(d.ZeilenwechselFarbe, 0u);
    EXPECT_EQ(d.BildschirmFont, "");
    EXPECT_FALSE(d.MSpalteAnzeigen);
    for (const tFormular* f : {&d.Formularfenster, &d.LogFenster, &d.LDImpSZFenster})
        EXPECT_EQ(*f, tFormular{});
    EXPECT_EQ(d.Formularfenster.Aufteilung[1], 0);
    EXPECT_EQ(d.NotenDateiFN, "");
    EXPECT_EQ(d.Lehrer, tLehrer{});
    EXPECT_EQ(d.dicKSchueler.Count(), 0);
    EXPECT_TRUE(d.lstLeistungen.isEmpty());
}

TEST(WLQDat, ProgramWideVariables)
{
    EXPECT_EQ(FeldTrenner, QString::fromUtf8(" \xE2\x80\x94 "));
    EXPECT_EQ(FeldTrenner.size(), 3);
    EXPECT_EQ(FeldTrenner.at(1).unicode(), 0x2014);
    EXPECT_EQ(ListenTrenner, u'|');
    EXPECT_FALSE(VerarbeitungAktiv);
    EXPECT_EQ(LetzteAuswahl, "");
    EXPECT_EQ(ServerDateiDatum, "");
    EXPECT_EQ(ServerDateiDatum2, "");
    EXPECT_EQ(IconDat.DBFN, "");
    EXPECT_FALSE(IconDat.DBExist);
    EXPECT_EQ(IconDat.ColID, 0);
    EXPECT_EQ(ModulStartParameter, tModulStartParameter{});
    EXPECT_EQ(ExportFormat.Format, QChar());
}
