// Set-up of the connection object from the connection data, the TLS versions it offers,
// the proxy tunnel, hostile names and the start folder.
#include "exchange/ftpcon.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <functional>
#include <unistd.h>

using namespace wlq;
using namespace wlqtest;

namespace {

// Fixture for the set-up tests: gtest builds a fresh instance for each test, so each test gets its
// own ExchangeUmgebung, whose recorded dialogs, action lines and server lines the checks read, and
// its own unconnected tFTPConnection.
class Setup : public ::testing::Test {
protected:
    // Routes the connection's log output to the shared LogSink before the test body runs.
    void SetUp() override { con.SetLogFenster(&LogSink::instance()); }

    // Declared before con, so u is constructed first and destroyed last; con's teardown runs while
    // u still records.
    ExchangeUmgebung u;
    tFTPConnection con;
};

// Three rejected set-ups in a row on one object: offline, host missing, and a host with Prot 2;
// none of them yields a connection.
TEST_F(Setup, OfflineAndIncompleteDataNeverConnect)
{
    tFTPVD vd;
    // UseFTP off means offline: set-up fails silently, with no dialog and no action line, and the
    // later calls refuse as well.
    vd.UseFTP = false;
    vd.Host = QStringLiteral("127.0.0.1");
    EXPECT_FALSE(con.RConnectionSetup(vd));
    EXPECT_TRUE(con.ROffline);
    EXPECT_FALSE(con.RConInit);
    EXPECT_FALSE(con.RConnect(true));
    EXPECT_FALSE(con.RDirList(QString(), QString(), true, true));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_TRUE(u.aktionsLog().isEmpty());

    vd.UseFTP = true;
    vd.Host.clear();
    // The missing host raises an error dialog, so an answer is queued before the call that shows
    // it.
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RConnectionSetup(vd));
    EXPECT_FALSE(con.ROffline);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Fehler: Host-Information fehlt"));
    EXPECT_EQ(u.fehlerAktionen, QStringList{QStringLiteral("FTP: Host-Information fehlt!")});
    EXPECT_TRUE(u.aktionsLog().contains(QStringLiteral("<m>Fehler: FTP: Host-Information fehlt!</m>")));
    EXPECT_FALSE(con.RConnect(true));

    vd.Host = QStringLiteral("127.0.0.1");
    // Host is present again, but with Prot 2 set-up still fails and leaves protocol version and
    // fingerprint empty.
    vd.Prot = 2;
    EXPECT_FALSE(con.RConnectionSetup(vd));
    EXPECT_EQ(con.GetProtVersion(), QString());
    EXPECT_EQ(con.GetSHA1Fingerprint(), QString());
}

TEST_F(Setup, UnreadableKeyFileFailsTheSetUp)
{
    // The key file is protected by the passphrase "richtig"; the first attempt below uses a
    // different one.
    const QString key = makeSshKey(u.dir, QStringLiteral("k"), QStringLiteral("ed25519"), QStringLiteral("richtig"));
    tFTPVD vd;
    vd.UseFTP = true;
    vd.Host = QStringLiteral("127.0.0.1");
    vd.Prot = 1;
    vd.SFTPSDatei = key;
    vd.PKPassphrase = QStringLiteral("falsch");
    // A wrong passphrase fails the set-up with only an error action line and no dialog; the right
    // passphrase then succeeds on the same object.
    EXPECT_FALSE(con.RConnectionSetup(vd));
    EXPECT_EQ(u.fehlerAktionen, QStringList{QStringLiteral("FTP: Fehler beim Laden der Schlüsseldatei: -1")});
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    vd.PKPassphrase = QStringLiteral("richtig");
    EXPECT_TRUE(con.RConnectionSetup(vd));
    // A key file that does not exist means password authentication.
    vd.SFTPSDatei = u.dir + QStringLiteral("/fehlt");
    EXPECT_TRUE(con.RConnectionSetup(vd));
}

