#pragma once
// The key actions of the main window ("Schlüssel erzeugen", "Schlüssel Upload", "Schlüssel
// testen") and the key check of the start-up. `paarErzeugt` is the main window's
// SchluesselPaarErzeugt: a pair generated in this run and not yet on the server.
//
// A pair is never deleted: generating a new one keeps the old rings (keyrings.h), also
// where the start-up replaces a pair whose passphrase the teacher does not know.
#include <functional>

namespace wlq {

class TFWLQ;
class tFTPConnection;

// "Schlüssel erzeugen". An existing pair with a stored passphrase is replaced only after
// "Neues Paar erzeugen?"; with a stored passphrase the pair is generated without a dialog
// (paarErzeugt := success); without one the key dialog takes a new passphrase and
// generates, and on OK the settings are written (with the passphrase) and paarErzeugt :=
// true.
void Action_PGPKeyGenExecute(bool& paarErzeugt);

// "Schlüssel testen": the local pair, then (online) the server's copy of the public key in
// "key" against the local secret key. con is used only online.
void Action_KeyTestExecute(tFTPConnection& con);

// "Schlüssel Upload": the public key into the server folder "key" (offering a new pair when
// there is none). A successful upload clears paarErzeugt.
void Action_PubKeyUploadExecute(tFTPConnection& con, bool& paarErzeugt);

// Start-up: a pair without a stored passphrase asks for the passphrase (which must open
// the secret key) or offers a new pair; no pair at all generates one. False when the
// program must stop ("Programm angehalten!"): the teacher declined, or still no usable pair.
bool SchluesselPruefung(bool& paarErzeugt);

// Connects the key actions of the window, "Zeige Leistungsdaten auf dem Notenserver"
// (uploadergebnis.h) and the start-up's key check; the connection object is the window's.
void InstallSchluesselAktionen(TFWLQ& window);

} // namespace wlq
