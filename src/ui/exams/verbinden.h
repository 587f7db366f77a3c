#pragma once
// Connects the central-exam window and the class overview to the main window's actions.
namespace wlq {

class TFWLQ;

// The main window's action "Zentr. Prf.": nothing without central-exam rows; after the window
// the rows are read again from the file when anything was written.
void Action_ZentralePruefungenExecute(TFWLQ& w);

void VerbindePruefungen(TFWLQ& window);

} // namespace wlq
