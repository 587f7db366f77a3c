/*
 * Wires the main window's about and update actions to ShowAbout and RunUpdate. It also installs
 * the hook the update uses to close the grade file.
 */
#include "ui/about/verbinden.h"

#include "core/data/datamodule.h"
#include "core/state/wlqdat.h"
#include "ui/about/about.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"

namespace wlq {

void VerbindeAbout(TFWLQ& window)
{
    window.actions()->connectHandler(QStringLiteral("Action_AboutShow"), [&window] { ShowAbout(&window); });
    window.actions()->connectHandler(QStringLiteral("Action_ModulUpdateCheck"), [&window] { RunUpdate(&window); });
    // The grids let go of the file before the data module closes and protects it.
    TAbout::setNotendateiSchliessen([&window] {
        // When no file is open, the hook reports success.
        if (!dmWLQ || !dmWLQ->IsOpen())
            return true;
        if (window.Leistungsdaten)
            window.Leistungsdaten->SchliesseNotendatei();
        window.LD_Gelesen = false;
        WLQDat.IsOpenDBRZT = false;
        // Returns true unless the data module reports that the file stayed unprotected.
        return dmWLQ->CloseDBRZT(false) != TSchliessErgebnis::NichtGeschuetzt;
    });
}

} // namespace wlq
