/*
 * Turns libcurl, libssh and SFTP results into the numbered error and algorithm codes of the
 * exchange and into German texts, and turns control-channel lines into log text with the
 * credentials masked. The Get*Text functions hold the numbered tables. SshMacAlgCode,
 * SshKexAlgCode, FtpsFehlercode and SshFehlercode pick a number from those tables for a library
 * name or result, so a caller maps first and then looks up the text. CurlFehlerText and
 * SftpStatusText give texts for library codes directly, without a number. The functions keep no
 * state apart from one lookup table that is built once.
 */
#include "exchange/ftputils.h"

#include "shared/textcodec.h"

#include <QHash>
#include <curl/curl.h>
#include <libssh/sftp.h>

namespace wlq {

QString GetFTPSErrorText(int code)
{
    // FtpsFehlercode returns only numbers from this table, or 0. 116740 and 116741 share one text,
    // and 0 or any unlisted number falls to "unbekannt".
    switch (code) {
    case 114689: return QStringLiteral("Kontrollkanal vom Server geschlossen");
    case 114690: return QStringLiteral("Es werden keine Daten über den Steuerkanal übertragen");
    case 115713: return QStringLiteral("Unzulässiger Antwortcode");
    case 115714: return QStringLiteral("Ungültige Antwort");
    case 116737: return QStringLiteral("Lokale Quelle ist keine Datei");
    case 116738: return QStringLiteral("Lokales Ziel ist keine Datei");
    case 116739: return QStringLiteral("Die Datenübertragung kann nicht fortgesetzt werden kann (Resume-Offset ist zu groß)");
    case 116740:
    case 116741: return QStringLiteral("Die Kriterien für den angeforderten Vorgang sind nicht erfüllt");
    default: return QStringLiteral("unbekannt");
    }
}

QString GetSSHErrorText(int code)
{
    // SshFehlercode returns only numbers from this table (24577, 103, 7, 109, 10, 501 and 102).
    // Gaps such as 104, and any unlisted number, give "unbekannt".
    switch (code) {
    case 1: return QStringLiteral("Ungültige Identifikationszeichenfolge des SSH-Protokolls");
    case 2: return QStringLiteral("Ungültige oder nicht unterstützte Version");
    case 3: return QStringLiteral("Nicht unterstützter Nachrichtencode");
    case 4: return QStringLiteral("Message CRC ist ungültig");
    case 5: return QStringLiteral("Ungültiger (unbekannter) Pakettyp");
    case 6: return QStringLiteral("Paket falsch zusammengestellt");
    case 7: return QStringLiteral("Es gibt keine Chiffre, die von beiden unterstützt wird: Client und Server");
    case 8: return QStringLiteral("Authentifizierungstyp wird nicht unterstützt");
    case 9: return QStringLiteral("Falsche Signatur während der Public-Key-Authentifizierung");
    case 10: return QStringLiteral("Authentifizierung fehlgeschlagen (z.B. wg. falsche Passwort)");
    case 11: return QStringLiteral("Das Datenpaket ist zu groß");
    case 101: return QStringLiteral("Die Verbindung wurde vom Host abgelehnt");
    case 102: return QStringLiteral("Ein weiterer Protokollfehler");
    case 103: return QStringLiteral("Schlüsselaustausch fehlgeschlagen");
    case 105: return QStringLiteral("Empfangenes Datenpaket hat ungültigen MAC");
    case 106: return QStringLiteral("Kompressions- oder Dekompressionsfehler");
    case 107: return QStringLiteral("Verbindungs-Service ist nicht verfügbar");
    case 108: return QStringLiteral("Version wird nicht unterstützt");
    case 109: return QStringLiteral("Server-Schlüssel kann nicht überprüft werden");
    case 110: return QStringLiteral("Die Verbindung wurde aus einem unbekannten Grund verloren");
    case 111: return QStringLiteral("Benutzer auf der anderen Seite der Verbindung hat die Anwendung geschlossen, was zur Trennung führte");
    case 112: return QStringLiteral("Der Server ist überladen");
    case 113: return QStringLiteral("Benutzer müde von ungültigem Passwort eingeben");
    case 114: return QStringLiteral("Es gibt keine weiteren Methoden zur Benutzerauthentifikation");
    case 115: return QStringLiteral("Es gibt keinen Benutzer mit dem angegebenen Namen auf dem Server");
    case 200: return QStringLiteral("Interner Implementierungsfehler");
    case 222: return QStringLiteral("Es gibt keine aktive Verbindung - aber Benutzer versucht Daten zu senden");
    case 501: return QStringLiteral("Die Verbindung wurde vom Server geschlossen");
    case 502: return QStringLiteral("SSH forward nicht erlaubt");
    case 503: return QStringLiteral("The event handler for OnKeyValidate event, has not been specified by the application");
    case 601: return QStringLiteral("GSS KEX Serverfehler");
    case 603: return QStringLiteral("GSS Serverfehler");
    case 24577: return QStringLiteral("TCP Verbindung fehlgeschlagen");
    case 24578: return QStringLiteral("TCP Bindung fehlgeschlagen");
    default: return QStringLiteral("unbekannt");
    }
}

QString GetSSHMacAlgText(int code)
{
    // Codes 5, 6 and 7 share one text, and SshMacAlgCode yields only 5 of them. A code outside
    // 0..18, -1 included, gives an empty string, so a caller can tell "no text" from a named
    // entry.
    switch (code) {
    case 0: return QStringLiteral("HMAC SHA-1");
    case 1: return QStringLiteral("HMAC SHA-1/96");
    case 2: return QStringLiteral("HMAC MD5");
    case 3: return QStringLiteral("HMAC MD5/96");
    case 4: return QStringLiteral("MAC Algorithmus wird nicht benutzt");
    case 5:
    case 6:
    case 7: return QStringLiteral("HMAC RIPEMD");
    case 8: return QStringLiteral("HMAC SHA-256");
    case 9: return QStringLiteral("HMAC SHA-256/96");
    case 10: return QStringLiteral("32 Bit UMAC");
    case 11: return QStringLiteral("64 Bit UMAC");
    case 12: return QStringLiteral("96 Bit UMAC");
    case 13: return QStringLiteral("128 Bit UMAC");
    case 14: return QStringLiteral("HMAC SHA2-256");
    case 15: return QStringLiteral("HMAC SHA2-512");
    case 16: return QStringLiteral("AES128 GCM");
    case 17: return QStringLiteral("AES256 GCM");
    case 18: return QStringLiteral("Poly1305");
    default: return {};
    }
}

QString GetSSHKexAlgText(int code)
{
    // 0 is what SshKexAlgCode returns for an unrecognised exchange, so it has a text here.
    // Negative codes and codes above 22 give an empty string.
    if (code == 0)
        return QStringLiteral("unbekannt");
    // SshKexAlgCode tells apart four variants: group1, other fixed groups, group exchange with
    // SHA-1 and group exchange with another hash. This text does not distinguish them.
    if (code >= 1 && code <= 4)
        return QStringLiteral("Diffie-Hellman");
    switch (code) {
    case 5: return QStringLiteral("RSA1024 SHA1");
    case 6: return QStringLiteral("RSA2048 SHA256");
    case 7: return QStringLiteral("ECDH NIST P256");
    case 8: return QStringLiteral("ECDH NIST P384");
    case 9: return QStringLiteral("ECDH NIST P512");
    case 10: return QStringLiteral("ECDH NIST K163");
    case 11: return QStringLiteral("ECDH NIST P192");
    case 12: return QStringLiteral("ECDH NIST P224");
    case 13: return QStringLiteral("ECDH NIST K233");
    case 14: return QStringLiteral("ECDH NIST B233");
    case 15: return QStringLiteral("ECDH NIST K283");
    case 16: return QStringLiteral("ECDH NIST K409");
    case 17: return QStringLiteral("ECDH NIST B409");
    case 18: return QStringLiteral("ECDH NIST K571");
    case 19: return QStringLiteral("ECDH CURVE25519");
    case 20: return QStringLiteral("CURVE25519");
    case 21: return QStringLiteral("GSS GROUP EXCHANGE");
    case 22: return QStringLiteral("GSS GROUP");
    default: return {};
    }
}

int SshMacAlgCode(const QString& macName, const QString& cipherName)
{
    // Lower-casing first makes every comparison below case-insensitive, so "HMAC-SHA1" matches
    // "hmac-sha1".
    const QString mac = macName.toLower();
    // An AEAD cipher reports a pseudo-MAC name starting with "aead-", and the algorithm then comes
    // from the cipher name. An AEAD cipher that is neither Poly1305 nor AES-GCM 128/256 gives -1.
    if (mac.startsWith(QLatin1String("aead-"))) {
        if (mac.contains(QLatin1String("poly1305")))
            return 18;
        const QString cipher = cipherName.toLower();
        if (cipher.startsWith(QLatin1String("aes128-gcm")))
            return 16;
        if (cipher.startsWith(QLatin1String("aes256-gcm")))
            return 17;
        return -1;
    }
    // The encrypt-then-MAC variants ("-etm@openssh.com") use the same MAC.
    static const QHash<QString, int> codes = {
        {QStringLiteral("hmac-sha1"), 0},       {QStringLiteral("hmac-sha1-96"), 1},
        {QStringLiteral("hmac-md5"), 2},        {QStringLiteral("hmac-md5-96"), 3},
        {QStringLiteral("none"), 4},            {QStringLiteral("hmac-ripemd160"), 5},
        {QStringLiteral("umac-32"), 10},        {QStringLiteral("umac-64"), 11},
        {QStringLiteral("umac-96"), 12},        {QStringLiteral("umac-128"), 13},
        {QStringLiteral("hmac-sha2-256"), 14},  {QStringLiteral("hmac-sha2-512"), 15},
    };
    QString base = mac;
    base.remove(QLatin1String("-etm@openssh.com"));
    base.remove(QLatin1String("@openssh.com"));
    // Any name left that is not in the table gives -1, which GetSSHMacAlgText turns into an empty
    // string.
    return codes.value(base, -1);
}

int SshKexAlgCode(const QString& kexName)
{
    const QString kex = kexName.toLower();
    // The order of the prefix tests matters. The trailing dash keeps
    // "diffie-hellman-group14-sha256" out of this case, so it falls through to the general
    // "diffie-hellman-group" test and yields 2.
    if (kex.startsWith(QLatin1String("diffie-hellman-group1-")))
        return 1;
    // This test must come before the general group-exchange test, which would otherwise catch this
    // name and give 4 instead of 3. "diffie-hellman-group-exchange-sha256" goes on to the next
    // test and gives 4.
    if (kex.startsWith(QLatin1String("diffie-hellman-group-exchange-sha1")))
        return 3;
    if (kex.startsWith(QLatin1String("diffie-hellman-group-exchange-")))
        return 4;
    // This runs only after the group-exchange prefixes, because
    // "diffie-hellman-group-exchange-..." also starts with "diffie-hellman-group".
    if (kex.startsWith(QLatin1String("diffie-hellman-group")))
        return 2;
    if (kex == QLatin1String("rsa1024-sha1"))
        return 5;
    if (kex == QLatin1String("rsa2048-sha256"))
        return 6;
    if (kex == QLatin1String("ecdh-sha2-nistp256"))
        return 7;
    if (kex == QLatin1String("ecdh-sha2-nistp384"))
        return 8;
    if (kex == QLatin1String("ecdh-sha2-nistp521"))
        return 9;
    if (kex.startsWith(QLatin1String("curve25519-sha256")))
        return 19;
    // Any other name gives 0, which GetSSHKexAlgText shows as "unbekannt". Codes 10..18 and 20..22
    // are never produced here.
    return 0;
}

int FtpsFehlercode(int curlCode)
{
    // Groups libcurl results by meaning onto the FTPS table. Malformed server replies go to
    // 115714, refusals of a command or file to 115713, and a dropped or silent connection to
    // 114689. Local read or write trouble and a failed resume go to the 1167xx entries. Anything
    // else, TLS errors included, gives 0.
    switch (curlCode) {
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
        return 115714;
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_QUOTE_ERROR:
    case CURLE_UPLOAD_FAILED:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
        return 115713;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return 114689;
    case CURLE_READ_ERROR:
        return 116737;
    case CURLE_WRITE_ERROR:
        return 116738;
    case CURLE_BAD_DOWNLOAD_RESUME:
        return 116739;
    default:
        return 0;
    }
}

bool IstTlsFehler(int curlCode)
{
    // Only these TLS-layer results give true. Connection, timeout and FTP command errors give
    // false, so a caller can report them apart.
    switch (curlCode) {
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return true;
    default:
        return false;
    }
}

QString CurlFehlerText(int curlCode)
{
    // Listed codes get a fixed German text. The FTP reply-format codes share one text, grouped as
    // in FtpsFehlercode.
    switch (curlCode) {
    case CURLE_OK: return QStringLiteral("Kein Fehler");
    case CURLE_COULDNT_RESOLVE_HOST: return QStringLiteral("Der Servername kann nicht aufgelöst werden");
    case CURLE_COULDNT_CONNECT: return QStringLiteral("Keine Verbindung zum Server möglich");
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT: return QStringLiteral("Der Server hat ungültig geantwortet");
    case CURLE_FTP_CANT_GET_HOST: return QStringLiteral("Keine Datenverbindung zum Server möglich");
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT: return QStringLiteral("Der Server hat die Datenverbindung nicht aufgebaut");
    case CURLE_REMOTE_ACCESS_DENIED: return QStringLiteral("Der Server verweigert den Zugriff");
    case CURLE_LOGIN_DENIED: return QStringLiteral("Anmeldung am Server abgelehnt (Benutzername oder Passwort)");
    case CURLE_FTP_COULDNT_SET_TYPE: return QStringLiteral("Die Übertragungsart kann nicht eingestellt werden");
    case CURLE_FTP_COULDNT_RETR_FILE: return QStringLiteral("Die Datei kann nicht vom Server geholt werden");
    case CURLE_REMOTE_FILE_NOT_FOUND: return QStringLiteral("Datei oder Verzeichnis auf dem Server nicht gefunden");
    case CURLE_QUOTE_ERROR: return QStringLiteral("Der Server hat den Befehl abgelehnt");
    case CURLE_UPLOAD_FAILED: return QStringLiteral("Der Server hat den Upload abgelehnt");
    case CURLE_REMOTE_DISK_FULL: return QStringLiteral("Auf dem Server ist kein Platz mehr");
    case CURLE_REMOTE_FILE_EXISTS: return QStringLiteral("Die Datei existiert auf dem Server bereits");
    case CURLE_PARTIAL_FILE: return QStringLiteral("Die Datei wurde nicht vollständig übertragen");
    case CURLE_WRITE_ERROR: return QStringLiteral("Die lokale Datei kann nicht geschrieben werden");
    case CURLE_READ_ERROR: return QStringLiteral("Die lokale Datei kann nicht gelesen werden");
    case CURLE_OUT_OF_MEMORY: return QStringLiteral("Nicht genügend Arbeitsspeicher");
    case CURLE_OPERATION_TIMEDOUT: return QStringLiteral("Zeitüberschreitung: Der Server antwortet nicht");
    case CURLE_FTP_PORT_FAILED: return QStringLiteral("Aktiver Modus (PORT) vom Server abgelehnt");
    case CURLE_FTP_COULDNT_USE_REST: return QStringLiteral("Der Server kann die Übertragung nicht fortsetzen");
    case CURLE_RANGE_ERROR:
    case CURLE_BAD_DOWNLOAD_RESUME: return QStringLiteral("Die Übertragung kann nicht fortgesetzt werden");
    case CURLE_ABORTED_BY_CALLBACK: return QStringLiteral("Übertragung abgebrochen");
    case CURLE_GOT_NOTHING: return QStringLiteral("Der Server hat die Verbindung ohne Antwort geschlossen");
    case CURLE_SEND_ERROR: return QStringLiteral("Fehler beim Senden an den Server");
    case CURLE_RECV_ERROR: return QStringLiteral("Fehler beim Empfangen vom Server");
    case CURLE_SSL_CONNECT_ERROR: return QStringLiteral("Die verschlüsselte Verbindung (TLS) konnte nicht aufgebaut werden");
    case CURLE_PEER_FAILED_VERIFICATION: return QStringLiteral("Das Zertifikat des Servers wurde nicht anerkannt");
    case CURLE_USE_SSL_FAILED: return QStringLiteral("Der Server bietet keine Verschlüsselung (TLS) an");
    case CURLE_SSL_CIPHER: return QStringLiteral("Kein gemeinsames Verschlüsselungsverfahren mit dem Server");
    case CURLE_SSL_SHUTDOWN_FAILED: return QStringLiteral("Die verschlüsselte Verbindung wurde nicht sauber beendet");
    default: break;
    }
    // Any unlisted result keeps its number in the text: result N gives "Übertragungsfehler (Code
    // N)".
    return QStringLiteral("Übertragungsfehler (Code %1)").arg(curlCode);
}

int SshFehlercode(SshFehlerArt art)
{
    // Each enumerator maps to an entry of GetSSHErrorText. For example, HostKeyAbgelehnt gives
    // 109, "Server-Schlüssel kann nicht überprüft werden".
    switch (art) {
    case SshFehlerArt::TcpVerbindung: return 24577;
    case SshFehlerArt::Schluesselaustausch: return 103;
    case SshFehlerArt::KeineGemeinsameChiffre: return 7;
    case SshFehlerArt::HostKeyAbgelehnt: return 109;
    case SshFehlerArt::Authentifizierung: return 10;
    case SshFehlerArt::VerbindungGeschlossen: return 501;
    case SshFehlerArt::Protokoll: return 102;
    }
    // This is reached only for a value outside the enumerators, such as one made by a cast. 0 has
    // no text and shows as "unbekannt".
    return 0;
}

QString SftpStatusText(int status)
{
    // SSH_FX_NO_CONNECTION and SSH_FX_CONNECTION_LOST share one text. SSH_FX_EOF is reported as an
    // unexpected end of file.
    switch (status) {
    case SSH_FX_OK: return QStringLiteral("Kein Fehler");
    case SSH_FX_EOF: return QStringLiteral("Unerwartetes Dateiende");
    case SSH_FX_NO_SUCH_FILE: return QStringLiteral("Datei oder Verzeichnis auf dem Server nicht gefunden");
    case SSH_FX_PERMISSION_DENIED: return QStringLiteral("Zugriff verweigert (keine Berechtigung auf dem Server)");
    case SSH_FX_FAILURE: return QStringLiteral("Der Server meldet einen Fehler");
    case SSH_FX_BAD_MESSAGE: return QStringLiteral("Ungültige Nachricht");
    case SSH_FX_NO_CONNECTION:
    case SSH_FX_CONNECTION_LOST: return QStringLiteral("Die Verbindung zum Server ist verloren");
    case SSH_FX_OP_UNSUPPORTED: return QStringLiteral("Der Vorgang wird vom Server nicht unterstützt");
    case SSH_FX_INVALID_HANDLE: return QStringLiteral("Ungültiger Dateizugriff");
    case SSH_FX_NO_SUCH_PATH: return QStringLiteral("Pfad auf dem Server nicht gefunden");
    case SSH_FX_FILE_ALREADY_EXISTS: return QStringLiteral("Die Datei existiert auf dem Server bereits");
    case SSH_FX_WRITE_PROTECT: return QStringLiteral("Das Ziel auf dem Server ist schreibgeschützt");
    case SSH_FX_NO_MEDIA: return QStringLiteral("Kein Datenträger auf dem Server");
    // Unlisted statuses keep their number, so status N becomes "SFTP-Fehler (Status N)".
    default: return QStringLiteral("SFTP-Fehler (Status %1)").arg(status);
    }
}

QString TextLine2String(const QByteArray& line, const QString& userName, const QString& password)
{
    QByteArray bytes = line;
    // Strips every trailing CR and LF, so both "USER x\r\n" and "USER x\r\r\n" end as "USER x".
    while (bytes.endsWith('\n') || bytes.endsWith('\r'))
        bytes.chop(1);
    // Valid UTF-8 decodes as UTF-8. Anything else falls back to decodeWindows1252.
    QString text = isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
    // The mask has a fixed length, so the log does not show how long the hidden value was.
    const QString mask = QStringLiteral("*******");
    // The user name is masked first, then the password, and an empty value is skipped. The
    // case-sensitive test gates a case-insensitive replace. With password "Geheim", "PASS Geheim
    // xGEHEIM" becomes "PASS ******* x*******". "PASS geheim" does not match here and is left to
    // the PASS rule.
    for (const QString& secret : {userName, password}) {
        if (!secret.isEmpty() && text.contains(secret, Qt::CaseSensitive))
            text.replace(secret, mask, Qt::CaseInsensitive);
    }
    // Whatever the password was (a different normalisation, a changed setting), the
    // argument of PASS never reaches a log.
    if (text.startsWith(QLatin1String("PASS "), Qt::CaseInsensitive) && text.mid(5) != mask)
        text = text.left(5) + mask;
    // A PASS line with any argument, such as "pass 1234", comes out as "pass *******" and keeps
    // the command's letter case.
    return text;
}

} // namespace wlq
