#pragma once
// The learning-section file "lernabschnittsdaten.dat": fetched from the start folder of the
// grade server when asked, read into LAPara, the changes told to the teacher, and then a
// grade file of the (perhaps new) section made sure of.
#include "core/state/records.h"
#include "core/state/wlqdat.h"

#include <QString>

#include <functional>

namespace wlq {

class tFTPConnection;

// The change report after a download, '' when nothing the teacher must know changed.
// `alt` is the section known before ("Abschnitt" or "SchulJahr" -1: none known yet).
QString LernabschnittAenderungen(const tLAPara& alt, const tLAPara& neu);

// Download: fetch the file from the server (keeping the server's date) and report changes;
// con must then be set. Melden: the grade-file choice reports a cancelled pick list.
// notendateiSchliessen: the main window's close action of the grade file, run when the
// chosen grade file changed.
//
// The downloaded file goes to "<file>.neu" first and replaces the local file only once it
// reads; a file that does not read (here or at start-up) leaves LAPara as it was and
// answers false. True when the section data were read and a grade file is set (or there is
// none of the section to choose from).
bool LoadLernabschnittsdaten(tFTPConnection* con, TWLQDat& Dat, bool Download, bool Melden,
                             const std::function<void()>& notendateiSchliessen = {});

} // namespace wlq
