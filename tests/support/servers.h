#pragma once
// Real grade servers for the tests, each started by the test on 127.0.0.1 on a free port in
// a folder of its own, and stopped (with every child process) when the object goes away:
//
//   PyFtpServer  pyftpdlib: plain FTP or explicit TLS, MLSD, MFMT, APPE; options leave out
//                MFMT or MLSD, limit the TLS versions, add hostile names to listings, or
//                make it hostile otherwise: a PASV address elsewhere, files that send more
//                than their listed size, huge listings, transfers that stall, no answer
//                to QUIT, slow MDTM, every reply late
//                (tests/support/servers/wlq_ftpd.py)
//   Vsftpd       vsftpd: implicit or explicit TLS with require_ssl_reuse, no MFMT, no MLSD
//   SshServer    OpenSSH's sshd: SFTP only, host keys RSA/ECDSA/Ed25519, password and key;
//                requests it refuses; its SFTP process ended at a test's word
//   TinyProxy    tinyproxy: HTTP CONNECT with Basic authentication
//   HttpsServer  Python's http.server behind TLS: serves its folder over HTTPS
//                (tests/support/servers/wlq_httpsd.py)
//
// vsftpd and sshd log in the system account kTestUser (made by scripts/setup-tests.sh);
// pyftpdlib has the same name and password as a virtual user. The password is random, made
// on each machine by that script and readable by root alone (kTestPasswordFile): the tests
// run as root, as vsftpd and sshd need. Files the servers write belong to that
// account: put files into a server's folder with putFile. Every server writes what it
// received into log(), so a test can check what reached it (vsftpd's and pyftpdlib's
// command lines, sshd's debug log).
//
// A peer that cannot start makes start() return false with error(): the test fails.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class QProcess;

namespace wlqtest {

inline const QString kTestUser = QStringLiteral("wlqtest");
inline const char* const kTestPasswordFile = "/var/lib/wlq-test/password";
// The first line of kTestPasswordFile; empty when it cannot be read (then every server that
// logs kTestUser in fails to start, naming the file).
QString readTestPassword();
inline const QString kTestPassword = readTestPassword();

// A self-signed server certificate and key (openssl req), with the fingerprints openssl
// itself computes: SHA-1 in lower case, the signature hash's in upper case.
struct TestCert {
    QString certFile;
    QString keyFile;
    QByteArray der;
    QString sha1;          // "ab:cd:..."
    QString signaturHash;  // "AB:CD:..." of the digest named at creation
};
// digest: "sha256", "sha1", "sha512", ...; keyType: "rsa:2048", "ec" (prime256v1), "pss"
// (an RSA key signing with PSS padding), "rsa-pss" (a key for PSS signatures only);
// subject as openssl's -subj takes it (no subjectAltName).
inline const QString kTestCertSubject = QStringLiteral("/CN=127.0.0.1/O=WLQ Testschule/OU=Notenserver/emailAddress=noten@schule.example");
TestCert makeTestCert(const QString& dir, const QString& name, const QString& digest = QStringLiteral("sha256"),
                      const QString& keyType = QStringLiteral("rsa:2048"), const QString& subject = kTestCertSubject);
// A self-signed sha256WithRSA certificate (CN "Altserver", serial 0A1B) valid from and to
// 30.12.1899 00:00:00 UTC.
TestCert makeZeroDateTestCert(const QString& dir, const QString& name);

// A test CA and a server certificate it signed, by default for 127.0.0.1 (subjectAltName IP
// and DNS name), made by openssl in dir. Empty files when openssl failed.
struct TestCa {
    QString caFile;   // the CA's certificate (what a client trusts)
    QString certFile; // the server's certificate
    QString keyFile;  // the server's key
    // The server's certificate with its fingerprints; its file holds the server's
    // certificate followed by the CA's, the chain a server sends.
    TestCert kette;
};
TestCa makeTestCa(const QString& dir, const QString& name, const QString& subject = QStringLiteral("/CN=127.0.0.1"),
                  const QString& subjectAltName = QStringLiteral("IP:127.0.0.1,DNS:localhost"));

// An SSH key pair for the client (ssh-keygen); returns the private key file, the public
// key is beside it with ".pub".
QString makeSshKey(const QString& dir, const QString& name, const QString& type, const QString& passphrase);
// Fingerprint of a public key file as ssh-keygen computes it, as lower-case hex pairs
// ("md5" or "sha1").
QString sshKeyFingerprint(const QString& publicKeyFile, const QString& hash);

// Kills a process and all its descendants (vsftpd and sshd run each session outside the
// server's process group).
void toeteBaum(qint64 pid);

// A test's emergency brake: kills a server's processes when `sekunden` pass before the brake
// goes away, so a transfer that would never end fails the test instead of hanging it.
class Notbremse {
public:
    Notbremse(qint64 pid, int sekunden);
    ~Notbremse();
    Notbremse(const Notbremse&) = delete;
    Notbremse& operator=(const Notbremse&) = delete;
    bool gezogen() const { return gezogen_; }

private:
    struct Faden;
    std::unique_ptr<Faden> faden_;
    std::atomic<bool> gezogen_{false};
};

class TestServer {
public:
    virtual ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    QString root() const { return root_; }   // the folder the server serves (no trailing "/")
    QString folder() const { return dir_; }  // config, keys, logs
    QString error() const { return error_; }
    QString log() const;                     // what the server logged so far

