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
    bool stillstand = false; // no byte came for the stall time: ended
    bool ok() const { return verbunden && status == 200 && !abgebrochen && !zuGross && !stillstand; }
};

// (bytes so far, bytes expected or 0) -> false cancels. Called on the thread of the
// transfer, at least about once a second while it runs.
using DownloadFortschritt = std::function<bool(qint64, qint64)>;

// GET of an https address into memory (at most maxBytes) or into a file written through a
// temporary file beside it (renamed into place only when complete). Redirects are not
// followed; other schemes than https are refused. A transfer that receives no byte for
// stillstandMs (from its start or its last byte) ends with `stillstand`. Blocking: callers
// with a window run it on a worker thread.
HttpsAntwort HttpsLaden(const QString& url, const QString& caDatei, qint64 maxBytes, QByteArray* ziel,
                        const DownloadFortschritt& fortschritt = {}, int stillstandMs = 30000);
HttpsAntwort HttpsLadenInDatei(const QString& url, const QString& caDatei, qint64 maxBytes, const QString& zielDatei,
                               const DownloadFortschritt& fortschritt = {}, int stillstandMs = 30000);

class WebUpdate {
public:
    enum class Pruefung {
        KeineVerbindung,    // "Die Verbindung zum Server konnte NICHT hergestellt werden."
        KeinUpdate,         // "Es ist KEIN Update auf dem Server vorhanden" (no control file)
        NichtSigniert,      // the control file's signature is missing or not the maker's
        Ungueltig,          // the maker's control file cannot be read: fehler() says why
        KeineNeuereVersion, // "Es ist KEINE neuere Version verfügbar"
        NeueVersion,        // "Eine neuere Version wurde gefunden"
        Stillstand,         // the server sent nothing for the stall time
        Abgebrochen,        // cancelled by the teacher
    };
    // KeineDateien: the server does not have the files its control file announces.
    enum class Laden { Fertig, Fehlgeschlagen, KeineDateien, Abgebrochen, Stillstand };

    explicit WebUpdate(UpdateEinstellungen einstellungen);

    // The control file's address: the server with "/wlq/wlq_update.inf"; its detached
    // signature lies beside it with ".sig".
    QString steuerdateiUrl() const;
    QString steuerdateiSignaturUrl() const;
    // Fetches the control file and its signature, checks the signature against the maker's
    // public key `schluesselDatei` (nothing of an unsigned control file counts), reads it and
    // compares its version with eigeneVersion. `abbrechen` true ends the transfer
    // (Abgebrochen). Blocking; no dialog, no widget: runs on a worker thread.
    Pruefung pruefe(const QString& eigeneVersion, const QString& schluesselDatei,
                    const std::function<bool()>& abbrechen = {});
    const UpdateSteuerdatei& steuerdatei() const { return m_steuerdatei; }
    // Why the last check found the control file invalid (German); empty otherwise.
    QString fehler() const { return m_fehler; }

    // Fetches the signature and the package into the update folder under the local names
    // the installation builds (the names must have passed UpdateInstallation::pruefeNamen).
    // fortschritt gets (file bytes, file size, bytes of all files, their sum); false cancels.
    // A failed or cancelled download leaves no file behind. Blocking; no dialog, no widget.
    Laden lade(const UpdateInstallation& installation, const std::function<bool(qint64, qint64, qint64, qint64)>& fortschritt);

private:
    QString dateiUrl(const QString& name) const;

    UpdateEinstellungen m_einstellungen;
    UpdateSteuerdatei m_steuerdatei;
    QString m_fehler;
};

} // namespace wlq
