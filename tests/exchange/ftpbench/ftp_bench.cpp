// A session of FTP operations timed whole: connect and log in, list a folder (MLSD), ask SIZE
// and MDTM of a file (after TYPE I: SIZE is binary only), download three files and upload one
// (500 KB each), say goodbye. Ours: the program's connection code (CurlFtp, every operation
// beside the window as in the program); theirs: curl's command line doing the same commands
// over one connection (with a CWD into each folder where ours names absolute paths). Both
// against the same pyftpdlib server, answering at once and 1 ms late (every reply). Rounds
// alternate which side goes first; medians compared. Also counted: how many of our data
// connections opened a second or more after the server's passive-mode reply (a transfer
// that waited on a timer). Usage: bench_ftp [rounds]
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

    struct Server {
        const char* name;
        double verzoegerung;
        PyFtpServer s;
    };
    Server server[] = {{"at once", 0, {}}, {"1 ms late", 0.001, {}}};
    for (Server& sv : server) {
        PyFtpServer::Options o;
        o.replyDelay = sv.verzoegerung;
        if (!sv.s.start(dir + QStringLiteral("/ftpd-") + QString::number(sv.verzoegerung), o))
            die(sv.s.error());
        for (const QString& d : kDateien)
            sv.s.putFile(QStringLiteral("download/") + d, daten);
        sv.s.makeDir(QStringLiteral("upload"));
    }

    int spaeteDaten = 0, datenVerbindungen = 0;
    auto ours = [&](PyFtpServer& s) {
        return [&]() {
            wlq::FtpEinstellungen e;
            e.host = "127.0.0.1";
            e.port = s.port();
            e.user = kTestUser.toUtf8();
            e.password = kTestPassword.toUtf8();
            // Data connections opened a second or more after the passive-mode reply.
            QElapsedTimer seitPasv;
            wlq::CurlFtp ftp(e);
            ftp.antwortEmpfangen = [&](const QByteArray& zeile) {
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
            QByteArray liste;
            if (!gut(ftp.liste("/download", "MLSD", liste), "MLSD") || !liste.contains("a.dat"))
                return false;
            if (!gut(ftp.befehle({"TYPE I", "SIZE /download/a.dat", "MDTM /download/a.dat"}), "SIZE, MDTM"))
                return false;
            for (const QString& d : kDateien) {
                QBuffer b;
                b.open(QIODevice::WriteOnly);
                if (!gut(ftp.holen("/download", d.toUtf8(), b, false, kSize), "RETR") || b.data().size() != kSize)
                    return false;
            }
            QFile q(hoch);
            if (!q.open(QIODevice::ReadOnly))
                return false;
            return gut(ftp.senden("/upload", "ours.dat", q, false, false, {}), "STOR");
        };
    };
    auto theirs = [&](PyFtpServer& s) {
        return [&]() {
            const QString basis = QStringLiteral("ftp://127.0.0.1:%1/").arg(s.port());
            const QString zugang = kTestUser + QLatin1Char(':') + kTestPassword;
            // One connection for the whole. curl changes into each file's folder (CWD) where
            // ours names absolute paths: with --ftp-method nocwd curl's own loop waits a second
            // before most of its data connections, as ours did (libcurl 7.88).
            const QStringList gruppe = {QStringLiteral("-sS"), QStringLiteral("-u"), zugang};
            const QString nichts = QStringLiteral("/dev/null");
            QStringList args = gruppe;
            args << QStringLiteral("-Q") << QStringLiteral("FEAT") << QStringLiteral("-X") << QStringLiteral("MLSD")
                 << QStringLiteral("-o") << nichts << basis + QStringLiteral("download/");
            args << QStringLiteral("--next") << gruppe << QStringLiteral("-I") << QStringLiteral("-o") << nichts;
            for (const char* befehl : {"TYPE I", "SIZE /download/a.dat", "MDTM /download/a.dat"})
                args << QStringLiteral("-Q") << QString::fromLatin1(befehl);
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

    std::printf("FTP session (connect, MLSD, SIZE+MDTM, 3 downloads and 1 upload of 500 KB), %d rounds, medians\n",
                rounds);
    std::printf("| server | ours | curl | ratio |\n|---|---|---|---|\n");
    bool ok = true;
    for (Server& sv : server) {
        const std::function<bool()> a = ours(sv.s), b = theirs(sv.s);
        // One unmeasured round warms the caches.
        timed(a, "ours");
        timed(b, "curl");
        spaeteDaten = datenVerbindungen = 0;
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
        ok = ok && ma <= 1.2 * mb;
    }
    std::printf("goal (ours at most 1.2 x curl): %s\n", ok ? "met" : "NOT met");
    return 0;
}
