// Code texts, the mapping of libcurl's and libssh's results onto them, and the masking of
// the login in logged command lines.
#include "exchange/ftputils.h"
#include "exchangetest.h"

#include <curl/curl.h>

using namespace wlq;

namespace {

// Each case passes a raw line and a login to TextLine2String; the expected texts show that the
// trailing CR LF is dropped and that every hidden stretch here becomes exactly seven asterisks, so
// the shown text reveals neither the login nor its length (a three-letter "ftp" and the six-letter
// "geheim" look alike).
TEST(FtpUtils, MaskingOfSentLines)
{
    struct Fall {
        const char* zeile;
        const char* user;
        const char* passwort;
        const char* erwartet;
    };
    // The two RETR cases show that matching works on non-ASCII letters and hides only the matched
    // stretch: "Mül" is not contained in "MÜLLER" in its exact case, so nothing goes, while "MüL"
    // is contained in "MüL_1.wlq", so only that part becomes asterisks and "_1.wlq" stays.
    const Fall faelle[] = {
        {"USER ftp\r\n", "ftp", "geheim", "USER *******"},
        {"PASS geheim\r\n", "ftp", "geheim", "PASS *******"},
        // Only a name in its exact letter case counts as contained; then every case goes.
        {"SITE FTP ftp Ftp", "ftp", "x", "SITE ******* ******* *******"},
        {"CWD /FTP", "ftp", "x", "CWD /FTP"},
        {"RETR MÜLLER.wlq", "Mül", "x", "RETR MÜLLER.wlq"},
        {"RETR MüL_1.wlq", "MüL", "x", "RETR *******_1.wlq"},
        // An empty user or password hides nothing, but PASS never shows its argument.
        {"USER \r\n", "", "", "USER "},
        {"PASS \r\n", "", "", "PASS *******"},
        {"PASS anders", "ftp", "geheim", "PASS *******"},
    };
    // The raw line is streamed into the failure message so that a failing case names its own
    // input.
    for (const Fall& f : faelle)
        EXPECT_EQ(TextLine2String(QByteArray(f.zeile), QString::fromUtf8(f.user), QString::fromUtf8(f.passwort)),
                  QString::fromUtf8(f.erwartet))
            << f.zeile;
    // Bytes that are no UTF-8 are read as Windows-1252.
    EXPECT_EQ(TextLine2String(QByteArray("RETR M\xDCL.wlq"), QString(), QString()), QStringLiteral("RETR MÜL.wlq"));
}

// Unknown codes get two different answers: GetFTPSErrorText(999), GetSSHErrorText(0) and
// GetSSHKexAlgText(0) return "unbekannt", while GetSSHMacAlgText(19) and GetSSHKexAlgText(23)
// return an empty string, so an empty text and "unbekannt" are not interchangeable.
TEST(FtpUtils, CodeTables)
{
    EXPECT_EQ(GetFTPSErrorText(114689), QStringLiteral("Kontrollkanal vom Server geschlossen"));
    EXPECT_EQ(GetFTPSErrorText(116741), QStringLiteral("Die Kriterien für den angeforderten Vorgang sind nicht erfüllt"));
    EXPECT_EQ(GetFTPSErrorText(999), QStringLiteral("unbekannt"));
    EXPECT_EQ(GetSSHErrorText(0), QStringLiteral("unbekannt"));
    EXPECT_EQ(GetSSHErrorText(24578), QStringLiteral("TCP Bindung fehlgeschlagen"));
    EXPECT_EQ(GetSSHMacAlgText(6), QStringLiteral("HMAC RIPEMD"));
    EXPECT_EQ(GetSSHMacAlgText(19), QString());
    EXPECT_EQ(GetSSHKexAlgText(3), QStringLiteral("Diffie-Hellman"));
    EXPECT_EQ(GetSSHKexAlgText(0), QStringLiteral("unbekannt"));
    EXPECT_EQ(GetSSHKexAlgText(23), QString());
}

// SshMacAlgCode gets the cipher as well because with AEAD ciphers the MAC name does not decide:
// "aead-gcm" gives 16 or 17 by the GCM cipher's key size, and chacha20-poly1305 gives 18.
// Encrypt-then-MAC names map like their plain forms, hmac-sha1 gives 0 even with an empty cipher,
// and an unknown name gives -1, not 0.
TEST(FtpUtils, LibsshNamesMapOntoTheNumberedTexts)
{
    struct Mac {
        const char* mac;
        const char* chiffre;
        int code;
    };
    for (const Mac& m : {Mac{"hmac-sha2-256-etm@openssh.com", "aes128-ctr", 14}, Mac{"hmac-sha2-512", "aes256-ctr", 15},
                         Mac{"hmac-sha1", "aes128-cbc", 0}, Mac{"hmac-sha1-etm@openssh.com", "", 0},
                         Mac{"aead-gcm", "aes256-gcm@openssh.com", 17}, Mac{"aead-gcm", "aes128-gcm@openssh.com", 16},
                         Mac{"aead-poly1305", "chacha20-poly1305@openssh.com", 18}, Mac{"none", "none", 4},
                         Mac{"hmac-neu", "x", -1}})
        EXPECT_EQ(SshMacAlgCode(QString::fromLatin1(m.mac), QString::fromLatin1(m.chiffre)), m.code) << m.mac;
    struct Kex {
        const char* name;
        int code;
    };
    // The "@libssh.org" spelling maps like plain curve25519-sha256 (19); sntrup761x25519 gives 0,
    // which GetSSHKexAlgText shows as "unbekannt".
    for (const Kex& k : {Kex{"curve25519-sha256", 19}, Kex{"curve25519-sha256@libssh.org", 19}, Kex{"ecdh-sha2-nistp256", 7},
                         Kex{"ecdh-sha2-nistp521", 9}, Kex{"diffie-hellman-group14-sha256", 2},
                         Kex{"diffie-hellman-group-exchange-sha256", 4}, Kex{"diffie-hellman-group1-sha1", 1},
                         Kex{"sntrup761x25519-sha512@openssh.com", 0}})
        EXPECT_EQ(SshKexAlgCode(QString::fromLatin1(k.name)), k.code) << k.name;
}

// Several libcurl results collapse onto one FTPS code (file not found, quote error and login
// denied all give 115713). Results with no FTPS counterpart give 0, and among the listed ones
// IstTlsFehler is true only for the SSL connect and peer verification failures.
TEST(FtpUtils, CurlResultsMapOntoTheFtpsErrors)
{
    struct Fall {
        int curl;
        int ftps;
        bool tls;
    };
    for (const Fall& f : {Fall{CURLE_REMOTE_FILE_NOT_FOUND, 115713, false}, Fall{CURLE_QUOTE_ERROR, 115713, false},
                          Fall{CURLE_LOGIN_DENIED, 115713, false}, Fall{CURLE_WEIRD_SERVER_REPLY, 115714, false},
                          Fall{CURLE_GOT_NOTHING, 114689, false}, Fall{CURLE_READ_ERROR, 116737, false},
                          Fall{CURLE_WRITE_ERROR, 116738, false}, Fall{CURLE_SSL_CONNECT_ERROR, 0, true},
                          Fall{CURLE_PEER_FAILED_VERIFICATION, 0, true}, Fall{CURLE_COULDNT_CONNECT, 0, false},
                          Fall{CURLE_OPERATION_TIMEDOUT, 0, false}}) {
        EXPECT_EQ(FtpsFehlercode(f.curl), f.ftps) << f.curl;
        EXPECT_EQ(IstTlsFehler(f.curl), f.tls) << f.curl;
        // Every listed result has its own German text; the "Code" fallback seen below must not
        // appear for any of them.
        EXPECT_FALSE(CurlFehlerText(f.curl).contains(QLatin1String("Code"))) << "a German text for " << f.curl;
    }
    // A result without a text of its own falls back to a generic text carrying libcurl's number,
    // 49 for CURLE_TELNET_OPTION_SYNTAX.
    EXPECT_EQ(CurlFehlerText(CURLE_TELNET_OPTION_SYNTAX), QStringLiteral("Übertragungsfehler (Code 49)"));
}

} // namespace
