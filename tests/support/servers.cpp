/*
 * Starts test servers on the loopback interface and makes the certificates and SSH keys they use.
 * The servers are a Python FTP server, a Python HTTPS server, vsftpd, sshd and tinyproxy; the keys
 * and certificates come from openssl and ssh-keygen. TestServer holds the shared parts: a folder
 * with a root tree, optionally owned by the test account, and a child process in a process group
 * of its own whose output goes to <program>.out. Each start() calls setUp, then writes a config
 * and launches. The Python servers report their port through a file; the others get a free port
 * picked ahead and retried if it was taken. Notbremse kills a process tree from a watcher thread
 * unless it is destroyed in time.
 */
#include "support/servers.h"

#include "support/process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

namespace wlqtest {

QString readTestPassword()
{
    // Runs while the test program's statics are made: plain C++ reading, no Qt file classes.
    std::ifstream in(kTestPasswordFile);
    std::string line;
    // Empty when the file is missing or its first line cannot be read; trimming drops surrounding
    // white space such as a trailing carriage return.
    if (!in || !std::getline(in, line))
        return QString();
    return QString::fromStdString(line).trimmed();
}

namespace {

// A process and all its descendants (the process first).
QList<pid_t> prozessBaum(pid_t wurzel)
{
    QList<pid_t> baum{wurzel};
    // Repeats whole scans of /proc until a pass adds nothing, so a grandchild listed before its
    // parent is found on a later pass.
    for (bool neu = true; neu;) {
        neu = false;
        for (const QString& eintrag : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool zahl = false;
            const pid_t p = pid_t(eintrag.toInt(&zahl));
            if (!zahl || baum.contains(p))
                continue;
            QFile stat(QStringLiteral("/proc/") + eintrag + QStringLiteral("/stat"));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray zeile = stat.readAll();
            // After the last ')' come the state and then the parent pid. Searching from the last
            // ')' keeps a command name with spaces or parentheses from shifting the fields: "42 (a
            // b) S 7 ..." gives ["S", "7", ...], parent 7.
            const QList<QByteArray> teile = zeile.mid(zeile.lastIndexOf(')') + 2).split(' ');
            if (teile.size() > 1 && baum.contains(pid_t(teile[1].toInt()))) {
                baum << p;
                neu = true;
            }
        }
    }
    return baum;
}

} // namespace

void toeteBaum(qint64 pid)
{
    const pid_t wurzel = pid_t(pid);
    // The tree is read before any kill, because the children of a killed parent get a new parent
    // and would no longer be found by parent pid.
    const QList<pid_t> baum = prozessBaum(wurzel);
    ::kill(-wurzel, SIGKILL);
    for (const pid_t p : std::as_const(baum))
        ::kill(p, SIGKILL);
}

// State shared with the watcher thread: the destructor sets weg under m, and the thread waits on
// cv for it.
struct Notbremse::Faden {
    std::mutex m;
    std::condition_variable cv;
    bool weg = false;
    std::thread t;
};

Notbremse::Notbremse(qint64 pid, int sekunden) : faden_(std::make_unique<Faden>())
{
    // The thread starts at once; faden_ is already made by the initialiser, so the lambda can use
    // it through this.
    faden_->t = std::thread([this, pid, sekunden] {
        std::unique_lock<std::mutex> lock(faden_->m);
        // wait_for with a predicate returns false only when the time ran out with weg still false;
        // a spurious wake-up just waits on. Then gezogen_ records that the brake was pulled, and
        // the tree is killed.
        if (!faden_->cv.wait_for(lock, std::chrono::seconds(sekunden), [this] { return faden_->weg; })) {
            gezogen_ = true;
            toeteBaum(pid);
        }
    });
}

Notbremse::~Notbremse()
{
    {
        const std::lock_guard<std::mutex> lock(faden_->m);
        // Setting weg under the lock before notifying means the thread cannot miss it between its
        // check and its wait.
        faden_->weg = true;
    }
    faden_->cv.notify_all();
    // join returns once the thread is done; after a pull, that is after toeteBaum has finished.
    faden_->t.join();
}

namespace {

QString readText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeText(const QString& file, const QString& text)
{
    QFile f(file);
    // Truncates first, so the file holds exactly the new text.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

bool portOpen(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// uid_t(-1) when the test account does not exist; *gid receives its primary group.
uid_t testUid(gid_t* gid)
{
    const passwd* pw = ::getpwnam(kTestUser.toLocal8Bit().constData());
    if (!pw)
        return uid_t(-1);
    if (gid)
        *gid = pw->pw_gid;
    return pw->pw_uid;
}

QString testPasswordMissing()
{
    return QStringLiteral("Passwort des Testkontos fehlt (%1 nicht lesbar): scripts/setup-tests.sh ausführen "
                          "und die Tests als root starten")
        .arg(QString::fromLatin1(kTestPasswordFile));
}

// Lower-case hex pairs joined by colons: bytes 0xAB 0x01 give "ab:01".
QString hexPairs(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(':'));
}

// Reads the DER encoding and openssl's own fingerprints of a certificate just made.
TestCert readTestCert(TestCert c, const QString& digest)
{
    int rc = -1;
    // The DER copy lies beside the certificate as <cert>.der; if openssl fails, c.der stays empty.
    const QString derFile = c.certFile + QStringLiteral(".der");
    runProgram(QStringLiteral("openssl"),
               {QStringLiteral("x509"), QStringLiteral("-in"), c.certFile, QStringLiteral("-outform"), QStringLiteral("DER"),
                QStringLiteral("-out"), derFile},
               &rc);
    QFile der(derFile);
    if (der.open(QIODevice::ReadOnly))
        c.der = der.readAll();
    // openssl prints a line "<name>=AB:CD:..."; the text after the first '=' is kept.
    auto fingerprint = [&](const QString& hash) {
        const QString out = runProgram(QStringLiteral("openssl"),
                                       {QStringLiteral("x509"), QStringLiteral("-in"), c.certFile, QStringLiteral("-noout"),
                                        QStringLiteral("-fingerprint"), QLatin1Char('-') + hash},
                                       nullptr, false)
                                .trimmed();
        return out.mid(out.indexOf(QLatin1Char('=')) + 1);
    };
    // The SHA-1 fingerprint is kept in lower case; the one for the signature's digest is kept in
    // upper case.
    c.sha1 = fingerprint(QStringLiteral("sha1")).toLower();
    c.signaturHash = fingerprint(digest).toUpper();
    return c;
}

} // namespace

TestCert makeTestCert(const QString& dir, const QString& name, const QString& digest, const QString& keyType,
                      const QString& subject)
{
    TestCert c;
    c.certFile = dir + QLatin1Char('/') + name + QStringLiteral(".crt");
    c.keyFile = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    // -nodes leaves the key unencrypted; the digest name, e.g. "sha256", becomes the option
    // "-sha256".
    QStringList args = {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                        QStringLiteral("30"), QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"), c.certFile,
                        QStringLiteral("-subj"), subject, QLatin1Char('-') + digest};
    // "ec" makes a P-256 key, "pss" an RSA 2048 key signed with PSS padding, and "rsa-pss" a key
    // of the RSA-PSS type. Anything else goes to -newkey as it stands, e.g. "rsa:2048".
    if (keyType == QLatin1String("ec"))
        args << QStringLiteral("-newkey") << QStringLiteral("ec") << QStringLiteral("-pkeyopt")
             << QStringLiteral("ec_paramgen_curve:prime256v1");
    else if (keyType == QLatin1String("pss"))
        args << QStringLiteral("-newkey") << QStringLiteral("rsa:2048") << QStringLiteral("-sigopt")
             << QStringLiteral("rsa_padding_mode:pss");
    else if (keyType == QLatin1String("rsa-pss"))
        args << QStringLiteral("-newkey") << QStringLiteral("rsa-pss") << QStringLiteral("-pkeyopt")
             << QStringLiteral("rsa_keygen_bits:2048");
    else
        args << QStringLiteral("-newkey") << keyType;
    int rc = -1;
    runProgram(QStringLiteral("openssl"), args, &rc);
    // When openssl fails, the paths are set but der and both fingerprints stay empty.
    if (rc != 0)
        return c;
    return readTestCert(c, digest);
}

TestCert makeZeroDateTestCert(const QString& dir, const QString& name)
{
    // "openssl req -x509" takes no start date; "openssl ca" signs a request with any dates.
    TestCert c;
    c.certFile = dir + QLatin1Char('/') + name + QStringLiteral(".crt");
    c.keyFile = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    // A minimal CA folder for "openssl ca": its config, an empty index database and a serial file.
    const QString caDir = dir + QLatin1Char('/') + name + QStringLiteral("-ca");
    QDir().mkpath(caDir);
    auto schreibe = [](const QString& file, const QByteArray& text) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
    };
    const QString cnf = caDir + QStringLiteral("/ca.cnf");
    // Policy "alles" asks only for a common name, and unique_subject=no lets the same subject be
    // signed again in the same folder.
    if (!schreibe(cnf, "[ ca ]\ndefault_ca = wlq\n[ wlq ]\ndatabase = " + (caDir + QStringLiteral("/index.txt")).toUtf8()
                           + "\nnew_certs_dir = " + caDir.toUtf8() + "\nserial = " + (caDir + QStringLiteral("/serial")).toUtf8()
                           + "\ndefault_md = sha256\npolicy = alles\nunique_subject = no\n[ alles ]\ncommonName = supplied\n")
        || !schreibe(caDir + QStringLiteral("/index.txt"), QByteArray())
        || !schreibe(caDir + QStringLiteral("/serial"), "0A1B\n"))
        return c;
    const QString csr = caDir + QStringLiteral("/req.csr");
    int rc = -1;
    runProgram(QStringLiteral("openssl"),
               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                QStringLiteral("rsa:2048"), QStringLiteral("-keyout"), c.keyFile, QStringLiteral("-out"), csr,
                QStringLiteral("-subj"), QStringLiteral("/CN=Altserver")},
               &rc);
    if (rc != 0)
        return c;
    // -selfsign signs the request with its own key, so the certificate is its own issuer; start
    // and end date are both set to the same fixed value.
    runProgram(QStringLiteral("openssl"),
               {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-selfsign"), QStringLiteral("-notext"),
                QStringLiteral("-config"), cnf, QStringLiteral("-keyfile"), c.keyFile, QStringLiteral("-in"), csr,
                QStringLiteral("-out"), c.certFile, QStringLiteral("-startdate"), QStringLiteral("18991230000000Z"),
                QStringLiteral("-enddate"), QStringLiteral("18991230000000Z")},
               &rc);
    if (rc != 0)
        return c;
    return readTestCert(c, QStringLiteral("sha256"));
}

