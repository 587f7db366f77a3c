// A reader of the open grade file that fails (a column the file lacks) closes and protects
// the file and opens no window: the class-teacher window and the support measures on files
// made by tools/wlq-sample without one of their columns, through the main window's actions.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "widgets/grid/grid.h"

#include "support/demolauf.h"

#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

class Lesefehler : public wlqtest::DemoLauf {
protected:
    void TearDown() override
    {
        SetKlassenLeitungRunner({});
        SetFoerderMassnahmenRunner({});
        DemoLauf::TearDown();
    }
};

TEST_F(Lesefehler, AFailingReaderClosesAndProtectsTheFileAndOpensNoWindow)
{
    struct Fall {
        const char* name;
        const char* spalte; // left out of the file
        const char* aktion;
        QString tabelle;    // the table named in the message
    };
    const Fall faelle[] = {
        {"class teacher, IstKlassenlehrer", "Kopfnoten.IstKlassenlehrer", "Action_KlassenArbeitenEdit",
         QStringLiteral("Kopfnoten")},
        {"class teacher, SumFehlstd", "Kopfnoten.SumFehlstd", "Action_KlassenArbeitenEdit", QStringLiteral("Kopfnoten")},
        {"support measures, Klasse", "Foerdermassnahmen.Klasse", "Action_FoerdermassnahmenEdit",
         QStringLiteral("Foerdermassnahmen")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        legeDemoAn(QStringLiteral("lesefehler/") + QString::fromLatin1(f.aktion), {},
                   {QStringLiteral("--without-column"), QString::fromLatin1(f.spalte)});
        int fenster = 0;
        SetKlassenLeitungRunner([&](TFKL&) { ++fenster; });
        SetFoerderMassnahmenRunner([&](TfFM&) { ++fenster; });
        ASSERT_TRUE(start());
        ASSERT_TRUE(dm->IsOpen());
        ASSERT_GT(grid()->rowCount(), 0);
        grid()->setCurrent(grid()->realRow(0), WLQDat.Spalten.Noten);
        dialogs.clearShown();
        dialogs.answer(mrOK);
        window->actions()->get(QString::fromLatin1(f.aktion))->trigger();
        EXPECT_EQ(fenster, 0) << "no window on an unreadable file";
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_TRUE(dialogs.last().instruction.contains(f.tabelle)) << qPrintable(dialogs.last().instruction);
        EXPECT_FALSE(dm->IsOpen());
        EXPECT_FALSE(WLQDat.IsOpenDBRZT);
        EXPECT_EQ(grid()->rowCount(), 0);
        EXPECT_TRUE(IsPGPDatei(rzt));
        EXPECT_EQ(QDir(sv + QStringLiteral("/Noten")).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("mue_2025_1.rzt")),
                  QStringList{QStringLiteral("mue_2025_1.rzt")});
        WLQDat.NotenCheck = false;
        window->close();
        window.reset();
        SetKlassenLeitungRunner({});
        SetFoerderMassnahmenRunner({});
    }
}

} // namespace
