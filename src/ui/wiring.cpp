#include "ui/wiring.h"

#include "core/anmeldung.h"
#include "ui/mainwindow.h"

namespace wlq {

void VerbindeProgrammteile(TFWLQ& window)
{
    (void)window;
    // Several connection files found: the user picks one path ('' when none is chosen).
    SetVerbindungsdateiAuswahl([](const QStringList& paths) -> QString {
        // TODO: the selection dialog once it is on the main line.
        return paths.size() == 1 ? paths.first() : QString();
    });
}

} // namespace wlq
