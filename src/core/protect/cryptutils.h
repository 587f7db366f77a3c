// core/protect: OpenPGP protection of the grade files and the teacher's key pair, in place
// and atomic, through RNP.
#pragma once
// OpenPGP protection of grade files and the teacher's key pair: the file routines (in place
// and atomic) and the teacher's grade files. The message format and the key pairs are
// described with the OpenPGP layer (pgp.h); where the rings are, and the kept rings of
// earlier pairs, in keyrings.h.
#include "core/protect/armor.h"
#include "core/protect/keyrings.h"
#include "core/protect/pgp.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// ---------------------------------------------------------------------------------------
// File routines of the program.

// The component's message shown after "Fehlermeldung: " when decryption failed; the
// component's "no appropriate key" report becomes the program's own text.
QString DecryptFehlertext(const QString& componentMessage);

// True when the target holds the protected message; the source is kept unless it is the
// target (same file, also under another name).
bool EncryptPGPDatei(const QString& source, const QString& target, const QString& publicKeyRing);
// True when the target holds the decrypted content.
bool DecryptPGPDatei(const QString& source, const QString& target, const QString& secretKeyRing,
                     const QString& passphrase);
// The same with several secret rings, tried in order until one holds a key the message is
// encrypted for: the first is the current ring (with the passphrase), the others are rings
// kept from earlier pairs. A kept ring that the passphrase does not open is offered to
// the old-passphrase question (keyrings.h). Errors are those of the current ring unless a
// kept ring fitted.
bool DecryptPGPDatei(const QString& source, const QString& target, const QStringList& secretKeyRings,
                     const QString& passphrase);
// True when "<baseName>.pkr" and "<baseName>.skr" were written. Shows the hourglass. Rings
// already there (also under another letter case) are first kept as a dated copy
// (keyrings.h); when they cannot be kept, nothing is generated.
bool CreatePGPSchluesselpaar(const QString& passphrase, const QString& userName, const QString& baseName);
// True when a test text survives encryption and decryption; the test file is deleted.
bool TestPGPSchluesselpaar(const QString& testFile, const QString& publicKeyRing,
                           const QString& secretKeyRing, const QString& passphrase);
// True for a file that holds an OpenPGP message, armoured or binary, recognised by its
// structure (message.h): it counts as protected, opening decrypts it, and nothing encrypts it
// a second time. A database or any other file is plain. A file that cannot be read is plain
// and reported.
bool IsPGPDatei(const QString& file);
// True for an OpenPGP message whose content is encrypted (not only signed, compressed or
// wrapped): the only form of a grade file that may leave the machine, be kept as a backup or
// take the place of the teacher's one.
bool IsVerschluesseltePGPDatei(const QString& file);

// In-place work: when source and target are one file (device and inode, so "./x", "a//b" and
// symlinks count), the file is renamed to "<file>_tmp" and read from there; the result is
// written under the file's name and the "_tmp" file removed, or renamed back on failure.
struct TmpDatei {
    bool ok = true;       // false: the file could not be moved aside (in use, read-only)
    bool inPlace = false;
    QString original;     // the file's own name (in place only)
    QDateTime lastWrite;  // of the file read, to the second; invalid when missing
    // In place: the new file takes the owner's part of the access rights of the one it
    // replaces (group and others get none). Not so for a decryption: plain content is
    // readable by its owner only (0600), whatever the protected file allowed.
    bool rechteBehalten = true;
};
TmpDatei PrepareTmpDatei(QString& source, QString& target);
void FinishTmpDatei(const TmpDatei& tmp, const QString& source, const QString& target, bool success);
// A "<file>_tmp" left by a crash is put back. Alone (the file itself missing) it is
// renamed back. Beside the file, the encrypted one of the two is kept, as it was whole on
// disk before either step removes anything: a plain file beside its encrypted "_tmp" is a
// decryption not yet confirmed on disk (the "_tmp" replaces it), an encrypted file beside a
// plain "_tmp" an encryption finished before the removal of its source (the plain "_tmp"
// goes). Both alike (both encrypted or both plain) are left as they are, and logged; so is
// a plain file another instance holds open. The content decides, not the name. A pending
// opening of this file (WarteAufEntschluesselung) is waited for first. True when the file
// was restored from its "_tmp".
bool RestoreTmpDatei(const QString& file);
// The same for every grade file and class overview of a folder: each "*.rzt_tmp" and
// "*.kd_tmp" (any case) whose file is missing is renamed back, so that the next search of
// the folder finds it. Returns how many were restored.
int RestoreTmpDateien(const QString& folder);
// True when both names denote one existing file (same device and inode).
bool IsSameFile(const QString& a, const QString& b);

// ---------------------------------------------------------------------------------------
// The teacher's grade files.

// Opening: a protected file is decrypted into the target (empty = the file itself) with
// the teacher's secret key and passphrase, or with a kept ring of an earlier pair of the
// teacher when the message was encrypted for that one; a plain file passes with True (and is copied to a
// different target, so that the target always holds the plain content). A "_tmp" left by an
// interrupted run is restored first. A message found inside the message (a file encrypted
// once more by an earlier version) is decrypted as well, up to kInnereNachrichten such layers.
inline constexpr int kInnereNachrichten = 3;
bool DecryptNotendatei(const QString& file, const QString& target = QString());
// The opening's form of DecryptNotendatei(file): a protected file is decrypted in place
// without waiting for the disk; making the plain file durable and removing the encrypted
// "_tmp" run on a worker (pendingsync.h) until WarteAufEntschluesselung(file). Every step
// that writes, closes, encrypts, copies or renames the file waits for it first. The form
// with the teacher's rings decrypts only what the teacher's public key can protect again
// (pgp::checkEncryptable); else the file stays as it is and the teacher is told why.
bool DecryptNotendateiZumOeffnen(const QString& file);
bool DecryptNotendateiZumOeffnen(const QString& file, const QString& secretKeyRing, const QString& passphrase);
// Waits for the worker of an opening's decryption of `file` (any name of it). True when
// none was pending or it finished. On failure the teacher is told as for a failed
// decryption ("Fehler beim Entschlüsseln der Datei", English detail to the log), the plain
// file is removed and the encrypted one is back under the file's name: False.
bool WarteAufEntschluesselung(const QString& file);
// The same for every pending one (at the program's end).
void EntschluesselungenAbwarten();
bool DecryptNotendatei(const QString& file, const QString& target, const QString& secretKeyRing,
                       const QString& passphrase);
// Closing: a plain file is encrypted into the target (empty = the file itself) for the
// teacher's public key; an OpenPGP message (IsPGPDatei) passes with True, never encrypted a
// second time.
bool EncryptNotendatei(const QString& file, const QString& target = QString());
bool EncryptNotendatei(const QString& file, const QString& target, const QString& publicKeyRing);

// Logic of the main-window action "Entschlüsseln" after the save dialog: closes the grade
// file (which protects it), writes a decrypted copy to `chosen` unless that is the grade file
// itself, and opens the grade file again. Returns whether the grade file is open again.
bool NotendateiDecryptExecute(const QString& notenDatei, const QString& chosen,
                              const std::function<void()>& closeGradeFile,
                              const std::function<bool()>& openGradeFile);
bool NotendateiDecryptExecute(const QString& notenDatei, const QString& chosen,
                              const std::function<void()>& closeGradeFile,
                              const std::function<bool()>& openGradeFile,
                              const QString& secretKeyRing, const QString& passphrase);

} // namespace wlq