TestCa makeTestCa(const QString& dir, const QString& name, const QString& subject, const QString& subjectAltName)
{
    // c's paths stay empty unless all three openssl steps succeed: CA key and certificate, then
    // server key and request, then the server certificate signed by the CA.
    TestCa c;
    const QString base = dir + QLatin1Char('/') + name;
    QDir().mkpath(dir);
    const QString caKey = base + QStringLiteral("-ca.key");
    const QString csr = base + QStringLiteral(".csr");
    const QString ext = base + QStringLiteral(".ext");
    QFile e(ext);
    if (!e.open(QIODevice::WriteOnly))
        return c;
    e.write("subjectAltName=" + subjectAltName.toUtf8() + "\nbasicConstraints=CA:FALSE\n");
    e.close();
    int rc = -1;
    // rc is shared, and each call overwrites it before it is checked.
    auto openssl = [&rc](const QStringList& args) {
        runProgram(QStringLiteral("openssl"), args, &rc);
        return rc == 0;
    };
    const QString days = QStringLiteral("30");
    if (!openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                  QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                  QStringLiteral("-days"), days, QStringLiteral("-subj"), QStringLiteral("/CN=WLQ Test-CA"),
                  QStringLiteral("-keyout"), caKey, QStringLiteral("-out"), base + QStringLiteral("-ca.crt")})
        || !openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-nodes"), QStringLiteral("-newkey"),
                     QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                     QStringLiteral("-subj"), subject, QStringLiteral("-keyout"),
                     base + QStringLiteral(".key"), QStringLiteral("-out"), csr})
        || !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                     base + QStringLiteral("-ca.crt"), QStringLiteral("-CAkey"), caKey, QStringLiteral("-CAcreateserial"),
                     QStringLiteral("-days"), days, QStringLiteral("-extfile"), ext, QStringLiteral("-out"),
                     base + QStringLiteral(".crt")}))
        return c;
    c.caFile = base + QStringLiteral("-ca.crt");
    c.certFile = base + QStringLiteral(".crt");
    c.keyFile = base + QStringLiteral(".key");
    // The chain file is the server certificate followed by the CA's. openssl x509 reads the first
    // certificate of a file, so c.kette carries the server certificate's DER and fingerprints.
    const QString kette = base + QStringLiteral("-kette.crt");
    QFile k(kette);
    QFile server(c.certFile), ca(c.caFile);
    if (!k.open(QIODevice::WriteOnly) || !server.open(QIODevice::ReadOnly) || !ca.open(QIODevice::ReadOnly))
        return c;
    k.write(server.readAll() + ca.readAll());
    k.close();
    TestCert t;
    t.certFile = kette;
    t.keyFile = c.keyFile;
    c.kette = readTestCert(t, QStringLiteral("sha256"));
    return c;
}

