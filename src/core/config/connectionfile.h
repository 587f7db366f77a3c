#pragma once
// The connection file IniPath + "wlq_vd.ini" (teacher identity, passwords, grade-server
// connection) and the learning-section file IniPath + "lernabschnittsdaten.dat" (school
// year, section, entry time window, locks, filters). Both are encrypted INI files
// (inifile.h); the credential values of the connection file also pass the string cipher.
#include "core/state/records.h"

#include <QString>

namespace wlq {

// Reads the connection file. A missing file gives the defaults. On an error (file not
// readable or not decryptable, a value that does not decrypt, a teacher id that could
// change a path) the message dialog reports it and the result is false.
bool ReadVerbindungsdatei(const QString& fileName, const QString& key, tLehrer& lehrer, tFTPVD& ftpvd);

// Writes the teacher and the connection data (of WLQDat, or the given record); keys that
// are not written stay as they were. Server keys are written only when UseFTP is set; the
// proxy settings are written back as they were read. False after the message on errors.
bool WriteVerbindungsdatei(const QString& fileName, const QString& key, const tLehrer& lehrer);
bool WriteVerbindungsdatei(const QString& fileName, const QString& key, const tLehrer& lehrer,
                           const tFTPVD& ftpvd);

// Writes only the trusted server certificate's keys of section "FTP" (SHA1Fingerprint,
// Fingerprint, Cert.ValidFrom, Cert.ValidTo and the four Cert.SubjectName keys); every other
// key - the teacher's, the passwords, the server and proxy settings - stays exactly as the
// file holds it. False after the message on errors (nothing written then).
bool WriteZertifikatInVerbindungsdatei(const QString& fileName, const QString& key, const tFTPCert& cert);

// Reads the learning-section file (only read, never written by this program). A missing
// file gives the defaults: year and section -1, models 2 and 0, no locks, no filters, no
// time window. False after the message when it cannot be read.
bool ReadLernabschnittsdatei(const QString& fileName, const QString& key, tLAPara& para);

// A time-window text as a Windows date number: "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm",
// "dd.MM.yyyy" (day and month also with one digit) and ISO 8601 forms
// ("yyyy-MM-dd", "yyyy-MM-ddTHH:mm[:ss[.zzz]]", "yyyy-MM-dd HH:mm[:ss]"); 0 for text that
// is no date.
double ParseZeitfensterDatum(const QString& text);

// Root folder of the search for a lost connection file; default the user's home folder.
// The settings file sets it (settings.h); the sign-on searches there (anmeldung.h).
QString VerbindungsdateiSuchwurzel();
// Returns the root set before ('' when none was: the default).
QString SetVerbindungsdateiSuchwurzel(const QString& folder);

// The one message of settings and connection file failures.
void ShowVerbindungsdateiFehler();

// False for a teacher id that could change a path it is put into: "/", "\", "..",
// wildcards ("*", "?", "[", "]") or control characters.
bool IsSafeTeacherId(const QString& id);

} // namespace wlq
