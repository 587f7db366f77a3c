#pragma once
// The update wizard's transport: the control file and the package over HTTPS (libcurl,
// certificate and host name always verified; a CA file may add the school's own CA). The
// decisions about what arrives are core/update's.
#include "core/update/updatedaten.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace wlq {

class UpdateInstallation;

struct HttpsAntwort {
    bool verbunden = false; // a TLS connection with a verified server came about
    long status = 0;        // HTTP status; 0 without an answer
    QString fehler;         // libcurl's English text, for the log
    bool abgebrochen = false;
    bool zuGross = false;   // more bytes than allowed came
    bool ok() const { return verbunden && status == 200 && !abgebrochen && !zuGross; }
};

// (bytes so far, bytes expected or 0) -> false cancels.
using DownloadFortschritt = std::function<bool(qint64, qint64)>;

// GET of an https address into memory (at most maxBytes) or into a file written through a
// temporary file beside it (renamed into place only when complete). Redirects are not
// followed; other schemes than https are refused.
HttpsAntwort HttpsLaden(const QString& url, const QString& caDatei, qint64 maxBytes, QByteArray* ziel,
                        const DownloadFortschritt& fortschritt = {});
HttpsAntwort HttpsLadenInDatei(const QString& url, const QString& caDatei, qint64 maxBytes, const QString& zielDatei,
                               const DownloadFortschritt& fortschritt = {});

class WebUpdate {
public:
    enum class Pruefung {
        KeineVerbindung,    // "Die Verbindung zum Server konnte NICHT hergestellt werden."
        KeinUpdate,         // "Es ist KEIN Update auf dem Server vorhanden" (none, or unreadable)
        KeineNeuereVersion, // "Es ist KEINE neuere Version verfügbar"
        NeueVersion,        // "Eine neuere Version wurde gefunden"
    };
    // KeineDateien: the server does not have the files its control file announces.
    enum class Laden { Fertig, Fehlgeschlagen, KeineDateien, Abgebrochen, NameAbgelehnt };

    explicit WebUpdate(UpdateEinstellungen einstellungen);

    // The control file's address: the server with "/wlq/wlq_update.inf".
    QString steuerdateiUrl() const;
    // Fetches and reads the control file and compares its version with eigeneVersion.
    Pruefung pruefe(const QString& eigeneVersion);
    const UpdateSteuerdatei& steuerdatei() const { return m_steuerdatei; }

    // Checks the names (an unexpected one ends the program through the installation), then
    // fetches the signature and the package into the update folder under the local names
    // the installation builds. dateiFortschritt gets (file bytes, file size), the whole
    // progress is (bytes of all files, their sum). A failed or cancelled download leaves no
    // file behind.
    Laden lade(UpdateInstallation& installation, const std::function<bool(qint64, qint64, qint64, qint64)>& fortschritt);

private:
    QString dateiUrl(const QString& name) const;

    UpdateEinstellungen m_einstellungen;
    UpdateSteuerdatei m_steuerdatei;
};

} // namespace wlq
