// The connection object against hostile servers started by the test: a PASV reply that
// points the data connection at another host, a file that sends more than its listed size
// (without end), listings of a million entries or without end, a proxy that never answers
// and servers that never take their goodbye. Nothing a server sends (or keeps back) may
// redirect a transfer, fill the disk or hold the window.
#include "exchange/ftpcon.h"
#include "exchange/httptunnel.h"
#include "exchangetest.h"
#include "shared/textutils.h"
#include "support/gradeserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace wlq;
using namespace wlqtest;

namespace {

QStringList teilDateien(const QString& ordner)
{
    return QDir(ordner).entryList({QStringLiteral(".wlq*")}, QDir::Files | QDir::Hidden);
}

// A server whose PASV reply names 127.0.0.9 (and which refuses EPSV) gets every data
// connection on the host the control connection went to: uploads, downloads and listings
// work, and nothing ever connects to the address the reply named.
TEST(FeindlicherServer, DataConnectionsStayWithTheControlConnectionsHost)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::FtpsExplizit}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        o.pasvDecoy = true;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("upload"));
        gs.files().putFile(QStringLiteral("download/mue_2025_1.rzt"), "die Notendatei vom Server");
        tFTPConnection con;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        const QString quelle = u.lokal(QStringLiteral("mue_2025_1.rzt"));
        schreibeDatei(quelle, "die Abgabe");
        EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, false));
        const QString ziel = u.lokal(QStringLiteral("geholt.rzt"));
        EXPECT_TRUE(con.RFileDownload(1, QStringLiteral("download"), QStringLiteral("mue_2025_1.rzt"), ziel, false, false, false));
        EXPECT_EQ(leseDatei(ziel), QByteArray("die Notendatei vom Server"));
        EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/mue_2025_1.rzt")), QByteArray("die Abgabe"));
        const QString log = gs.serverLog();
        EXPECT_TRUE(log.contains(QLatin1String("PASV"))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("DECOY-VERBINDUNG"))) << "a data connection went to 127.0.0.9";
        EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
        con.RDisConnect(true);
    }
}

// A file listed with a size that sends without end: the download stops just past that size
// and fails with a German message, the partial file is removed and the local file stays as it
// was - also from a server without SIZE, which announces no size for the transfer. Without a
// listing, the size the server announces (SIZE) bounds it; over SFTP the size of the open
// file as well. The server is stopped after 30 s at the latest, so
// a download that would never end fails the test instead of holding it.
TEST(FeindlicherServer, ADownloadStopsAtTheSizeTheServerGave)
{
    const struct {
        const char* was;
        ServerArt art;
        bool listing;
        bool size;      // the FTP server answers SIZE
        qint64 groesse; // what the server claims
    } faelle[] = {
        {"FTP after a listing, no SIZE", ServerArt::Ftp, true, false, 3000000},
        {"FTPS after a listing, no SIZE", ServerArt::FtpsExplizit, true, false, 3000000},
        {"FTP without a listing", ServerArt::Ftp, false, true, 3000000},
        // sshd serves a link to /dev/zero: listed with the link's size (9 bytes), read
        // without end; as an open file it has 0 bytes.
        {"SFTP after a listing", ServerArt::SftpPasswort, true, false, 0},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        const QString name = QStringLiteral("mue_2025_1.rzt");
        if (!istSftp(f.art))
            o.endless = {QStringLiteral("download/") + name + QStringLiteral("=") + QString::number(f.groesse)};
        o.noSize = !f.size;
        ASSERT_TRUE(gs.start(f.art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("download"));
        if (istSftp(f.art)) {
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), gs.files().root() + QStringLiteral("/download/") + name));
        }
        tFTPConnection con;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        const QString ziel = u.lokal(name);
        schreibeDatei(ziel, "die gute alte Notendatei");
        QString datum;
        if (f.listing) {
            ASSERT_TRUE(con.RFileExist(QStringLiteral("download"), name, datum, true));
        }
        u.dialogs.answer(mrOK);
        QElapsedTimer uhr;
        uhr.start();
        bool ok = true;
        {
            const Notbremse bremse(gs.files().pid(), 20);
            ok = con.RFileDownload(1, QStringLiteral("download"), name, ziel, false, false, false);
            EXPECT_FALSE(bremse.gezogen()) << "the download did not end by itself";
        }
        EXPECT_FALSE(ok);
        EXPECT_LT(uhr.elapsed(), 20000);
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        EXPECT_TRUE(u.dialogs.last().content.startsWith(QStringLiteral("Fehlermeldung:\nDer Server sendet mehr als die "
                                                                       "angekündigten %1 Bytes")
                                                             .arg(f.groesse)))
            << u.dialogs.last().content.toStdString();
        EXPECT_EQ(leseDatei(ziel), QByteArray("die gute alte Notendatei"));
        EXPECT_EQ(teilDateien(u.lokal(QString())), QStringList()) << "the partial file is removed";
        con.RDisConnect(true);
    }
}

