#pragma once
// The main window's actions of the grade grid: filters, sort orders, column choice, copy of
// a grade, print, export and re-reading the grade file.
namespace wlq {

class TFWLQ;

// Connects the actions to the window's grade tab (called by VerbindeProgrammteile).
void VerbindeLDAktionen(TFWLQ& window);

} // namespace wlq
