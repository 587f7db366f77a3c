/*
 * Reads a server certificate's DER bytes with OpenSSL and turns them into the texts shown in the
 * certificate windows and stored in the connection file. The TX509Zertifikat constructor parses
 * the bytes once and caches dates, serial, algorithm ids and names; the Get* functions work only
 * from those cached fields or by hashing der() again. ZertifikatPasstZuHost and
 * ZertifikatVonBekannterStelle parse the DER anew on each call. GleicherSha1Fingerprint treats the
 * fingerprint of an empty certificate as equal to an empty text.
 */
#include "exchange/x509certutils.h"

#include "shared/textutils.h"

#include <QCryptographicHash>
#include <QTimeZone>
#include <QUrl>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <memory>

namespace wlq {

namespace {

QDateTime asn1Time(const ASN1_TIME* t)
{
    // ASN1_TIME_to_tm fills struct tm as an offset from 1900 and with months from 0, which the
    // next lines undo. A null or unparsable time gives an invalid QDateTime.
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    const QDate date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    const QTime time(tm.tm_hour, tm.tm_min, tm.tm_sec);
    return QDateTime(date, time, QTimeZone::utc());
}

QString nameEntry(X509_NAME* name, int nid)
{
    if (!name)
        return {};
    // Only the first entry with this NID is read; any later ones (a second OU, for example) are
    // ignored.
    const int idx = X509_NAME_get_index_by_NID(name, nid, -1);
    if (idx < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, idx));
    unsigned char* utf8 = nullptr;
    // The call allocates a UTF-8 copy whatever the ASN.1 string type is, and returns its length or
    // a negative value on failure. On success the copy must be released with OPENSSL_free.
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), len);
    OPENSSL_free(utf8);
    return text;
}

TZertifikatsName readName(X509_NAME* name)
{
    TZertifikatsName n;
    n.CommonName = nameEntry(name, NID_commonName);
    n.Organization = nameEntry(name, NID_organizationName);
    n.OrganizationUnit = nameEntry(name, NID_organizationalUnitName);
    n.Country = nameEntry(name, NID_countryName);
    n.StateOrProvince = nameEntry(name, NID_stateOrProvinceName);
    n.Locality = nameEntry(name, NID_localityName);
    n.EMailAddress = nameEntry(name, NID_pkcs9_emailAddress);
    return n;
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr leseX509(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    // An empty array gives a null pointer without calling d2i_X509. Unreadable bytes also give
    // null, and every caller treats that as "no certificate".
    return X509Ptr(der.isEmpty() ? nullptr : d2i_X509(nullptr, &p, der.size()), &X509_free);
}

// The binary form of an IPv4 or IPv6 address text; empty when it is none.
QByteArray ipAdresse(const QString& text)
{
    const QByteArray a = text.trimmed().toLatin1();
    unsigned char buf[16];
    if (inet_pton(AF_INET, a.constData(), buf) == 1)
        return QByteArray(reinterpret_cast<const char*>(buf), 4);
    if (inet_pton(AF_INET6, a.constData(), buf) == 1)
        return QByteArray(reinterpret_cast<const char*>(buf), 16);
    return {};
}

} // namespace

bool ZertifikatPasstZuHost(const TX509Zertifikat& cert, const QString& host)
{
    const X509Ptr x = leseX509(cert.der());
    QString h = host.trimmed();
    // A bracketed IPv6 host such as "[::1]" is reduced to "::1" so that it parses as an address.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']')))
        h = h.mid(1, h.size() - 2);
    if (!x || h.isEmpty())
        return false;
    const QByteArray ip = ipAdresse(h);
    if (!ip.isEmpty()) {
        // Addresses are compared as bytes, so "::1" and "0:0:0:0:0:0:0:1" count as the same.
        if (X509_check_ip(x.get(), reinterpret_cast<const unsigned char*>(ip.constData()), std::size_t(ip.size()), 0) == 1)
            return true;
        // RFC 2818 asks for an IP subjectAltName; a certificate without any subjectAltName
        // (made the old way, for the address alone) names it in its common name.
        if (X509_get_ext_by_NID(x.get(), NID_subject_alt_name, -1) >= 0)
            return false;
        // The common name goes through ipAdresse as well, so it matches whatever spelling it uses.
        // A common name that is not an address gives an empty array, which never equals the
        // non-empty ip.
        return ipAdresse(cert.Subject().CommonName) == ip;
    }
    // Host names in their ASCII form (internationalised names as "xn--" labels).
    const QByteArray ace = QUrl::toAce(h);
    // toAce gives an empty array for a name it cannot convert, and that counts as no match.
    // NO_PARTIAL_WILDCARDS rejects forms such as "w*.example.com".
    return !ace.isEmpty()
        && X509_check_host(x.get(), ace.constData(), std::size_t(ace.size()), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

bool ZertifikatVonBekannterStelle(const TX509Zertifikat& cert)
{
    const X509Ptr leaf = leseX509(cert.der());
    if (!leaf)
        return false;
    // The unique_ptrs are declared in this order so that the context is freed first, while the
    // store and stack it refers to still exist.
    std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), &X509_STORE_free);
    auto freeStack = [](STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); };
    std::unique_ptr<STACK_OF(X509), decltype(freeStack)> zwischen(sk_X509_new_null(), freeStack);
    std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(), &X509_STORE_CTX_free);
    bool ok = false;
    // Loaded anew for each question (they are rare), so that a change of the system's store
    // counts at once.
    if (store && zwischen && ctx && X509_STORE_set_default_paths(store.get()) == 1) {
        for (const QByteArray& der : cert.Kette()) {
            X509Ptr x = leseX509(der);
            // sk_X509_push returns the new element count, or 0 on failure. Only after a successful
            // push does the stack own the certificate, so release() is called only then; otherwise
            // x frees it. Unreadable chain entries are skipped.
            if (x && sk_X509_push(zwischen.get(), x.get()) > 0)
                x.release();
        }
        if (X509_STORE_CTX_init(ctx.get(), store.get(), leaf.get(), zwischen.get()) == 1) {
            X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(ctx.get());
            // NO_CHECK_TIME lets an expired or not-yet-valid certificate still verify.
            X509_VERIFY_PARAM_set_flags(param, X509_V_FLAG_NO_CHECK_TIME);
            // The SSL server purpose makes verification fail for certificates whose key-usage or
            // extended-key-usage extensions exclude TLS server use.
            X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_SSL_SERVER);
            ok = X509_verify_cert(ctx.get()) == 1;
        }
    }
    // A missing CA file or a failed chain leaves its reasons in OpenSSL's error queue, where
    // the next TLS handshake on this thread would read them as its own.
    ERR_clear_error();
    return ok;
}

