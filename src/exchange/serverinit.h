#pragma once
// The action "Notenserver": the whole exchange with the grade server in eight steps shown in
// the step window - connection data, connection with the certificate trust, the section
// data, the grade files, the school's key, the teacher's key, the class overviews and the
// catalogue lists.
//
// The errors of the run's server operations are gathered, not shown one by one: a step in
// which one was reported, or whose own outcome is wrong (a listing that failed, a file that
// did not come), ends in red, and a run with such a step ends in one message "Zugriff auf
// Notenserver NICHT erfolgreich" that names the failed steps and the first errors (all are
// in the log), never in a success text; its first-run flag (NeuInst) stays set so that the
// next start tries again. A failed section download ends the run after step 3. Escape or
// the step window's close box end the whole run at once, without a further message, as a
// declined certificate does. The school's key is
// taken from the server only after its fingerprint was compared with the one the program
// has; a different key needs the teacher's "Ja" (both fingerprints shown) and is logged
// either way.
#include <QString>

namespace wlq {

class tFTPConnection;
struct ServerFenster;

// The step texts, as the step window shows them first.
inline const QString kInitTitel = QStringLiteral("Initialisierung: Zugriff auf Notenserver");

// Fetches "schule.pkr" from the start folder when the server's is newer (or there is none
// here) and takes it after the fingerprint check; true when a key was taken.
bool LadeSchulSchluessel(tFTPConnection& con);

void Action_NotenServerConnectExecute(tFTPConnection& con, const ServerFenster& fenster);

} // namespace wlq
