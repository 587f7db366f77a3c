// The trust question for a changed server certificate: asked before any login, "Ja" pins
// the new certificate in memory and in the connection file (the proxy settings kept), any
// other answer logs in nowhere and ends without a further message.
#include "core/config/aescrypt.h"
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "exchange/ftpcon.h"
#include "exchange/zertifikatvertrauen.h"
#include "exchangetest.h"
#include "support/configfixture.h"
#include "support/gradeserver.h"

using namespace wlq;
using namespace wlqtest;

namespace {

const QString kVergleichTitel = QStringLiteral("Zertifikatsvergleich");

// The authorities the system trusts, as OpenSSL finds them: SSL_CERT_FILE names a CA file of
// the test (empty: the system's own), put back as it was when the case ends.
class SystemStelle {
public:
    SystemStelle() : gesetzt_(qEnvironmentVariableIsSet("SSL_CERT_FILE")), vorher_(qgetenv("SSL_CERT_FILE")) {}
    ~SystemStelle()
    {
        if (gesetzt_)
            qputenv("SSL_CERT_FILE", vorher_);
        else
            qunsetenv("SSL_CERT_FILE");
    }
    SystemStelle(const SystemStelle&) = delete;
    SystemStelle& operator=(const SystemStelle&) = delete;
    void setze(const QString& caDatei) const
    {
        if (caDatei.isEmpty())
            qunsetenv("SSL_CERT_FILE");
        else
            qputenv("SSL_CERT_FILE", QFile::encodeName(caDatei));
    }

private:
    bool gesetzt_;
    QByteArray vorher_;
};

class Vertrauen : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        IniSchluessel = ProgramIniKey();
        datei = u.dir + QStringLiteral("/wlq_vd.ini");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MÜL");
    }
    void TearDown() override
    {
        IniSchluessel.clear();
        ResetActiveKeyConfig();
    }
    // The connection data as the file held them before the server's certificate changed:
    // an old pin, a proxy configured (switched off) that must survive the rewrite.
    void alteVerbindungsdatei()
    {
        vd = gs.vd;
        vd.Cert.SHA1FingerPrint = QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
        vd.Cert.FingerPrint = QStringLiteral("AB:CD");
        vd.Cert.ValidFrom = QStringLiteral("01.08.2024 08:00:00");
        vd.Cert.ValidTo = QStringLiteral("31.07.2025 08:00:00");
        vd.Cert.SubjectName.CommonName = QStringLiteral("alter.server.example");
        vd.Cert.SubjectName.Organization = QStringLiteral("Alte Schule");
        vd.ProxyHost = QStringLiteral("proxy.schule.example");
        vd.ProxyPort = 3128;
        vd.ProxyUserID = QStringLiteral("proxyuser");
        vd.ProxyUserPW = QStringLiteral("proxy-pw");
        ASSERT_TRUE(WriteVerbindungsdatei(datei, IniSchluessel, WLQDat.Lehrer, vd));
        ASSERT_TRUE(con.RConnectionSetup(vd));
        con.SetLogFenster(&LogSink::instance());
        con.ZertifikatVertrauen = [this](tFTPConnection& c) {
            ++gefragt;
            loginVorDerFrage = loginErreicht();
            return CheckServerZertifikat(c, vd, datei);
        };
    }
    // Queues the teacher's answer to the next question ("Enter": its default button) and
    // connects: the question was declined, and no login reached the server.
    void lehneAb(const QString& antwort, const GradeServer& server)
    {
        if (antwort == QStringLiteral("Enter"))
            u.dialogs.enter();
        else
            u.dialogs.press(antwort);
        EXPECT_FALSE(con.RConnect(false));
        EXPECT_TRUE(con.ZertifikatAbgelehnt());
        EXPECT_FALSE(server.loginSeit(0)) << server.serverLog().toStdString();
    }
    bool loginErreicht() const
    {
        const QString log = gs.serverLog();
        return log.contains(QLatin1String("USER ")) || log.contains(QLatin1String("PASS"));
    }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
    tFTPVD vd;
    QString datei;
    int gefragt = 0;
    bool loginVorDerFrage = false;
};

