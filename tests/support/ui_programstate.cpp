// What the window layer keeps program-wide, put back after every case of the window suite
// (support/programstate.h): the save dialog of the export-format window, the start-up
// extensions and the grade grid's key operations.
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
        return std::function<void()>([save, erweiterungen, ops] {
            TFSaveTo::setSaveDialog(save);
            startupErweiterungen() = erweiterungen;
            gridKeyOps() = ops;
        });
    });
    return true;
}();

} // namespace
