/*
 * Starts one kind of test file server, plus a tinyproxy in front of sshd for the proxy kind. It
 * fills vd with the host, port, account and trusted fingerprint or key that reach that server.
 * start() resets vd, then picks by art one of three servers: pyftpdlib for plain and explicit
 * FTPS, vsftpd for implicit FTPS and its explicit variant, sshd for the SFTP kinds. It creates
 * that server under a subfolder of dir and copies its port into vd. files() later returns
 * whichever of py, vs or ssh was set. On a failed start, error_ holds that server's message.
 */
#include "support/gradeserver.h"

#include <QCryptographicHash>
#include <QDir>

namespace wlqtest {

QString serverArtName(ServerArt art)
{
    switch (art) {
    case ServerArt::Ftp: return QStringLiteral("Ftp");
    case ServerArt::FtpsExplizit: return QStringLiteral("FtpsExplizit");
    case ServerArt::FtpsImplizit: return QStringLiteral("FtpsImplizit");
    case ServerArt::FtpsExplizitVsftpd: return QStringLiteral("FtpsExplizitVsftpd");
    case ServerArt::SftpPasswort: return QStringLiteral("SftpPasswort");
    case ServerArt::SftpSchluessel: return QStringLiteral("SftpSchluessel");
    case ServerArt::SftpProxy: return QStringLiteral("SftpProxy");
    }
    // Reached only for a value outside the enumerators: an empty name.
    return {};
}

bool GradeServer::loginSeit(int logPos) const
{
    // An offset past the end gives an empty string, so false.
    const QString neu = serverLog().mid(logPos);
    // "USER " and "PASS" are FTP commands; "userauth-request" marks a login in sshd's debug log.
    for (const char* spur : {"USER ", "PASS", "userauth-request"}) {
        if (neu.contains(QLatin1String(spur)))
            return true;
    }
    return false;
}

bool istSftp(ServerArt art)
{
    return art == ServerArt::SftpPasswort || art == ServerArt::SftpSchluessel || art == ServerArt::SftpProxy;
}

QString leeresZertifikatSha1()
{
    // Hex bytes joined by ':', the same form as a real certificate's fingerprint.
    return QString::fromLatin1(QCryptographicHash::hash(QByteArray(), QCryptographicHash::Sha1).toHex(':'));
}

namespace {

TestCert eigenesZertifikat(const QString& dir, const GradeServerOptions& options)
{
    // An empty certFile means the caller gave no certificate, so a self-signed one named "server"
    // is made in dir with certDigest.
    return options.cert.certFile.isEmpty() ? makeTestCert(dir, QStringLiteral("server"), options.certDigest) : options.cert;
}

} // namespace

GradeServer::GradeServer() = default;
GradeServer::~GradeServer() = default;

// Needs start() to have created one of the three servers; py is asked first, then vs.
TestServer& GradeServer::files() const
{
    if (py)
        return *py;
    if (vs)
        return *vs;
    return *ssh;
}

bool GradeServer::start(ServerArt art, const QString& dir, const GradeServerOptions& options)
{
    art_ = art;
    QDir().mkpath(dir);
    // Each start begins from default connection data; the SFTP branch later overrides Prot,
    // fingerprint and, for a key, the password.
    vd = wlq::tFTPVD{};
    vd.UseFTP = true;
    vd.Host = QStringLiteral("127.0.0.1");
    vd.UserID = kTestUser;
    vd.UserPW = kTestPassword;
    vd.Passive = true;
    vd.DCCrypt = true;
    vd.TLSAuswahl = QStringLiteral(";2;3;");
    vd.FTPConTerminate = true;
    vd.SFTPUseUTF8 = true;

    switch (art) {
    case ServerArt::Ftp:
    case ServerArt::FtpsExplizit: {
        PyFtpServer::Options o;
        o.tls = art == ServerArt::FtpsExplizit;
        if (o.tls) {
            cert = eigenesZertifikat(dir, options);
            o.cert = cert;
        }
        o.tlsMin = options.tlsMin;
        o.tlsMax = options.tlsMax;
        o.noMfmt = options.noMfmt;
        o.noMlsd = options.noMlsd;
        o.noRenameOver = options.noRenameOver;
        o.hostile = options.hostile;
        o.perm = options.perm;
        o.permDirs = options.permDirs;
        o.pasvDecoy = options.pasvDecoy;
        o.noSize = options.noSize;
        o.stallQuit = options.stallQuit;
        o.slowMdtm = options.slowMdtm;
        o.fake = options.fake;
        o.endless = options.endless;
        o.bigListing = options.bigListing;
        o.stallRetr = options.stallRetr;
        o.stallStor = options.stallStor;
        py = std::make_unique<PyFtpServer>();
        if (!py->start(dir + QStringLiteral("/ftp"), o)) {
            error_ = py->error();
            return false;
        }
        vd.Port = py->port();
        vd.Prot = 0;
        // 1 marks explicit TLS, 0 plain FTP; the vsftpd branch stores its own 1 or 2.
        vd.FTPVSArt = o.tls ? 1 : 0;
        vd.Cert.SHA1FingerPrint = o.tls ? cert.sha1 : leeresZertifikatSha1();
        return true;
    }
    case ServerArt::FtpsImplizit:
    case ServerArt::FtpsExplizitVsftpd: {
        Vsftpd::Options o;
        // The same number, 2 implicit or 1 explicit, becomes vd.FTPVSArt below.
        o.tls = art == ServerArt::FtpsImplizit ? 2 : 1;
        // Both vsftpd kinds use TLS, so a certificate is always needed here.
        cert = eigenesZertifikat(dir, options);
        o.cert = cert;
        o.requireSslReuse = options.requireSslReuse;
        vs = std::make_unique<Vsftpd>();
        if (!vs->start(dir + QStringLiteral("/vsftpd"), o)) {
            error_ = vs->error();
            return false;
        }
        vd.Port = vs->port();
        vd.Prot = 0;
        vd.FTPVSArt = o.tls;
        vd.Cert.SHA1FingerPrint = cert.sha1;
        return true;
    }
    case ServerArt::SftpPasswort:
    case ServerArt::SftpSchluessel:
    case ServerArt::SftpProxy: {
        SshServer::Options o;
        o.verboteneAnfragen = options.sftpVerboten;
        if (art == ServerArt::SftpSchluessel) {
            // The key is protected with kKeyPassphrase, and sshd accepts its public half at
            // clientKey + ".pub".
            clientKey = makeSshKey(dir, QStringLiteral("lehrer_key"), QStringLiteral("ed25519"), kKeyPassphrase);
            o.authorizedKey = clientKey + QStringLiteral(".pub");
        }
        ssh = std::make_unique<SshServer>();
        if (!ssh->start(dir + QStringLiteral("/sshd"), o)) {
            error_ = ssh->error();
            return false;
        }
        vd.Port = ssh->port();
        vd.Prot = 1;
        // The client trusts sshd by the SHA-1 of its RSA host key.
        vd.Cert.SHA1FingerPrint = ssh->hostKeySha1(QStringLiteral("rsa"));
        if (art == ServerArt::SftpSchluessel) {
            vd.SFTPSDatei = clientKey;
            vd.PKPassphrase = kKeyPassphrase;
            // No password, so the login has to go by the key.
            vd.UserPW.clear();
        }
        if (art == ServerArt::SftpProxy) {
            proxy = std::make_unique<TinyProxy>();
            // Started after sshd because it forwards to sshd's port and demands kProxyUser's
            // credentials.
            if (!proxy->start(dir + QStringLiteral("/proxy"), kProxyUser, kProxyPassword, ssh->port())) {
                error_ = proxy->error();
                return false;
            }
            vd.UseProxy = true;
            vd.ProxyHost = QStringLiteral("127.0.0.1");
            vd.ProxyPort = proxy->port();
            vd.ProxyUserID = kProxyUser;
            vd.ProxyUserPW = kProxyPassword;
        }
        return true;
    }
    }
    return false;
}

} // namespace wlqtest