TEST_F(Setup, MissingStartFolderClosesTheConnection)
{
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    // Creating a sub-folder also creates "lehrer", so the first start folder exists; its
    // sub-folder name contains a non-ASCII letter.
    gs.files().makeDir(QStringLiteral("lehrer/MÜL"));
    gs.vd.HomeDir = QStringLiteral("lehrer");
    // With FTPConTerminate off the connection would stay open, so the RConnected check at the end
    // shows it is the missing folder that closes it.
    gs.vd.FTPConTerminate = false;
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    ASSERT_TRUE(con.RConnect(true));
    // A relative HomeDir such as "lehrer" is reported as "/lehrer" after connecting.
    EXPECT_EQ(con.CurrentDir(), QStringLiteral("/lehrer"));
    con.RDisConnect(true);

    gs.vd.HomeDir = QStringLiteral("fehlt");
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RConnect(true));
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Startverzeichnis 'fehlt' existiert nicht!"));
    EXPECT_EQ(u.fehlerAktionen.last(), QStringLiteral("FTP: Startverzeichnis 'fehlt' existiert nicht!"));
    EXPECT_FALSE(con.RConnected()) << "closed although FTPConTerminate is off";
}

// The start folder as wlq-sample --server writes it ("/"), the served folder as an absolute
// path with and without a closing "/", and a sub-folder ending in "/": each is entered,
// and a transfer afterwards lands in the folder below it.
TEST_F(Setup, RootAndAbsoluteStartFoldersAreEntered)
{
    // The same four start folders are run against three server kinds; SCOPED_TRACE names the kind
    // in any failure.
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::FtpsImplizit, ServerArt::SftpPasswort}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer gs;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server-") + serverArtName(art))) << gs.error().toStdString();
        // Both "upload" and "lehrer/upload" exist, so the folder the file lands in shows which
        // start folder was entered.
        gs.files().makeDir(QStringLiteral("upload"));
        gs.files().makeDir(QStringLiteral("lehrer/upload"));
        // pyftpdlib serves its folder as "/"; vsftpd and sshd show the machine's folders.
        const QString wurzel = gs.py ? QString() : gs.files().root();
        const QString quelle = u.lokal(QStringLiteral("probe.rzt"));
        schreibeDatei(quelle, "Probe");
        struct Fall {
            QString homeDir;
            QString ordner;   // CurrentDir after connecting
            QString ablage;   // where "upload/probe.rzt" lands, relative to the served folder; empty: no upload
        };
        // Example for pyftpdlib, where wurzel is empty: HomeDir "/lehrer/" must give CurrentDir
        // "/lehrer" and place the file in lehrer/upload. "/" is uploaded to only on pyftpdlib,
        // since on the other servers it is the machine's root.
        const QList<Fall> faelle = {
            {QStringLiteral("/"), QStringLiteral("/"), gs.py ? QStringLiteral("upload") : QString()},
            {wurzel + QStringLiteral("/lehrer/"), wurzel + QStringLiteral("/lehrer"), QStringLiteral("lehrer/upload")},
            {wurzel + QStringLiteral("/lehrer"), wurzel + QStringLiteral("/lehrer"), QStringLiteral("lehrer/upload")},
            {QStringLiteral("lehrer/"), wurzel + QStringLiteral("/lehrer"), QStringLiteral("lehrer/upload")},
        };
        for (const Fall& f : faelle) {
            SCOPED_TRACE(f.homeDir.toStdString());
            gs.vd.HomeDir = f.homeDir;
            gs.vd.FTPConTerminate = false;
            // Clears what earlier cases recorded, so the dialog check below sees only this case.
            u.vergiss();
            ASSERT_TRUE(con.RConnectionSetup(gs.vd));
            EXPECT_TRUE(con.RConnect(true));
            EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().instruction.toStdString();
            EXPECT_EQ(con.CurrentDir(), f.ordner);
            if (!f.ablage.isEmpty()) {
                // The remote folder "upload" is relative and resolves from the start folder just
                // entered.
                EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, false));
                EXPECT_EQ(gs.files().readFile(f.ablage + QStringLiteral("/probe.rzt")), QByteArray("Probe"));
                EXPECT_EQ(con.CurrentDir(), f.ordner) << "back in the start folder";
                // Cases two to four write the same server path, so the copy is removed to keep
                // each readFile check tied to its own upload.
                QFile::remove(gs.files().root() + QLatin1Char('/') + f.ablage + QStringLiteral("/probe.rzt"));
            }
            con.RDisConnect(true);
        }
    }
}

