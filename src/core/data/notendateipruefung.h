#pragma once
// Whether a protected grade file from elsewhere (a backup, a file downloaded from the grade
// server) can take the place of the teacher's grade file, checked before anything is
// replaced.
#include <QString>

namespace wlq {

// True when `datei` is a protected grade file the teacher can work with: it decrypts with
// the teacher's key (the current secret ring and the stored passphrase, or a kept ring of
// an earlier pair the passphrase opens) into a temporary copy readable by its owner only,
// with the layers of a message inside the message taken off as the opening takes them off
// (DecryptNotendatei), and that copy opens as a grade database whose required tables read
// completely. The copy
// is removed in every case; `datei` is never changed. No dialog: on false `grund` holds the
// reason for the teacher in German, and the English detail goes to the log.
bool PruefeGeschuetzteNotendatei(const QString& datei, QString& grund);

} // namespace wlq