TX509Zertifikat::TX509Zertifikat(const QByteArray& der, const QList<QByteArray>& kette) : der_(der), kette_(kette)
{
    const X509Ptr x = leseX509(der_);
    // Bytes that OpenSSL cannot read leave every field at its default: invalid dates, an empty
    // serial, NIDs of 0 and empty names. der() still holds the bytes.
    if (!x)
        return;
    validFrom_ = asn1Time(X509_get0_notBefore(x.get()));
    validTo_ = asn1Time(X509_get0_notAfter(x.get()));
    if (const ASN1_INTEGER* serial = X509_get0_serialNumber(x.get()))
        serial_ = QByteArray(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)), ASN1_STRING_length(serial));
    sigNid_ = X509_get_signature_nid(x.get());
    if (X509_PUBKEY* key = X509_get_X509_PUBKEY(x.get())) {
        ASN1_OBJECT* alg = nullptr;
        if (X509_PUBKEY_get0_param(&alg, nullptr, nullptr, nullptr, key) == 1 && alg)
            keyNid_ = OBJ_obj2nid(alg);
    }
    issuer_ = readName(X509_get_issuer_name(x.get()));
    subject_ = readName(X509_get_subject_name(x.get()));
}

QString HexPaare(const QByteArray& bytes, bool upperCase)
{
    // An empty array gives an empty text; three bytes give "ab:cd:ef".
    QString hex = QString::fromLatin1(bytes.toHex(':'));
    return upperCase ? hex.toUpper() : hex;
}

QString GetCertSHA1Fingerprint(const TX509Zertifikat& cert)
{
    return HexPaare(QCryptographicHash::hash(cert.der(), QCryptographicHash::Sha1), false);
}

bool GleicherSha1Fingerprint(const QString& server, const QString& gespeichert)
{
    // This is the SHA-1 of zero bytes, because a default certificate has an empty DER. Mapping it
    // to the empty text makes an empty server fingerprint equal a stored one of zero bytes, and
    // the other way round. The comparison is case-sensitive.
    const QString ohne = GetCertSHA1Fingerprint(TX509Zertifikat());
    auto norm = [&ohne](const QString& fp) { return fp == ohne ? QString() : fp; };
    return norm(server) == norm(gespeichert);
}

QString GetCertMD5Fingerprint(const TX509Zertifikat& cert)
{
    return HexPaare(QCryptographicHash::hash(cert.der(), QCryptographicHash::Md5), false);
}

QString GetCertSignaturAlgorithmus(const TX509Zertifikat& cert)
{
    switch (cert.SignatureAlgorithmNid()) {
    case NID_md2WithRSAEncryption: return QStringLiteral("RSA - MD2");
    case NID_md5WithRSAEncryption: return QStringLiteral("RSA - MD5");
    case NID_sha1WithRSAEncryption: return QStringLiteral("RSA - SHA1");
    case NID_dsaWithSHA1:
    // OpenSSL has two NIDs for DSA with SHA-1, and both give the same text.
    case NID_dsaWithSHA1_2: return QStringLiteral("DSA - SHA1");
    case NID_sha224WithRSAEncryption: return QStringLiteral("RSA - SHA224");
    case NID_sha256WithRSAEncryption: return QStringLiteral("RSA - SHA256");
    case NID_sha384WithRSAEncryption: return QStringLiteral("RSA - SHA384");
    case NID_sha512WithRSAEncryption: return QStringLiteral("RSA - SHA512");
    case NID_rsassaPss: return QStringLiteral("RSA - PSS");
    default: return QStringLiteral("unbekannt");
    }
}