QString makeSshKey(const QString& dir, const QString& name, const QString& type, const QString& passphrase)
{
    const QString file = dir + QLatin1Char('/') + name;
    // Removes an earlier pair, so ssh-keygen does not find an existing file under that name.
    QFile::remove(file);
    QFile::remove(file + QStringLiteral(".pub"));
    runProgram(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"),
                                              passphrase, QStringLiteral("-C"), name, QStringLiteral("-f"), file});
    return file;
}

QString sshKeyFingerprint(const QString& publicKeyFile, const QString& hash)
{
    const QString out = runProgram(QStringLiteral("ssh-keygen"),
                                   {QStringLiteral("-l"), QStringLiteral("-E"), hash, QStringLiteral("-f"), publicKeyFile},
                                   nullptr, false);
    // "<bits> SHA1:<base64> <comment> (<TYPE>)" or "<bits> MD5:aa:bb:... ..."
    const QString field = out.section(QLatin1Char(' '), 1, 1);
    // Keeps everything after the first colon, so an MD5 value keeps its inner colons: "MD5:aa:bb"
    // gives "aa:bb". A SHA-1 value is base64 and is turned into colon-separated hex.
    const QString value = field.section(QLatin1Char(':'), 1);
    if (hash == QLatin1String("md5"))
        return value.toLower();
    return hexPairs(QByteArray::fromBase64(value.toLatin1()));
}

