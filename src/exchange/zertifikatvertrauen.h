#pragma once
// The trust question for a server whose certificate (FTPS; plain FTP: none) or host
// key (SFTP) does not match the fingerprints stored in the connection file.
//
// The connection object asks it inside RConnect(false) before any credential is sent
// (tFTPConnection::ZertifikatVertrauen); the server initialisation and the connection test
// ask it again after connecting, where it answers true at once for the matching server.
// "Ja" stores the server's certificate fields in the connection data and writes those keys
// alone into the connection file (every other key stays as it was).
#include "core/state/records.h"
#include "exchange/x509certutils.h"

#include <QString>

namespace wlq {

class tFTPConnection;

// The dialog's content, lines joined by "\r": where a certificate was received and does not
// fit the server, first what is wrong with it (its name does not name `host`; no authority
// the system trusts confirms it) and an empty line; then the server's block (the host the
// program connects to, the certificate's names, dates and fingerprint; empty names and
// "n.d." dates when no certificate was received: plain FTP, SFTP), an empty line, the
// connection file's block.
QString ZertifikatsVergleichText(const TX509Zertifikat& server, const QString& fingerprint, const tFTPCert& gespeichert,
                                 const QString& host);

// Whether the connection's server is the pinned one: the same comparison as the connection
// object's (SHA-1; for FTP/FTPS also the signature-hash fingerprint when one is stored).
bool ZertifikatPasst(const tFTPConnection& con, const tFTPVD& vd);

// True when the server matches the pin (ZertifikatPasst), or the teacher
// answered "Ja": then vd.Cert holds the server's fields, the connection file
// `verbindungsdatei` holds them (written with IniSchluessel, nothing else changed) and the connection
// compares against the new fingerprints.
bool CheckServerZertifikat(tFTPConnection& con, tFTPVD& vd, const QString& verbindungsdatei);

} // namespace wlq
