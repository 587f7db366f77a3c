#pragma once
// The action "Notenserver": the whole exchange with the grade server in eight steps shown in
// the step window - connection data, connection with the certificate trust, the section
// data, the grade files, the school's key, the teacher's key, the class overviews and the
// catalogue lists.
//
// A failed section download ends the run after step 3 in red: no success message, and the
// first-run flag (NeuInst) stays set so that the next start tries again. The school's key is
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
