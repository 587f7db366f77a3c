// Downloads onto a small disk (a tmpfs of the test's own): a file that does not fit into the
// free space, less the margin other programs keep, is refused before it starts - by the size
// of the listing or the size the server announces for the transfer (FTP's SIZE, SFTP's open
// file) - and a download whose size nobody announced stops once the free space runs low. The
// disk never comes below the margin (a watcher samples its free space throughout), the file
// that was there stays, no partial file is left, and the teacher reads why in German.
#include "core/log/logsink.h"
#include "exchange/ftpcon.h"
#include "exchange/speicherplatz.h"
#include "exchangetest.h"
#include "support/gradeserver.h"
#include "support/kleinesdateisystem.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace wlq;
using namespace wlqtest;

namespace {

// The smallest free space of a folder's file system while the watcher runs, sampled every
// millisecond.
class PlatzBeobachter {
public:
    explicit PlatzBeobachter(const QString& ordner) : ordner_(ordner)
    {
        min_ = FreierPlatz(ordner);
        faden_ = std::thread([this] {
            while (!ende_) {
                const qint64 frei = FreierPlatz(ordner_);
                if (frei >= 0 && frei < min_)
                    min_ = frei;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~PlatzBeobachter() { stop(); }
    qint64 stop()
    {
        ende_ = true;
        if (faden_.joinable())
            faden_.join();
        return min_;
    }

private:
    QString ordner_;
    std::atomic<bool> ende_{false};
    std::atomic<qint64> min_{0};
    std::thread faden_;
};

// Takes up space in the folder until only `frei` bytes are left.
void fuellenAuf(const QString& ordner, qint64 frei)
{
    const int fd = ::open(QFile::encodeName(ordner + QStringLiteral("/fueller")).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const qint64 bytes = FreierPlatz(ordner) - frei;
    if (bytes > 0) {
        EXPECT_EQ(::posix_fallocate(fd, 0, bytes), 0);
    }
    ::close(fd);
}

// Room for 32 MiB beside the margin.
constexpr qint64 kPlatte = kPlatzReserve + (qint64(32) << 20);
const QString kName = QStringLiteral("mue_2025_1.rzt");

struct Fall {
    const char* was;
    ServerArt art;
    bool listing;    // the folder was listed before (the listing gives the size)
    bool size;       // the FTP server answers SIZE
    qint64 groesse;  // what the file has (and the server announces, where it does)
};

// Downloads into a folder on a small disk; the test's expectations on what happened.
struct Download {
    bool ok = true;
    qint64 minFrei = 0;
    qint64 freiVorher = 0;
    QString meldung;
    QString serverLog;
};

// fuellenAufFrei > 0: others fill the disk while the download runs, until only that much is
// free; FTP only: when the server's reply says the transfer starts (the line reaches the log
// window on the window's thread while the transfer waits for it).
Download lade(const Fall& f, qint64 fuellenAufFrei = 0)
{
    Download d;
    ExchangeUmgebung u;
    GradeServer gs;
    GradeServerOptions o;
    if (!istSftp(f.art))
        o.fake = {QStringLiteral("download/") + kName + QStringLiteral("=") + QString::number(f.groesse)};
    o.noSize = !f.size;
    EXPECT_TRUE(gs.start(f.art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
    if (istSftp(f.art)) {
        // A sparse file: it takes no room on the server's disk.
        gs.files().putFile(QStringLiteral("download/") + kName, QByteArray());
        EXPECT_TRUE(QFile::resize(gs.files().root() + QStringLiteral("/download/") + kName, f.groesse));
    } else {
        gs.files().makeDir(QStringLiteral("download"));
    }
    KleinesDateisystem platte(u.dir + QStringLiteral("/Noten"), kPlatte);
    EXPECT_TRUE(platte.ok()) << platte.error().toStdString();
    const QString ziel = platte.path() + QLatin1Char('/') + kName;
    schreibeDatei(ziel, "die gute alte Notendatei");
    tFTPConnection con;
    EXPECT_TRUE(con.RConnectionSetup(gs.vd));
    con.SetLogFenster(&LogSink::instance());
    bool scharf = false, gefuellt = false;
    const auto verbindung = QObject::connect(&LogSink::instance(), &LogSink::serverMessage, [&](const QString& zeile) {
        if (fuellenAufFrei > 0 && scharf && !gefuellt
            && (zeile.startsWith(QLatin1String("FTP: <<<150 ")) || zeile.startsWith(QLatin1String("FTP: <<<125 ")))) {
            gefuellt = true;
            fuellenAuf(platte.path(), fuellenAufFrei);
        }
    });
    QString datum;
    if (f.listing) {
        EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), kName, datum, true));
    }
    u.dialogs.answer(mrOK);
    d.freiVorher = FreierPlatz(platte.path());
    {
        const Notbremse bremse(gs.files().pid(), 60);
        PlatzBeobachter beobachter(platte.path());
        scharf = true;
        d.ok = con.RFileDownload(1, QStringLiteral("download"), kName, ziel, false, false, false);
        d.minFrei = beobachter.stop();
        EXPECT_FALSE(bremse.gezogen()) << "the download did not end by itself";
    }
    QObject::disconnect(verbindung);
    EXPECT_EQ(gefuellt, fuellenAufFrei > 0) << "the transfer never started";
    EXPECT_EQ(u.dialogs.shown().size(), 1);
    d.meldung = u.dialogs.shown().isEmpty() ? QString() : u.dialogs.last().content;
    EXPECT_EQ(leseDatei(ziel), QByteArray("die gute alte Notendatei"));
    QFile::remove(platte.path() + QStringLiteral("/fueller"));
    EXPECT_EQ(QDir(platte.path()).entryList(QDir::Files | QDir::Hidden), QStringList{kName}) << "no partial file";
    d.serverLog = gs.serverLog();
    con.RDisConnect(true);
    return d;
}

// A grade file of 2 GB (the listing says so, or the server when asked for the transfer)
// onto a disk with 32 MiB beside the margin: refused before the first byte.
TEST(Speicherplatz, ADownloadThatDoesNotFitIsRefusedBeforeItStarts)
{
    const qint64 zweiGB = qint64(2) << 30;
    const Fall faelle[] = {
        {"FTP, the listing's size", ServerArt::Ftp, true, false, zweiGB},
        {"FTP, SIZE", ServerArt::Ftp, false, true, zweiGB},
        {"SFTP, the listing's size", ServerArt::SftpPasswort, true, false, zweiGB},
        {"SFTP, the open file's size", ServerArt::SftpPasswort, false, false, zweiGB},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        const Download d = lade(f);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.meldung.startsWith(QStringLiteral("Fehlermeldung:\nZu wenig freier Speicherplatz im Ordner")))
            << d.meldung.toStdString();
        EXPECT_TRUE(d.meldung.contains(QStringLiteral("der Download wurde nicht begonnen"))) << d.meldung.toStdString();
        if (f.listing) {
            EXPECT_TRUE(d.meldung.contains(QStringLiteral("(Datei: 2,0 GB, frei: "))) << d.meldung.toStdString();
        }
        // Nothing worth a mention was written.
        EXPECT_GE(d.minFrei, d.freiVorher - (qint64(1) << 20));
        if (!istSftp(f.art)) {
            EXPECT_FALSE(d.serverLog.contains(QLatin1String("RETR"))) << "the transfer was started";
        }
    }
}

// Nobody announced the size (FTP without SIZE, no listing): the download runs until the
// free space comes near the margin, then stops. And a download that fits when it starts
// stops as well when others take the space meanwhile (to 4 MiB above the margin, as the
// transfer starts). (Over SFTP the same watch of the written bytes stops it; nothing of
// SFTP's marks the moment a transfer starts for a test to fill the disk then.)
TEST(Speicherplatz, ADownloadStopsWhenTheFreeSpaceRunsLow)
{
    const struct {
        Fall fall;
        qint64 fuellenAufFrei;
    } faelle[] = {
        {{"FTP, no size announced", ServerArt::Ftp, false, false, qint64(200) << 20}, 0},
        {{"FTP, after a listing, others fill the disk", ServerArt::Ftp, true, false, qint64(24) << 20},
         kPlatzReserve + (qint64(4) << 20)},
        {{"FTP, SIZE, others fill the disk", ServerArt::Ftp, false, true, qint64(24) << 20},
         kPlatzReserve + (qint64(4) << 20)},
    };
    for (const auto& [f, fuellen] : faelle) {
        SCOPED_TRACE(f.was);
        const Download d = lade(f, fuellen);
        EXPECT_FALSE(d.ok);
        EXPECT_TRUE(d.meldung.startsWith(QStringLiteral("Fehlermeldung:\nZu wenig freier Speicherplatz im Ordner")))
            << d.meldung.toStdString();
        EXPECT_TRUE(d.meldung.contains(QStringLiteral("der Download wurde abgebrochen"))) << d.meldung.toStdString();
        // What the last look let through and what the target had in its buffer at most.
        EXPECT_GE(d.minFrei, kPlatzReserve - (qint64(1) << 20)) << "the disk came below the margin";
    }
}

} // namespace