// Names from a server that could leave the target folder or inject a command never
// become a local path or part of a command.
TEST_F(Setup, HostileNamesAreRefused)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::SftpPasswort}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer gs;
        GradeServerOptions o;
        // Starts the server with the hostile option, which adds bad names to what the server
        // lists.
        o.hostile = true;
        ASSERT_TRUE(gs.start(art, u.dir + QLatin1Char('/') + serverArtName(art), o)) << gs.error().toStdString();
        gs.files().putFile(QStringLiteral("gut.wlq"), "gut");
        // For SFTP three more names are placed as real files: a backslash, a control character and
        // a double dot inside a name.
        if (istSftp(art)) {
            gs.files().putFile(QStringLiteral("back\\slash.dat"), "x");
            gs.files().putFile(QStringLiteral("ctl\x01name.dat"), "x");
            gs.files().putFile(QStringLiteral("a..b.dat"), "x");
        }
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        // Forgets the set-up's records, so fehlerAktionen below holds only the listing's messages.
        u.vergiss();
        // No RConnect beforehand: the listing call connects on its own, and the ASSERT requires it
        // to succeed.
        ASSERT_TRUE(con.RDirList(QString(), QStringLiteral("*.*"), true, true));
        // Only gut.wlq may survive the filtering; on failure the whole list is printed.
        ASSERT_EQ(con.slVerzeichnis.size(), 1) << con.slVerzeichnis.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(con.slVerzeichnis.first().startsWith(QStringLiteral("gut.wlq — ")));
        // Each skipped name gives its own error action line; at least three are required.
        EXPECT_GE(u.fehlerAktionen.size(), 3);
        for (const QString& l : std::as_const(u.fehlerAktionen)) {
            EXPECT_TRUE(l.startsWith(QStringLiteral("FTP: Verzeichnis lesen: unzulässiger Dateiname vom Server übergangen: ")));
            // Every character of those lines is at or above 0x20, so a control character in a
            // skipped name never reaches the line as is.
            for (const QChar c : l)
                EXPECT_GE(c.unicode(), 0x20) << "control characters are shown escaped";
        }
        con.RDisConnect(true);

        // Refused before anything is sent or written.
        for (const QString& name : {QStringLiteral(".."), QStringLiteral("ctl\rDELE gut.wlq"), QStringLiteral("x\ny")}) {
            u.vergiss();
            const QString ziel = u.lokal(QStringLiteral("ziel.dat"));
            u.dialogs.answer(mrOK);
            EXPECT_FALSE(con.RFileDownload(1, QString(), name, ziel, false, false, false));
            EXPECT_TRUE(u.dialogs.last().content.contains(QStringLiteral("Unzulässiger Dateiname"))) << u.dialogs.last().content.toStdString();
            // The local target is never created and the object stays unconnected, so the refusal
            // comes before any connection or write.
            EXPECT_FALSE(QFileInfo::exists(ziel));
            EXPECT_FALSE(con.RConnected());
            u.dialogs.answer(mrOK);
            EXPECT_FALSE(con.RFileDelete(QString(), name));
            EXPECT_FALSE(con.RConnected());
        }
        // gut.wlq still exists, so the injected DELE never reached the server.
        EXPECT_TRUE(gs.files().exists(QStringLiteral("gut.wlq")));
    }
}

