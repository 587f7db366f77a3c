#pragma once
// The server certificate of an FTPS connection and the texts made from it (fingerprints,
// algorithms, names).
//
// TX509Zertifikat holds the certificate's DER encoding as the TLS handshake delivered it.
// An empty one (no handshake yet, or plain FTP) has no fields, and its fingerprints are
// those of zero bytes: SHA-1 "da:39:a3:ee:5e:6b:4b:0d:32:55:bf:ef:95:60:18:90:af:d8:07:09",
// signature-hash fingerprint "unbestimmt". The connection shows and stores no fingerprint
// for such a connection ('' instead); connection files from before hold these values,
// which still count as "no certificate" (GleicherSha1Fingerprint).
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace wlq {

// Name fields of the issuer or the subject.
struct TZertifikatsName {
    QString CommonName;
    QString Organization;
    QString OrganizationUnit;
    QString Country;
    QString StateOrProvince;
    QString Locality;
    QString EMailAddress;
    bool operator==(const TZertifikatsName&) const = default;
};

class TX509Zertifikat {
public:
    TX509Zertifikat() = default;
    // A DER encoding OpenSSL cannot read gives a certificate without fields that still
    // fingerprints those bytes. kette: the further certificates the server sent with it
    // (DER), which may lead to an authority the system trusts.
    explicit TX509Zertifikat(const QByteArray& der, const QList<QByteArray>& kette = {});

    bool isEmpty() const { return der_.isEmpty(); }
    const QByteArray& der() const { return der_; }
    const QList<QByteArray>& Kette() const { return kette_; }

    // Validity bounds in UTC; invalid when missing.
    QDateTime ValidFrom() const { return validFrom_; }
    QDateTime ValidTo() const { return validTo_; }
    QByteArray SerialNumber() const { return serial_; }
    // OpenSSL's numeric ids of the signature algorithm and of the public key; 0 when unknown.
    int SignatureAlgorithmNid() const { return sigNid_; }
    int PublicKeyAlgorithmNid() const { return keyNid_; }
    const TZertifikatsName& Issuer() const { return issuer_; }
    const TZertifikatsName& Subject() const { return subject_; }

private:
    QByteArray der_;
    QList<QByteArray> kette_;
    QDateTime validFrom_, validTo_;
    QByteArray serial_;
    int sigNid_ = 0;
    int keyNid_ = 0;
    TZertifikatsName issuer_, subject_;
};

// Whether the certificate is made out for the host the program connects to (RFC 6125,
// OpenSSL's X509_check_host / X509_check_ip_asc): a host name against the certificate's
// DNS names (a wildcard only as the whole left-most label), or its common name when it has
// none; an IP address against its IP addresses, or, in a certificate without any
// subjectAltName, a common name that is that address. Letter case does not count.
bool ZertifikatPasstZuHost(const TX509Zertifikat& cert, const QString& host);
// Whether an authority the system trusts confirms the certificate: a chain through the
// certificates the server sent (Kette) to one of OpenSSL's default trusted certificates
// (the system's CA store; SSL_CERT_FILE and SSL_CERT_DIR where set), for a TLS server.
// Validity dates are not judged here: the trust question shows them.
bool ZertifikatVonBekannterStelle(const TX509Zertifikat& cert);

// Bytes as hexadecimal pairs joined by ":" ("ab:cd:..." or "AB:CD:...").
QString HexPaare(const QByteArray& bytes, bool upperCase);

// SHA-1 / MD5 of the DER encoding, lower-case pairs.
QString GetCertSHA1Fingerprint(const TX509Zertifikat& cert);
// Whether a server's SHA-1 fingerprint ('' for a connection without a certificate) is the
// stored one. Connection files that trusted a plain-FTP server earlier store the SHA-1 of
// zero bytes: like the empty text, it stands for "no certificate".
bool GleicherSha1Fingerprint(const QString& server, const QString& gespeichert);
QString GetCertMD5Fingerprint(const TX509Zertifikat& cert);
// "RSA - MD2", "RSA - MD5", "RSA - SHA1", "DSA - SHA1", "RSA - SHA224", "RSA - SHA256",
// "RSA - SHA384", "RSA - SHA512", "RSA - PSS", else "unbekannt".
QString GetCertSignaturAlgorithmus(const TX509Zertifikat& cert);
// The part of the algorithm text after its first "-", trimmed; empty without a "-".
QString GetCertSignaturHash(const TX509Zertifikat& cert);
// The DER encoding hashed with the signature's hash (MD5, SHA-1, SHA-224/256/384/512),
// upper-case pairs; "unbestimmt" for any other.
QString GetCertSignaturFingerprint(const TX509Zertifikat& cert);
// "RSA", "DSA", "Diffie-Hellman", "RSA, nur für RSA-PSS Signaturschema",
// "RSA, nur für RSA-OAEP Verschlüsselung", else "unbekannt".
QString GetCertPublicKeyAlgorithmus(const TX509Zertifikat& cert);
// The serial number as upper-case hexadecimal without separators ("0A1B").
QString GetCertSeriennummer(const TX509Zertifikat& cert);
// A validity bound as the teacher reads it: local date-time text, "n.d." for none. A
// missing bound and one on 30.12.1899 (the zero date of the connection file's date
// numbers) both count as none.
QString GetCertDatumText(const QDateTime& utc);
// The same for the connection file: empty instead of "n.d.".
QString GetCertDatumGespeichert(const QDateTime& utc);

// One line of a certificate window: label and value.
struct TZertifikatsZeile {
    QString Bezeichnung;
    QString Wert;
    bool operator==(const TZertifikatsZeile&) const = default;
};
// "Details": valid from/to, serial, the two algorithms, the SHA-1 fingerprint and, unless
// the signature hash is SHA-1, a seventh line <hash> + " - Fingerprint".
QList<TZertifikatsZeile> GetCertDetailZeilen(const TX509Zertifikat& cert);
// The seven name lines of the issuer or the subject.
QList<TZertifikatsZeile> GetCertNamensZeilen(const TZertifikatsName& name);

} // namespace wlq
