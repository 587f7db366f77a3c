/*
 * Wires both exam windows to the main window's named actions; the central-exam action opens its
 * window only when rows exist, and reloads them after a write.
 */
#include "ui/exams/verbinden.h"

#include "core/data/datamodule.h"
#include "core/data/zpleistungen.h"
#include "core/state/wlqdat.h"
#include "ui/exams/klassenuebersicht.h"
#include "ui/exams/zentralepruefungen.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"

namespace wlq {

void Action_ZentralePruefungenExecute(TFWLQ& w)
{
    if (WLQDat.dicZPLeistungen.isEmpty())
        return;
    // Reloads only when the window reports a write and a data module exists.
    if (ShowZentralePruefungen() && dmWLQ)
        LadeZPLeistungsdaten(*dmWLQ, WLQDat.dicZPLeistungen);
    w.UpdateStatusBar();
}

void VerbindePruefungen(TFWLQ& window)
{
    // The lambdas capture the main window by reference, so it must outlive its action handlers.
    window.actions()->connectHandler(QStringLiteral("Action_ZentralePruefungen"),
                                     [&window] { Action_ZentralePruefungenExecute(window); });
    window.actions()->connectHandler(QStringLiteral("Action_KlassenUebersichtZeigen"),
                                     [&window] { Action_KlassenUebersichtZeigenExecute(window); });
}

} // namespace wlq
