#include "ui/import/verbinden.h"

#include "core/data/datamodule.h"
#include "core/data/datensatzzugriff.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/import/ldimportfenster.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "widgets/grid/grid.h"

#include <memory>

namespace wlq {

void VerbindeLDImport(TFWLQ& window)
{
    window.actions()->connectHandler(QStringLiteral("Action_LDImport"), [&window] {
        // The grades as the file holds them now; the main grid's rows (class, name, subject,
        // course, course type) for the learning-group format.
        if (dmWLQ && dmWLQ->IsOpen())
            dmWLQ->GetlstLeistungsdaten(WLQDat.lstLeistungen);
        QStringList zeilen;
        if (LeistungsdatenWidget* ld = window.Leistungsdaten) {
            const Grid* g = ld->asgLeistungsdaten;
            const tSpalten& sp = WLQDat.Spalten;
            for (int i = 0; i < g->shownRowCount(); ++i) {
                const int r = g->realRow(i);
                zeilen << QStringList{g->cell(r, sp.Klasse), g->cell(r, sp.VNName), g->cell(r, sp.Fach),
                                      g->cell(r, sp.Kurs), g->cell(r, sp.Art)}
                              .join(FeldTrenner);
            }
        }
        std::unique_ptr<JetDatensatzZugriff> zugriff;
        if (dmWLQ && dmWLQ->IsOpen())
            zugriff = std::make_unique<JetDatensatzZugriff>(&dmWLQ->conRZT.Db());
        const bool gespeichert
            = ShowLDImport(zeilen, WLQDat.LDImportPara, WLQDat.LDImportFenster, zugriff.get(), &window);
        zugriff.reset(); // the file is closed and opened again below
        if (gespeichert && window.notendatei.open)
            window.notendatei.open(WLQDat.NotenDateiFN, true);
    });
}

} // namespace wlq
