// Trust before credentials: the stored fingerprints are checked before the login reaches a
// server, on FTPS in the TLS handshake, on SFTP after the key exchange; and what the log
// window and the action log may show of the login.
#include "exchange/ftpcon.h"
#include "exchange/x509certutils.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

using namespace wlq;
using namespace wlqtest;

namespace {

const QString kFingerprintDialog = QStringLiteral("Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen!");

class Trust : public ::testing::Test {
protected:
    void start(ServerArt art, const GradeServerOptions& options = {})
    {
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"), options)) << gs.error().toStdString();
        con.SetLogFenster(&LogSink::instance());
    }
    // What the server received of a login: FTP commands, sshd's authentication requests.
    static bool loginErreichte(const GradeServer& server) { return server.loginSeit(0); }
    bool loginErreichteServer() const { return loginErreichte(gs); }
    void erwarteFingerprintDialog()
    {
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Verbindungsaufbau"));
        EXPECT_EQ(u.dialogs.last().instruction, kFingerprintDialog);
        EXPECT_EQ(u.dialogs.last().content, QStringLiteral("Mögliche Ursache: Das Zertifikat des Servers wurde ausgetauscht."));
        EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen."));
        EXPECT_TRUE(u.aktionsLog().contains(
            QStringLiteral("<m>FTP: Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen.</m>")));
    }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

// FTPS: a certificate that does not match never sees USER/PASS, whatever was stored.
TEST_F(Trust, FtpsRefusesAMismatchInTheHandshake)
{
    for (const ServerArt art : {ServerArt::FtpsExplizit, ServerArt::FtpsImplizit}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer gs;
        ASSERT_TRUE(gs.start(art, u.dir + QLatin1Char('/') + serverArtName(art))) << gs.error().toStdString();
        con.SetLogFenster(&LogSink::instance());
        struct Fall {
            const char* name;
            QString sha1;
            QString signatur;
        };
        const Fall faelle[] = {
            {"anderer SHA-1", QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33"), QString()},
            {"leerer SHA-1", QString(), QString()},
            {"SHA-1 in Großbuchstaben", gs.cert.sha1.toUpper(), QString()},
            {"Signatur-Hash falsch", gs.cert.sha1, QStringLiteral("AB:CD")},
            {"Signatur-Hash klein", gs.cert.sha1, gs.cert.signaturHash.toLower()},
        };
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.name);
            u.vergiss();
            gs.vd.Cert.SHA1FingerPrint = f.sha1;
            gs.vd.Cert.FingerPrint = f.signatur;
            ASSERT_TRUE(con.RConnectionSetup(gs.vd));
            u.dialogs.answer(mrOK);
            EXPECT_FALSE(con.RConnect(true));
            erwarteFingerprintDialog();
            EXPECT_FALSE(con.RConnected());
            EXPECT_FALSE(loginErreichte(gs)) << gs.serverLog().toStdString();
            if (art == ServerArt::FtpsExplizit) {
                EXPECT_TRUE(gs.serverLog().contains(QLatin1String("AUTH TLS"))) << "refused in the handshake, not before";
            }
            // The certificate of the refused handshake is there for the trust dialog.
            EXPECT_EQ(con.GetSHA1Fingerprint(), gs.cert.sha1);
        }
        // Both fingerprints right (the signature hash in upper case): connected.
        u.vergiss();
        gs.vd.Cert.SHA1FingerPrint = gs.cert.sha1;
        gs.vd.Cert.FingerPrint = gs.cert.signaturHash;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        EXPECT_TRUE(con.RConnect(true));
        EXPECT_TRUE(u.dialogs.shown().isEmpty());
        tFTPVD vd;
        con.GetFTPVDCert(vd);
        EXPECT_EQ(vd.Cert.SHA1FingerPrint, gs.cert.sha1);
        EXPECT_EQ(vd.Cert.FingerPrint, gs.cert.signaturHash);
        EXPECT_EQ(vd.Cert.SubjectName.CommonName, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(vd.Cert.SubjectName.Organization, QStringLiteral("WLQ Testschule"));
        EXPECT_EQ(vd.Cert.SubjectName.OrganizationUnit, QStringLiteral("Notenserver"));
        EXPECT_EQ(vd.Cert.SubjectName.EMailAddress, QStringLiteral("noten@schule.example"));
        EXPECT_FALSE(vd.Cert.ValidFrom.isEmpty());
        con.RDisConnect(true);
    }
}

// RConnect(false) (server initialisation, connection test): a different certificate goes
// to the trust question before any login; trusted, the connection is made anew.
TEST_F(Trust, ConnectWithoutComparisonAsksBeforeTheLogin)
{
    start(ServerArt::FtpsExplizit);
    tFTPVD gespeichert = gs.vd;
    gespeichert.Cert.SHA1FingerPrint = QStringLiteral("aa:bb");
    ASSERT_TRUE(con.RConnectionSetup(gespeichert));
    int gefragt = 0;
    QString gesehen;
    con.ZertifikatVertrauen = [&](tFTPConnection& c) {
        ++gefragt;
        gesehen = c.GetSHA1Fingerprint();
        EXPECT_FALSE(loginErreichteServer());
        tFTPVD neu = gespeichert;
        c.GetFTPVDCert(neu);
        c.RSetVergleichsFingerPrints(neu);
        return true;
    };
    EXPECT_TRUE(con.RConnect(false));
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(gesehen, gs.cert.sha1);
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    con.RDisConnect(true);

    // Declined: no connection, and no message after the teacher's answer (the action line
    // says why).
    ASSERT_TRUE(con.RConnectionSetup(gespeichert));
    con.ZertifikatVertrauen = [&](tFTPConnection&) { return false; };
    EXPECT_FALSE(con.RConnect(false));
    EXPECT_TRUE(con.ZertifikatAbgelehnt());
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen."));
}

// Plain FTP compares before connecting at all: no certificate matches a connection file
// without a fingerprint, or with the zero-bytes one earlier versions stored; one that pins a
// certificate (the server has dropped TLS) does not.
TEST_F(Trust, PlainFtpComparesTheMissingCertificate)
{
    start(ServerArt::Ftp);
    EXPECT_EQ(gs.vd.Cert.SHA1FingerPrint, QStringLiteral("da:39:a3:ee:5e:6b:4b:0d:32:55:bf:ef:95:60:18:90:af:d8:07:09"));
    for (const QString& gespeichert : {gs.vd.Cert.SHA1FingerPrint, QString()}) {
        SCOPED_TRACE(gespeichert.toStdString());
        gs.vd.Cert.SHA1FingerPrint = gespeichert;
        gs.vd.Cert.FingerPrint = gespeichert.isEmpty() ? QString() : QStringLiteral("unbestimmt");
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        EXPECT_TRUE(con.RConnect(true));
        EXPECT_EQ(con.GetProtVersion(), QStringLiteral("FTP unverschlüsselt"));
        EXPECT_EQ(con.GetSHA1Fingerprint(), QString()) << "no certificate, no fingerprint";
        con.RDisConnect(true);
    }
    EXPECT_TRUE(u.dialogs.shown().isEmpty());

    gs.vd.Cert.SHA1FingerPrint = QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    const QString logVorher = gs.serverLog();
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RConnect(true));
    erwarteFingerprintDialog();
    EXPECT_EQ(gs.serverLog(), logVorher) << "no command reached the server";
}

// SFTP: the host key is checked after the key exchange, before authentication; with a
// stored fingerprint the key kinds are tried one at a time.
TEST_F(Trust, SftpChecksTheHostKeyBeforeAuthentication)
{
    start(ServerArt::SftpPasswort);
    struct Fall {
        const char* art;
        QString erwarteterAlgorithmus;
    };
    for (const Fall& f : {Fall{"rsa", QStringLiteral("RSA 3072")}, Fall{"ecdsa", QStringLiteral("unbekannt")},
                          Fall{"ed25519", QStringLiteral("unbekannt")}}) {
        SCOPED_TRACE(f.art);
        u.vergiss();
        const QString typ = QString::fromLatin1(f.art);
        gs.vd.Cert.SHA1FingerPrint = gs.ssh->hostKeySha1(typ);
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        ASSERT_TRUE(con.RConnect(true));
        EXPECT_EQ(con.GetSHA1Fingerprint(), gs.ssh->hostKeySha1(typ));
        EXPECT_EQ(con.GetMD5Fingerprint(), gs.ssh->hostKeyMd5(typ));
        EXPECT_EQ(con.GetSFTPPublicKeyAlg(), f.erwarteterAlgorithmus);
        EXPECT_EQ(con.GetSFTPKexAlg(), QStringLiteral("ECDH CURVE25519"));
        EXPECT_FALSE(con.GetSFTPMacAlgC2S().isEmpty());
        EXPECT_EQ(u.serverZeilen.last(), QStringLiteral("SFTP: <<<Authentifikation erfolgreich"));
        EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("SFTP: <<<SHA1-Fingerprint [") + gs.ssh->hostKeySha1(typ)
                                            + QStringLiteral("] empfangen")));
        con.RDisConnect(true);
    }

    for (const QString& falsch : {QString(), QStringLiteral("00:11:22")}) {
        u.vergiss();
        QFile::remove(gs.ssh->folder() + QStringLiteral("/sshd.log"));
        gs.vd.Cert.SHA1FingerPrint = falsch;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.RConnect(true));
        EXPECT_FALSE(loginErreichteServer()) << gs.serverLog().toStdString();
        EXPECT_TRUE(gs.serverLog().contains(QLatin1String("SSH2_MSG_KEXINIT received"))) << "refused after the key exchange";
        EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Verbindungsfehler"));
        EXPECT_TRUE(u.dialogs.last().content.endsWith(
            QStringLiteral("Fehler: (Fehlercode: 109): Server-Schlüssel kann nicht überprüft werden")))
            << u.dialogs.last().content.toStdString();
        EXPECT_TRUE(u.serverZeilen.first().startsWith(QStringLiteral("SFTP: <<<SHA1-Fingerprint [")));
        EXPECT_EQ(con.CurrentDir(), QStringLiteral("."));
    }
}