// Counts the ticks of a timer of the window's thread while `arbeit` runs, and presses Escape
// (to whatever has the focus, as the teacher would) after `escNachMs` (-1: never), or at
// the first tick at which `escWenn` holds.
struct Fensteruhr {
    int ticks = 0;
    qint64 escBei = -1;
    qint64 dauer = 0;
    std::function<bool()> escWenn;
    bool laufen(const std::function<bool()>& arbeit, int escNachMs)
    {
        QTimer tick;
        tick.setInterval(20);
        QObject empfaenger;
        QElapsedTimer uhr;
        uhr.start();
        const auto escape = [&] {
            escBei = uhr.elapsed();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&empfaenger, &esc);
        };
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            if (escWenn && escBei < 0 && escWenn())
                escape();
        });
        if (escNachMs >= 0)
            QTimer::singleShot(escNachMs, &empfaenger, escape);
        tick.start();
        const bool ok = arbeit();
        dauer = uhr.elapsed();
        return ok;
    }
};

// A server whose folder "download" lists a million files.
class MillionEintraege : public ::testing::Test {
protected:
    void SetUp() override
    {
        GradeServerOptions o;
        o.bigListing = {QStringLiteral("download=1000000")};
        ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("download"));
        gs.vd.FTPConTerminate = false;
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    }
    bool liste() { return con.RDirList(QStringLiteral("download"), QStringLiteral("*.*"), true, false); }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

// The folder is read beside the window: its timers keep running, and Escape ends the
// reading at once; the listing then fails without an error dialog (the action line says it
// was cancelled), and so does every further operation until the next server action starts.
TEST_F(MillionEintraege, KeepTheWindowResponsiveAndEscapeCancels)
{
    ASSERT_TRUE(con.RConnect(true));
    Fensteruhr uhr;
    const bool ok = uhr.laufen([&] { return liste(); }, 300);
    EXPECT_FALSE(ok);
    ASSERT_GE(uhr.escBei, 0) << "Escape was never pressed while the listing ran";
    EXPECT_LT(uhr.dauer - uhr.escBei, 2000) << "Escape took " << uhr.dauer - uhr.escBei << " ms to end the listing";
    EXPECT_GE(uhr.ticks, 10) << "the window's timers stood still";
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verzeichnis lesen - abgebrochen")))
        << u.aktionen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(con.slVerzeichnis.isEmpty());

    // Cancelled stays cancelled: nothing more reaches the server, nothing is reported.
    const qsizetype logPos = gs.serverLog().size();
    QString datum;
    EXPECT_FALSE(con.RFileExist(QStringLiteral("download"), QStringLiteral("x.rzt"), datum, true));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_EQ(gs.serverLog().mid(logPos), QString());
}

// Without a cancel the million entries are read whole, with the window's timers running.
TEST_F(MillionEintraege, AreReadWholeBesideTheWindow)
{
    Fensteruhr uhr;
    ASSERT_TRUE(uhr.laufen([&] { return liste(); }, -1));
    EXPECT_EQ(con.slVerzeichnis.size(), 1000000);
    EXPECT_EQ(ListLineField1(con.slVerzeichnis.last()), QStringLiteral("eintrag_0999999.dat"));
    EXPECT_GE(uhr.ticks, uhr.dauer / 20 / 4) << "the window's timers stood still for most of " << uhr.dauer << " ms";
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

// A listing without end is refused once it passes the limit of entries, with a message; the
// server is stopped after 60 s at the latest.
TEST(FeindlicherServer, AListingWithoutEndIsRefusedAtTheLimit)
{
    for (const bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        o.bigListing = {QStringLiteral("download=-1")};
        o.noMlsd = !mlsd;
        ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("download"));
        tFTPConnection con;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        u.dialogs.answer(mrOK);
        bool ok = true;
        {
            const Notbremse bremse(gs.files().pid(), 60);
            ok = con.RDirList(QStringLiteral("download"), QStringLiteral("*.*"), true, false);
            EXPECT_FALSE(bremse.gezogen()) << "the listing did not end by itself";
        }
        EXPECT_FALSE(ok);
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Verzeichnis lesen"));
        EXPECT_TRUE(u.dialogs.last().content.startsWith(
            QStringLiteral("Fehlermeldung:\nDas Verzeichnis auf dem Server ist zu groß (mehr als 1000000 Einträge)")))
            << u.dialogs.last().content.toStdString();
        EXPECT_TRUE(con.slVerzeichnis.isEmpty());
        EXPECT_FALSE(gs.serverLog().contains(QLatin1String("MDTM"))) << "no time asked for a refused listing";
    }
}

