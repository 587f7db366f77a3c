#include "ui/remarks/verbinden.h"

#include "core/remarks/floskeln.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/kompetenzen.h"
#include "ui/remarks/noteneingabehilfe.h"

namespace wlq {

void VerbindeBemerkungen(TFWLQ& window)
{
    // Several phrases fit an abbreviation: the teacher picks one in the selection window.
    SetFloskelAuswahl(FloskelAuswahlDialog());
    if (!window.Leistungsdaten)
        return;
    LeistungsdatenWidget& ld = *window.Leistungsdaten;
    // The grade palette enters into the grade tab's grid.
    SetNotenPaletteZiel(NotenPaletteZielFuer(ld));

    // The grade tab's remark and competence operations open the editors; the grade tab
    // checks the cell's locks and stores what comes back.
    LDUmgebung& env = ld.umgebung();
    env.editKaltorMemo = [](const KaltorMemoAufruf& a, QString& text) {
        // The row's pupil (AktuellerSchueler) fills the placeholders.
        return ShowEditKaltorMemo(a.caption, text, WLQDat.slFloskelgruppen, WLQDat.slFloskeln, AktuellerSchueler,
                                  a.extraGruppe, a.kontext, a.maxZeichen, a.fontSize, a.speichern);
    };
    env.showKompetenzen = [](const QString& caption, QStringList& liste, bool nurLesen,
                             const std::function<bool(const QStringList&)>& speichern) {
        return ShowKompetenzen(caption, liste, WLQDat.KDel, nurLesen, WLQDat.KompetenzFenster, speichern);
    };
    env.showNotenEingabeHilfe = ShowNotenEingabeHilfe;
    env.closeNotenEingabeHilfe = CloseNotenEingabeHilfe;
}

} // namespace wlq
