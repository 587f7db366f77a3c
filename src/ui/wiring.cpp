#include "ui/wiring.h"

#include "core/anmeldung.h"
#include "ui/auswahl.h"
#include "ui/mainwindow.h"

namespace wlq {

void VerbindeProgrammteile(TFWLQ& window)
{
    (void)window;
    // Several connection files found: the user picks one path ('' when none is chosen).
    SetVerbindungsdateiAuswahl([](const QStringList& paths) -> QString {
        QString result;
        ShowAuswahl(paths, QStringLiteral("Verbindungsdatei zum Notenserver wählen"), QString(),
                    QStringLiteral("Datei"), false, -3, {}, {}, {}, {}, 0, 0, false, result);
        return result;
    });
}

} // namespace wlq
