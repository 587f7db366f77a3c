// A child for the end tests: network work towards the host "notenserver", whose look-up
// the test makes hang. After 300 ms, by mode:
//   ftp-abbruch, sftp-abbruch  the connection is cancelled as the window's Escape does
//                              (abbrechen()); "ENDE <ms> <result>" once verbinden() returned,
//                              <ms> counted from the cancel;
//   ftp-ende, sftp-ende        the application quits (the program's end) while the
//                              connection is made;
//   haengt                     as ftp-ende, with work that nothing cancels: a bare look-up.
// "START" once the work began.
//   wlq-netz-kind <mode>
#include "exchange/curlftp.h"
#include "exchange/netzlauf.h"
#include "exchange/sshsftp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <netdb.h>

using namespace wlq;

namespace {

const QByteArray kHost = "notenserver";

void zeile(const QByteArray& text)
{
    std::fputs(text.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString modus = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const bool ftp = modus.startsWith(QLatin1String("ftp-"));
    const bool sftp = modus.startsWith(QLatin1String("sftp-"));
    const bool abbruch = modus.endsWith(QLatin1String("-abbruch"));
    if (!ftp && !sftp && modus != QLatin1String("haengt")) {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    auto flag = std::make_shared<std::atomic<bool>>(false);
    const auto einstellungen = [&](auto e) {
        e.host = kHost;
        e.user = "lehrer";
        e.password = "geheim";
        e.abbruch = flag;
        return e;
    };
    std::unique_ptr<CurlFtp> f;
    std::unique_ptr<SshSftp> s;
    if (ftp)
        f = std::make_unique<CurlFtp>(einstellungen(FtpEinstellungen{}));
    else if (sftp)
        s = std::make_unique<SshSftp>(einstellungen(SftpEinstellungen{}));
    QElapsedTimer seitAbbruch;
    QTimer::singleShot(300, &app, [&] {
        if (abbruch) {
            seitAbbruch.start();
            if (f)
                f->abbrechen();
            if (s)
                s->abbrechen();
        } else {
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(0, &app, [&] {
        zeile("START");
        QByteArray ergebnis;
        if (f) {
            const FtpErgebnis r = f->verbinden();
            ergebnis = r.abgebrochen() ? "abgebrochen" : r.ok() ? "ok" : "fehler " + r.detail.toUtf8();
        } else if (s) {
            const SshErgebnis r = s->verbinden({});
            ergebnis = r.abgebrochen ? "abgebrochen" : r.ok ? "ok" : "fehler " + r.detail.toUtf8();
        } else {
            NetzImHintergrund(
                [] {
                    addrinfo* liste = nullptr;
                    if (::getaddrinfo(kHost.constData(), "21", nullptr, &liste) == 0)
                        ::freeaddrinfo(liste);
                },
                [] {});
            ergebnis = "zurueck";
        }
        zeile("ENDE " + QByteArray::number(seitAbbruch.isValid() ? seitAbbruch.elapsed() : -1) + ' ' + ergebnis);
        if (abbruch)
            QCoreApplication::quit();
    });
    return app.exec();
}
