#include "ui/remarks/verbinden.h"

#include "core/remarks/floskeln.h"
#include "ui/main/mainwindow.h"
#include "ui/remarks/kaltormemo.h"
#include "ui/remarks/noteneingabehilfe.h"

namespace wlq {

void VerbindeBemerkungen(TFWLQ& window)
{
    // Several phrases fit an abbreviation: the teacher picks one in the selection window.
    SetFloskelAuswahl(FloskelAuswahlDialog());
    // The grade palette enters into the grade tab's grid.
    if (window.Leistungsdaten)
        SetNotenPaletteZiel(NotenPaletteZielFuer(*window.Leistungsdaten));
}

} // namespace wlq
