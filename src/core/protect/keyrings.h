#pragma once
// The teacher's key rings: where they are, the rings of earlier key pairs, and the test of a
// passphrase against a key.
//
// A new key pair never destroys the one before it: grade files, class overviews, backups
// and downloads encrypted for the old key must stay readable. Before "<base>.pkr" and
// "<base>.skr" are replaced, they are copied into the folder "alt" beside them as
//   alt/<name>_<yyyy-MM-dd_HH-mm-ss>.pkr and .skr
// (the time of the copy from the program clock, in local time; a second pair kept within
// the same second gets "_2", "_3", ... after the time). Nothing in the program removes
// these copies. Decryption tries them, newest first, when the current ring holds no key
// the message is encrypted for (cryptutils.h).
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// "<folder>/<name>", or the existing file in that folder whose name differs only in case.
QString FindKeyDatei(const QString& folder, const QString& name);

// "<KeyPath>/<Kuerzel>.pkr" / ".skr". An existing file whose name differs only in case is
// found and returned instead.
QString GetPublicKeyDatei();
QString GetSecretKeyDatei();
bool HasPGPSchluesselpaar();
// Unlocks the teacher's secret key ahead on a worker thread once the passphrase is known
// (after the sign-on), so that opening the first grade file does not wait for it.
void SchluesselVorbereiten();

// Name of the folder beside the rings that keeps the earlier pairs.
inline constexpr char kAlteSchluesselOrdner[] = "alt";

// Copies the rings of baseName that exist (found without regard to case) into the kept
// folder. True when there was nothing to keep or every copy was made; `kept` receives the
// copies made; on failure `fehler` says why (German) and no copy is left behind.
bool SichereSchluesselpaar(const QString& baseName, QStringList& kept, QString& fehler);

// The kept secret rings of `name` (the teacher id, any case) in keyFolder, newest first.
QStringList AlteGeheimeSchluessel(const QString& keyFolder, const QString& name);
// Those of the teacher (WLQDat.KeyPath, Lehrer.Kuerzel).
QStringList GetAlteSecretKeyDateien();
// When a kept ring was kept, read from its name; invalid for any other name.
QDateTime GesichertAm(const QString& keptRing);

// True when the passphrase opens the first secret key of the ring. No message.
bool PruefePassphrase(const QString& secretRing, const QString& passphrase);

// The entry of a passphrase for a kept key (the window layer installs the key dialog in its
// passphrase mode, which accepts only a passphrase that opens that key). True with the
// passphrase typed.
using AltePassphraseEingabe = std::function<bool(const QString& secretRing, QString& passphrase)>;
AltePassphraseEingabe SetAltePassphraseEingabe(AltePassphraseEingabe eingabe);

// Asked while decrypting `file` when it is encrypted for the kept key in secretRing and the
// current passphrase does not open that key: tells the teacher and, when the teacher wants
// to, takes the key's passphrase through the installed entry. False when declined or when
// no entry is installed.
bool FrageAltePassphrase(const QString& file, const QString& secretRing, QString& passphrase);

} // namespace wlq