// ---- TestServer --------------------------------------------------------------------------

TestServer::~TestServer()
{
    // A server that is still running ends with its object.
    stop();
}

void TestServer::stop()
{
    // Nothing to do before the first launch or after an earlier stop.
    if (!process_)
        return;
    const qint64 pid = process_->processId();
    // SIGTERM goes to the whole process group first, with SIGKILL after 3 s; the negative pid
    // reaches children in the group that launch made with setsid.
    if (pid > 0 && process_->state() != QProcess::NotRunning) {
        ::kill(-pid_t(pid), SIGTERM);
        if (!process_->waitForFinished(3000)) {
            ::kill(-pid_t(pid), SIGKILL);
            process_->waitForFinished(3000);
        }
    } else if (pid > 0) {
        ::kill(-pid_t(pid), SIGTERM); // children that outlived the server process
    }
    // process_ is owned here; each launch makes a new one.
    delete process_;
    process_ = nullptr;
}

qint64 TestServer::pid() const
{
    // 0 when no process exists.
    return process_ ? process_->processId() : 0;
}

QString TestServer::log() const
{
    return readText(logFile_);
}

bool TestServer::setUp(const QString& dir, bool ownedByTestUser)
{
    // Folders and owner mode are recorded before any check, so dir_ and root_ are set even when
    // setUp fails.
    dir_ = dir;
    root_ = dir + QStringLiteral("/root");
    ownedByTestUser_ = ownedByTestUser;
    QDir().mkpath(root_);
    if (ownedByTestUser && testUid(nullptr) == uid_t(-1)) {
        error_ = QStringLiteral("Testkonto %1 fehlt: scripts/setup-tests.sh ausführen").arg(kTestUser);
        return false;
    }
    // A server owned by the test account needs that account and its password; kTestPassword is
    // empty when the password file could not be read.
    if (ownedByTestUser && kTestPassword.isEmpty()) {
        error_ = testPasswordMissing();
        return false;
    }
    // Does nothing unless the tree belongs to the test account.
    chownToServer(root_);
    return true;
}

void TestServer::chownToServer(const QString& path) const
{
    // Only servers started with setUp(..., true), vsftpd and sshd here, give their tree to the
    // test account that logs in; a failed chown only warns.
    if (!ownedByTestUser_)
        return;
    gid_t gid = 0;
    const uid_t uid = testUid(&gid);
    if (::chown(QFile::encodeName(path).constData(), uid, gid) != 0)
        qWarning("chown %s: %s", qPrintable(path), strerror(errno));
}

void TestServer::makeDir(const QString& relPath)
{
    QString path = root_;
    // Builds the path one part at a time, so each new folder, not only the last, gets the server's
    // owner: "a/b" makes root/a and then root/a/b.
    for (const QString& part : relPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        path += QLatin1Char('/') + part;
        if (!QFileInfo(path).isDir()) {
            QDir().mkdir(path);
            chownToServer(path);
        }
    }
}

void TestServer::putFile(const QString& relPath, const QByteArray& data, const QDateTime& mtime)
{
    const int slash = relPath.lastIndexOf(QLatin1Char('/'));
    // slash > 0: a name without '/' or with only a leading one needs no folder; "x/y.txt" makes x
    // first.
    if (slash > 0)
        makeDir(relPath.left(slash));
    const QString path = root_ + QLatin1Char('/') + relPath;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        qWarning("putFile %s failed", qPrintable(path));
    f.close();
    chownToServer(path);
    // An invalid mtime keeps the write time. Otherwise access and modification times both get the
    // given second, and fractions of a second are dropped.
    if (mtime.isValid()) {
        utimbuf t{};
        t.actime = time_t(mtime.toSecsSinceEpoch());
        t.modtime = time_t(mtime.toSecsSinceEpoch());
        ::utime(QFile::encodeName(path).constData(), &t);
    }
}

