#pragma once
// The main window's "Formulardruck" and the report parts of the start-up.
namespace wlq {

class TFWLQ;

// Reads the grade rows, their part grades and the class teacher's pupils of the open grade
// file again through the data module (so a report prints what is in the file now), then
// opens the report explorer, with the page "Klassenleitung" when the main window shows its
// class-teacher button. Without an open grade file it does nothing (the action is off then).
void Action_FormulardruckExecute(TFWLQ& window);

// Connects "Formulardruck" (enabled only while a grade file is open) and adds the start-up step that writes the report templates into
// the templates folder when they are missing.
void InstallFormulardruck(TFWLQ& window);

} // namespace wlq
