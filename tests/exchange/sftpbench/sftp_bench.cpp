// SFTP transfer speed: our upload and download of a 27 MB file (connect, transfer, close)
// against OpenSSH's sftp client in batch mode doing the same on the same sshd, directly and
// through tinyproxy. Rounds alternate between the two clients; every operation is timed
// alone with a monotonic clock, and the medians are compared. Usage: bench_sftp [rounds]
#include "../benchmessung.h"
#include "core/log/logsink.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "support/servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace wlqtest;

namespace {

// The file size in bytes; every transfer of ours is checked against it.
constexpr qint64 kSize = 27 * 1024 * 1024;
// The same account is given to tinyproxy, to our proxy settings and to the ProxyCommand of sftp.
const QString kProxyUser = QStringLiteral("bench");
const QString kProxyPassword = QStringLiteral("bench-proxy");

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The default is 7 rounds. A non-numeric or zero argument makes atoi return 0, and std::max
    // raises that to 1.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/wlq-sftpbench-XXXXXX"));
    const QString dir = work.path();
    // sshd reads the authorised key as the test account: the folder must let it through.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
    wlq::ScriptedDialogResponder dialogs; // a failure shows no window: the run dies instead
    wlq::WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");

    // An ed25519 key with an empty passphrase; its .pub file is the key that sshd authorises.
    const QString key = makeSshKey(dir, QStringLiteral("bench_key"), QStringLiteral("ed25519"), QString());
    SshServer ssh;
    SshServer::Options so;
    so.authorizedKey = key + QStringLiteral(".pub");
    if (!ssh.start(dir + QStringLiteral("/sshd"), so))
        die(ssh.error());
    // Both clients upload into this folder and download from it.
    ssh.makeDir(QStringLiteral("upload"));
    TinyProxy proxy;
    // The proxy forwards to the sshd's port.
    if (!proxy.start(dir + QStringLiteral("/proxy"), kProxyUser, kProxyPassword, ssh.port()))
        die(proxy.error());