// The SFTP tunnel through an HTTP proxy: Basic authentication, and the proxy password
// never in a log.
TEST_F(Setup, ProxyTunnelNeedsItsOwnLogin)
{
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::SftpProxy, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    ASSERT_TRUE(con.RConnect(true));
    // The proxy log holds a CONNECT to sshd's port, which shows the session ran through the
    // tunnel.
    EXPECT_TRUE(gs.proxy->log().contains(QStringLiteral("CONNECT 127.0.0.1:%1").arg(gs.ssh->port())));
    con.RDisConnect(true);

    struct Fall {
        QString user, password;
        QString erwartet;
    };
    // With the proxy user but a wrong password the proxy answers 401; with no credentials at all
    // it answers 407.
    for (const Fall& f : {Fall{kProxyUser, QStringLiteral("falsch"), QStringLiteral("(HTTP 401)")},
                          Fall{QString(), QString(), QStringLiteral("(HTTP 407)")}}) {
        // A copy, so gs.vd keeps the valid proxy login for the other case.
        tFTPVD vd = gs.vd;
        vd.ProxyUserID = f.user;
        vd.ProxyUserPW = f.password;
        ASSERT_TRUE(con.RConnectionSetup(vd));
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.RConnect(true));
        EXPECT_TRUE(u.dialogs.last().content.contains(QStringLiteral("Anmeldung am Proxy-Server abgelehnt ") + f.erwartet))
            << u.dialogs.last().content.toStdString();
        // Both refusals also end in the same TCP connection error line.
        EXPECT_TRUE(u.dialogs.last().content.endsWith(QStringLiteral("Fehler: (Fehlercode: 24577): TCP Verbindung fehlgeschlagen")));
    }
    // The Base64 form of "user:password" that HTTP Basic authentication sends; it must not appear
    // in any log either.
    const QString basic = QString::fromLatin1((kProxyUser + QLatin1Char(':') + kProxyPassword).toUtf8().toBase64());
    // Searches every server line, every action line and the action log, covering all three proxy
    // attempts.
    for (const QString& line : u.serverZeilen + u.alleAktionen + QStringList{u.aktionsLog()}) {
        EXPECT_FALSE(line.contains(kProxyPassword)) << line.toStdString();
        EXPECT_FALSE(line.contains(basic)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("Proxy-Authorization"))) << line.toStdString();
    }
}

// Sockets this process holds open (/proc/self/fd).
int offeneSockets()
{
    // Each entry of /proc/self/fd is a symbolic link; a socket's link target starts with
    // "socket:".
    int n = 0;
    for (const QString& name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // readlink writes no closing zero; reading at most 63 bytes into a zeroed buffer keeps the
        // target terminated. Entries whose readlink fails are not counted.
        char ziel[64] = {};
        const QByteArray pfad = "/proc/self/fd/" + name.toLatin1();
        if (::readlink(pfad.constData(), ziel, sizeof ziel - 1) > 0 && QByteArray(ziel).startsWith("socket:"))
            ++n;
    }
    return n;
}

// Established TCP connections whose local end is 127.0.0.1:port: the server's side of
// every session it still holds.
int verbindungenAn(int port)
{
    // Returns -1 when the table cannot be read; the caller's polling loop then never reaches 0,
    // and its checks fail.
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray lokal = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    int n = 0;
    for (const QByteArray& zeile : f.readAll().split('\n')) {
        // simplified() removes the leading spaces and collapses the gaps; field 1 is the local
        // address and field 3 the state, where "01" means established. The header line never
        // matches.
        const QList<QByteArray> teile = zeile.simplified().split(' ');
        if (teile.size() > 3 && teile[1] == lokal && teile[3] == "01")
            ++n;
    }
    return n;
}