void TestServer::putTree(const QString& localDir)
{
    // Hidden files are included, and folders come as entries too, so empty folders are made as
    // well.
    QDirIterator it(localDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo fi(it.next());
        const QString rel = QDir(localDir).relativeFilePath(fi.filePath());
        if (fi.isDir()) {
            makeDir(rel);
            continue;
        }
        QFile f(fi.filePath());
        if (!f.open(QIODevice::ReadOnly))
            qWarning("putTree: %s not readable", qPrintable(fi.filePath()));
        // A file that cannot be read is still put, empty, with its time.
        putFile(rel, f.readAll(), fi.lastModified());
    }
}

QByteArray TestServer::readFile(const QString& relPath) const
{
    QFile f(root_ + QLatin1Char('/') + relPath);
    // An empty result can mean a missing or an empty file; exists() tells the two apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestServer::exists(const QString& relPath) const
{
    return QFileInfo::exists(root_ + QLatin1Char('/') + relPath);
}

QDateTime TestServer::modified(const QString& relPath) const
{
    return QFileInfo(root_ + QLatin1Char('/') + relPath).lastModified();
}

int TestServer::freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding port 0 lets the system pick a free port, which getsockname then reports. The socket
    // closes at once, so another process can take the port before the server binds it;
    // launchOnFreePort retries then. The result is 0 when bind fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(fd);
    return port;
}

bool TestServer::launch(const QString& program, const QStringList& args, int port)
{
    // A running server of this object is stopped first, so each object runs one process.
    stop();
    // The child's output goes to <dir>/<program file name>.out, e.g. python3.out for
    // /usr/bin/python3.
    const QString outFile = dir_ + QLatin1Char('/') + QFileInfo(program).fileName() + QStringLiteral(".out");
    // The path is encoded to bytes here in the parent, so the child only needs plain system calls.
    const std::string out = QFile::encodeName(outFile).toStdString();
    process_ = new QProcess;
    process_->setProgram(program);
    process_->setArguments(args);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setStandardOutputFile(QProcess::nullDevice());
    process_->setStandardErrorFile(QProcess::nullDevice());
    // Its own process group (stop() ends the children too), and all three standard
    // channels into one file that is open for writing: vsftpd writes its start-up errors
    // to standard input.
    process_->setChildProcessModifier([out] {
        ::setsid();
        // O_APPEND adds to the output of an earlier start of the same program in the folder; a new
        // file gets mode 0644.
        const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            // If the opened file itself got descriptor 0, 1 or 2, it is one of the standard
            // channels and stays open.
            if (fd > 2)
                ::close(fd);
        }
    });
    process_->start();
    // A program that cannot be started fails here within 10 s, with Qt's reason.
    if (!process_->waitForStarted(10000)) {
        error_ = program + QStringLiteral(" startet nicht: ") + process_->errorString();
        return false;
    }
    if (port <= 0)
        return true; // the caller learns the port from the server
    // Polls every 20 ms for up to 20 s. A process that has ended fails with its output file's
    // text; a port that accepts a connection means the server is ready.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning) {
            error_ = program + QStringLiteral(" endete beim Start: ") + readText(outFile);
            return false;
        }
        if (portOpen(port)) {
            port_ = port;
            return true;
        }
        QThread::msleep(20);
    }
    error_ = program + QStringLiteral(" nimmt keine Verbindung an: ") + readText(outFile);
    return false;
}

bool TestServer::launchOnFreePort(const QString& program, const std::function<QStringList(int port)>& prepare)
{
    // Up to five attempts, each on a newly picked port; prepare writes the config for that port
    // and returns the program's arguments.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = freePort();
        if (launch(program, prepare(port), port))
            return true;
        // Another test took the port between picking and binding: try the next one.
        const QString why = error_ + log();
        // Only a failed bind, with "in use" or "bind" in the error or the log, is tried again; any
        // other failure ends at once, with error_ set by launch.
        if (!why.contains(QLatin1String("in use")) && !why.contains(QLatin1String("bind")))
            return false;
    }
    return false;
}

// ---- pyftpdlib ---------------------------------------------------------------------------