// The log window shows the login with "*******" for user name and password; neither the
// window nor the action log ever holds the password.
TEST_F(Trust, LoginLinesAreMasked)
{
    start(ServerArt::FtpsExplizit);
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    ASSERT_TRUE(con.RConnect(true));
    EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("FTP: >>>USER *******")));
    EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("FTP: >>>PASS *******")));
    EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("FTP: <<<230 Login successful.")));
    for (const QString& line : u.serverZeilen + u.alleAktionen)
        EXPECT_FALSE(line.contains(kTestPassword)) << line.toStdString();
    EXPECT_FALSE(u.aktionsLog().contains(kTestPassword));
}

// Refused logins are reported with the server's answer.
TEST_F(Trust, WrongPasswordIsAConnectionError)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::SftpPasswort}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer server;
        ASSERT_TRUE(server.start(art, u.dir + QStringLiteral("/") + serverArtName(art))) << server.error().toStdString();
        con.SetLogFenster(&LogSink::instance());
        server.vd.UserPW = QStringLiteral("falsch");
        ASSERT_TRUE(con.RConnectionSetup(server.vd));
        u.vergiss();
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.RConnect(true));
        EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Fehler"));
        EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Verbindungsfehler"));
        if (art == ServerArt::Ftp) {
            EXPECT_TRUE(u.dialogs.last().content.contains(QStringLiteral("Anmeldung am Server abgelehnt"))) << u.dialogs.last().content.toStdString();
            EXPECT_TRUE(u.dialogs.last().content.contains(QStringLiteral("530"))) << u.dialogs.last().content.toStdString();
        } else {
            EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("SFTP: <<<Authentifikationsfehler (Typ: 4)")));
            EXPECT_TRUE(u.dialogs.last().content.endsWith(
                QStringLiteral("Fehler: (Fehlercode: 10): Authentifizierung fehlgeschlagen (z.B. wg. falsche Passwort)")));
        }
        EXPECT_TRUE(u.fehlerAktionen.last().startsWith(QStringLiteral("FTP: Verbindungsfehler - Fehler: ")));
        EXPECT_FALSE(con.RConnected());
    }
}

} // namespace
