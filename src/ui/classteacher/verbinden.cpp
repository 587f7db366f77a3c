/*
 * Registers the handlers of the main window's actions "Klassenleitung" and "Fördermaßnahmen"; both
 * do nothing unless a grade file is open. The first opens the class-teacher window. The second
 * needs a current row on the grade tab and passes that row's data, its index and whether the
 * class-teacher button is showing to the support-measures window. In either case the grade file is
 * closed after a read error.
 */
#include "ui/classteacher/verbinden.h"

#include "core/state/wlqdat.h"
#include "ui/classteacher/fmregeln.h"
#include "ui/classteacher/foerdermassnahmen.h"
#include "ui/classteacher/klassenleitung.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "widgets/grid/grid.h"

#include <QToolButton>

namespace wlq {

void VerbindeKlassenleitung(TFWLQ& window)
{
    WLQActions* a = window.actions();
    a->connectHandler(QStringLiteral("Action_KlassenArbeitenEdit"), [&window] {
        if (!WLQDat.IsOpenDBRZT)
            return;
        bool lesefehler = false;
        ShowKlassenLeitung(&lesefehler);
        // Only a read error leads to closing the file; whether anything was written is not used
        // here.
        if (lesefehler)
            window.NotendateiNachLesefehlerSchliessen();
    });
    a->connectHandler(QStringLiteral("Action_FoerdermassnahmenEdit"), [&window] {
        LeistungsdatenWidget* ld = window.Leistungsdaten;
        if (!WLQDat.IsOpenDBRZT || !ld)
            return;
        const int zeile = ld->asgLeistungsdaten->currentRealRow();
        tLeistung l;
        if (zeile < 0 || !ld->GetLeistung(zeile, l))
            return; // no grade row
        // A missing button counts the same as a hidden one, so the flag passed on is false in both
        // cases.
        const auto* kl = window.findChild<QToolButton*>(QStringLiteral("btn_Action_KlassenArbeitenEdit"));
        if (!ShowFoerderMassnahmen(FMMetaAusLeistung(l, ld->GetLeistungIndex(zeile), kl && !kl->isHidden()),
                                   WLQDat.FoerderMassnahmenFenster))
            window.NotendateiNachLesefehlerSchliessen();
    });
}

} // namespace wlq
