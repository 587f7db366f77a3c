// The connection code's transfers against a local server that answers at once: a data
// connection opens as soon as the server's passive-mode reply is read, never after a wait on
// a timer (libcurl 7.88's own loop waits a second when the reply is read within the command's
// first step: the transfer then has nothing to wait on until its next turn), and a TLS data
// connection's handshake goes on as soon as the control connection's reply is in.
#include "exchange/curlftp.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QThread>

using namespace wlq;
using namespace wlqtest;

namespace {

// Downloads one after the other on one connection. Each passive-mode command is held on the
// window's side for 50 ms after it went out (as a busy window may hold the log line), so that
// the server's reply is always in before libcurl first looks: the case that waited. The
// time from the passive-mode reply to the transfer's start ("150") is far below a second
// then; a wait on libcurl's one-second timer would make it a second or more, every time. On
// a loaded machine a gap may reach a second now and then, never half of them.
TEST(CurlFtpDaten, DataConnectionsOpenWithoutWaitingOnATimer)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::FtpsExplizit}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        ExchangeUmgebung u;
        GradeServer gs;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        const QByteArray inhalt = zufallsDaten(100000, 3);
        gs.files().putFile(QStringLiteral("download/a.dat"), inhalt);
        FtpEinstellungen e;
        e.host = "127.0.0.1";
        e.port = gs.vd.Port;
        e.user = kTestUser.toUtf8();
        e.password = kTestPassword.toUtf8();
        e.security = art == ServerArt::Ftp ? 0 : 1;
        CurlFtp ftp(e);
        ftp.zertifikatPruefen = [](const QByteArray&, const QList<QByteArray>&) { return true; };
        ftp.befehlGesendet = [](const QByteArray& zeile) {
            if (zeile == "EPSV" || zeile == "PASV")
                QThread::msleep(50);
        };
        QElapsedTimer seitPasv;
        QList<qint64> abstaende;
        ftp.antwortEmpfangen = [&](const QByteArray& zeile) {
            if (zeile.startsWith("229 ") || zeile.startsWith("227 "))
                seitPasv.start();
            else if ((zeile.startsWith("150 ") || zeile.startsWith("125 ")) && seitPasv.isValid())
                abstaende << seitPasv.elapsed();
        };
        ASSERT_TRUE(ftp.verbinden().ok());
        constexpr int kAnzahl = 6;
        for (int i = 0; i < kAnzahl; ++i) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            const FtpErgebnis r = ftp.holen("/download", "a.dat", b, false, inhalt.size());
            ASSERT_TRUE(r.ok()) << r.detail.toStdString();
            EXPECT_EQ(b.data(), inhalt);
        }
        ASSERT_EQ(abstaende.size(), kAnzahl);
        const auto spaet = std::count_if(abstaende.begin(), abstaende.end(), [](qint64 ms) { return ms >= 1000; });
        QStringList text;
        for (const qint64 ms : std::as_const(abstaende))
            text << QString::number(ms);
        EXPECT_LT(spaet, kAnzahl / 2) << "ms from the passive-mode reply to the transfer's start: "
                                      << text.join(QStringLiteral(", ")).toStdString();
    }
}

// Explicit FTPS against vsftpd, which wants every data connection to resume the control
// connection's TLS session and begins a data connection's handshake only after the command
// for it (RETR, STOR, LIST): downloads, uploads and listings on one connection. libcurl 7.88
// then waits on the data connection's handshake alone and reads the control connection's
// replies only when its timer runs out (200 ms, then a second): every transfer held one reply
// that long. Each transfer's slowest reply, from the command going out to the reply being
// read, is far below that now; on a loaded machine one may come late now and then, never half
// of them.
TEST(CurlFtpDaten, TlsDataConnectionsOpenWithoutWaitingOnATimer)
{
    ExchangeUmgebung u;
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::FtpsExplizitVsftpd, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    const QByteArray inhalt = zufallsDaten(20000, 4);
    gs.files().putFile(QStringLiteral("download/a.dat"), inhalt);
    gs.files().makeDir(QStringLiteral("upload"));
    const QByteArray root = gs.files().root().toUtf8();
    FtpEinstellungen e;
    e.host = "127.0.0.1";
    e.port = gs.vd.Port;
    e.user = kTestUser.toUtf8();
    e.password = kTestPassword.toUtf8();
    e.security = 1;
    CurlFtp ftp(e);
    ftp.zertifikatPruefen = [](const QByteArray&, const QList<QByteArray>&) { return true; };
    QElapsedTimer seitBefehl;
    qint64 langsamste = 0;
    ftp.befehlGesendet = [&](const QByteArray&) { seitBefehl.start(); };
    ftp.antwortEmpfangen = [&](const QByteArray&) {
        if (seitBefehl.isValid())
            langsamste = std::max(langsamste, seitBefehl.elapsed());
        seitBefehl.invalidate();
    };
    ASSERT_TRUE(ftp.verbinden().ok());
    QList<qint64> je;
    for (int i = 0; i < 8; ++i) {
        langsamste = 0;
        if (i % 4 < 2) {
            QBuffer b;
            b.open(QIODevice::WriteOnly);
            const FtpErgebnis r = ftp.holen(root + "/download", "a.dat", b, false, inhalt.size());
            ASSERT_TRUE(r.ok()) << r.detail.toStdString();
            EXPECT_EQ(b.data(), inhalt);
        } else if (i % 4 == 2) {
            QBuffer q;
            q.setData(inhalt);
            q.open(QIODevice::ReadOnly);
            const FtpErgebnis r = ftp.senden(root + "/upload", QByteArray("b") + QByteArray::number(i) + ".dat", q, false,
                                             false, {});
            ASSERT_TRUE(r.ok()) << r.detail.toStdString();
        } else {
            QByteArray liste;
            const FtpErgebnis r = ftp.liste(root + "/download", "LIST", liste);
            ASSERT_TRUE(r.ok()) << r.detail.toStdString();
            EXPECT_TRUE(liste.contains("a.dat"));
        }
        je << langsamste;
    }
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/b2.dat")), inhalt);
    const auto spaet = std::count_if(je.begin(), je.end(), [](qint64 ms) { return ms >= 150; });
    QStringList text;
    for (const qint64 ms : std::as_const(je))
        text << QString::number(ms);
    EXPECT_LT(spaet, je.size() / 2) << "the slowest reply of each transfer, ms: " << text.join(QStringLiteral(", ")).toStdString();
}

} // namespace
