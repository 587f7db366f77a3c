#pragma once
// Whether a protected grade file that arrived from outside (a download from the grade
// server, a backup to be read back) is one the teacher can work with, before it replaces
// the grade file in use.
#include <QString>

namespace wlq {

// True when `datei` is an OpenPGP message that the teacher's key (the current secret ring
// with the teacher's passphrase, then the kept rings of earlier pairs with the same
// passphrase) decrypts, and the decrypted content opens as a grade file (a Jet database
// with one of the grade-file passwords and the tables a grade file cannot open without).
// The content is decrypted into a temporary copy readable by its owner only (0600) in the
// temporary folder, which is removed again on every path; `datei` itself is only read.
// Nothing is shown. False with `grund` set to a German sentence saying why.
bool PruefeGeschuetzteNotendatei(const QString& datei, QString& grund);

} // namespace wlq
