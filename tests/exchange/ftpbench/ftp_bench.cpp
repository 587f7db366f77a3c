// A session of FTP operations timed whole: connect and log in, list a folder (MLSD, or LIST
// where the server has no MLSD), ask SIZE and MDTM of a file (after TYPE I: SIZE is binary
// only), download three files and upload one (500 KB each), say goodbye. Ours: the program's
// connection code (CurlFtp, every operation beside the window as in the program); theirs:
// curl's command line doing the same commands over one connection (with a CWD into each
// folder where ours names absolute paths). Both against the same server in the same run:
// pyftpdlib answering at once and 1 ms late (every reply), and vsftpd with explicit FTPS (TLS
// 1.2 on both sides), which wants every data connection to resume the control connection's
// TLS session. Rounds
// alternate which side goes first; medians compared. Also counted: how many of our data
// connections opened a second or more after the server's passive-mode reply (a transfer
// that waited on a timer), and how many of our replies (the login's PASS left out) were read
// 150 ms or more after their command went out (a TLS data connection's handshake waiting on
// libcurl's timer).
// Usage: bench_ftp [rounds]
#include "../benchmessung.h"
#include "core/services/dialogs.h"
#include "exchange/curlftp.h"
#include "support/servers.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace wlqtest;

namespace {

constexpr qint64 kSize = 500 * 1000;
const QStringList kDateien = {QStringLiteral("a.dat"), QStringLiteral("b.dat"), QStringLiteral("c.dat")};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/wlq-ftpbench-XXXXXX"));
    const QString dir = work.path();
    // vsftpd serves its folder as the test account: the way there must be open to it.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                   | QFileDevice::ExeOther);
    wlq::ScriptedDialogResponder dialogs; // a failure shows no window

    QByteArray daten(kSize, Qt::Uninitialized);
    QRandomGenerator gen(7);
    gen.fillRange(reinterpret_cast<quint32*>(daten.data()), daten.size() / 4);
    const QString hoch = dir + QStringLiteral("/hoch.dat");
    {
        QFile f(hoch);
        if (!f.open(QIODevice::WriteOnly) || f.write(daten) != daten.size())
            die(QStringLiteral("cannot write the upload file"));
    }

    // One server of the run: pyftpdlib (plain FTP, every reply `verzoegerung` s late) or
    // vsftpd (explicit FTPS, TLS session reuse required, LIST instead of MLSD; it serves the
    // real path of its folder, which absolute paths name).
    struct Server {
        const char* name;
        double verzoegerung;
        bool ftps;
        std::unique_ptr<TestServer> s;
        QByteArray wurzel; // the served folder as absolute paths name it
    };
    Server server[] = {{"pyftpdlib, FTP, at once", 0, false, {}, {}},
                       {"pyftpdlib, FTP, 1 ms late", 0.001, false, {}, {}},
                       {"vsftpd, explicit FTPS", 0, true, {}, {}}};
    for (Server& sv : server) {
        const QString ordner = dir + QStringLiteral("/server-") + QString::number(&sv - server);
        if (sv.ftps) {
            auto vs = std::make_unique<Vsftpd>();
            Vsftpd::Options o;
            o.tls = 1;
            o.requireSslReuse = true;
            if (!vs->start(ordner, o))
                die(vs->error());
            sv.wurzel = vs->root().toUtf8();
            sv.s = std::move(vs);
        } else {
            auto py = std::make_unique<PyFtpServer>();
            PyFtpServer::Options o;
            o.replyDelay = sv.verzoegerung;
            if (!py->start(ordner, o))
                die(py->error());
            sv.s = std::move(py);
        }
        for (const QString& d : kDateien)
            sv.s->putFile(QStringLiteral("download/") + d, daten);
        sv.s->makeDir(QStringLiteral("upload"));
    }