bool PyFtpServer::start(const QString& dir, const Options& options)
{
    options_ = options;
    if (!setUp(dir, false))
        return false;
    // TLS without a given certificate makes a self-signed "server" certificate in the folder with
    // makeTestCert's defaults.
    if (options_.tls && options_.cert.certFile.isEmpty())
        options_.cert = makeTestCert(dir, QStringLiteral("server"));
    // An empty password stops the start with testPasswordMissing's hint.
    if (options_.password.isEmpty()) {
        error_ = testPasswordMissing();
        return false;
    }
    logFile_ = dir + QStringLiteral("/commands.log");
    const QString portFile = dir + QStringLiteral("/port");
    // The port file of an earlier run is removed, so takePortFile waits for this server's own.
    QFile::remove(portFile);
    // The password goes through a file of the test's own (0600), not the command line that
    // every user of the machine can read.
    const QString passwordFile = dir + QStringLiteral("/ftpd-password");
    QFile::remove(passwordFile);
    QFile pw(passwordFile);
    // NewOnly makes the file fresh, never reusing one, with read and write for the owner only.
    if (!pw.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || pw.write(options_.password.toUtf8()) < 0 || !pw.flush()) {
        error_ = QStringLiteral("Passwortdatei %1 nicht geschrieben: %2").arg(passwordFile, pw.errorString());
        return false;
    }
    pw.close();
    QStringList args = {QStringLiteral(WLQ_SOURCE_DIR "/tests/support/servers/wlq_ftpd.py"),
                        QStringLiteral("--root"), root_, QStringLiteral("--port-file"), portFile,
                        QStringLiteral("--log"), logFile_, QStringLiteral("--user"), options_.user,
                        QStringLiteral("--password-file"), passwordFile};
    if (options_.tls)
        args << QStringLiteral("--tls") << QStringLiteral("explicit") << QStringLiteral("--cert") << options_.cert.certFile
             << QStringLiteral("--key") << options_.cert.keyFile << QStringLiteral("--tls-min") << options_.tlsMin
             << QStringLiteral("--tls-max") << options_.tlsMax;
    if (options_.noMfmt)
        args << QStringLiteral("--no-mfmt");
    if (options_.noMlsd)
        args << QStringLiteral("--no-mlsd");
    if (options_.noRenameOver)
        args << QStringLiteral("--no-rename-over");
    if (options_.hostile)
        args << QStringLiteral("--hostile");
    if (!options_.perm.isEmpty())
        args << QStringLiteral("--perm") << options_.perm;
    for (const QString& p : options_.permDirs)
        args << QStringLiteral("--perm-dir") << p;
    if (options_.pasvDecoy)
        args << QStringLiteral("--pasv-decoy");
    if (options_.noSize)
        args << QStringLiteral("--no-size");
    if (options_.stallQuit)
        args << QStringLiteral("--stall-quit");
    if (options_.slowMdtm > 0)
        args << QStringLiteral("--slow-mdtm") << QString::number(options_.slowMdtm);
    if (options_.replyDelay > 0)
        args << QStringLiteral("--reply-delay") << QString::number(options_.replyDelay);
    // Each list option repeats its flag once per value: fake ["a", "b"] gives --fake a --fake b.
    for (const auto& [option, werte] : {std::pair{QStringLiteral("--fake"), options_.fake},
                                        std::pair{QStringLiteral("--endless"), options_.endless},
                                        std::pair{QStringLiteral("--big-listing"), options_.bigListing},
                                        std::pair{QStringLiteral("--stall-retr"), options_.stallRetr},
                                        std::pair{QStringLiteral("--stall-stor"), options_.stallStor}})
        for (const QString& w : werte)
            args << option << w;
    // Debian's python3-pyftpdlib lives beside the system Python, whatever python3 is first
    // in PATH.
    if (!launch(QStringLiteral("/usr/bin/python3"), args, 0))
        return false;
    // launch was given port 0, so it returned once the process started; the port comes from the
    // file the server writes.
    return takePortFile(portFile, QStringLiteral("pyftpdlib"));
}

// ---- HTTPS -----------------------------------------------------------------------------------

bool HttpsServer::start(const QString& dir, const QString& certFile, const QString& keyFile)
{
    if (!setUp(dir, false))
        return false;
    logFile_ = dir + QStringLiteral("/requests.log");
    const QString portFile = dir + QStringLiteral("/port");
    QFile::remove(portFile);
    const QStringList args = {QStringLiteral(WLQ_SOURCE_DIR "/tests/support/servers/wlq_httpsd.py"),
                              QStringLiteral("--root"), root_, QStringLiteral("--port-file"), portFile,
                              QStringLiteral("--cert"), certFile, QStringLiteral("--key"), keyFile,
                              QStringLiteral("--log"), logFile_};
    // Same port handling as the FTP server: launch only starts the process, and takePortFile
    // learns the port.
    if (!launch(QStringLiteral("/usr/bin/python3"), args, 0))
        return false;
    return takePortFile(portFile, QStringLiteral("HTTPS-Server"));
}