TEST_F(Vertrauen, DeclinedCertificateLogsInNowhereAndLeavesTheFileAlone)
{
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    const QByteArray vorher = readBytes(datei);
    const tFTPVD gespeichert = vd;
    // Enter presses the default button, which must be "Nein".
    for (const QString& antwort : {QStringLiteral("Enter"), QStringLiteral("Nein"), QStringLiteral("Abbrechen")}) {
        SCOPED_TRACE(antwort.toStdString());
        u.vergiss();
        gefragt = 0;
        lehneAb(antwort, gs);
        EXPECT_EQ(gefragt, 1);
        // Only the question: no fingerprint error after the teacher's answer.
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        const auto& d = u.dialogs.last();
        EXPECT_EQ(d.title, kVergleichTitel);
        EXPECT_EQ(d.instruction, QStringLiteral("Achtung: Die vom Server gelieferten Zertifikatsangaben / Fingerprint "
                                                "stimmen nicht mit den gespeicherten Angaben überein:\n\nWollen Sie "
                                                "diesen Zertifikatsangaben vertrauen?"));
        EXPECT_EQ(d.captions(), (QStringList{"Ja", "Nein", "Abbrechen"}));
        EXPECT_EQ(d.defaultResult, mrNo);
        // The test server's certificate names 127.0.0.1 and signed itself.
        const QStringList zeilen = d.content.split(QLatin1Char('\n'));
        ASSERT_EQ(zeilen.size(), 20);
        EXPECT_EQ(zeilen[0], QStringLiteral("Das Zertifikat ist nicht von einer bekannten Zertifizierungsstelle bestätigt."));
        EXPECT_EQ(zeilen[1], QString());
        EXPECT_EQ(zeilen[2], QStringLiteral("Server:"));
        EXPECT_EQ(zeilen[3], QStringLiteral("  - Host: 127.0.0.1"));
        EXPECT_EQ(zeilen[4], QStringLiteral("  - Name: 127.0.0.1"));
        EXPECT_EQ(zeilen[5], QStringLiteral("  - Organisation: WLQ Testschule"));
        EXPECT_EQ(zeilen[6], QStringLiteral("  - Organisationseinheit: Notenserver"));
        EXPECT_EQ(zeilen[7], QStringLiteral("  - E-Mailadresse: noten@schule.example"));
        EXPECT_EQ(zeilen[8], QStringLiteral("  - Gültig von : ") + GetCertDatumText(TX509Zertifikat(gs.cert.der).ValidFrom()));
        EXPECT_EQ(zeilen[10], QStringLiteral("  - SHA1-Fingerprint: ") + gs.cert.sha1);
        EXPECT_EQ(zeilen[11], QString());
        EXPECT_EQ(zeilen[12], QStringLiteral("Verbindungsdatei:"));
        EXPECT_EQ(zeilen[13], QStringLiteral("  - Name: alter.server.example"));
        EXPECT_EQ(zeilen[15], QStringLiteral("  - Organisationseinheit: "));
        EXPECT_EQ(zeilen[17], QStringLiteral("  - Gültig von : 01.08.2024 08:00:00"));
        EXPECT_EQ(zeilen[19], QStringLiteral("  - SHA1-Fingerprint: ") + gespeichert.Cert.SHA1FingerPrint);
        EXPECT_EQ(vd, gespeichert);
        EXPECT_EQ(readBytes(datei), vorher);
    }
}