// Every way an SFTP session ends (workflow done, a failed request, a refused host key, a
// refused login, a refused tunnel, the object destroyed while connected) closes the SSH
// session and the socket, direct and through the proxy: no socket stays open here and
// neither sshd nor the proxy holds a connection afterwards.
TEST_F(Setup, SftpSessionsAndTunnelsAreClosedOnEveryPath)
{
    // Runs every path once through the proxy and once direct.
    for (const ServerArt art : {ServerArt::SftpProxy, ServerArt::SftpPasswort}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer gs;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server-") + serverArtName(art))) << gs.error().toStdString();
        gs.files().putFile(QStringLiteral("download/da.rzt"), "da");
        const QString lokal = u.lokal(QStringLiteral("da.rzt"));
        // The socket count before any session, which every path must return to.
        const int vorher = offeneSockets();
        // Checks after each path that no socket of this process is left, then polls the servers
        // for up to 100 × 20 ms = 2 s until neither holds a connection.
        auto ohneReste = [&](const char* weg) {
            SCOPED_TRACE(weg);
            EXPECT_EQ(offeneSockets(), vorher);
            // The servers notice a closed connection at once; a few milliseconds for them.
            int ssh = -1, proxy = -1;
            for (int i = 0; i < 100; ++i) {
                ssh = verbindungenAn(gs.ssh->port());
                // Without a proxy its count is taken as 0.
                proxy = gs.proxy ? verbindungenAn(gs.proxy->port()) : 0;
                if (ssh == 0 && proxy == 0)
                    break;
                QThread::msleep(20);
            }
            EXPECT_EQ(ssh, 0);
            EXPECT_EQ(proxy, 0);
        };
        // One way a session ends: daten changes the connection data, arbeit drives the session,
        // and dialog says whether an error dialog must be answered.
        struct Weg {
            const char* name;
            std::function<void(tFTPVD&)> daten;
            std::function<void(tFTPConnection&)> arbeit;
            bool dialog;
        };
        const QList<Weg> wege = {
            {"Erfolg", [](tFTPVD&) {},
             [&](tFTPConnection& c) {
                 EXPECT_TRUE(c.RFileDownload(1, QStringLiteral("download"), QStringLiteral("da.rzt"), lokal, false, false, true));
                 EXPECT_TRUE(c.RFileUpload(1, 0, QStringLiteral("download"), lokal, QStringLiteral("neu.rzt"), false, true));
                 c.RDisConnect(false);
             },
             false},
            {"Fehler", [](tFTPVD&) {},
             [&](tFTPConnection& c) {
                 EXPECT_FALSE(c.RFileDownload(1, QStringLiteral("download"), QStringLiteral("fehlt.rzt"), lokal, false, false, false));
                 c.RDisConnect(false);
             },
             true},
            {"Schluessel abgelehnt", [](tFTPVD& vd) { vd.Cert.SHA1FingerPrint = QStringLiteral("00:11"); },
             [](tFTPConnection& c) { EXPECT_FALSE(c.RConnect(true)); }, true},
            {"Passwort falsch", [](tFTPVD& vd) { vd.UserPW = QStringLiteral("falsch"); },
             [](tFTPConnection& c) { EXPECT_FALSE(c.RConnect(true)); }, true},
            {"Proxy abgelehnt", [](tFTPVD& vd) { vd.ProxyUserPW = QStringLiteral("falsch"); },
             [](tFTPConnection& c) { EXPECT_FALSE(c.RConnect(true)); }, true},
            {"Programmende verbunden",
             [](tFTPVD& vd) { vd.FTPConTerminate = false; },
             [](tFTPConnection& c) { EXPECT_TRUE(c.RConnect(true)); }, false},
        };
        for (const Weg& w : wege) {
            // The proxy refusal only applies when a proxy is running.
            if (!gs.proxy && QByteArray(w.name) == "Proxy abgelehnt")
                continue;
            {
                // The inner block limits c's lifetime, so the check after it runs with c
                // destroyed.
                tFTPConnection c;
                tFTPVD vd = gs.vd;
                w.daten(vd);
                ASSERT_TRUE(c.RConnectionSetup(vd));
                if (w.dialog)
                    u.dialogs.answer(mrOK);
                w.arbeit(c);
                // The "Programmende verbunden" path leaves the connection open on purpose, so it
                // is checked only after c is destroyed; every other path is checked both before
                // and after.
                if (QByteArray(w.name) != "Programmende verbunden")
                    ohneReste(w.name);
            }
            ohneReste(w.name);
        }
    }
}