    int spaeteDaten = 0, datenVerbindungen = 0, spaeteAntworten = 0, antworten = 0;
    auto ours = [&](Server& sv) {
        return [&]() {
            wlq::FtpEinstellungen e;
            e.host = "127.0.0.1";
            e.port = sv.s->port();
            e.user = kTestUser.toUtf8();
            e.password = kTestPassword.toUtf8();
            e.security = sv.ftps ? 1 : 0;
            e.tlsMax = 12; // as curl's side (see theirs)
            // Data connections opened a second or more after the passive-mode reply; replies
            // read 150 ms or more after their command.
            QElapsedTimer seitPasv, seitBefehl;
            wlq::CurlFtp ftp(e);
            ftp.zertifikatPruefen = [](const QByteArray&, const QList<QByteArray>&) { return true; };
            // The login's PASS is left out: vsftpd's answer waits for PAM.
            ftp.befehlGesendet = [&](const QByteArray& zeile) {
                if (zeile.startsWith("PASS "))
                    seitBefehl.invalidate();
                else
                    seitBefehl.start();
            };
            ftp.antwortEmpfangen = [&](const QByteArray& zeile) {
                if (seitBefehl.isValid()) {
                    ++antworten;
                    if (seitBefehl.elapsed() >= 150)
                        ++spaeteAntworten;
                    seitBefehl.invalidate();
                }
                if (zeile.startsWith("229 ") || zeile.startsWith("227 "))
                    seitPasv.start();
                if ((zeile.startsWith("150 ") || zeile.startsWith("125 ")) && seitPasv.isValid()) {
                    ++datenVerbindungen;
                    if (seitPasv.elapsed() >= 1000)
                        ++spaeteDaten;
                    seitPasv.invalidate();
                }
            };
            const auto gut = [](const wlq::FtpErgebnis& r, const char* was) {
                if (!r.ok())
                    std::fprintf(stderr, "%s: %s\n", was, qPrintable(r.detail));
                return r.ok();
            };
            if (!gut(ftp.verbinden(), "connect"))
                return false;
            const QByteArray download = sv.wurzel + "/download";
            QByteArray liste;
            if (!gut(ftp.liste(download, sv.ftps ? "LIST" : "MLSD", liste), "listing") || !liste.contains("a.dat")) {
                std::fprintf(stderr, "listing without a.dat: %s\n", liste.left(200).constData());
                return false;
            }
            if (!gut(ftp.befehle({"TYPE I", "SIZE " + download + "/a.dat", "MDTM " + download + "/a.dat"}), "SIZE, MDTM"))
                return false;
            for (const QString& d : kDateien) {
                QBuffer b;
                b.open(QIODevice::WriteOnly);
                if (!gut(ftp.holen(download, d.toUtf8(), b, false, kSize), "RETR") || b.data().size() != kSize) {
                    std::fprintf(stderr, "RETR %s: %lld bytes\n", qPrintable(d), qlonglong(b.data().size()));
                    return false;
                }
            }
            QFile q(hoch);
            if (!q.open(QIODevice::ReadOnly))
                return false;
            return gut(ftp.senden(sv.wurzel + "/upload", "ours.dat", q, false, false, {}), "STOR");
        };
    };
    auto theirs = [&](Server& sv) {
        return [&]() {
            const QString basis = QStringLiteral("ftp://127.0.0.1:%1/").arg(sv.s->port());
            const QString zugang = kTestUser + QLatin1Char(':') + kTestPassword;
            // One connection for the whole. curl changes into each file's folder (CWD) where
            // ours names absolute paths: with --ftp-method nocwd curl's own loop waits a second
            // before most of its data connections, as ours did (libcurl 7.88). FTPS: AUTH TLS,
            // the server's certificate taken as it is (ours checks the pinned fingerprint).
            QStringList gruppe = {QStringLiteral("-sS"), QStringLiteral("-u"), zugang};
            // TLS 1.2 on both sides: curl 7.88 resets an upload's data connection over TLS 1.3
            // with vsftpd's session tickets unread, and vsftpd then refuses the file ("426").
            if (sv.ftps)
                gruppe << QStringLiteral("--ssl-reqd") << QStringLiteral("-k") << QStringLiteral("--tls-max")
                       << QStringLiteral("1.2");
            const QString nichts = QStringLiteral("/dev/null");
            const QString download = QString::fromUtf8(sv.wurzel) + QStringLiteral("/download");
            QStringList args = gruppe;
            args << QStringLiteral("-Q") << QStringLiteral("FEAT");
            if (!sv.ftps)
                args << QStringLiteral("-X") << QStringLiteral("MLSD");
            args << QStringLiteral("-o") << nichts << basis + QStringLiteral("download/");
            args << QStringLiteral("--next") << gruppe << QStringLiteral("-I") << QStringLiteral("-o") << nichts;
            for (const QString& befehl : {QStringLiteral("TYPE I"), QStringLiteral("SIZE ") + download + QStringLiteral("/a.dat"),
                                          QStringLiteral("MDTM ") + download + QStringLiteral("/a.dat")})
                args << QStringLiteral("-Q") << befehl;
            args << basis;
            args << QStringLiteral("--next") << gruppe;
            for (const QString& d : kDateien)
                args << QStringLiteral("-o") << dir + QStringLiteral("/curl-") + d << basis + QStringLiteral("download/") + d;
            args << QStringLiteral("--next") << gruppe << QStringLiteral("-T") << hoch
                 << basis + QStringLiteral("upload/curl.dat");
            QProcess p;
            p.start(QStringLiteral("curl"), args);
            if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
                return false;
            }
            for (const QString& d : kDateien)
                if (QFile(dir + QStringLiteral("/curl-") + d).size() != kSize)
                    return false;
            return true;
        };
    };

    std::printf("FTP session (connect, listing, SIZE+MDTM, 3 downloads and 1 upload of 500 KB), %d rounds, medians\n",
                rounds);
    std::printf("| server | ours | curl | ratio |\n|---|---|---|---|\n");
    bool ok = true;
    for (Server& sv : server) {
        const std::function<bool()> a = ours(sv), b = theirs(sv);
        // One unmeasured round warms the caches.
        timed(a, "ours");
        timed(b, "curl");
        spaeteDaten = datenVerbindungen = spaeteAntworten = antworten = 0;
        std::vector<double> wa, wb;
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                wa.push_back(timed(a, "ours"));
                wb.push_back(timed(b, "curl"));
            } else {
                wb.push_back(timed(b, "curl"));
                wa.push_back(timed(a, "ours"));
            }
        }
        const double ma = median(wa), mb = median(wb);
        std::printf("| %s | %.1f ms | %.1f ms | %.2f |\n", sv.name, ma, mb, ma / mb);
        std::printf("  our data connections a second or more after the passive-mode reply: %d of %d\n", spaeteDaten,
                    datenVerbindungen);
        std::printf("  our replies read 150 ms or more after their command: %d of %d\n", spaeteAntworten, antworten);
        ok = ok && ma <= 1.2 * mb;
    }
    std::printf("goal (ours at most 1.2 x curl): %s\n", ok ? "met" : "NOT met");
    return 0;
}
