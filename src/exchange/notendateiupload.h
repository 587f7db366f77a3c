#pragma once
// The upload of the grade file ("Upload"): a copy encrypted for the school's public key goes
// into the server folder "upload", the teacher's own protected file into "sicherung", whose
// earlier copies are kept as nine generations.
//
// Server folders below the account's start folder: "upload" (the school's copies), "sicherung"
// (the teacher's copy <name> and its generations <base>.ba1 (newest) .. <base>.ba9 (oldest),
// base = the name up to its first "."), "download", "key", "prot"; the section file, the
// school key and the catalogue lists lie in the start folder.
//
// Order of the delivery: the section and time window are checked against the server's
// section file first, then the school's copy goes to "upload"; only a delivery that got this
// far rotates "sicherung" and puts the teacher's copy there. A refused or failed delivery
// leaves "sicherung" as it was.
#include "core/sicherung/notendateisicherung.h" // SicherungsBasis: the name up to its first "."
#include "core/state/records.h"

#include <QDateTime>
#include <QString>

namespace wlq {

class tFTPConnection;
struct ServerFenster;

// Rotates the server copies of FN's name in the remote folder Dir: <base>.ba9 is deleted,
// .ba8 .. .ba1 move up one, the copy itself becomes .ba1. Nothing happens when Dir holds no
// file of FN's name. Every existence test uses the one listing made first. Failures are
// reported by the operations and do not stop the rotation; true when every step succeeded.
bool RotateServerSicherung(tFTPConnection& con, const QString& Dir, const QString& FN);

// Whether `jetzt` lies within the delivery window, both ends included (an unset end, 0, lies
// before every moment).
bool ImZeitfenster(const tZeitFenster& zf, const QDateTime& jetzt);

// Downloads the section file again (reporting changes) and checks that the grade file
// belongs to that section and that now lies within its delivery window; each refusal is
// told to the teacher.
bool CheckNotendateiAbgabe(tFTPConnection& con, const ServerFenster& fenster);

// The school's copy: `kopie` is made anew (an old one removed first) as the grade file
// decrypted with the teacher's key and encrypted in place for `schulSchluessel`, readable by
// the owner only (0600). The grade file itself must be protected: a plain grade file is
// never copied. False (with the copy removed) when any step failed or the result is not a
// protected file.
bool ErzeugeUploadKopie(const QString& notenDatei, const QString& kopie, const QString& schulSchluessel);

// The action "Upload". Does nothing while data are being processed. Closes the grade file
// (missing-grades question), asks, makes the school's copy in TempPath, connects, delivers
// (see above), writes the server protocol and reopens the grade file on every path; the
// copy is deleted on every path.
void Action_NotendateiUploadExecute(tFTPConnection& con, const ServerFenster& fenster);

} // namespace wlq
