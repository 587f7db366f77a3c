// core/update: the program's self-update without widgets or network - the control file,
// version comparison, file names, the package check and the install steps.
#pragma once
// The update's decisions: reading the control file the update server offers, comparing
// versions, which downloaded names are accepted, where the files go, the package's digest
// and signature, the update settings and the update log. Format of the control file and
// the install steps on Linux: docs/formats.md ("Update control file").
#include <QByteArray>
#include <QString>

namespace wlq {

// Address path of the control file on the update server, and the names the update knows.
inline constexpr const char* kUpdateSteuerPfad = "/wlq/wlq_update.inf";
inline constexpr const char* kUpdateSteuerSignaturPfad = "/wlq/wlq_update.inf.sig";
inline constexpr const char* kUpdateLogName = "wlqupdatelog.txt";
// The program file an installation folder holds.
inline constexpr const char* kProgrammDatei = "wlq";

// The control file: one "[Update]" section of "Name=Wert" lines (names in any case). The
// maker signs it (detached, "wlq_update.inf.sig"), so its version and digest are the maker's.
struct UpdateSteuerdatei {
    QString version;     // four numbers joined by "." (shorter versions are padded with 0)
    QString paket;       // the package's file name as the server names it
    qint64 groesse = 0;  // bytes of the encrypted package
    QByteArray sha256;   // of the encrypted package, 64 lower-case hexadecimal characters
    QString signatur;    // file name of the detached OpenPGP signature over the encrypted package
    QString neuigkeiten; // optional "Neu=" text (what is new), "\n" breaks the line
    QString lizenz;      // optional "Lizenz=" text the teacher must accept before the download
};

struct SteuerdateiErgebnis {
    bool ok = false;
    QString fehler; // German, naming the line or field at fault
    UpdateSteuerdatei daten;
};

// Reads a control file (UTF-8, optional BOM, LF or CR LF). Lines starting with ";" or "#"
// and empty lines are skipped; unknown names are ignored; a name given twice, a missing or
// malformed field, or a file above 64 KiB is an error.
SteuerdateiErgebnis LeseUpdateSteuerdatei(const QByteArray& text);

// "1.2.3.4" style versions with one to four numbers (0 to 65535 each); empty when the text
// is no such version, else four numbers.
QString NormaleVersion(const QString& text);
// <0, 0, >0 as a is older than, equal to or newer than b; an invalid version is older than
// every valid one.
int VergleicheVersionen(const QString& a, const QString& b);

enum class UpdateDateiArt { Steuerdatei, Paket, Signatur, Unerwartet };
// What a name (file name only) stands for, without regard to case: "wlq_update.inf" and
// "rzt_update.inf" the control file, "WLQ-Setup.UPD" and "RZT-Setup.UPD" the package,
// the package names with ".sig" or ".asc" the signature. Any other name - also one with a
// folder part, "..", or a control character - is unexpected.
UpdateDateiArt ArtDerUpdateDatei(const QString& name);
// The setup program's name: the package's name without ".UPD" ("WLQ-Setup.UPD" ->
// "WLQ-Setup"); empty for a name that is no package.
QString SetupNameZuPaket(const QString& paketName);

// The folder the update works in: the program folder when the program may write there,
// else the user's own program folder (~/.local/share/WLQ-Zensurwerker/), created on demand.
// Ends with "/".
QString UpdateOrdnerFuer(const QString& programmOrdner);
QString BenutzerProgrammOrdner();

// SHA-256 of a file as lower-case hexadecimal; empty when it cannot be read.
QByteArray Sha256Datei(const QString& fileName);

// Where the update looks: the update server's address (scheme and host, perhaps a port;
// only "https:" is used), a file of trusted CA certificates for it (empty: the system's),
// and the maker's public OpenPGP key that signs the packages.
struct UpdateEinstellungen {
    QString server;
    QString caDatei;
    QString schluesselDatei;
    // A transfer that receives nothing for this long ends with a message (not a setting).
    int stillstandMs = 30000;
};
// Section "[Update]" of the settings file ("Server", "CADatei", "Schluessel"); defaults for
// what is missing or when the file cannot be read: the maker's server, the system's CAs,
// "wlq-update.pub" in the program folder.
UpdateEinstellungen LeseUpdateEinstellungen();
inline constexpr const char* kStandardUpdateServer = "https://update.zensurwerker.de";

// Appends "dd.MM.yyyy HH:mm:ss  text" to the update log in the settings folder; a log that
// cannot be written loses the line silently.
void UpdateLog(const QString& text);

} // namespace wlq