    // A file in the served folder (relative path; folders are made), owned by the account
    // the server writes as, with the given modification time when valid.
    void putFile(const QString& relPath, const QByteArray& data, const QDateTime& mtime = {});
    void makeDir(const QString& relPath);
    // Every folder and file below localDir (wlq-sample's "Server" tree), file dates kept.
    void putTree(const QString& localDir);
    QByteArray readFile(const QString& relPath) const;
    bool exists(const QString& relPath) const;
    QDateTime modified(const QString& relPath) const;

    void stop();
    // The server's process (the leader of its process group); 0 when none runs.
    qint64 pid() const;

protected:
    TestServer() = default;
    // Starts the program (stdin/stdout/stderr into folder()/"<name>.out"), in a process
    // group of its own, then waits until 127.0.0.1:port accepts connections.
    bool launch(const QString& program, const QStringList& args, int port);
    // Picks a free port, has `prepare` write the configuration for it and return the
    // arguments, and launches; up to five ports (another test may take the port between
    // picking and binding).
    bool launchOnFreePort(const QString& program, const std::function<QStringList(int port)>& prepare);
    // A Python server launched on port 0 writes the port it got into portFile: waits for it
    // and for the port to accept connections (what names the server in the error).
    bool takePortFile(const QString& portFile, const QString& what);
    static int freePort();
    bool setUp(const QString& dir, bool ownedByTestUser);
    void chownToServer(const QString& path) const;

    QString dir_;
    QString root_;
    QString logFile_;
    QString error_;
    int port_ = 0;
    bool ownedByTestUser_ = false;
    QProcess* process_ = nullptr;
};

class HttpsServer : public TestServer {
public:
    // Serves root() over HTTPS with the certificate and key given; log() holds the
    // request lines.
    bool start(const QString& dir, const QString& certFile, const QString& keyFile);
    QString url() const { return QStringLiteral("https://127.0.0.1:") + QString::number(port()); }
};

class PyFtpServer : public TestServer {
public:
    struct Options {
        bool tls = false; // explicit TLS ("AUTH TLS")
        TestCert cert;    // made when tls and empty
        QString tlsMin = QStringLiteral("1.2");
        QString tlsMax = QStringLiteral("1.3");
        bool noMfmt = false;
        bool noMlsd = false;
        bool noRenameOver = false; // RNTO refuses an existing target (as Windows servers do)
        bool hostile = false;
        QString perm;     // pyftpdlib's permission letters; empty: all ("elradfmwMT")
        QStringList permDirs; // "folder=letters": other rights inside one folder below the root
        QString user = kTestUser;
        QString password = kTestPassword;
        // PASV names 127.0.0.9 (EPSV refused); a connection there shows up in log() as
        // "DECOY-VERBINDUNG".
        bool pasvDecoy = false;
        QStringList fake;       // "path=size": listed with size, sends size bytes
        QStringList endless;    // "path=size": listed with size, sends without end
        QStringList bigListing; // "folder=n": a listing of n files (-1: without end)
        bool noSize = false;    // no SIZE command
        // Servers that stall (each session then runs on a thread of its own):
        QStringList stallRetr;  // "path": RETR of that file sends its first 64 KiB, then nothing
        QStringList stallStor;  // "folder": STOR into it reads nothing and never replies
        bool stallQuit = false; // QUIT is never answered, the connection stays open
        double slowMdtm = 0;    // seconds before each MDTM is answered
        double replyDelay = 0;  // seconds before every reply goes out
    };
    bool start(const QString& dir, const Options& options);
    const Options& options() const { return options_; }

private:
    Options options_;
};

class Vsftpd : public TestServer {
public:
    struct Options {
        int tls = 2;      // 0 none, 1 explicit, 2 implicit
        TestCert cert;    // made when tls and empty
        bool requireSslReuse = true;
    };
    bool start(const QString& dir, const Options& options);
    const Options& options() const { return options_; }

private:
    Options options_;
};

class SshServer : public TestServer {
public:
    struct Options {
        QStringList hostKeyTypes = {QStringLiteral("rsa"), QStringLiteral("ecdsa"), QStringLiteral("ed25519")};
        QString authorizedKey; // public key file that may log in (besides the password)
        // SFTP requests the server refuses with "permission denied" (internal-sftp's -P):
        // "rename", "posix-rename", "remove", ... (sftp-server -Q requests)
        QStringList verboteneAnfragen;
    };
    bool start(const QString& dir, const Options& options);
    // Ends the SFTP server process of every open session, as a server's does when it fails
    // or is stopped: the SFTP channel closes, the SSH connection stays. Returns once sshd
    // has sent the channel's end (its log says so): how many ended, -1 when sshd did not
    // say so within 10 s.
    int sftpBeenden();
    // Fingerprints of the host key of a type ("rsa", "ecdsa", "ed25519").
    QString hostKeySha1(const QString& type) const;
    QString hostKeyMd5(const QString& type) const;

private:
    Options options_;
};

class TinyProxy : public TestServer {
public:
    bool start(const QString& dir, const QString& user, const QString& password, int connectPort);
};

} // namespace wlqtest
