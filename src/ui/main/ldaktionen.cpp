#include "ui/main/ldaktionen.h"

#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"

#include <QToolButton>

namespace wlq {

void VerbindeLDAktionen(TFWLQ& window)
{
    LeistungsdatenWidget* ld = window.Leistungsdaten;
    WLQActions* a = window.actions();
    const auto verbinde = [a](const char* name, std::function<void()> fn) {
        a->connectHandler(QString::fromLatin1(name), std::move(fn));
    };
    verbinde("Action_LDFilterCreate", [ld] { ld->Action_LDFilterCreateExecute(); });
    verbinde("Action_LDFilterLerngruppe", [ld] { ld->Action_LDFilterLerngruppeExecute(); });
    verbinde("Action_LDFilterDelete", [ld] { ld->Action_LDFilterDeleteExecute(); });
    verbinde("Action_LDSortNameFach", [ld] { ld->Action_LDSortExecute(LDSortierung::NameFach); });
    verbinde("Action_LDSortFachName", [ld] { ld->Action_LDSortExecute(LDSortierung::FachName); });
    verbinde("Action_LDSortKlasseName", [ld] { ld->Action_LDSortExecute(LDSortierung::KlasseName); });
    verbinde("Action_LDSortKlasseFach", [ld] { ld->Action_LDSortExecute(LDSortierung::KlasseFach); });
    verbinde("Action_LDSpaltenWaehlen", [ld] { ld->Action_LDSpaltenWaehlenExecute(); });
    verbinde("Action_NoteCopy", [ld] { ld->Action_NoteCopyExecute(); });
    verbinde("Action_LDPrint", [ld] { ld->Action_LDPrintExecute(); });
    verbinde("Action_LDExport", [ld] { ld->Action_LDExportExecute(); });
    // "Bearbeiten": the lists read again from the open file and the grids filled anew (with
    // no file open, the file is opened first).
    verbinde("Action_LDEdit", [&window] {
        if (window.notendatei.open)
            window.notendatei.open(WLQDat.NotenDateiFN, false);
    });
    ld->umgebung().druckFenster = [&window] { return static_cast<QWidget*>(&window); };
    // The ribbon's "Löschen" of the filter group is there only while a filter is set.
    auto* loeschen = window.findChild<QToolButton*>(QStringLiteral("btn_Action_LDFilterDelete"));
    ld->umgebung().filterGesetzt = [loeschen](bool gesetzt) {
        if (loeschen)
            loeschen->setVisible(gesetzt);
    };
    if (loeschen)
        loeschen->setVisible(ld->asgLeistungsdaten->filtered());
}

} // namespace wlq
