#pragma once
// Code texts of the grade-server exchange and the mapping of our libraries' results onto
// them.
//
// The numbered texts (GetFTPSErrorText, GetSSHErrorText, GetSSHMacAlgText,
// GetSSHKexAlgText) keep the numbering that stored protocols and the school's support
// know. libcurl (FTP/FTPS) and libssh (SFTP) have their own codes and names; the
// *Code functions below pick the numbered entry whose meaning matches, or 0 / -1 when
// none does (the connection object then shows the library's own text with the server's
// reply). docs/formats.md lists the mapping.
#include <QByteArray>
#include <QString>

namespace wlq {

// FTPS client error texts; "unbekannt" for a code without a text.
QString GetFTPSErrorText(int code);
// SSH/SFTP client error texts; "unbekannt" for a code without a text (0 included).
QString GetSSHErrorText(int code);
// MAC algorithm texts, codes 0..18; empty for others.
QString GetSSHMacAlgText(int code);
// Key-exchange algorithm texts, codes 0..22; empty for others.
QString GetSSHKexAlgText(int code);

// Code of the MAC negotiated for one direction from libssh's names of the MAC and the
// cipher (an AEAD cipher has no MAC of its own: "aead-gcm" with "aes256-gcm@openssh.com"
// is AES256 GCM, "aead-poly1305" is Poly1305). -1 when no numbered text matches.
int SshMacAlgCode(const QString& macName, const QString& cipherName);
// Code of a key exchange named as libssh names it; 0 ("unbekannt") for one without a text.
int SshKexAlgCode(const QString& kexName);

// The FTPS error number whose text describes a libcurl result, 0 when none fits.
int FtpsFehlercode(int curlCode);
// True for libcurl results of the TLS layer (reported as "SSL-Fehler").
bool IstTlsFehler(int curlCode);
// German text of a libcurl result for the teacher.
QString CurlFehlerText(int curlCode);

// Situations of an SSH connection that the SSH error numbers describe.
enum class SshFehlerArt {
    TcpVerbindung,     // the TCP connection (or the proxy tunnel) could not be made
    Schluesselaustausch,
    KeineGemeinsameChiffre,
    HostKeyAbgelehnt,  // the host key does not match the stored fingerprint
    Authentifizierung, // password or key refused
    VerbindungGeschlossen,
    Protokoll,
};
int SshFehlercode(SshFehlerArt art);
// German text of an SFTP status code (SSH_FX_*).
QString SftpStatusText(int status);

// A control-channel line as text (UTF-8, else Windows-1252, line end dropped) with the user
// name and password hidden: when the line contains one of them in exactly its letter case,
// every occurrence in any letter case becomes "*******"; an empty one hides nothing. The
// argument of a PASS command is always hidden, whatever it is.
QString TextLine2String(const QByteArray& line, const QString& userName, const QString& password);

} // namespace wlq
