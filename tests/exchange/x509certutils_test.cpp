// Certificate texts against what openssl itself computes for certificates it made.
#include "exchange/x509certutils.h"
#include "exchangetest.h"
#include "support/process.h"
#include "support/servers.h"

#include "shared/textutils.h"

#include <QMap>
#include <QTimeZone>

using namespace wlq;
using namespace wlqtest;

namespace {

TEST(X509CertUtils, FingerprintsAndAlgorithmsOfRealCertificates)
{
    // Each test makes its own certificate folder, so files from other tests are never read here.
    const QString dir = freshDir(QStringLiteral("certs"));
    struct Fall {
        const char* digest;
        const char* keyType;
        const char* algorithmus;
        const char* hash;
        const char* schluessel;
        bool signaturFingerprint; // the signature hash is one of MD5 .. SHA-512
    };
    // One row per certificate openssl makes: the digest and key type passed to it, then the texts
    // expected for the signature algorithm, its hash, the public-key algorithm, and whether a
    // signature-hash fingerprint exists.
    const Fall faelle[] = {
        {"sha256", "rsa:2048", "RSA - SHA256", "SHA256", "RSA", true},
        {"sha1", "rsa:2048", "RSA - SHA1", "SHA1", "RSA", true},
        {"sha512", "rsa:2048", "RSA - SHA512", "SHA512", "RSA", true},
        // PSS names no hash of its own in the text: its fingerprint is "unbestimmt".
        {"sha256", "pss", "RSA - PSS", "PSS", "RSA", false},
        {"sha256", "rsa-pss", "RSA - PSS", "PSS", "RSA, nur für RSA-PSS Signaturschema", false},
        // ECDSA signatures have no row: "unbekannt", and so no signature-hash fingerprint.
        {"sha256", "ec", "unbekannt", "", "unbekannt", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.digest) + " " + f.keyType);
        // The file name joins digest and key type with any colon dropped, so "sha256" and
        // "rsa:2048" give "sha256rsa2048", while "pss" and "rsa-pss" give "sha256pss" and
        // "sha256rsa-pss"; every row gets its own files in the shared folder.
        const TestCert c = makeTestCert(dir, QString::fromLatin1(f.digest) + QString::fromLatin1(f.keyType).remove(QLatin1Char(':')),
                                        QString::fromLatin1(f.digest), QString::fromLatin1(f.keyType));
        ASSERT_FALSE(c.der.isEmpty());
        const TX509Zertifikat cert(c.der);
        // The expected signature fingerprint is openssl's own signature hash where the row has
        // one, otherwise the fixed text "unbestimmt".
        const QString signaturFingerprint = f.signaturFingerprint ? c.signaturHash : QStringLiteral("unbestimmt");
        EXPECT_EQ(GetCertSHA1Fingerprint(cert), c.sha1);
        EXPECT_EQ(GetCertSignaturAlgorithmus(cert), QString::fromLatin1(f.algorithmus));
        EXPECT_EQ(GetCertSignaturHash(cert), QString::fromLatin1(f.hash));
        EXPECT_EQ(GetCertSignaturFingerprint(cert), signaturFingerprint);
        // The key text is read as UTF-8 because the RSA-PSS row holds "ü", which the source stores
        // as UTF-8 bytes that fromLatin1 would misread.
        EXPECT_EQ(GetCertPublicKeyAlgorithmus(cert), QString::fromUtf8(f.schluessel));
        EXPECT_EQ(cert.Subject().CommonName, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(cert.Issuer().Organization, QStringLiteral("WLQ Testschule"));
        EXPECT_EQ(cert.Subject().EMailAddress, QStringLiteral("noten@schule.example"));
        EXPECT_EQ(cert.ValidFrom().daysTo(cert.ValidTo()), 30);

        // The window's "Details": six lines, and a seventh for any signature hash but SHA-1.
        const QList<TZertifikatsZeile> zeilen = GetCertDetailZeilen(cert);
        // The row count depends only on the hash name, so the PSS and unknown rows, with their
        // "PSS" and empty hashes, both expect seven lines.
        const bool sha1 = QLatin1String(f.hash) == QLatin1String("SHA1");
        ASSERT_EQ(zeilen.size(), sha1 ? 6 : 7);
        EXPECT_EQ(zeilen[0].Bezeichnung, QStringLiteral("Gültig ab"));
        EXPECT_EQ(zeilen[0].Wert, GetLocalDateTimeText(cert.ValidFrom()));
        EXPECT_EQ(zeilen[1].Wert, GetLocalDateTimeText(cert.ValidTo()));
        EXPECT_EQ(zeilen[4].Wert, QString::fromLatin1(f.algorithmus));
        EXPECT_EQ(zeilen[5], (TZertifikatsZeile{QStringLiteral("SHA1 - Fingerprint"), c.sha1}));
        // The seventh line pairs the hash name with the expected fingerprint, for example "SHA256
        // - Fingerprint" with openssl's hash, or "PSS - Fingerprint" with "unbestimmt".
        if (!sha1) {
            EXPECT_EQ(zeilen[6], (TZertifikatsZeile{QString::fromLatin1(f.hash) + QStringLiteral(" - Fingerprint"),
                                                    signaturFingerprint}));
        }
        // The serial as openssl prints it: upper-case hex, no separators.
        const QString serial = runProgram(QStringLiteral("openssl"), {QStringLiteral("x509"), QStringLiteral("-in"), c.certFile,
                                                                     QStringLiteral("-noout"), QStringLiteral("-serial")},
                                          nullptr, false)
                                   .trimmed()
                                   .section(QLatin1Char('='), 1);
        // openssl prints "serial=<hex>"; after trimming, the text past the first '=' is compared
        // with the third detail line.
        EXPECT_EQ(zeilen[2], (TZertifikatsZeile{QStringLiteral("Seriennummer"), serial}));
    }
}

// A certificate dated 30.12.1899 (the zero date of the connection file's date numbers)
// has "no date": "n.d." on screen, empty in the connection file.
TEST(X509CertUtils, ZeroDatesAndNameLines)
{
    const QString dir = freshDir(QStringLiteral("certs"));
    const TestCert c = makeZeroDateTestCert(dir, QStringLiteral("alt"));
    ASSERT_FALSE(c.der.isEmpty());
    const TX509Zertifikat cert(c.der);
    // The zero date is exact to the second and in UTC, so the check fails on any time-zone shift
    // applied while parsing.
    EXPECT_EQ(cert.ValidFrom(), QDateTime(QDate(1899, 12, 30), QTime(0, 0), QTimeZone::utc()));
    const QList<TZertifikatsZeile> zeilen = GetCertDetailZeilen(cert);
    // A zero-date certificate still shows seven lines, so its signature hash is not SHA-1.
    ASSERT_EQ(zeilen.size(), 7);
    EXPECT_EQ(zeilen[0], (TZertifikatsZeile{QStringLiteral("Gültig ab"), QStringLiteral("n.d.")}));
    EXPECT_EQ(zeilen[1], (TZertifikatsZeile{QStringLiteral("Gültig bis"), QStringLiteral("n.d.")}));
    EXPECT_EQ(zeilen[2].Wert, QStringLiteral("0A1B"));
    // The stored form of the zero date is empty, and an invalid QDateTime shows "n.d." just as the
    // zero date does.
    EXPECT_EQ(GetCertDatumGespeichert(cert.ValidFrom()), QString());
    EXPECT_EQ(GetCertDatumText(QDateTime()), QStringLiteral("n.d."));

    // Issuer and subject: the seven lines in their order, missing fields empty.
    TZertifikatsName name;
    // Only four of the seven fields are set; the other three must still appear, as empty strings
    // in their fixed places.
    name.CommonName = QStringLiteral("notenserver.schule.example");
    name.Organization = QStringLiteral("Gymnasium Süd");
    name.Country = QStringLiteral("DE");
    name.Locality = QStringLiteral("Köln");
    const QList<TZertifikatsZeile> namen = GetCertNamensZeilen(name);
    QStringList bezeichnungen, werte;
    for (const TZertifikatsZeile& z : namen) {
        bezeichnungen << z.Bezeichnung;
        werte << z.Wert;
    }
    EXPECT_EQ(bezeichnungen, (QStringList{"Allgemeiner Name", "Organisation", "Einheit", "Staat", "Land oder Provider", "Ort",
                                          "E-Mail"}));
    EXPECT_EQ(werte, (QStringList{"notenserver.schule.example", "Gymnasium Süd", "", "DE", "", "Köln", ""}));
    // The first name line is always the common name, here the subject of the zero-date
    // certificate.
    EXPECT_EQ(GetCertNamensZeilen(cert.Subject()).first().Wert, QStringLiteral("Altserver"));
}

TEST(X509CertUtils, EmptyAndBrokenCertificates)
{
    // A default-constructed certificate holds no bytes, yet still gets a fingerprint in the same
    // colon-separated form.
    const TX509Zertifikat leer;
    EXPECT_TRUE(leer.isEmpty());
    EXPECT_EQ(GetCertSHA1Fingerprint(leer), QStringLiteral("da:39:a3:ee:5e:6b:4b:0d:32:55:bf:ef:95:60:18:90:af:d8:07:09"));
    EXPECT_EQ(GetCertSignaturFingerprint(leer), QStringLiteral("unbestimmt"));
    EXPECT_EQ(GetCertSignaturHash(leer), QString());
    EXPECT_FALSE(leer.ValidFrom().isValid());
    // Bytes that are no certificate still fingerprint as bytes, with no fields.
    const TX509Zertifikat kaputt(QByteArray("\x30\x03\x02\x01", 4));
    // 59 characters means twenty bytes as two hex digits each, joined by nineteen colons: the same
    // form as the fingerprint above.
    EXPECT_EQ(GetCertSHA1Fingerprint(kaputt).size(), 59);
    EXPECT_EQ(GetCertSignaturAlgorithmus(kaputt), QStringLiteral("unbekannt"));
    // Unparsable bytes yield a name equal to a default-constructed one, so every field is empty.
    EXPECT_EQ(kaputt.Subject(), TZertifikatsName{});
    // Nothing to judge: fits no host, confirmed by nobody.
    for (const TX509Zertifikat* c : {&leer, &kaputt}) {
        EXPECT_FALSE(ZertifikatPasstZuHost(*c, QStringLiteral("127.0.0.1")));
        EXPECT_FALSE(ZertifikatVonBekannterStelle(*c));
    }
}

// Whether a certificate names the host the program connects to: DNS names and IP addresses
// of the subjectAltName, the common name only where the certificate has no such entry.
TEST(X509CertUtils, CertificateNamesTheHost)
{
    const QString dir = freshDir(QStringLiteral("namen"));
    struct Zert {
        const char* subject;
        const char* san; // nullptr: no subjectAltName at all
    };
    struct Fall {
        const Zert* zert;
        const char* host;
        bool passt;
    };
    // The common name differs from the DNS entry, so only the subjectAltName can make this
    // certificate fit its host.
    const Zert dns{"/CN=anderer.example", "DNS:notenserver.schule.example"};
    const Zert wild{"/CN=x", "DNS:*.schule.example"};
    const Zert teilWild{"/CN=x", "DNS:n*.schule.example"};
    const Zert ip{"/CN=notenserver", "IP:127.0.0.1,DNS:localhost"};
    const Zert ip6{"/CN=notenserver", "IP:::1"};
    // No subjectAltName at all: this is the only case where the common name, here an IP text, is
    // compared with the host.
    const Zert nurCnIp{"/CN=127.0.0.1", nullptr};
    const Zert nurCnName{"/CN=NotenServer.schule.example", nullptr};
    // The common name equals the host, but a DNS entry exists, so the match must fail.
    const Zert cnIpMitSan{"/CN=127.0.0.1", "DNS:other.example"};
    // Host names match regardless of case and surrounding spaces; "*" stands for exactly one whole
    // label, never part of one; IPv6 hosts match in bracketed or fully written form.
    const Fall faelle[] = {
        {&dns, "notenserver.schule.example", true},
        {&dns, "NOTENSERVER.Schule.example", true},
        {&dns, " notenserver.schule.example ", true},
        {&dns, "anderer.example", false}, // the common name does not count beside DNS names
        {&dns, "other.example", false},
        {&dns, "127.0.0.1", false},
        {&dns, "", false},
        {&wild, "noten.schule.example", true},
        {&wild, "schule.example", false},
        {&wild, "a.noten.schule.example", false},
        {&teilWild, "noten.schule.example", false},
        {&ip, "127.0.0.1", true},
        {&ip, "localhost", true},
        {&ip, "127.0.0.2", false},
        {&ip, "notenserver", false},
        {&ip6, "::1", true},
        {&ip6, "[::1]", true},
        {&ip6, "0:0:0:0:0:0:0:1", true},
        {&ip6, "127.0.0.1", false},
        {&nurCnIp, "127.0.0.1", true},
        {&nurCnIp, "127.0.0.2", false},
        {&nurCnName, "notenserver.schule.example", true},
        {&nurCnName, "schule.example", false},
        {&cnIpMitSan, "127.0.0.1", false},
    };
    // Certificates are cached by the address of their Zert, so each is made once though several
    // rows share it.
    QMap<const Zert*, TX509Zertifikat> zertifikate;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.zert->subject) + " " + (f.zert->san ? f.zert->san : "-") + " / " + f.host);
        if (!zertifikate.contains(f.zert)) {
            // Names count up from the cache size (z0, z1, ...), so each new certificate gets a
            // folder or file name of its own.
            const QString name = QStringLiteral("z%1").arg(zertifikate.size());
            // A subjectAltName needs the CA helper, whose chain member holds the certificate;
            // without one, a plain sha256/RSA certificate is made with just the subject.
            const TestCert c = f.zert->san ? makeTestCa(dir + QLatin1Char('/') + name, name, QString::fromLatin1(f.zert->subject),
                                                        QString::fromLatin1(f.zert->san)).kette
                                           : makeTestCert(dir, name, QStringLiteral("sha256"), QStringLiteral("rsa:2048"),
                                                          QString::fromLatin1(f.zert->subject));
            ASSERT_FALSE(c.der.isEmpty()) << "openssl made no certificate";
            zertifikate.insert(f.zert, TX509Zertifikat(c.der));
        }
        EXPECT_EQ(ZertifikatPasstZuHost(zertifikate.value(f.zert), QString::fromLatin1(f.host)), f.passt);
    }
}

} // namespace