// A server without MLSD whose folder lists 100,000 names and which answers every MDTM only
// after a second: the listing comes whole, asks the times of a few names only and waits for
// them no longer than its bound, beside the window; a look-up afterwards asks for its own
// name's time alone. Escape ends the wait for the times at once. The server is stopped
// after 60 s at the latest.
TEST(FeindlicherServer, ManyNamesWithoutMlsdAskAFewTimesWithinABound)
{
    ExchangeUmgebung u;
    GradeServer gs;
    GradeServerOptions o;
    o.noMlsd = true;
    o.bigListing = {QStringLiteral("download=100000")};
    o.slowMdtm = 1;
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
    gs.files().makeDir(QStringLiteral("download"));
    gs.vd.FTPConTerminate = false;
    tFTPConnection con;
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    const auto mdtmSeit = [&](qsizetype pos) { return gs.serverLog().mid(pos).count(QStringLiteral("MDTM ")); };
    const auto liste = [&] { return con.RDirList(QStringLiteral("download"), QStringLiteral("*.*"), true, false); };
    const Notbremse bremse(gs.files().pid(), 60);

    Fensteruhr uhr;
    ASSERT_TRUE(uhr.laufen(liste, -1));
    EXPECT_EQ(con.slVerzeichnis.size(), 100000);
    EXPECT_GE(mdtmSeit(0), 1);
    EXPECT_LE(mdtmSeit(0), kMaxMdtmJeListe);
    // The bound on the times plus the listing of 100,000 names itself (a few seconds, more in
    // the sanitizer build); without the bound the times alone would take a second a name.
    EXPECT_LT(uhr.dauer, kMdtmFristMs + 20000) << "the listing took " << uhr.dauer << " ms";
    EXPECT_GE(uhr.ticks, uhr.dauer / 20 / 4) << "the window's timers stood still for most of " << uhr.dauer << " ms";
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();

    qsizetype pos = gs.serverLog().size();
    QString dt;
    EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), QStringLiteral("eintrag_0099999.dat"), dt, false));
    EXPECT_EQ(mdtmSeit(pos), 1);

    pos = gs.serverLog().size();
    Fensteruhr esc;
    esc.escWenn = [&] { return mdtmSeit(pos) > 0; };
    EXPECT_FALSE(esc.laufen(liste, -1));
    ASSERT_GE(esc.escBei, 0) << "Escape was never pressed while the times were asked";
    EXPECT_LT(esc.dauer - esc.escBei, 1000) << "Escape took " << esc.dauer - esc.escBei << " ms to end the wait";
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verzeichnis lesen - abgebrochen")))
        << u.aktionen.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(bremse.gezogen());
}