    const QString quelle = dir + QStringLiteral("/quelle.dat");
    {
        // A fixed seed gives the same contents on every run. fillRange writes 32-bit words, and 27
        // MiB divides by 4.
        QByteArray data(kSize, Qt::Uninitialized);
        QRandomGenerator gen(42);
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), data.size() / 4);
        QFile f(quelle);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
            die(QStringLiteral("cannot write the test file"));
    }

    wlq::tFTPVD vd;
    vd.UseFTP = true;
    vd.Host = QStringLiteral("127.0.0.1");
    vd.Port = ssh.port();
    vd.Prot = 1;
    vd.UserID = kTestUser;
    vd.SFTPSDatei = key;
    vd.SFTPUseUTF8 = true;
    vd.FTPConTerminate = true;
    // The host key is pinned by its SHA-1 fingerprint, so our client connects without asking.
    vd.Cert.SHA1FingerPrint = ssh.hostKeySha1(QStringLiteral("rsa"));
    // A copy of the direct settings plus the proxy fields, so both differ only in the route.
    wlq::tFTPVD vdProxy = vd;
    vdProxy.UseProxy = true;
    vdProxy.ProxyHost = QStringLiteral("127.0.0.1");
    vdProxy.ProxyPort = proxy.port();
    vdProxy.ProxyUserID = kProxyUser;
    vdProxy.ProxyUserPW = kProxyPassword;

    // Each call makes a fresh connection, transfers, then disconnects, so the time includes
    // connection setup and teardown. The closing size check reads the local file.
    auto ours = [&](const wlq::tFTPVD& d, bool upload) {
        return [&d, upload, &dir, &quelle]() {
            wlq::tFTPConnection con;
            if (!con.RConnectionSetup(d))
                return false;
            // The upload writes upload/ours.dat, and the download reads that same file back into
            // the work folder.
            const bool ok = upload ? con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, QStringLiteral("ours.dat"), false, false)
                                   : con.RFileDownload(1, QStringLiteral("upload"), QStringLiteral("ours.dat"),
                                                       dir + QStringLiteral("/ours.dat"), false, false, false);
            con.RDisConnect(true);
            return ok && QFileInfo(upload ? quelle : dir + QStringLiteral("/ours.dat")).size() == kSize;
        };
    };
    // Writes a one-line batch file and runs sftp with our key and port. Host-key checks and
    // prompts are off, and through the proxy a Python ProxyCommand opens the tunnel.
    auto openssh = [&](bool viaProxy, bool upload) {
        return [=, &ssh, &proxy]() {
            const QString batch = dir + QStringLiteral("/batch.txt");
            QFile b(batch);
            if (!b.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return false;
            b.write(upload ? ("put " + quelle + " upload/theirs.dat\n").toUtf8()
                           : ("get upload/theirs.dat " + dir + "/theirs.dat\n").toUtf8());
            b.close();
            QStringList args = {QStringLiteral("-b"), batch, QStringLiteral("-q"), QStringLiteral("-i"), key,
                                QStringLiteral("-P"), QString::number(ssh.port()),
                                QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
                                QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"),
                                QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                                QStringLiteral("-o"), QStringLiteral("LogLevel=ERROR")};
            if (viaProxy)
                args << QStringLiteral("-o")
                     << QStringLiteral("ProxyCommand=python3 %1/tests/exchange/sftpbench/connect-proxy.py %2 %3 %4 %h %p")
                            .arg(QStringLiteral(WLQ_SOURCE_DIR))
                            .arg(proxy.port())
                            .arg(kProxyUser, kProxyPassword);
            args << kTestUser + QStringLiteral("@127.0.0.1");
            QProcess p;
            p.start(QStringLiteral("sftp"), args);
            // Waits up to 300 s; on a timeout or a non-zero exit, sftp's error output is printed
            // and the run counts as failed.
            if (!p.waitForFinished(300000) || p.exitCode() != 0) {
                std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
                return false;
            }
            return true;
        };
    };

    // a holds the times of our client and b those of sftp, one per measured round.
    struct Op {
        const char* name;
        std::function<bool()> ours, theirs;
        std::vector<double> a, b;
    };
    std::vector<Op> ops;
    // Each operation pairs our client and sftp doing the same transfer by the same route.
    ops.push_back({"upload, direct", ours(vd, true), openssh(false, true), {}, {}});
    ops.push_back({"download, direct", ours(vd, false), openssh(false, false), {}, {}});
    ops.push_back({"upload, tinyproxy", ours(vdProxy, true), openssh(true, true), {}, {}});
    ops.push_back({"download, tinyproxy", ours(vdProxy, false), openssh(true, false), {}, {}});
    // One unmeasured round puts both files on the server and warms the caches.
    for (Op& op : ops) {
        timed(op.ours, op.name);
        timed(op.theirs, op.name);
    }
    for (int r = 0; r < rounds; ++r) {
        for (Op& op : ops) {
            // Alternating which client goes first evens out the machine's drift.
            if (r % 2 == 0) {
                op.a.push_back(timed(op.ours, op.name));
                op.b.push_back(timed(op.theirs, op.name));
            } else {
                op.b.push_back(timed(op.theirs, op.name));
                op.a.push_back(timed(op.ours, op.name));
            }
        }
    }
    std::printf("SFTP, 27 MB, %d rounds, medians\n", rounds);
    std::printf("| operation | ours | sftp -b | ratio |\n|---|---|---|---|\n");
    bool ok = true;
    for (const Op& op : ops) {
        // Medians damp single slow rounds. The goal is ours at most 1.5 times sftp, and the
        // verdict is only printed: the exit code stays 0.
        const double a = median(op.a), b = median(op.b);
        std::printf("| %s | %.0f ms | %.0f ms | %.2f |\n", op.name, a, b, a / b);
        ok = ok && a <= 1.5 * b;
    }
    std::printf("goal (ours at most 1.5 x sftp -b): %s\n", ok ? "met" : "NOT met");
    return 0;
}
