#pragma once
// Connects the import window to the main window's action "Import".
namespace wlq {

class TFWLQ;

void VerbindeLDImport(TFWLQ& window);

} // namespace wlq
