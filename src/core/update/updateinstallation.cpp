/*
 * Installs a downloaded update package: it checks the package and signature names, refuses a
 * version not newer than the running program, checks the still-encrypted package's size, SHA-256
 * and detached signature, decrypts it in place, renames it to the setup program, closes the grade
 * file and starts the setup. Every path through installiere ends in beende, which closes the grade
 * file if that was not yet tried, logs and stops the program. UpdateUmgebung supplies folders,
 * keys, the own version and optional replacements for closing, starting and stopping.
 * schliesseNotendatei closes at most once and caches its result.
 */
#include "core/update/updateinstallation.h"

#include "core/config/aescrypt.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "shared/fileutils.h"

#include <QFile>
#include <QFileInfo>

namespace wlq {

namespace {

const QString kTitel = QStringLiteral("Update");

// A name entry in the folder, whatever it is (also a dangling link).
bool namensEintrag(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

} // namespace

UpdateInstallation::UpdateInstallation(UpdateUmgebung umgebung)
    : m_umgebung(std::move(umgebung))
{
    // The trailing "/" lets paket, signature and setup paths be joined by concatenation; an empty
    // folder stays empty.
    if (!m_umgebung.updateOrdner.isEmpty() && !m_umgebung.updateOrdner.endsWith(QLatin1Char('/')))
        m_umgebung.updateOrdner += QLatin1Char('/');
}

bool UpdateInstallation::pruefeNamen(const UpdateSteuerdatei& s)
{
    // Package name first, then signature name; the first mismatch logs, informs the user, ends the
    // program and returns false.
    for (const auto& [name, art] : {std::pair{s.paket, UpdateDateiArt::Paket}, std::pair{s.signatur, UpdateDateiArt::Signatur}}) {
        if (ArtDerUpdateDatei(name) == art)
            continue;
        // The server's name never becomes a path: nothing was written, the name is only shown.
        UpdateLog(QStringLiteral("Unerwarteter Dateiname: ") + name + QStringLiteral(" - Update abgebrochen"));
        ShowTaskMessageDlg(kTitel, QStringLiteral("Fehler: Unerwarteter Dateiname"),
                           m_umgebung.updateOrdner + name + u'\r'
                               + QStringLiteral("Datei wird gelöscht - Update wird NICHT durchgeführt!"),
                           mtError, mbOK);
        beende();
        return false;
    }
    return true;
}

void UpdateInstallation::updateFehler(const UpdateSteuerdatei& s, const QString& inhalt, const QString& logText)
{
    // Both downloaded files are removed before reporting, so a failed package never stays behind
    // for a later run.
    QFile::remove(paketPfad(s));
    QFile::remove(signaturPfad(s));
    UpdateLog(logText + QStringLiteral(" - Update-Paket gelöscht"));
    ShowTaskMessageDlg(kTitel, QStringLiteral("Update-Fehler!"), inhalt, mtError, mbOK);
    beende();
}

void UpdateInstallation::installiere(const UpdateSteuerdatei& s)
{
    // The names are checked before any path is built from them; pruefeNamen then reports the bad
    // one and ends.
    if (ArtDerUpdateDatei(s.paket) != UpdateDateiArt::Paket || ArtDerUpdateDatei(s.signatur) != UpdateDateiArt::Signatur) {
        pruefeNamen(s);
        return;
    }
    const QString paket = paketPfad(s);
    const QString signatur = signaturPfad(s);

    // The version is the one of the maker's signed control file: a package that is not newer
    // than the running program is never installed (no downgrade, no replay).
    const QString eigene = m_umgebung.eigeneVersion.isEmpty() ? GetExeVersion() : m_umgebung.eigeneVersion;
    if (VergleicheVersionen(s.version, eigene) <= 0) {
        updateFehler(s,
                     QStringLiteral("Das Update-Paket (Version ") + s.version
                         + QStringLiteral(") ist nicht neuer als das laufende Programm (Version ") + eigene
                         + QStringLiteral("). Update-Paket wurde gelöscht."),
                     QStringLiteral("Version ") + s.version + QStringLiteral(" nicht neuer als ") + eigene);
        return;
    }

    // The package is checked as it came, still encrypted: its size and digest against the
    // control file, then the maker's signature. Nothing of it is decrypted or run before.
    const QFileInfo fi(paket);
    // Size is compared before hashing; both digests are lower-case hex bytes, so they compare
    // directly.
    if (!fi.isFile() || fi.size() != s.groesse || Sha256Datei(paket) != s.sha256) {
        updateFehler(s, QStringLiteral("Die Prüfsumme des Update-Pakets stimmt nicht. Update-Paket wurde gelöscht."),
                     QStringLiteral("Prüfsumme oder Größe von ") + s.paket + QStringLiteral(" falsch"));
        return;
    }
    if (!QFileInfo(signatur).isFile()) {
        updateFehler(s, QStringLiteral("Die Signatur des Update-Pakets fehlt. Update-Paket wurde gelöscht."),
                     QStringLiteral("Signatur ") + s.signatur + QStringLiteral(" fehlt"));
        return;
    }
    const pgp::Result geprueft = pgp::verifyDetached(paket, signatur, m_umgebung.schluesselDatei);
    if (!geprueft.ok) {
        updateFehler(s, QStringLiteral("Die Signatur des Update-Pakets ist ungültig. Update-Paket wurde gelöscht."),
                     QStringLiteral("Signatur ungültig: ") + geprueft.error + QStringLiteral(" (") + geprueft.detail
                         + QStringLiteral(")"));
        return;
    }
    // The signature file is no longer needed once verified; only the package goes on.
    QFile::remove(signatur);
    UpdateLog(QStringLiteral("Update-Paket ") + s.paket + QStringLiteral(" geprüft (SHA-256 und Signatur)"));

    const QString setup = m_umgebung.updateOrdner + SetupNameZuPaket(s.paket);
    // namensEintrag also sees a dangling link, so any old entry under the setup name is cleared
    // before the rename; if that fails the update stops.
    if (namensEintrag(setup) && !QFile::remove(setup)) {
        updateFehler(s, QStringLiteral("Das alte Updateprogramm ") + setup
                            + QStringLiteral(" kann nicht gelöscht werden. Update-Paket wurde gelöscht."),
                     QStringLiteral("Altes Updateprogramm nicht löschbar"));
        return;
    }
    // Decrypts with the update key over the package file itself; on failure updateFehler removes
    // the package.
    if (!DecryptFileInPlace(paket, m_umgebung.updateSchluessel)) {
        updateFehler(s, QStringLiteral("Update-Paket konnte nicht entschlüsselt werden. Update-Paket wurde gelöscht."),
                     QStringLiteral("Update-Paket nicht entschlüsselt"));
        return;
    }
    // The rename's result is not used; the existence check after it decides whether the setup
    // program is there.
    QFile::rename(paket, setup);
    if (!QFileInfo(setup).isFile()) {
        UpdateLog(QStringLiteral("Updateprogramm ") + setup + QStringLiteral(" fehlt nach dem Umbenennen"));
        beende();
        return;
    }
    // Only its owner may run or change the setup program.
    QFile::setPermissions(setup, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    ShowTaskMessageDlg(kTitel, QStringLiteral("Updatepaket erfolgreich überprüft!"),
                       QStringLiteral("Updateprogramm wird jetzt gestartet.") + u'\r'
                           + QStringLiteral("Wichtig: Wählen Sie als Zielverzeichnis: ") + m_umgebung.programmOrdner,
                       mtInformation, mbOK);
    // The registry entry is written only when the environment provides one.
    if (m_umgebung.registry)
        UpdateInstallLocation(*m_umgebung.registry, QString::fromLatin1(kUninstallAppKey),
                              QString::fromLatin1(kProgrammDatei), m_umgebung.programmOrdner);

    // The setup replaces the program: the grade file must be closed and protected before.
    if (!schliesseNotendatei()) {
        // The setup is not started over an unprotected grade file; beende will not try to close
        // again, because the attempt is already recorded.
        UpdateLog(QStringLiteral("Notendatei nicht geschützt - Updateprogramm nicht gestartet"));
        ShowTaskMessageDlg(kTitel, QStringLiteral("Update-Fehler!"),
                           QStringLiteral("Die Notendatei konnte nicht wieder verschlüsselt werden. "
                                          "Das Updateprogramm wird NICHT gestartet.")
                               + u'\r' + QStringLiteral("Updateprogramm: ") + setup,
                           mtError, mbOK);
        beende();
        return;
    }
    // An injected starter replaces RunProgram; the result is kept in m_setupGestartet and logged.
    m_setupGestartet = m_umgebung.starteSetup ? m_umgebung.starteSetup(setup) : RunProgram(setup, QString(), false);
    UpdateLog(m_setupGestartet ? QStringLiteral("Updateprogramm gestartet: ") + setup
                               : QStringLiteral("Updateprogramm konnte nicht gestartet werden: ") + setup);
    beende();
}

bool UpdateInstallation::schliesseNotendatei()
{
    // A second call returns the first result without closing again.
    if (m_notendateiGeschlossen)
        return m_notendateiGeschuetzt;
    m_notendateiGeschlossen = true;
    if (m_umgebung.schliesseNotendatei)
        m_notendateiGeschuetzt = m_umgebung.schliesseNotendatei();
    else
        m_notendateiGeschuetzt = !dmWLQ || dmWLQ->CloseDBRZT(false) != TSchliessErgebnis::NichtGeschuetzt;
    return m_notendateiGeschuetzt;
}

void UpdateInstallation::beende()
{
    // Closes only if no attempt was made yet; an unprotected grade file is reported, but the
    // program still stops.
    if (!m_notendateiGeschlossen && !schliesseNotendatei())
        ShowTaskMessageDlg(kTitel, QStringLiteral("Notendatei nicht geschützt!"),
                           QStringLiteral("Die Notendatei konnte nicht wieder verschlüsselt werden und liegt "
                                          "ungeschützt auf der Festplatte."),
                           mtError, mbOK);
    UpdateLog(QStringLiteral("Programm wird für das Update beendet"));
    // An injected beenden replaces StopProgram.
    if (m_umgebung.beenden)
        m_umgebung.beenden();
    else
        StopProgram(nullptr, QString());
}

} // namespace wlq
