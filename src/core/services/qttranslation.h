#pragma once
// Qt's own texts in German: the file dialogs ("Speichern unter"), the context menu of every
// text field ("Rückgängig", "Ausschneiden" ...), the print and colour dialogs. They come from
// Qt's German translation catalogues, which the set-up installs.

namespace wlq {

// Installs Qt's German catalogue into the running application (once; a second call only
// reports whether it is installed). False when the catalogue is not found: Qt's texts then
// stay English and the reason goes to the log.
bool InstallQtTranslations();
// Takes the catalogue out again (tests restore the English texts with it).
void RemoveQtTranslations();

} // namespace wlq
