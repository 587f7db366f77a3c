#pragma once
// The program's part of an update once the server's control file is known: which names it
// accepts, where the downloaded files go, the package's check (size, SHA-256, the maker's
// detached OpenPGP signature over the encrypted package), decryption with the update key,
// the setup program, the install-location record, starting the setup and ending the
// program. An update that delivered (or was to deliver) a package always ends the program,
// and the grade file is closed without the missing-grades question and protected first.
#include "core/update/updatedaten.h"

#include <QString>

#include <functional>

namespace wlq {

class RegistryStore;

struct UpdateUmgebung {
    QString updateOrdner;     // where downloads and the setup program go (ends with "/")
    QString programmOrdner;   // the program folder, named as the setup's target folder
    QString updateSchluessel; // key of the package cipher (32 characters)
    QString schluesselDatei;  // the maker's public OpenPGP key
    RegistryStore* registry = nullptr; // install-location record; none: not corrected
    QString eigeneVersion;    // the running program's version; empty: GetExeVersion()
    // Closes the grade file without the missing-grades question and protects it again;
    // false when it stays unprotected on disk. Unset: the data module's file, if open.
    std::function<bool()> schliesseNotendatei;
    // Starts the setup program without waiting; false when it did not start. Unset:
    // RunProgram(setup, "", false).
    std::function<bool(const QString& setup)> starteSetup;
    // Ends the program at once, nothing saved. Unset: StopProgram(nullptr, "").
    std::function<void()> beenden;
};

class UpdateInstallation {
public:
    explicit UpdateInstallation(UpdateUmgebung umgebung);

    const UpdateUmgebung& umgebung() const { return m_umgebung; }
    // The local paths of the package and its signature: the update folder and the file name
    // (the names must have passed pruefeNamen).
    QString paketPfad(const UpdateSteuerdatei& s) const { return m_umgebung.updateOrdner + s.paket; }
    QString signaturPfad(const UpdateSteuerdatei& s) const { return m_umgebung.updateOrdner + s.signatur; }

    // Before anything is downloaded: the package and signature names must be the fixed
    // ones. An unexpected name is reported ("Fehler: Unerwarteter Dateiname"), nothing is
    // written, and the program ends (beende). Returns whether the names are accepted.
    bool pruefeNamen(const UpdateSteuerdatei& s);

    // After the package and its signature were downloaded: check, decrypt, set up and
    // start; ends the program in every case. A package that fails the check, does not
    // decrypt, or whose (signed) version is not newer than the running program is deleted
    // ("Update-Fehler!").
    void installiere(const UpdateSteuerdatei& s);

    // Closes and protects the grade file (the teacher is told when protecting fails), then
    // ends the program. Used on every path that ends the program for the update.
    void beende();

    // Whether the setup program was started (for the update log and tests).
    bool setupGestartet() const { return m_setupGestartet; }

private:
    void updateFehler(const UpdateSteuerdatei& s, const QString& inhalt, const QString& logText);
    bool schliesseNotendatei();

    UpdateUmgebung m_umgebung;
    bool m_notendateiGeschlossen = false;
    bool m_notendateiGeschuetzt = true;
    bool m_setupGestartet = false;
};

} // namespace wlq