// The TLS versions the connection data choose, on both FTPS servers, with transfers over
// 20 KB compared byte for byte; vsftpd requires the data connections to resume the
// control connection's session, several uploads in a row included.
struct TlsFall {
    // One TLS case: its test name, the server kind, the server's lowest and highest TLS version,
    // the TLSAuswahl string, and the version expected.
    const char* name;
    ServerArt art;
    const char* serverMin;
    const char* serverMax;
    const char* auswahl;
    const char* erwartet; // negotiated version, or nullptr: no connection
};

// gtest prints a parameter in its failure messages through this overload; only the name is shown.
void PrintTo(const TlsFall& f, std::ostream* os)
{
    *os << f.name;
}

// A separate fixture for the parameterised test, with no SetUp, so the log window is set in the
// test body.
class TlsVersionen : public ::testing::TestWithParam<TlsFall> {
protected:
    ExchangeUmgebung u;
    tFTPConnection con;
};

TEST_P(TlsVersionen, NegotiateAndTransferByteForByte)
{
    const TlsFall& f = GetParam();
    GradeServer gs;
    GradeServerOptions o;
    o.tlsMin = QString::fromLatin1(f.serverMin);
    o.tlsMax = QString::fromLatin1(f.serverMax);
    ASSERT_TRUE(gs.start(f.art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
    gs.vd.TLSAuswahl = QString::fromLatin1(f.auswahl);
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    // A null expected version means the handshake must fail with an SSL error dialog; nothing is
    // transferred.
    if (!f.erwartet) {
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.RConnect(true));
        EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Verbindungsfehler"));
        EXPECT_TRUE(u.dialogs.last().content.contains(QStringLiteral("SSL-Fehler: (Fehlercode: 35)"))) << u.dialogs.last().content.toStdString();
        return;
    }
    ASSERT_TRUE(con.RConnect(true));
    EXPECT_EQ(con.GetProtVersion(), QStringLiteral("FTPS - Ver. ") + QString::fromLatin1(f.erwartet));
    for (int i = 0; i < 3; ++i) {
        // Three files of 65539, 66539 and 67539 bytes, each over 64 KB and each from a different
        // seed (11, 12, 13).
        const QByteArray daten = zufallsDaten(64 * 1024 + 1000 * i + 3, quint32(i + 11));
        const QString quelle = u.lokal(QStringLiteral("datei%1.bin").arg(i));
        schreibeDatei(quelle, daten);
        // The file lands on the server under its base name, as the readFile check below shows.
        ASSERT_TRUE(con.RFileUpload(1, 0, QString(), quelle, quelle, false, false)) << i;
        EXPECT_EQ(gs.files().readFile(QStringLiteral("datei%1.bin").arg(i)), daten) << i;
    }
    for (int i = 0; i < 3; ++i) {
        const QString ziel = u.lokal(QStringLiteral("zurueck%1.bin").arg(i));
        ASSERT_TRUE(con.RFileDownload(1, QString(), QStringLiteral("datei%1.bin").arg(i), ziel, false, false, false)) << i;
        EXPECT_EQ(leseDatei(ziel), gs.files().readFile(QStringLiteral("datei%1.bin").arg(i))) << i;
    }
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

// The table also covers gaps and empty choices: py_Luecke_11_13 offers ";1;3;" against a server
// allowing only 1.2 and must still get TLS 1.2; an empty choice gets TLS 1.3; py_nur13_gegen_11_12
// must fail. The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Ftps, TlsVersionen,
    ::testing::Values(TlsFall{"py_12", ServerArt::FtpsExplizit, "1.2", "1.3", ";2;", "TLS 1.2"},
                      TlsFall{"py_13", ServerArt::FtpsExplizit, "1.2", "1.3", ";3;", "TLS 1.3"},
                      TlsFall{"py_leer", ServerArt::FtpsExplizit, "1.2", "1.3", "", "TLS 1.3"},
                      TlsFall{"py_11", ServerArt::FtpsExplizit, "1.1", "1.3", ";1;", "TLS 1.1"},
                      TlsFall{"py_Standard_11_12", ServerArt::FtpsExplizit, "1.1", "1.2", ";1;2;", "TLS 1.2"},
                      TlsFall{"py_Luecke_11_13", ServerArt::FtpsExplizit, "1.2", "1.2", ";1;3;", "TLS 1.2"},
                      TlsFall{"py_nur13_gegen_11_12", ServerArt::FtpsExplizit, "1.3", "1.3", ";1;2;", nullptr},
                      TlsFall{"vs_12", ServerArt::FtpsExplizitVsftpd, "", "", ";2;", "TLS 1.2"},
                      TlsFall{"vs_13", ServerArt::FtpsExplizitVsftpd, "", "", ";3;", "TLS 1.3"},
                      TlsFall{"vs_implizit_immer_12_13", ServerArt::FtpsImplizit, "", "", ";1;", "TLS 1.3"}),
    [](const auto& info) { return std::string(info.param.name); });

// PROT C: the data connections stay plain when DCCrypt is off.
TEST_F(Setup, UnencryptedDataChannel)
{
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    // With DCCrypt off the server log must show PROT C, and the upload arrives unchanged.
    gs.vd.DCCrypt = false;
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    const QByteArray daten = zufallsDaten(30000, 5);
    const QString quelle = u.lokal(QStringLiteral("klar.bin"));
    schreibeDatei(quelle, daten);
    ASSERT_TRUE(con.RFileUpload(1, 0, QString(), quelle, quelle, false, false));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("klar.bin")), daten);
    EXPECT_TRUE(gs.serverLog().contains(QLatin1String("PROT C")));
}

} // namespace

