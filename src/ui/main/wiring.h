#pragma once
// Connects the main window to the program parts that serve it: the selection dialog of the
// sign-on, the export-format window of grid exports, the grade grids' file operations and
// the start-up extensions.
namespace wlq {
class TFWLQ;
void VerbindeProgrammteile(TFWLQ& window);
} // namespace wlq
