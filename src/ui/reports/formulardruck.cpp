#include "ui/reports/formulardruck.h"

#include "core/data/datamodule.h"
#include "core/report/vorlagen.h"
#include "core/state/wlqdat.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/reports/explorerdruck.h"

#include <QToolButton>

namespace wlq {

void Action_FormulardruckExecute(TFWLQ& window)
{
    // The reports print what the open grade file holds; without one there is nothing to print.
    if (!WLQDat.IsOpenDBRZT || !dmWLQ || !dmWLQ->IsOpen())
        return;
    dmWLQ->GetlstLeistungsdaten(WLQDat.lstLeistungen);
    dmWLQ->GetlstTeilLeistungsdaten(WLQDat.lstTeilLeistungen);
    dmWLQ->GetdicKSchueler(WLQDat.dicKSchueler);
    const auto* klassenLeitung = window.findChild<QToolButton*>(QStringLiteral("btn_Action_KlassenArbeitenEdit"));
    ShowExplorerDruck(klassenLeitung && !klassenLeitung->isHidden(), &window);
}

void InstallFormulardruck(TFWLQ& window)
{
    window.actions()->connectHandler(QStringLiteral("Action_Formulardruck"),
                                     [&window] { Action_FormulardruckExecute(window); });
    window.actions()->setBedingung(QStringLiteral("Action_Formulardruck"),
                                   [] { return WLQDat.IsOpenDBRZT && dmWLQ && dmWLQ->IsOpen(); });
    // Once the folders are known: the templates a new report file is copied from.
    StartupErweiterungen& ext = startupErweiterungen();
    ext.listenLaden = [vorher = ext.listenLaden] {
        if (vorher)
            vorher();
        report::InstallReportVorlagen(WLQDat.VorlagenPath);
    };
}

} // namespace wlq