namespace {

// Active mode (PORT/EPRT): the server connects back for every data connection. FTPS stays
// passive: libcurl 7.88 starts no TLS on an accepted data connection.
TEST_F(Setup, ActiveModeTransfersAndLists)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::FtpsExplizit}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        GradeServer gs;
        ASSERT_TRUE(gs.start(art, u.dir + QLatin1Char('/') + serverArtName(art))) << gs.error().toStdString();
        // Passive off, so plain FTP must use EPRT, while FTPS is expected to keep using EPSV.
        gs.vd.Passive = false;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        const QByteArray daten = zufallsDaten(40000, 9);
        const QString quelle = u.lokal(QStringLiteral("aktiv.bin"));
        schreibeDatei(quelle, daten);
        ASSERT_TRUE(con.RFileUpload(1, 0, QString(), quelle, quelle, false, false));
        // The second upload, with 2 as its second argument, appends: the server file must hold the
        // data twice.
        ASSERT_TRUE(con.RFileUpload(1, 2, QString(), quelle, quelle, false, false));
        EXPECT_EQ(gs.files().readFile(QStringLiteral("aktiv.bin")), daten + daten);
        ASSERT_TRUE(con.RDirList(QString(), QString(), true, false));
        EXPECT_EQ(con.slVerzeichnis.size(), 1);
        const QString ziel = u.lokal(QStringLiteral("aktiv_zurueck.bin"));
        ASSERT_TRUE(con.RFileDownload(1, QString(), QStringLiteral("aktiv.bin"), ziel, false, false, false));
        EXPECT_EQ(leseDatei(ziel), daten + daten);
        // Exactly one of EPRT and EPSV may appear: EPRT only for plain FTP, EPSV only for FTPS.
        const bool aktiv = art == ServerArt::Ftp;
        EXPECT_EQ(gs.serverLog().contains(QLatin1String("EPRT ")), aktiv);
        EXPECT_EQ(gs.serverLog().contains(QLatin1String("EPSV")), !aktiv);
        // No command in the server log may contain a path with a doubled slash.
        EXPECT_FALSE(gs.serverLog().contains(QLatin1String(" //"))) << gs.serverLog().toStdString();
        con.RDisConnect(true);
    }
}

} // namespace
