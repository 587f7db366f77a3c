// What the window layer keeps program-wide, put back after every case of the window suite
// (support/programstate.h): the save dialog of the export-format window, the start-up
// extensions, the grade grid's key operations and what a close during network work tells.
#include "exchange/netzlauf.h"
#include "support/programstate.h"
#include "ui/dialogs/saveto.h"
#include "ui/gradetab/gridkeys.h"
#include "ui/main/startup.h"

namespace {

const bool registered = [] {
    using namespace wlq;
    wlqtest::AddProgramStateStep([] {
        TFSaveTo::SaveDialog save = TFSaveTo::setSaveDialog({});
        TFSaveTo::setSaveDialog(save);
        const StartupErweiterungen erweiterungen = startupErweiterungen();
        const GridKeyOps ops = gridKeyOps();
        SchliessenWaehrendNetzarbeit schliessen = SetSchliessenWaehrendNetzarbeit({});
        SetSchliessenWaehrendNetzarbeit(schliessen);
        return std::function<void()>([save, erweiterungen, ops, schliessen] {
            TFSaveTo::setSaveDialog(save);
            startupErweiterungen() = erweiterungen;
            gridKeyOps() = ops;
            SetSchliessenWaehrendNetzarbeit(schliessen);
        });
    });
    return true;
}();

} // namespace