QString GetCertSignaturHash(const TX509Zertifikat& cert)
{
    const QString alg = GetCertSignaturAlgorithmus(cert);
    const int dash = alg.indexOf(QLatin1Char('-'));
    // "RSA - SHA256" gives "SHA256" and "RSA - PSS" gives "PSS". "unbekannt" has no dash, so it
    // gives an empty text.
    return dash < 0 ? QString() : alg.mid(dash + 1).trimmed();
}

QString GetCertSignaturFingerprint(const TX509Zertifikat& cert)
{
    // Lowercasing lets "SHA256" match "sha256". "PSS", "MD2" and the empty text fall through to
    // "unbestimmt".
    const QString hash = GetCertSignaturHash(cert).toLower();
    QCryptographicHash::Algorithm alg;
    if (hash == QLatin1String("md5"))
        alg = QCryptographicHash::Md5;
    else if (hash == QLatin1String("sha1"))
        alg = QCryptographicHash::Sha1;
    else if (hash == QLatin1String("sha224"))
        alg = QCryptographicHash::Sha224;
    else if (hash == QLatin1String("sha256"))
        alg = QCryptographicHash::Sha256;
    else if (hash == QLatin1String("sha384"))
        alg = QCryptographicHash::Sha384;
    else if (hash == QLatin1String("sha512"))
        alg = QCryptographicHash::Sha512;
    else
        return QStringLiteral("unbestimmt");
    // This is upper-case, unlike the lower-case SHA-1 and MD5 fingerprints.
    return HexPaare(QCryptographicHash::hash(cert.der(), alg), true);
}

QString GetCertPublicKeyAlgorithmus(const TX509Zertifikat& cert)
{
    switch (cert.PublicKeyAlgorithmNid()) {
    case NID_rsaEncryption: return QStringLiteral("RSA");
    case NID_dsa: return QStringLiteral("DSA");
    case NID_dhKeyAgreement: return QStringLiteral("Diffie-Hellman");
    case NID_rsassaPss: return QStringLiteral("RSA, nur für RSA-PSS Signaturschema");
    case NID_rsaesOaep: return QStringLiteral("RSA, nur für RSA-OAEP Verschlüsselung");
    default: return QStringLiteral("unbekannt");
    }
}

QString GetCertSeriennummer(const TX509Zertifikat& cert)
{
    return QString::fromLatin1(cert.SerialNumber().toHex()).toUpper();
}

QString GetCertDatumGespeichert(const QDateTime& utc)
{
    // An invalid time, or one whose UTC date is 30.12.1899, gives an empty text.
    if (!utc.isValid() || utc.date() == QDate(1899, 12, 30))
        return {};
    return GetLocalDateTimeText(utc);
}

QString GetCertDatumText(const QDateTime& utc)
{
    const QString text = GetCertDatumGespeichert(utc);
    return text.isEmpty() ? QStringLiteral("n.d.") : text;
}

QList<TZertifikatsZeile> GetCertDetailZeilen(const TX509Zertifikat& cert)
{
    QList<TZertifikatsZeile> zeilen = {
        {QStringLiteral("Gültig ab"), GetCertDatumText(cert.ValidFrom())},
        {QStringLiteral("Gültig bis"), GetCertDatumText(cert.ValidTo())},
        {QStringLiteral("Seriennummer"), GetCertSeriennummer(cert)},
        {QStringLiteral("Algorithmus öffentl. Schlüssel"), GetCertPublicKeyAlgorithmus(cert)},
        {QStringLiteral("Algorithmus Signatur"), GetCertSignaturAlgorithmus(cert)},
        {QStringLiteral("SHA1 - Fingerprint"), GetCertSHA1Fingerprint(cert)},
    };
    const QString hash = GetCertSignaturHash(cert);
    // Example: "SHA256" adds the line "SHA256 - Fingerprint". With an unknown algorithm the hash
    // is empty, so the line is labelled " - Fingerprint" and its value is "unbestimmt".
    if (hash.toLower() != QLatin1String("sha1"))
        zeilen.append({hash + QStringLiteral(" - Fingerprint"), GetCertSignaturFingerprint(cert)});
    return zeilen;
}

QList<TZertifikatsZeile> GetCertNamensZeilen(const TZertifikatsName& name)
{
    // There are always seven lines in this fixed order, with empty values kept.
    return {
        {QStringLiteral("Allgemeiner Name"), name.CommonName},
        {QStringLiteral("Organisation"), name.Organization},
        {QStringLiteral("Einheit"), name.OrganizationUnit},
        {QStringLiteral("Staat"), name.Country},
        {QStringLiteral("Land oder Provider"), name.StateOrProvince},
        {QStringLiteral("Ort"), name.Locality},
        {QStringLiteral("E-Mail"), name.EMailAddress},
    };
}

} // namespace wlq
