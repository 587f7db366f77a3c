/*
 * Translates each result code of the OpenPGP library into a German sentence for the user, while
 * callers take the library's own English name of the code for the log. Related codes share one
 * text: for example, the four codes of wrong library use are reported as a program error. Any code
 * the switch does not list falls to a text that carries its hex value.
 */
#include "core/protect/rnpfehler.h"

#include <rnp/rnp_err.h>

namespace wlq::pgp {

// Every result the library can give, in German; the library's own English name of the
// result is the detail for the log.
QString RnpFehlerText(quint32 rc)
{
    switch (rc) {
    case RNP_SUCCESS:
        return QStringLiteral("Kein Fehler.");
    case RNP_ERROR_GENERIC:
        return QStringLiteral("Die OpenPGP-Verarbeitung ist fehlgeschlagen.");
    case RNP_ERROR_BAD_FORMAT:
    case RNP_ERROR_UNKNOWN_TAG:
    case RNP_ERROR_PACKET_NOT_CONSUMED:
        return QStringLiteral("Die Daten sind keine gültige OpenPGP-Nachricht oder kein gültiger Schlüssel.");
    // Both codes mean the input ended early, so they are reported as a truncated file.
    case RNP_ERROR_NOT_ENOUGH_DATA:
    case RNP_ERROR_EOF:
        return QStringLiteral("Die OpenPGP-Daten sind unvollständig (die Datei ist abgeschnitten).");
    // These are shown as a fault of the program rather than of the user's data.
    case RNP_ERROR_BAD_PARAMETERS:
    case RNP_ERROR_NULL_POINTER:
    case RNP_ERROR_SHORT_BUFFER:
    case RNP_ERROR_BAD_STATE:
        return QStringLiteral("Interner Fehler bei der OpenPGP-Verarbeitung (Programmfehler).");
    case RNP_ERROR_NOT_IMPLEMENTED:
    case RNP_ERROR_NOT_SUPPORTED:
        return QStringLiteral("Die Nachricht oder der Schlüssel verwendet ein Verfahren, das das Programm nicht "
                              "unterstützt.");
    case RNP_ERROR_OUT_OF_MEMORY:
        return QStringLiteral("Für die OpenPGP-Verarbeitung reicht der Arbeitsspeicher nicht aus.");
    case RNP_ERROR_ACCESS:
        return QStringLiteral("Auf die Datei kann nicht zugegriffen werden (fehlende Berechtigung).");
    case RNP_ERROR_READ:
        return QStringLiteral("Die Datei kann nicht gelesen werden.");
    case RNP_ERROR_WRITE:
        return QStringLiteral("Die Zieldatei kann nicht geschrieben werden (Datenträger voll?).");
    // A failed integrity check and a failed decryption are both shown as damage to the message,
    // not as a wrong key.
    case RNP_ERROR_MAC_INVALID:
    case RNP_ERROR_DECRYPT_FAILED:
        return QStringLiteral("Die Nachricht ist beschädigt (Integritätsprüfung fehlgeschlagen).");
    case RNP_ERROR_SIGNATURE_INVALID:
    case RNP_ERROR_SIGNATURE_EXPIRED:
    case RNP_ERROR_VERIFICATION_FAILED:
    case RNP_ERROR_SIGNATURE_UNKNOWN:
    case RNP_ERROR_NO_SIGNATURES_FOUND:
        return QStringLiteral("Eine Signatur der OpenPGP-Daten ist ungültig oder fehlt.");
    case RNP_ERROR_SIGNING_FAILED:
        return QStringLiteral("Die OpenPGP-Daten konnten nicht signiert werden.");
    case RNP_ERROR_KEY_GENERATION:
        return QStringLiteral("Das Schlüsselpaar konnte nicht erzeugt werden.");
    case RNP_ERROR_RNG:
        return QStringLiteral("Der Zufallszahlengenerator des Systems steht nicht zur Verfügung.");
    // checkPassphrase also flags this code separately, as badPassphrase.
    case RNP_ERROR_BAD_PASSWORD:
        return QStringLiteral("Die Passphrase passt nicht zum geheimen Schlüssel.");
    case RNP_ERROR_KEY_NOT_FOUND:
        return QStringLiteral("Der Schlüsselbund enthält keinen passenden Schlüssel.");
    case RNP_ERROR_NO_SUITABLE_KEY:
        return QStringLiteral("Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die Entschlüsselung gefunden.");
    case RNP_ERROR_NO_USERID:
        return QStringLiteral("Der Schlüssel trägt keine Benutzerkennung.");
    // Example: code 255 reads "Code 0xff", since QString::number gives lower-case hex without
    // padding.
    default:
        return QStringLiteral("Unbekannter Fehler der OpenPGP-Verarbeitung (Code 0x%1).")
            .arg(QString::number(rc, 16));
    }
}

} // namespace wlq::pgp