TEST_F(Vertrauen, TrustedCertificateIsPinnedInTheFileWithTheProxyKept)
{
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    u.dialogs.press(QStringLiteral("Ja"));
    ASSERT_TRUE(con.RConnect(false));
    EXPECT_EQ(gefragt, 1);
    EXPECT_FALSE(loginVorDerFrage) << "the question comes before the credentials";
    EXPECT_TRUE(loginErreicht());
    EXPECT_EQ(vd.Cert.SHA1FingerPrint, gs.cert.sha1);
    EXPECT_EQ(vd.Cert.FingerPrint, gs.cert.signaturHash);
    EXPECT_EQ(vd.Cert.SubjectName.CommonName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(vd.Cert.SubjectName.OrganizationUnit, QStringLiteral("Notenserver"));
    EXPECT_EQ(vd.Cert.ValidFrom, GetCertDatumGespeichert(TX509Zertifikat(gs.cert.der).ValidFrom()));
    // The check after connecting finds the pin and asks nothing more.
    EXPECT_TRUE(CheckServerZertifikat(con, vd, datei));
    EXPECT_EQ(u.dialogs.shown().size(), 1);
    con.RDisConnect(true);

    // The file as the tool decrypts it: the new pin, the proxy as it was.
    const IniDocument ini = IniDocument::fromText(toolDec(datei));
    EXPECT_EQ(ini.ReadString("FTP", "SHA1Fingerprint", ""), gs.cert.sha1);
    EXPECT_EQ(ini.ReadString("FTP", "Fingerprint", ""), gs.cert.signaturHash);
    tLehrer l;
    tFTPVD gelesen;
    ASSERT_TRUE(ReadVerbindungsdatei(datei, IniSchluessel, l, gelesen));
    EXPECT_EQ(gelesen.Cert.SHA1FingerPrint, gs.cert.sha1);
    EXPECT_EQ(gelesen.ProxyHost, QStringLiteral("proxy.schule.example"));
    EXPECT_EQ(gelesen.ProxyPort, 3128);
    EXPECT_EQ(gelesen.ProxyUserID, QStringLiteral("proxyuser"));
    EXPECT_EQ(gelesen.ProxyUserPW, QStringLiteral("proxy-pw"));

    // Every later connection with the comparison uses the new pin.
    u.vergiss();
    ASSERT_TRUE(con.RConnectionSetup(gelesen));
    EXPECT_TRUE(con.RConnect(true));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    con.RDisConnect(true);
}

// The connection file as the administration wrote it (teacher id in capitals, no start
// password key, a proxy switched off) while the program knows the id in small letters:
// trusting the new certificate changes the eight certificate keys and nothing else - no key
// added, none removed, every other value byte for byte as it was.
TEST_F(Vertrauen, TrustingWritesTheCertificateKeysAndNothingElse)
{
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    {
        QFile::remove(datei);
        EncryptedIniFile ini(datei, IniSchluessel);
        ini.WriteString("Benutzer", "Benutzerkennung", EncryptString(QStringLiteral("MUE")));
        ini.WriteString("Benutzer", "Benutzerpasswort2", EncryptString(QStringLiteral("Geheim-2")));
        ini.WriteString("Benutzer", "Benutzernachname", EncryptString(QStringLiteral("Müller")));
        ini.WriteString("Benutzer", "BenutzerID", EncryptString(QStringLiteral("17")));
        ini.WriteBool("FTP", "UseFTP", true);
        ini.WriteString("FTP", "Host", EncryptString(QStringLiteral("127.0.0.1")));
        ini.WriteInteger("FTP", "Port", vd.Port);
        ini.WriteBool("FTP", "UseProxy", false);
        ini.WriteString("FTP", "ProxyPasswort", QStringLiteral("bleibt"));
        ini.WriteString("FTP", "SHA1Fingerprint", vd.Cert.SHA1FingerPrint);
        ini.WriteString("FTP", "Cert.ValidFrom", vd.Cert.ValidFrom);
        ini.UpdateFile();
    }
    WLQDat.Lehrer.Kuerzel = QStringLiteral("mue");
    WLQDat.Lehrer.WLQPassword.clear();
    const IniDocument vorher = IniDocument::fromText(toolDec(datei));
    u.dialogs.press(QStringLiteral("Ja"));
    ASSERT_TRUE(con.RConnect(false));
    con.RDisConnect(true);
    ASSERT_EQ(gefragt, 1);

    const IniDocument nachher = IniDocument::fromText(toolDec(datei));
    const QStringList zertifikatsSchluessel = {"SHA1Fingerprint", "Fingerprint", "Cert.ValidFrom", "Cert.ValidTo",
                                               "Cert.SubjectName.CommonName", "Cert.SubjectName.Organization",
                                               "Cert.SubjectName.OrganizationUnit", "Cert.SubjectName.EMailAddress"};
    EXPECT_EQ(nachher.ReadSections(), vorher.ReadSections());
    EXPECT_EQ(nachher.ReadSection("Benutzer"), vorher.ReadSection("Benutzer")) << "no empty start password added";
    for (const QString& k : vorher.ReadSection("Benutzer")) {
        EXPECT_EQ(nachher.ReadString("Benutzer", k, "<fehlt>"), vorher.ReadString("Benutzer", k, "<fehlt>")) << k.toStdString();
    }
    EXPECT_EQ(DecryptString(nachher.ReadString("Benutzer", "Benutzerkennung", "")), QStringLiteral("MUE"));
    QStringList ftpErwartet = vorher.ReadSection("FTP");
    for (const QString& k : zertifikatsSchluessel)
        if (!ftpErwartet.contains(k))
            ftpErwartet << k;
    QStringList ftpNachher = nachher.ReadSection("FTP");
    ftpErwartet.sort();
    ftpNachher.sort();
    EXPECT_EQ(ftpNachher, ftpErwartet);
    for (const QString& k : vorher.ReadSection("FTP"))
        if (!zertifikatsSchluessel.contains(k)) {
            EXPECT_EQ(nachher.ReadString("FTP", k, "<fehlt>"), vorher.ReadString("FTP", k, "<fehlt>")) << k.toStdString();
        }
    EXPECT_EQ(nachher.ReadString("FTP", "SHA1Fingerprint", ""), gs.cert.sha1);
    EXPECT_EQ(nachher.ReadString("FTP", "Fingerprint", ""), gs.cert.signaturHash);
    EXPECT_EQ(nachher.ReadString("FTP", "Cert.SubjectName.CommonName", ""), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(nachher.ReadString("FTP", "Cert.ValidFrom", ""), GetCertDatumGespeichert(TX509Zertifikat(gs.cert.der).ValidFrom()));
}

// A pin whose SHA-1 matches but whose signature-hash fingerprint does not is a mismatch too:
// the question comes instead of failing every transfer.
TEST_F(Vertrauen, SignatureHashMismatchAsksAsWell)
{
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    vd.Cert.SHA1FingerPrint = gs.cert.sha1;
    ASSERT_TRUE(con.RConnectionSetup(vd));
    u.dialogs.press(QStringLiteral("Ja"));
    ASSERT_TRUE(con.RConnect(false));
    EXPECT_EQ(gefragt, 1);
    EXPECT_EQ(vd.Cert.FingerPrint, gs.cert.signaturHash);
    con.RDisConnect(true);
}

// Plain FTP has no certificate: empty names, "n.d." dates and no fingerprint (not the SHA-1
// of zero bytes); trusting it stores no fingerprint, which matches every later connection,
// as the zero-bytes fingerprint of earlier connection files still does.
TEST_F(Vertrauen, PlainFtpShowsAndStoresNoFingerprint)
{
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    u.dialogs.press(QStringLiteral("Ja"));
    ASSERT_TRUE(con.RConnect(false));
    // No certificate, nothing to judge about one: the host and the empty fields.
    const QStringList zeilen = u.dialogs.last().content.split(QLatin1Char('\n'));
    ASSERT_EQ(zeilen.size(), 18);
    EXPECT_EQ(zeilen.mid(0, 9),
              (QStringList{"Server:", "  - Host: 127.0.0.1", "  - Name: ", "  - Organisation: ", "  - Organisationseinheit: ",
                           "  - E-Mailadresse: ", "  - Gültig von : n.d.", "  - Gültig bis : n.d.", "  - SHA1-Fingerprint: "}));
    EXPECT_EQ(con.GetSHA1Fingerprint(), QString());
    EXPECT_EQ(con.GetMD5Fingerprint(), QString());
    EXPECT_EQ(vd.Cert.SHA1FingerPrint, QString());
    EXPECT_EQ(vd.Cert.FingerPrint, QString());
    EXPECT_EQ(vd.Cert.ValidFrom, QString());
    EXPECT_EQ(vd.Cert.SubjectName.CommonName, QString());
    const IniDocument ini = IniDocument::fromText(toolDec(datei));
    EXPECT_EQ(ini.ReadString("FTP", "SHA1Fingerprint", "<fehlt>"), QString());
    EXPECT_EQ(ini.ReadString("FTP", "Fingerprint", "<fehlt>"), QString());
    con.RDisConnect(true);
    u.vergiss();
    EXPECT_TRUE(con.RConnect(true));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_TRUE(CheckServerZertifikat(con, vd, datei));
    con.RDisConnect(true);

    // A connection file from before, with the zero-bytes fingerprints: no question either.
    for (const bool nachDemVerbinden : {false, true}) {
        SCOPED_TRACE(nachDemVerbinden ? "check after connecting" : "connection's own check");
        vd.Cert.SHA1FingerPrint = leeresZertifikatSha1();
        vd.Cert.FingerPrint = QStringLiteral("unbestimmt");
        ASSERT_TRUE(con.RConnectionSetup(vd));
        u.vergiss();
        EXPECT_TRUE(con.RConnect(nachDemVerbinden ? false : true));
        if (nachDemVerbinden) {
            EXPECT_TRUE(CheckServerZertifikat(con, vd, datei));
        }
        EXPECT_EQ(gefragt, 1);
        EXPECT_TRUE(u.dialogs.shown().isEmpty());
        con.RDisConnect(true);
    }
}

// The question names the host the program connects to, and says so when the certificate's
// name does not fit that host and when no authority the system trusts confirms it; its
// default stays "Nein", and neither Enter nor "Nein" lets the login reach the server.
TEST_F(Vertrauen, QuestionSaysWhenTheCertificateIsNotForThisServer)
{
    const QString certs = u.dir + QStringLiteral("/certs");
    QDir().mkpath(certs);
    const TestCa fremd = makeTestCa(certs + QStringLiteral("/fremd"), QStringLiteral("fremd"),
                                    QStringLiteral("/CN=other.example"), QStringLiteral("DNS:other.example"));
    const TestCa bekannt = makeTestCa(certs + QStringLiteral("/bekannt"), QStringLiteral("bekannt"),
                                      QStringLiteral("/CN=other.example"), QStringLiteral("DNS:other.example"));
    const TestCa passend = makeTestCa(certs + QStringLiteral("/passend"), QStringLiteral("passend"));
    const QString nameFalsch = QStringLiteral("Der Name im Zertifikat passt nicht zum Server 127.0.0.1.");
    const QString unbestaetigt =
        QStringLiteral("Das Zertifikat ist nicht von einer bekannten Zertifizierungsstelle bestätigt.");
    struct Fall {
        const char* name;
        TestCert cert;
        QString vertrauteStelle; // the CA file the system trusts for this case (SSL_CERT_FILE)
        QStringList warnungen;
        QString cn;
    };
    const Fall faelle[] = {
        {"selbst signiert für other.example",
         makeTestCert(certs, QStringLiteral("other"), QStringLiteral("sha256"), QStringLiteral("rsa:2048"),
                      QStringLiteral("/CN=other.example/O=Fremde Schule")),
         QString(), {nameFalsch, unbestaetigt}, QStringLiteral("other.example")},
        {"unbekannte Stelle, other.example", fremd.kette, QString(), {nameFalsch, unbestaetigt},
         QStringLiteral("other.example")},
        {"bekannte Stelle, other.example", bekannt.kette, bekannt.caFile, {nameFalsch}, QStringLiteral("other.example")},
        {"bekannte Stelle, 127.0.0.1", passend.kette, passend.caFile, {}, QStringLiteral("127.0.0.1")},
        {"selbst signiert, CN 127.0.0.1 ohne subjectAltName", makeTestCert(certs, QStringLiteral("eigen")), QString(),
         {unbestaetigt}, QStringLiteral("127.0.0.1")},
    };
    const SystemStelle stelle;
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.cert.der.isEmpty()) << "openssl made no certificate";
        GradeServerOptions o;
        o.cert = f.cert;
        GradeServer server;
        ASSERT_TRUE(server.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server-") + QString::number(&f - faelle), o))
            << server.error().toStdString();
        vd = server.vd;
        vd.Cert.SHA1FingerPrint = QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33");
        vd.Cert.SubjectName.CommonName = QStringLiteral("notenserver.schule.example");
        ASSERT_TRUE(con.RConnectionSetup(vd));
        con.ZertifikatVertrauen = [this](tFTPConnection& c) { return CheckServerZertifikat(c, vd, datei); };
        stelle.setze(f.vertrauteStelle);
        for (const QString& antwort : {QStringLiteral("Enter"), QStringLiteral("Nein")}) {
            SCOPED_TRACE(antwort.toStdString());
            u.vergiss();
            lehneAb(antwort, server);
            ASSERT_EQ(u.dialogs.shown().size(), 1);
            const auto& d = u.dialogs.last();
            EXPECT_EQ(d.title, kVergleichTitel);
            EXPECT_EQ(d.defaultResult, mrNo);
            const QStringList zeilen = d.content.split(QLatin1Char('\n'));
            QStringList erwartet = f.warnungen;
            if (!erwartet.isEmpty())
                erwartet << QString();
            erwartet << QStringLiteral("Server:") << QStringLiteral("  - Host: 127.0.0.1")
                     << QStringLiteral("  - Name: ") + f.cn;
            EXPECT_EQ(zeilen.mid(0, erwartet.size()), erwartet) << d.content.toStdString();
            EXPECT_EQ(zeilen.size(), erwartet.size() + 15) << d.content.toStdString();
            EXPECT_EQ(zeilen.last(), QStringLiteral("  - SHA1-Fingerprint: ") + vd.Cert.SHA1FingerPrint);
        }
        EXPECT_EQ(vd.Cert.SHA1FingerPrint, QStringLiteral("00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33"));
    }
}

// SFTP: a changed host key fails inside the handshake; the question is never reached.
TEST_F(Vertrauen, SftpOffersNoWayToAcceptAChangedHostKey)
{
    ASSERT_TRUE(gs.start(ServerArt::SftpPasswort, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    alteVerbindungsdatei();
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RConnect(false));
    EXPECT_EQ(gefragt, 0);
    EXPECT_FALSE(con.ZertifikatAbgelehnt());
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Verbindungsfehler"));
    EXPECT_FALSE(gs.serverLog().contains(QLatin1String("userauth-request")));
}

} // namespace
