// Certificate texts against what openssl itself computes for certificates it made.
#include "exchange/x509certutils.h"
#include "exchangetest.h"
#include "support/servers.h"

using namespace wlq;
using namespace wlqtest;

namespace {

TEST(X509CertUtils, FingerprintsAndAlgorithmsOfRealCertificates)
{
    const QString dir = freshDir(QStringLiteral("certs"));
    struct Fall {
        const char* digest;
        const char* keyType;
        const char* algorithmus;
        const char* hash;
        const char* schluessel;
        bool signaturFingerprint; // the signature hash is one of MD5 .. SHA-512
    };
    const Fall faelle[] = {
        {"sha256", "rsa:2048", "RSA - SHA256", "SHA256", "RSA", true},
        {"sha1", "rsa:2048", "RSA - SHA1", "SHA1", "RSA", true},
        {"sha512", "rsa:2048", "RSA - SHA512", "SHA512", "RSA", true},
        // ECDSA signatures have no row: "unbekannt", and so no signature-hash fingerprint.
        {"sha256", "ec", "unbekannt", "", "unbekannt", false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.digest) + " " + f.keyType);
        const TestCert c = makeTestCert(dir, QString::fromLatin1(f.digest) + QString::fromLatin1(f.keyType).left(2),
                                        QString::fromLatin1(f.digest), QString::fromLatin1(f.keyType));
        ASSERT_FALSE(c.der.isEmpty());
        const TX509Zertifikat cert(c.der);
        EXPECT_EQ(GetCertSHA1Fingerprint(cert), c.sha1);
        EXPECT_EQ(GetCertSignaturAlgorithmus(cert), QString::fromLatin1(f.algorithmus));
        EXPECT_EQ(GetCertSignaturHash(cert), QString::fromLatin1(f.hash));
        EXPECT_EQ(GetCertSignaturFingerprint(cert), f.signaturFingerprint ? c.signaturHash : QStringLiteral("unbestimmt"));
        EXPECT_EQ(GetCertPublicKeyAlgorithmus(cert), QString::fromLatin1(f.schluessel));
        EXPECT_EQ(cert.Subject().CommonName, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(cert.Issuer().Organization, QStringLiteral("WLQ Testschule"));
        EXPECT_EQ(cert.Subject().EMailAddress, QStringLiteral("noten@schule.example"));
        EXPECT_EQ(cert.ValidFrom().daysTo(cert.ValidTo()), 30);
        EXPECT_FALSE(cert.SerialNumber().isEmpty());
    }
}

TEST(X509CertUtils, EmptyAndBrokenCertificates)
{
    const TX509Zertifikat leer;
    EXPECT_TRUE(leer.isEmpty());
    EXPECT_EQ(GetCertSHA1Fingerprint(leer), QStringLiteral("da:39:a3:ee:5e:6b:4b:0d:32:55:bf:ef:95:60:18:90:af:d8:07:09"));
    EXPECT_EQ(GetCertSignaturFingerprint(leer), QStringLiteral("unbestimmt"));
    EXPECT_EQ(GetCertSignaturHash(leer), QString());
    EXPECT_FALSE(leer.ValidFrom().isValid());
    // Bytes that are no certificate still fingerprint as bytes, with no fields.
    const TX509Zertifikat kaputt(QByteArray("\x30\x03\x02\x01", 4));
    EXPECT_EQ(GetCertSHA1Fingerprint(kaputt).size(), 59);
    EXPECT_EQ(GetCertSignaturAlgorithmus(kaputt), QStringLiteral("unbekannt"));
    EXPECT_EQ(kaputt.Subject(), TZertifikatsName{});
}

} // namespace