bool TestServer::takePortFile(const QString& portFile, const QString& what)
{
    // Waits up to 20 s for the port file, stopping early if the process has ended.
    const QDeadlineTimer deadline(20000);
    while (!QFileInfo::exists(portFile) && !deadline.hasExpired()) {
        if (process_->state() == QProcess::NotRunning)
            break;
        QThread::msleep(20);
    }
    // A missing file reads as 0. The port must be positive and accept connections; the error text
    // comes from python3.out, the output file launch gives /usr/bin/python3, which both Python
    // servers run as.
    const int port = readText(portFile).trimmed().toInt();
    if (port <= 0 || !portOpen(port)) {
        error_ = what + QStringLiteral(" startet nicht: ") + readText(dir_ + QStringLiteral("/python3.out"));
        return false;
    }
    port_ = port;
    return true;
}

// ---- vsftpd ------------------------------------------------------------------------------

bool Vsftpd::start(const QString& dir, const Options& options)
{
    options_ = options;
    // The tree belongs to the test account, which logs in through PAM.
    if (!setUp(dir, true))
        return false;
    if (options_.tls && options_.cert.certFile.isEmpty())
        options_.cert = makeTestCert(dir, QStringLiteral("server"));
    logFile_ = dir + QStringLiteral("/vsftpd.log");
    // An empty folder for vsftpd's secure_chroot_dir.
    const QString empty = dir + QStringLiteral("/empty");
    QDir().mkpath(empty);
    // The lambda runs once per attempt and rewrites vsftpd.conf with that attempt's port; the
    // config file is vsftpd's only argument.
    return launchOnFreePort(QStringLiteral("/usr/sbin/vsftpd"), [&](int port) {
        QStringList conf = {
            QStringLiteral("listen=YES"),
            QStringLiteral("listen_ipv6=NO"),
            QStringLiteral("listen_address=127.0.0.1"),
            QStringLiteral("listen_port=%1").arg(port),
            QStringLiteral("background=NO"),
            QStringLiteral("anonymous_enable=NO"),
            QStringLiteral("local_enable=YES"),
            QStringLiteral("write_enable=YES"),
            QStringLiteral("local_umask=022"),
            QStringLiteral("local_root=") + root_,
            QStringLiteral("userlist_enable=NO"),
            QStringLiteral("pam_service_name=wlq-vsftpd-test"),
            QStringLiteral("secure_chroot_dir=") + empty,
            QStringLiteral("seccomp_sandbox=NO"),
            QStringLiteral("pasv_enable=YES"),
            QStringLiteral("log_ftp_protocol=YES"),
            QStringLiteral("xferlog_enable=YES"),
            QStringLiteral("xferlog_std_format=NO"),
            QStringLiteral("vsftpd_log_file=") + logFile_,
        };
        if (options_.tls) {
            conf << QStringLiteral("ssl_enable=YES")
                 << QStringLiteral("implicit_ssl=%1").arg(options_.tls == 2 ? "YES" : "NO")
                 << QStringLiteral("rsa_cert_file=") + options_.cert.certFile
                 << QStringLiteral("rsa_private_key_file=") + options_.cert.keyFile
                 << QStringLiteral("ssl_tlsv1=YES") << QStringLiteral("ssl_sslv2=NO") << QStringLiteral("ssl_sslv3=NO")
                 << QStringLiteral("ssl_ciphers=HIGH") << QStringLiteral("force_local_logins_ssl=YES")
                 << QStringLiteral("force_local_data_ssl=YES")
                 << QStringLiteral("require_ssl_reuse=%1").arg(options_.requireSslReuse ? "YES" : "NO");
        } else {
            conf << QStringLiteral("ssl_enable=NO");
        }
        const QString confFile = dir + QStringLiteral("/vsftpd.conf");
        writeText(confFile, conf.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return QStringList{confFile};
    });
}

// ---- sshd --------------------------------------------------------------------------------

bool SshServer::start(const QString& dir, const Options& options)
{
    options_ = options;
    if (!setUp(dir, true))
        return false;
    logFile_ = dir + QStringLiteral("/sshd.log");
    // Each listed type gets a fresh host key without passphrase, named host_<type> in the folder;
    // hostKeySha1 and hostKeyMd5 read the matching .pub files.
    QDir().mkpath(QStringLiteral("/run/sshd")); // privilege separation; /run may be fresh
    QStringList hostKeys;
    for (const QString& type : options_.hostKeyTypes) {
        const QString key = makeSshKey(dir, QStringLiteral("host_") + type, type, QString());
        hostKeys << QStringLiteral("HostKey ") + key;
    }
    const QString authorized = dir + QStringLiteral("/authorized_keys");
    QFile::remove(authorized);
    if (!options_.authorizedKey.isEmpty())
        QFile::copy(options_.authorizedKey, authorized);
    // Mode 0644; when no key was given, the file does not exist and there is nothing to change.
    QFile::setPermissions(authorized, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    return launchOnFreePort(QStringLiteral("/usr/sbin/sshd"), [&](int port) {
        QStringList conf = {
            QStringLiteral("Port %1").arg(port),
            QStringLiteral("ListenAddress 127.0.0.1"),
            QStringLiteral("PidFile ") + dir + QStringLiteral("/sshd.pid"),
            QStringLiteral("AuthorizedKeysFile ") + authorized,
            QStringLiteral("StrictModes no"),
            QStringLiteral("PasswordAuthentication yes"),
            QStringLiteral("KbdInteractiveAuthentication no"),
            QStringLiteral("PubkeyAuthentication yes"),
            QStringLiteral("UsePAM no"),
            QStringLiteral("AllowUsers ") + kTestUser,
            QStringLiteral("Subsystem sftp internal-sftp"),
            QStringLiteral("Compression yes"),
            QStringLiteral("LogLevel DEBUG1"),
            QStringLiteral("ForceCommand internal-sftp -d ") + root_,
        };
        if (!options_.verboteneAnfragen.isEmpty())
            conf.last() += QStringLiteral(" -P ") + options_.verboteneAnfragen.join(QLatin1Char(','));
        conf << hostKeys;
        const QString confFile = dir + QStringLiteral("/sshd_config");
        writeText(confFile, conf.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // The log is removed on each attempt, so it holds only this attempt. -D keeps sshd in the
        // foreground, and -E writes its log to logFile_.
        QFile::remove(logFile_);
        return QStringList{QStringLiteral("-D"), QStringLiteral("-f"), confFile, QStringLiteral("-E"), logFile_};
    });
}

int SshServer::sftpBeenden()
{
    const QString zeile = QStringLiteral("session_exit_message: release channel");
    // Counts the release lines already logged, so only new ones count: with 3 before and 2
    // processes killed, it waits for 5.
    const qsizetype vorher = log().count(zeile);
    // sshd runs each session's SFTP server in a process of its own under the session's
    // process, titled "sshd: <user>@internal-sftp".
    const QByteArray titel = "sshd: " + kTestUser.toUtf8() + "@internal-sftp";
    QList<pid_t> beendet;
    for (const pid_t p : prozessBaum(pid_t(pid()))) {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p));
        // The title is matched as a prefix of cmdline; a process that is gone before its kill is
        // not counted.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().startsWith(titel) && ::kill(p, SIGKILL) == 0)
            beendet << p;
    }
    // The channel's end has gone out to the client once sshd logged it.
    const QDeadlineTimer frist(10000);
    while (!frist.hasExpired() && log().count(zeile) < vorher + beendet.size())
        QThread::msleep(5);
    // The number of SFTP processes killed, or -1 when sshd did not log a release for each within
    // 10 s.
    return log().count(zeile) >= vorher + beendet.size() ? int(beendet.size()) : -1;
}

QString SshServer::hostKeySha1(const QString& type) const
{
    // Reads the public key of the host key that start() made for this type.
    return sshKeyFingerprint(dir_ + QStringLiteral("/host_") + type + QStringLiteral(".pub"), QStringLiteral("sha1"));
}

QString SshServer::hostKeyMd5(const QString& type) const
{
    return sshKeyFingerprint(dir_ + QStringLiteral("/host_") + type + QStringLiteral(".pub"), QStringLiteral("md5"));
}

// ---- tinyproxy ---------------------------------------------------------------------------

bool TinyProxy::start(const QString& dir, const QString& user, const QString& password, int connectPort)
{
    if (!setUp(dir, false))
        return false;
    logFile_ = dir + QStringLiteral("/tinyproxy.log");
    // Same free-port retry as vsftpd and sshd. BasicAuth makes clients send user and password,
    // ConnectPort limits CONNECT to connectPort, and -d keeps tinyproxy in the foreground.
    return launchOnFreePort(QStringLiteral("/usr/bin/tinyproxy"), [&](int port) {
        const QStringList conf = {
            QStringLiteral("Port %1").arg(port),
            QStringLiteral("Listen 127.0.0.1"),
            QStringLiteral("Timeout 60"),
            QStringLiteral("MaxClients 20"),
            QStringLiteral("Allow 127.0.0.1"),
            QStringLiteral("BasicAuth %1 %2").arg(user, password),
            QStringLiteral("ConnectPort %1").arg(connectPort),
            QStringLiteral("LogLevel Connect"),
            QStringLiteral("LogFile \"%1\"").arg(logFile_),
            QStringLiteral("PidFile \"%1/tinyproxy.pid\"").arg(dir),
            QStringLiteral("DisableViaHeader Yes"),
        };
        const QString confFile = dir + QStringLiteral("/tinyproxy.conf");
        writeText(confFile, conf.join(QLatin1Char('\n')) + QLatin1Char('\n'));
        return QStringList{QStringLiteral("-d"), QStringLiteral("-c"), confFile};
    });
}

} // namespace wlqtest
