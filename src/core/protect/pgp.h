#pragma once
// The OpenPGP layer (RNP): protecting and opening files, the teacher's key pair, detached
// signatures. No dialogs; failures come back as German text.
//
// A grade file at rest is an ASCII-armoured OpenPGP message encrypted for the teacher's own
// key; while the program has it open it is the plain database under the same name. The
// message format (what the school's side and gpg read back):
//   - armour written by us: "-----BEGIN PGP MESSAGE-----", exactly one header line
//     "Version: WLQ-Admin", an empty line, radix-64 in 64-column lines, "=" + CRC-24,
//     "-----END PGP MESSAGE-----", lines ending in CR LF;
//   - one public-key encrypted session key for the first key of the key ring, CAST5,
//     integrity-protected data with MDC, no compression, no signature;
//   - literal data in binary mode named after the file read ("<name>_tmp" for in-place work)
//     and dated at encryption time.
// Reading accepts any OpenPGP message for the teacher's key, armoured (any header lines,
// blanks around the lines) or binary, compressed or not: what another program encrypted opens
// as well, and is written back in the form above when it is closed.
//
// Key pairs: one RSA 1024 v4 primary key, no subkey, no expiry, one user id (the teacher id)
// marked primary, secret material protected with the passphrase (CAST5, SHA-1 S2K), saved as
// binary rings "<base>.pkr" (public) and "<base>.skr" (secret).
#include "core/protect/rnpfehler.h"

#include <QDateTime>
#include <QString>

namespace wlq {

namespace pgp {

struct Result {
    bool ok = false;
    QString error;            // the component's message; empty when ok
    bool noFittingKey = false; // decryption: no secret key of the ring fits the message
    bool badPassphrase = false; // the secret key fits but the passphrase does not open it
    QString detail;           // the library's English name of the failure, for the log
};

// Encrypts the file `readPath` into `targetPath` for the first key of `publicRing`. The
// literal packet carries `literalName` and `when`. The target is replaced atomically: on
// failure an existing target is untouched and no new one appears. The key is judged at
// `when`, held within what OpenPGP counts (1970 to 2106) and never before the newest
// signature the key made on itself: a wrong computer clock does not stop the protection.
Result encryptFile(const QString& readPath, const QString& targetPath, const QString& publicRing,
                   const QString& literalName, const QDateTime& when);

// Whether encryptFile for the first key of `publicRing` at `when` would find the key usable;
// nothing is written.
Result checkEncryptable(const QString& publicRing, const QDateTime& when);

// Decrypts `readPath` (armoured or binary) into `targetPath` with the first secret key of
// `secretRing`. Same atomic replacement of the target, which is readable by its owner only
// (0600) before the first byte of plain content is written.
// A ring the passphrase opened stays open for the session (unlocking costs more than the
// decryption of a grade file): later calls with the same ring file, unchanged, and the same
// passphrase use the open keys.
// With `unsyncedFd`, the target is written without waiting for the disk (UnsyncedFile,
// pendingsync.h) and its descriptor handed out there for the caller to sync and close.
Result decryptFile(const QString& readPath, const QString& targetPath, const QString& secretRing,
                   const QString& passphrase, int* unsyncedFd = nullptr);

// The most plain content a decryption writes: a Jet 4.0 database, the largest thing the
// program decrypts, stays below 2 GiB. A message that inflates beyond (a compressed packet
// of a few kilobytes can unpack to terabytes) fails with a German text before it fills the
// disk, and the target stays as it was. Tests set it small; 0 restores the default.
inline constexpr qint64 kGroessterKlartext = qint64(2) << 30;
void setGroessterKlartext(qint64 bytes);

// Closes every ring kept open by decryptFile (after waiting for unlocks running ahead).
void forgetUnlockedKeys();

// Opens the ring with the passphrase on a worker thread and keeps it open as decryptFile
// does, so that the first decryption of the session finds the key unlocked; a decryption of
// that ring meanwhile waits for it. A ring that cannot be read or opened is left alone (its
// decryption then fails as it would have).
void unlockAhead(const QString& secretRing, const QString& passphrase);
// Whether the ring is kept open with this passphrase (waits for an unlock running ahead).
bool isUnlocked(const QString& secretRing, const QString& passphrase);

// Generates the key pair described above and writes "<baseName>.pkr" and "<baseName>.skr".
// Both files are written only when everything succeeded. The pair is dated by the program
// clock; a clock OpenPGP cannot express (past 2106) is refused with a German text.
Result generateKeyPair(const QString& passphrase, const QString& userName, const QString& baseName);

// Whether the passphrase opens the first secret key of the ring (badPassphrase when the key
// is there and stays locked).
Result checkPassphrase(const QString& secretRing, const QString& passphrase);

// The fingerprint of the first primary key of a public ring, upper-case hex in groups of
// four ("ABCD 1234 ..."); empty with `error` set when the ring holds none.
QString keyFingerprint(const QString& publicRing, QString* error = nullptr);

// Checks a detached signature (armoured or binary) over the file `dataPath` against the
// first key of `publicRing`: ok only when the signature file holds at least one signature
// and every one of them is valid and made by that key (or its subkeys).
Result verifyDetached(const QString& dataPath, const QString& signaturePath, const QString& publicRing);

} // namespace pgp

} // namespace wlq
