// The main window's actions "Klassenleitung" and "Fördermaßnahmen" on an open grade file:
// each opens its window; the support measures are those of the grade grid's current pupil,
// with the row's position kept apart from the pupil's id.
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "widgets/grid/grid.h"

#include "klassenleitungtest.h"

#include <QAction>
#include <QToolButton>

using namespace wlq;

namespace {

class KlassenleitungAktionen : public wlqtest::KlassenleitungDatei {
protected:
    void SetUp() override
    {
        KlassenleitungDatei::SetUp();
        if (HasFatalFailure())
            return;
        // The main window opens the file itself.
        WLQDat.NotenCheck = false;
        dm->CloseDBRZT(false);
        w = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*w);
        w->SetActionsEnabled(true);
        w->show();
        w->notendatei.open(rzt, false);
        ASSERT_TRUE(WLQDat.IsOpenDBRZT);
    }
    void TearDown() override
    {
        SetKlassenLeitungRunner({});
        SetFoerderMassnahmenRunner({});
        w.reset();
        startupErweiterungen() = StartupErweiterungen{};
        KlassenleitungDatei::TearDown();
    }
    std::unique_ptr<TFWLQ> w;
};

TEST_F(KlassenleitungAktionen, ActionsOpenTheirWindows)
{
    int kl = 0;
    SetKlassenLeitungRunner([&](TFKL& d) {
        ++kl;
        EXPECT_EQ(d.asgKL->rowCount(), schueler.size());
    });
    QAction* klAktion = w->actions()->get(QStringLiteral("Action_KlassenArbeitenEdit"));
    ASSERT_TRUE(klAktion && klAktion->isEnabled());
    klAktion->trigger();
    EXPECT_EQ(kl, 1);

    Grid* g = w->Leistungsdaten->asgLeistungsdaten;
    ASSERT_GT(g->shownRowCount(), 1);
    const int zeile = g->realRow(1);
    g->setCurrent(zeile, 1);
    tLeistung l;
    ASSERT_TRUE(w->Leistungsdaten->GetLeistung(zeile, l));
    int fm = 0;
    SetFoerderMassnahmenRunner([&](TfFM& d) {
        ++fm;
        EXPECT_EQ(d.FMMeta.S_GUID, l.S_GUID);
        EXPECT_EQ(d.FMMeta.Schueler_ID, w->Leistungsdaten->GetLeistungIndex(zeile));
        EXPECT_EQ(d.FMMeta.KLehrer_ID, WLQDat.Lehrer.ID); // the file has class-teacher rows
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Fördermaßnahmen - ") + l.NachVorName);
    });
    w->actions()->get(QStringLiteral("Action_FoerdermassnahmenEdit"))->trigger();
    EXPECT_EQ(fm, 1);
}

} // namespace