// A proxy that takes the connection and never answers: a socket that listens and never
// accepts (the system completes the connection and keeps the CONNECT request unread).
class StummerProxy {
public:
    StummerProxy()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(fd_, 4) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~StummerProxy()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    StummerProxy(const StummerProxy&) = delete;
    StummerProxy& operator=(const StummerProxy&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// SFTP through a proxy that never answers the tunnel request: the tunnel is asked for
// beside the window, and Escape ends the wait at once instead of after the 30 s the proxy
// is given; the connection fails quietly (no error dialog, the action line says it was
// cancelled), and so does every operation after it until the next server action starts.
TEST(FeindlicherServer, EscapeEndsTheWaitForAProxyThatNeverAnswers)
{
    ExchangeUmgebung u;
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::SftpPasswort, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    StummerProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    gs.vd.UseProxy = true;
    gs.vd.ProxyHost = QStringLiteral("127.0.0.1");
    gs.vd.ProxyPort = proxy.port();
    gs.vd.ProxyUserID = kProxyUser;
    gs.vd.ProxyUserPW = kProxyPassword;
    tFTPConnection con;
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    Fensteruhr uhr;
    EXPECT_FALSE(uhr.laufen([&] { return con.RConnect(true); }, 300));
    ASSERT_GE(uhr.escBei, 0) << "Escape was never pressed while the tunnel was asked for";
    EXPECT_LT(uhr.dauer - uhr.escBei, 1000) << "Escape took " << uhr.dauer - uhr.escBei << " ms to end the wait";
    EXPECT_GE(uhr.ticks, 10) << "the window's timers stood still";
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verbindungsfehler - abgebrochen")))
        << u.aktionen.join(QLatin1Char('\n')).toStdString();
    QElapsedTimer danach;
    danach.start();
    EXPECT_FALSE(con.RDirList(QString(), QStringLiteral("*.*"), true, false));
    EXPECT_LT(danach.elapsed(), 500) << "an operation after the cancel waited for the proxy again";
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

// The tunnel to a proxy that never answers ends at its time bound, or at once when the
// cancel flag is set meanwhile (from another thread, as the window's Escape does).
TEST(FeindlicherServer, ATunnelToASilentProxyEndsAtItsBoundOrCancel)
{
    StummerProxy proxy;
    ASSERT_GT(proxy.port(), 0);
    for (const bool abbrechen : {false, true}) {
        SCOPED_TRACE(abbrechen ? "cancelled" : "time bound");
        std::atomic<bool> abbruch{false};
        std::thread zeiger;
        if (abbrechen)
            zeiger = std::thread([&] {
                QThread::msleep(300);
                abbruch = true;
            });
        QElapsedTimer uhr;
        uhr.start();
        const TunnelErgebnis t = OpenHttpTunnel("127.0.0.1", proxy.port(), QString(), QString(), "127.0.0.1", 22,
                                                abbrechen ? 30000 : 1000, &abbruch);
        const qint64 dauer = uhr.elapsed();
        if (zeiger.joinable())
            zeiger.join();
        EXPECT_EQ(t.fd, -1);
        EXPECT_EQ(t.fehler, abbrechen ? QStringLiteral("abgebrochen") : QStringLiteral("Der Proxy-Server antwortet nicht"));
        EXPECT_GE(dauer, abbrechen ? 300 : 1000);
        EXPECT_LT(dauer, abbrechen ? 600 : 1500) << "the tunnel took " << dauer << " ms";
    }
}

// The ways a connection ends, and how long each may take: ms from the start, or from Escape.
struct Abschied {
    const char* was;
    int escNachMs;   // -1: no Escape
    bool abbrechen;  // the connection was cancelled before
    bool zerstoeren; // the object is dropped instead of RDisConnect
    qint64 hoechstens;
};
constexpr Abschied kAbschiede[] = {
    {"closed", -1, false, false, 4000},
    {"dropped with the object", -1, false, true, 4000},
    {"closed, Escape", 200, false, false, 1000},
    {"cancelled, then dropped", -1, true, true, 500},
};

// Ends `con` as `f` says under a Fensteruhr, and checks the time it took and that the
// window's timers ran meanwhile.
void beende(std::unique_ptr<tFTPConnection>& con, const Abschied& f)
{
    if (f.abbrechen)
        con->Abbrechen();
    Fensteruhr uhr;
    uhr.laufen(
        [&] {
            if (f.zerstoeren)
                con.reset();
            else
                con->RDisConnect(true);
            return true;
        },
        f.escNachMs);
    const qint64 dauer = f.escNachMs < 0 ? uhr.dauer : uhr.dauer - uhr.escBei;
    EXPECT_LT(dauer, f.hoechstens) << "the goodbye took " << dauer << " ms";
    EXPECT_GE(uhr.ticks, uhr.dauer / 20 / 4) << "the window's timers stood still for most of " << uhr.dauer << " ms";
}

// A server that never answers QUIT: the goodbye at the end of a connection runs beside the
// window and is waited for a short time only (libcurl alone would wait the 30 s of a reply);
// Escape ends it at once, and a cancelled connection goes without waiting for it.
TEST(FeindlicherServer, AServerThatNeverTakesItsLeaveIsNotWaitedFor)
{
    for (const ServerArt art : {ServerArt::Ftp, ServerArt::FtpsExplizit}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        o.stallQuit = true;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        std::unique_ptr<tFTPConnection> con;
        for (const Abschied& f : kAbschiede) {
            SCOPED_TRACE(f.was);
            if (!con) {
                con = std::make_unique<tFTPConnection>();
                ASSERT_TRUE(con->RConnectionSetup(gs.vd));
            }
            con->AbbruchZuruecksetzen();
            ASSERT_TRUE(con->RConnect(true));
            const qsizetype logPos = gs.serverLog().size();
            beende(con, f);
            EXPECT_EQ(gs.serverLog().mid(logPos).contains(QLatin1String("QUIT")), !f.abbrechen)
                << gs.serverLog().mid(logPos).toStdString();
        }
        EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
    }
}

// The way to a server that hangs when told: a TCP relay that passes everything on until
// anhalten(); from then on it reads nothing from either side, and the client's way to it
// is full, so the client's next write waits as it would for a server that stopped reading.
class HaengenderWeg {
public:
    explicit HaengenderWeg(int zielPort) : zielPort_(zielPort)
    {
        lausch_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (lausch_ >= 0 && ::bind(lausch_, reinterpret_cast<sockaddr*>(&a), len) == 0 && ::listen(lausch_, 1) == 0
            && ::getsockname(lausch_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        faden_ = std::thread([this] { weiterreichen(); });
    }
    ~HaengenderWeg()
    {
        ende_ = true;
        faden_.join();
        for (const int fd : {lausch_, kunde_, server_})
            if (fd >= 0)
                ::close(fd);
    }
    HaengenderWeg(const HaengenderWeg&) = delete;
    HaengenderWeg& operator=(const HaengenderWeg&) = delete;
    int port() const { return port_; }

    // Stops passing on and fills the client's socket (of this process) until it takes
    // nothing more; false when there is no such socket.
    bool anhalten()
    {
        angehalten_ = true;
        while (!steht_)
            QThread::msleep(5);
        const int fd = kundenSocket();
        if (fd < 0)
            return false;
        const QByteArray fuellung(65536, 'x');
        for (;;) {
            const ssize_t n = ::send(fd, fuellung.constData(), std::size_t(fuellung.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK;
        }
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(port));
        return a;
    }

    // The socket of this process connected to the relay: the client's.
    int kundenSocket() const
    {
        for (const QString& name :
             QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const int fd = name.toInt();
            sockaddr_in a{};
            socklen_t len = sizeof a;
            if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET
                && ntohs(a.sin_port) == port_)
                return fd;
        }
        return -1;
    }

    void weiterreichen()
    {
        while (!ende_ && kunde_ < 0) {
            pollfd p{lausch_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                kunde_ = ::accept4(lausch_, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (kunde_ >= 0) {
            server_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_in a = loopback(zielPort_);
            if (::connect(server_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
                ende_ = true;
        }
        bool offen = true;
        char puffer[65536];
        while (!ende_) {
            if (angehalten_ || !offen) {
                steht_ = true;
                QThread::msleep(20);
                continue;
            }
            pollfd p[2] = {{kunde_, POLLIN, 0}, {server_, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2 && offen; ++i) {
                if (!p[i].revents)
                    continue;
                const ssize_t n = ::recv(p[i].fd, puffer, sizeof puffer, 0);
                offen = n > 0 && ::send(p[1 - i].fd, puffer, std::size_t(n), MSG_NOSIGNAL) == n;
            }
        }
    }

    int zielPort_;
    int port_ = 0;
    int lausch_ = -1;
    int kunde_ = -1;
    int server_ = -1;
    std::atomic<bool> ende_{false};
    std::atomic<bool> angehalten_{false};
    std::atomic<bool> steht_{false};
    std::thread faden_;
};

// The goodbye of an SFTP connection to a server that stopped reading runs beside the window
// and is waited for a short time only (libssh alone waits for as long as the server reads
// nothing); Escape ends it at once, and a cancelled connection goes without waiting.
TEST(FeindlicherServer, AnSshServerThatStopsReadingAtTheEndIsNotWaitedFor)
{
    ExchangeUmgebung u;
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::SftpPasswort, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    for (const Abschied& f : kAbschiede) {
        SCOPED_TRACE(f.was);
        HaengenderWeg weg(gs.ssh->port());
        tFTPVD vd = gs.vd;
        vd.Port = weg.port();
        auto con = std::make_unique<tFTPConnection>();
        ASSERT_TRUE(con->RConnectionSetup(vd));
        ASSERT_TRUE(con->RConnect(true));
        ASSERT_TRUE(weg.anhalten());
        beende(con, f);
    }
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
}

} // namespace
