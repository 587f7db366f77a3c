#pragma once
// A running grade server of one kind plus the connection data (tFTPVD) that reach and trust
// it: what a test of the connection object, of a server workflow or of a window that talks
// to the server needs. The server's folder lies in the test's own folder.
//
//   wlqtest::GradeServer gs;
//   ASSERT_TRUE(gs.start(wlqtest::ServerArt::FtpsExplizit, dir)) << gs.error();
//   WLQDat.FTPVD = gs.vd;                 // host, port, account, TLS, trusted fingerprint
//   gs.files().putFile("download/x.dat", bytes);
#include "core/state/records.h"
#include "support/servers.h"

#include <memory>
#include <ostream>

namespace wlqtest {

enum class ServerArt {
    Ftp,                // pyftpdlib, plain FTP
    FtpsExplizit,       // pyftpdlib, AUTH TLS, MLSD, MFMT
    FtpsImplizit,       // vsftpd, implicit TLS (no MLSD: LIST and MDTM; no MFMT)
    FtpsExplizitVsftpd, // vsftpd, AUTH TLS
    SftpPasswort,       // sshd, password
    SftpSchluessel,     // sshd, key with passphrase
    SftpProxy,          // sshd behind tinyproxy (HTTP CONNECT, Basic authentication)
};
QString serverArtName(ServerArt art);
bool istSftp(ServerArt art);
// Test names that say which server a case ran against.
inline void PrintTo(ServerArt art, std::ostream* os)
{
    *os << serverArtName(art).toStdString();
}

struct GradeServerOptions {
    QString tlsMin = QStringLiteral("1.2"); // pyftpdlib's accepted TLS versions
    QString tlsMax = QStringLiteral("1.3");
    bool noMfmt = false;
    bool noMlsd = false;
    bool noRenameOver = false; // pyftpdlib: RNTO refuses an existing target
    bool hostile = false;
    QString perm; // pyftpdlib's permission letters
    QStringList permDirs; // pyftpdlib: "folder=letters", other rights inside that folder
    // pyftpdlib's hostile behaviour (PyFtpServer::Options).
    bool pasvDecoy = false;
    bool noSize = false;
    QStringList fake, endless, bigListing, stallRetr, stallStor;
    bool stallQuit = false;
    double slowMdtm = 0;
    bool requireSslReuse = true;
    // sshd: SFTP requests refused with "permission denied" (SshServer::Options).
    QStringList sftpVerboten;
    QString certDigest = QStringLiteral("sha256");
    // FTPS: the server's certificate (and chain); empty: a self-signed one for 127.0.0.1
    // made with certDigest.
    TestCert cert;
};

inline const QString kProxyUser = QStringLiteral("proxynutzer");
inline const QString kProxyPassword = QStringLiteral("Proxy-Geheim-7");
inline const QString kKeyPassphrase = QStringLiteral("Schlüssel-Passphrase");

// SHA-1 of nothing: the fingerprint a plain-FTP connection file stores.
QString leeresZertifikatSha1();

class GradeServer {
public:
    GradeServer();
    ~GradeServer();

    bool start(ServerArt art, const QString& dir, const GradeServerOptions& options = {});
    QString error() const { return error_; }
    ServerArt art() const { return art_; }

    // The server that holds the files (pyftpdlib, vsftpd or sshd).
    TestServer& files() const;
    // What the file server logged (commands for FTP, sshd's debug log).
    QString serverLog() const { return files().log(); }
    // Whether a login reached the server after the log had `logPos` characters: FTP's USER or
    // PASS, sshd's authentication request. Lines of the start-up probe's connection may reach
    // sshd's log late, so "nothing new in the log" is no test of "no contact".
    bool loginSeit(int logPos = 0) const;

    TestCert cert;             // FTPS: the server certificate
    QString clientKey;         // SFTP with key: the private key file
    wlq::tFTPVD vd;            // connection data reaching and trusting the server

    std::unique_ptr<PyFtpServer> py;
    std::unique_ptr<Vsftpd> vs;
    std::unique_ptr<SshServer> ssh;
    std::unique_ptr<TinyProxy> proxy;

private:
    ServerArt art_ = ServerArt::Ftp;
    QString error_;
};

} // namespace wlqtest
