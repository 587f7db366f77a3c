// The remote operations of the connection object against real servers of every kind:
// pyftpdlib (FTP, FTPS with MLSD and MFMT), vsftpd (implicit TLS, LIST + MDTM, no MFMT) and
// sshd (SFTP with password, with key, through an HTTP proxy).
#include "exchange/ftpcon.h"
#include "exchange/speicherplatz.h"
#include "exchangetest.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"
#include "support/gradeserver.h"
#include "support/vollerordner.h"

#include <QDir>
#include <QFileInfo>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

using namespace wlq;
using namespace wlqtest;

namespace {

// Fixture run once for each server kind: every test gets its own server on a fresh folder under
// u.dir holding the empty folders upload and download, and a connection object that has not
// connected yet.
class ServerOps : public ::testing::TestWithParam<ServerArt> {
protected:
    void SetUp() override
    {
        // If the server cannot start, the test stops here and shows the server's own error text.
        ASSERT_TRUE(gs.start(GetParam(), u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("upload"));
        gs.files().makeDir(QStringLiteral("download"));
        // Gives the connection the process-wide log sink before any remote call is made.
        con.SetLogFenster(&LogSink::instance());
    }

    // Hands the server's connection data to the connection; every test asserts this before its
    // first remote call.
    bool setup() { return con.RConnectionSetup(gs.vd); }
    // Used to pick the expected messages, since SFTP logs other steps and texts than FTP and FTPS.
    bool sftp() const { return istSftp(GetParam()); }
    // The folder the connection is expected to return to after each operation: "/" on pyftpdlib,
    // the absolute server root on the other servers.
    QString startOrdner() const { return gs.py ? QStringLiteral("/") : gs.files().root(); }
    // vsftpd serves the real path of its folder; pyftpdlib and sshd (-d) their root.
    QString remote(const QString& rel) const
    {
        // Example: rel "upload/a.wlq" gives "/upload/a.wlq" on pyftpdlib and "<root>/upload/a.wlq"
        // on vsftpd and sshd.
        return (gs.py ? QString() : gs.files().root()) + QLatin1Char('/') + rel;
    }

    // Local test environment: its folder, the queued dialog answers and the lists of logged
    // actions the tests check.
    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

TEST_P(ServerOps, ConnectOnceLogsTheStepsAndStaysOpenUntilForced)
{
    // Turned off so the connection stays open after the call; the test then checks that only
    // RDisConnect(true) closes it.
    gs.vd.FTPConTerminate = false;
    ASSERT_TRUE(setup());
    ASSERT_TRUE(con.RConnect(true));
    EXPECT_TRUE(con.RConnected());
    const QString version = con.GetProtVersion();
    if (sftp()) {
        // SFTP logs three steps, the last repeating the protocol version text.
        EXPECT_EQ(u.aktionen, (QStringList{QStringLiteral("FTP: Verbinde mit SFTP-Server ..."),
                                            QStringLiteral("FTP: Mit SFTP-Server verbunden"), QStringLiteral("FTP: ") + version}));
        EXPECT_EQ(version, QStringLiteral("SFTP - Ver. 3"));
        // An SFTP session starts in the absolute server root.
        EXPECT_EQ(con.CurrentDir(), gs.files().root());
    } else {
        // Plain FTP is not called FTPS.
        const QString art = GetParam() == ServerArt::Ftp ? QStringLiteral("FTP") : QStringLiteral("FTPS");
        // FTP and FTPS log four steps; only the first names FTPS, the second says FTP-Server for
        // both.
        EXPECT_EQ(u.aktionen, (QStringList{QStringLiteral("FTP: Verbinde mit ") + art + QStringLiteral("-Server ..."),
                                           QStringLiteral("FTP: Mit FTP-Server verbunden"), QStringLiteral("FTP: Logged in"),
                                           QStringLiteral("FTP: ") + version}));
        EXPECT_EQ(version, GetParam() == ServerArt::Ftp ? QStringLiteral("FTP unverschlüsselt")
                                                         : QStringLiteral("FTPS - Ver. TLS 1.3"));
    }
    // On failure the error lines are printed one per line.
    EXPECT_TRUE(u.fehlerAktionen.isEmpty()) << u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
    // The marked-up log wraps each message in an <m> tag.
    EXPECT_TRUE(u.aktionsLog().contains(QStringLiteral("<m>FTP: Verbinde mit")));

    // Connected: a second RConnect does nothing; RDisConnect(false) leaves it open.
    u.vergiss();
    EXPECT_TRUE(con.RConnect(true));
    con.RDisConnect(false);
    EXPECT_TRUE(con.RConnected());
    EXPECT_TRUE(u.aktionen.isEmpty());
    // Only the forced close ends the session, and it logs exactly one line.
    con.RDisConnect(true);
    EXPECT_FALSE(con.RConnected());
    EXPECT_EQ(u.aktionen, QStringList{QStringLiteral("FTP: Verbindung wird geschlossen")});
}

TEST_P(ServerOps, UploadAndDownloadOver20KbAreByteForByte)
{
    ASSERT_TRUE(setup());
    // 150 * 1024 + 17 = 153617 bytes, well over 20 KB and not a multiple of 1024.
    const QByteArray daten = zufallsDaten(150 * 1024 + 17, 7);
    // The umlaut in the name checks that non-ASCII names reach the server unchanged.
    const QString quelle = u.lokal(QStringLiteral("MÜL_2025_1.wlq"));
    schreibeDatei(quelle, daten);

    // Transfer type 1 is the binary one here; type 2 is used in the text test. Only the file name
    // of the local path reaches the server.
    ASSERT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, true, false));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/MÜL_2025_1.wlq")), daten);
    // The log line is "FTP: Upload: <local> -> <remote>", with the remote path in the server's own
    // form.
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Upload: ") + quelle + QStringLiteral(" -> ")
                                     + remote(QStringLiteral("upload/MÜL_2025_1.wlq")));
    EXPECT_EQ(con.CurrentDir(), startOrdner()) << "back in the start folder";

    const QString ziel = u.lokal(QStringLiteral("zurück.wlq"));
    // Downloads the same file back under another local name.
    ASSERT_TRUE(con.RFileDownload(1, QStringLiteral("upload"), QStringLiteral("MÜL_2025_1.wlq"), ziel, false, true, false));
    EXPECT_EQ(leseDatei(ziel), daten);
    // A successful download leaves no "<target>.part" file beside the target.
    EXPECT_FALSE(QFileInfo::exists(ziel + QStringLiteral(".part")));
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Download: ") + remote(QStringLiteral("upload/MÜL_2025_1.wlq"))
                                     + QStringLiteral(" -> ") + ziel);
    // A successful transfer shows no dialog and logs no error.
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_TRUE(u.fehlerAktionen.isEmpty()) << u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
}

TEST_P(ServerOps, ListingShowsRealTimesSizesAndFolders)
{
    // Odd seconds on purpose: the listing is exact to the second.
    const QDateTime t1(QDate(2025, 11, 3), QTime(14, 27, 33), QTimeZone::utc());
    const QDateTime t2(QDate(2024, 6, 30), QTime(22, 0, 1), QTimeZone::utc()); // another local day in summer
    // A name with a blank and an umlaut, 1234 bytes long, dated t1.
    gs.files().putFile(QStringLiteral("download/Noten Ä.wlq"), QByteArray(1234, 'x'), t1);
    // An empty file, so the listing must show size 0.
    gs.files().putFile(QStringLiteral("download/leer.dat"), QByteArray(), t2);
    gs.files().makeDir(QStringLiteral("download/archiv"));
    ASSERT_TRUE(setup());

    // Each line has the form "name — local date text — size". The folder archiv is missing from
    // this result. The lines are sorted first because the server's order is not fixed.
    ASSERT_TRUE(con.RDirList(QStringLiteral("download"), QStringLiteral("*.*"), true, false));
    QStringList zeilen = con.slVerzeichnis;
    zeilen.sort();
    EXPECT_EQ(zeilen, (QStringList{QStringLiteral("Noten Ä.wlq — ") + GetLocalDateTimeText(t1) + QStringLiteral(" — 1234"),
                                   QStringLiteral("leer.dat — ") + GetLocalDateTimeText(t2) + QStringLiteral(" — 0")}));

    // The mask "*.WLQ" still matches "Noten Ä.wlq", so letter case is ignored.
    ASSERT_TRUE(con.RDirList(QStringLiteral("download"), QStringLiteral("*.WLQ"), true, true));
    EXPECT_EQ(con.slVerzeichnis.size(), 1);
    QStringList alle;
    // With these flags and no mask, the folder archiv is listed as well, so there are three
    // entries.
    con.RDirGetList(alle, QStringLiteral("download"), QString(), true, true, true, true);
    ASSERT_EQ(alle.size(), 3);
    // Here archiv and leer.dat come before "Noten Ä.wlq". The plain sort above puts "Noten" before
    // "leer" because 'N' sorts before 'l', so this order ignores case.
    EXPECT_TRUE(alle[0].startsWith(QStringLiteral("archiv — ")));
    EXPECT_TRUE(alle[1].startsWith(QStringLiteral("leer.dat — ")));

    // Look-ups in the listing: any letter case; a name not there leaves DT alone.
    QString dt = QStringLiteral("unverändert");
    // The path part "/irgendwo/" is ignored and "NOTEN ä.WLQ" matches "Noten Ä.wlq". dt gets the
    // local time text of t1.
    EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), QStringLiteral("/irgendwo/NOTEN ä.WLQ"), dt, true));
    EXPECT_EQ(dt, GetLocalDateTimeText(t1));
    dt = QStringLiteral("unverändert");
    // When the name is not found the result is false and dt keeps its old text.
    EXPECT_FALSE(con.RFileExist(QStringLiteral("download"), QStringLiteral("fehlt.dat"), dt, false));
    EXPECT_EQ(dt, QStringLiteral("unverändert"));
    EXPECT_EQ(con.RFileGetDate(QStringLiteral("download"), QStringLiteral("leer.dat"), false), GetLocalDateTimeText(t2));
}

TEST_P(ServerOps, FileExistNewerDecidesInTwoSecondSteps)
{
    // No zone is given, so this is local time, just like the file date set below.
    const QDateTime lokalZeit(QDate(2025, 3, 10), QTime(10, 0, 0));
    const QString lokal = u.lokal(QStringLiteral("lernabschnittsdaten.dat"));
    schreibeDatei(lokal, "lokal");
    // Sets the local file's date from its text form.
    ASSERT_TRUE(SetFileDateText(lokal, DateTimeToText(lokalZeit)));
    ASSERT_TRUE(setup());
    struct Fall {
        int sekunden;
        bool neuer;
    };
    // The server file is 1 s newer, 2 s newer or 1 s older. Only a gap of at least 2 s counts as
    // newer. dt always gets the server time.
    for (const Fall f : {Fall{1, false}, Fall{2, true}, Fall{-1, false}}) {
        gs.files().putFile(QStringLiteral("lernabschnittsdaten.dat"), "server", lokalZeit.addSecs(f.sekunden));
        QString dt;
        EXPECT_EQ(con.RFileExistNewer(QString(), lokal, dt, true, false), f.neuer) << f.sekunden;
        EXPECT_EQ(dt, DateTimeToText(lokalZeit.addSecs(f.sekunden)));
    }
    QString dt;
    // The local file is missing, and so is its folder; a remote file that exists then counts as
    // newer.
    EXPECT_TRUE(con.RFileExistNewer(QString(), u.dir + QStringLiteral("/fehlt/lernabschnittsdaten.dat"), dt, true, false))
        << "remote file there, local file missing";
    // Neither file exists, so the result is the last flag: true gives true, false gives false.
    EXPECT_TRUE(con.RFileExistNewer(QString(), u.lokal(QStringLiteral("fehlt.dat")), dt, true, true)) << "RINER";
    EXPECT_FALSE(con.RFileExistNewer(QString(), u.lokal(QStringLiteral("fehlt.dat")), dt, true, false)) << "RINER";
}

TEST_P(ServerOps, AppendCreatesTheFileFirstAndAppendsAfterwards)
{
    ASSERT_TRUE(setup());
    const QString quelle = u.lokal(QStringLiteral("zeile.txt"));
    schreibeDatei(quelle, "erste Zeile\n");
    // Mode 2 appends. The first call finds no prot.dat in the start folder and logs a plain
    // upload.
    ASSERT_TRUE(con.RFileUpload(1, 2, QString(), quelle, QStringLiteral("prot.dat"), false, false));
    EXPECT_TRUE(u.aktionen.last().startsWith(QStringLiteral("FTP: Upload: "))) << u.aktionen.last().toStdString();
    schreibeDatei(quelle, "zweite Zeile\n");
    ASSERT_TRUE(con.RFileUpload(1, 2, QString(), quelle, QStringLiteral("prot.dat"), false, false));
    // The second call finds the file there and logs the append form.
    EXPECT_TRUE(u.aktionen.last().startsWith(QStringLiteral("FTP: Upload (Append): "))) << u.aktionen.last().toStdString();
    // Both lines end up in one file, in the order they were sent.
    EXPECT_EQ(gs.files().readFile(QStringLiteral("prot.dat")), QByteArray("erste Zeile\nzweite Zeile\n"));
}

TEST_P(ServerOps, DeleteRenameAndFolders)
{
    gs.files().putFile(QStringLiteral("upload/alt.wlq"), "alt");
    gs.files().putFile(QStringLiteral("upload/weg.wlq"), "weg");
    ASSERT_TRUE(setup());

    // The new name stays in the same folder; the log shows the full old path and the bare new
    // name.
    EXPECT_TRUE(con.RFileRename(QStringLiteral("upload"), QStringLiteral("alt.wlq"), QStringLiteral("alt.wlq.ba1")));
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Serverdatei umbenennen: ") + remote(QStringLiteral("upload/alt.wlq"))
                                     + QStringLiteral(" -> alt.wlq.ba1"));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/alt.wlq.ba1")), QByteArray("alt"));
    // Only the file name of a Windows-style local path is used, so upload/weg.wlq is deleted.
    EXPECT_TRUE(con.RFileDelete(QStringLiteral("upload"), QStringLiteral("C:\\lokal\\weg.wlq")));
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Serverdatei löschen: ") + remote(QStringLiteral("upload/weg.wlq")));
    EXPECT_FALSE(gs.files().exists(QStringLiteral("upload/weg.wlq")));

    // Folders are looked up relative to the start folder.
    EXPECT_TRUE(con.RDirExist(QStringLiteral("upload")));
    EXPECT_FALSE(con.RDirExist(QStringLiteral("prot")));
    EXPECT_TRUE(con.RDirMake(QStringLiteral("prot")));
    EXPECT_EQ(u.aktionen.last(), QStringLiteral("FTP: Verzeichnis anlegen: prot"));
    EXPECT_TRUE(QFileInfo(gs.files().root() + QStringLiteral("/prot")).isDir());
    // Making a folder that already exists fails and logs an error that names the folder.
    EXPECT_FALSE(con.RDirMake(QStringLiteral("upload")));
    EXPECT_EQ(u.fehlerAktionen.last(), QStringLiteral("FTP: Verzeichnis anlegen: 'upload' existiert bereits"));
    // An empty name fails before the server is asked. The marked-up log adds the prefix "Fehler:
    // ".
    EXPECT_FALSE(con.RDirMake(QString()));
    EXPECT_EQ(u.fehlerAktionen.last(), QStringLiteral("FTP: Verzeichnis anlegen: Kein Verzeichnis angegeben"));
    EXPECT_TRUE(u.aktionsLog().contains(QStringLiteral("<m>Fehler: FTP: Verzeichnis anlegen: Kein Verzeichnis angegeben</m>")));

    const QString start = con.CurrentDir();
    // A folder change is relative to the current folder, and CurrentDir then shows the server's
    // form of the path.
    EXPECT_TRUE(con.RDirChange(QStringLiteral("prot")));
    EXPECT_EQ(con.CurrentDir(), remote(QStringLiteral("prot")));
    EXPECT_TRUE(con.RDirUpChange());
    EXPECT_EQ(con.CurrentDir(), start);
    // A failed change leaves the current folder as it was.
    EXPECT_FALSE(con.RDirChange(QStringLiteral("gibtsnicht")));
    EXPECT_EQ(con.CurrentDir(), start);
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

TEST_P(ServerOps, DownloadCarriesTheDateAndDeletesTheSourceAfterwards)
{
    // The odd second 13 shows the rounding to two-second steps.
    const QDateTime t(QDate(2025, 2, 1), QTime(7, 45, 13), QTimeZone::utc());
    gs.files().putFile(QStringLiteral("download/lernabschnittsdaten.dat"), "abschnitt", t);
    ASSERT_TRUE(setup());
    const QString ziel = u.lokal(QStringLiteral("lernabschnittsdaten.dat"));
    // With these flags the server file is also deleted after the download, and that deletion is
    // the last action logged.
    ASSERT_TRUE(con.RFileDownload(1, QStringLiteral("download"), QStringLiteral("lernabschnittsdaten.dat"), ziel, true,
                                  false, true));
    // The time checked next is t minus one second: 07:45:13 is stored as 07:45:12.
    EXPECT_EQ(leseDatei(ziel), QByteArray("abschnitt"));
    // File dates carry the two-second steps of the DOS format.
    EXPECT_EQ(QFileInfo(ziel).lastModified().toUTC(), t.addSecs(-1));
    EXPECT_FALSE(gs.files().exists(QStringLiteral("download/lernabschnittsdaten.dat")));
    EXPECT_TRUE(u.aktionen.last().startsWith(QStringLiteral("FTP: Serverdatei löschen: ")));
}

TEST_P(ServerOps, UploadCarriesTheLocalDateOrWarnsWithoutMfmt)
{
    ASSERT_TRUE(setup());
    const QString quelle = u.lokal(QStringLiteral("schule.pkr"));
    schreibeDatei(quelle, "schluessel");
    const QDateTime t(QDate(2024, 12, 24), QTime(18, 30, 9), QTimeZone::utc());
    QFile f(quelle);
    // setFileTime needs an open file, so the file is opened read-write only to set its time.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    f.close();

    // The server file is then expected to carry t, except on vsftpd.
    ASSERT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, true));
    // FtpsImplizit is the vsftpd server, which has no MFMT.
    if (GetParam() == ServerArt::FtpsImplizit) {
        // vsftpd has no MFMT: a warning, and the upload still counts.
        EXPECT_NE(gs.files().modified(QStringLiteral("upload/schule.pkr")).toUTC(), t);
        // Exactly one warning is logged. It is not counted as an error, so fehlerAktionen stays
        // empty.
        EXPECT_TRUE(u.alleAktionen.filter(QStringLiteral("Warnung: Das Datum der Serverdatei kann nicht gesetzt werden (MFMT"))
                        .size() == 1)
            << u.alleAktionen.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(u.fehlerAktionen.isEmpty());
    } else {
        EXPECT_EQ(gs.files().modified(QStringLiteral("upload/schule.pkr")).toUTC(), t);
    }
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

// A full disk (a filled tmpfs; an injected ENOSPC without root) during a download, binary
// and as text: the file that was there stays as it was, nothing is left beside it, and the
// teacher is told. The disk has room for the free space every download leaves
// (kPlatzReserve) and 3 MB.
TEST_P(ServerOps, ADownloadOnAFullDiskKeepsTheOldFile)
{
    // The binary file is 153617 bytes. The text file is 4000 copies of the 8-byte block
    // "[A]\nb=1\n", so 32000 bytes on the server.
    gs.files().putFile(QStringLiteral("download/MÜL_2025_1.wlq"), zufallsDaten(150 * 1024 + 17, 3));
    gs.files().putFile(QStringLiteral("download/abschnitt.ini"), QByteArray("[A]\nb=1\n").repeated(4000));
    ASSERT_TRUE(setup());
    // The disk holds the reserve every download leaves plus 3 MB.
    VollerOrdner voll(u.dir + QStringLiteral("/voll"), kPlatzReserve + 3 * 1024 * 1024);
    // Each name is paired with its transfer type: 1 binary, 2 text.
    for (const auto& [name, tt] : {std::pair{QStringLiteral("MÜL_2025_1.wlq"), 1}, std::pair{QStringLiteral("abschnitt.ini"), 2}}) {
        SCOPED_TRACE(name.toStdString());
        const QString ziel = voll.path() + QLatin1Char('/') + name;
        // The old target is written before the disk is filled, so it exists when the download
        // fails.
        schreibeDatei(ziel, "die gute alte Datei");
        // The names in the folder before the attempt, to show that no partial file stays behind.
        const QStringList vorher = voll.dateien();
        ASSERT_TRUE(voll.fuellen());
        u.vergiss();
        // Queues the OK answer for the error dialog the failure shows.
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.RFileDownload(tt, QStringLiteral("download"), name, ziel, false, false, false));
        EXPECT_EQ(leseDatei(ziel), QByteArray("die gute alte Datei"));
        EXPECT_EQ(voll.dateien(), vorher) << "nothing left beside it";
        // The full disk gives exactly one dialog, titled Fehler.
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Fehler"));
        // With the space freed, the same call must now succeed over the old file.
        voll.leeren();
        u.dialogs.clearShown();
        ASSERT_TRUE(con.RFileDownload(tt, QStringLiteral("download"), name, ziel, false, false, false));
        // The text download turns each LF into CR LF, so each 8-byte block becomes 10 bytes: 4000
        // * 10 = 40000.
        EXPECT_EQ(leseDatei(ziel).size(), tt == 1 ? 150 * 1024 + 17 : 4000 * 10);
    }
}

TEST_P(ServerOps, FailedDownloadKeepsTheOldFileAndLeavesNoPart)
{
    ASSERT_TRUE(setup());
    const QString ziel = u.lokal(QStringLiteral("MÜL_2025_1.wlq"));
    schreibeDatei(ziel, "die gute alte Notendatei");
    u.dialogs.answer(mrOK);
    // fehlt.wlq is not on the server, so the download fails.
    EXPECT_FALSE(con.RFileDownload(1, QStringLiteral("download"), QStringLiteral("fehlt.wlq"), ziel, false, false, false));
    EXPECT_EQ(leseDatei(ziel), QByteArray("die gute alte Notendatei"));
    EXPECT_FALSE(QFileInfo::exists(ziel + QStringLiteral(".part")));
    ASSERT_EQ(u.dialogs.shown().size(), 1);
    const auto& d = u.dialogs.last();
    // The dialog's instruction is the action itself: "Download: <remote> -> <target>".
    const QString aktion = QStringLiteral("Download: ") + remote(QStringLiteral("download/fehlt.wlq")) + QStringLiteral(" -> ") + ziel;
    EXPECT_EQ(d.title, QStringLiteral("Fehler"));
    EXPECT_EQ(d.instruction, aktion);
    // The library's result in German, then what the server last said (FTP: the numbered
    // text of the refused command).
    if (sftp()) {
        // SFTP shows only the library's result in German.
        EXPECT_TRUE(d.content.startsWith(QStringLiteral("Fehlermeldung:\nDatei oder Verzeichnis auf dem Server nicht gefunden")))
            << d.content.toStdString();
    } else {
        // FTP adds the server's 550 reply in brackets and ends with the FTP error line and its
        // code.
        EXPECT_TRUE(d.content.startsWith(QStringLiteral("Fehlermeldung:\nDatei oder Verzeichnis auf dem Server nicht gefunden (Server: 550"))
                    && d.content.endsWith(QStringLiteral("\n\nFTP-Fehler: (Fehlercode: 115713) Unzulässiger Antwortcode")))
            << d.content.toStdString();
    }
    // aktion.size() + 16 covers "FTP: " (5 characters), the action, and " - Fehler: " (11
    // characters).
    EXPECT_EQ(u.fehlerAktionen.last().left(aktion.size() + 16), QStringLiteral("FTP: ") + aktion + QStringLiteral(" - Fehler: "));
    // In the marked-up log, line breaks of the message become <br>.
    EXPECT_TRUE(u.aktionsLog().contains(aktion + QStringLiteral("<br>Fehlermeldung:<br>")));
    // After a failed download the connection is back in its start folder too.
    EXPECT_EQ(con.CurrentDir(), startOrdner());
}

// Names reach the transfer exactly as the server lists them: a leading blank (LIST on
// vsftpd, MLSD, SFTP) is kept, and names of 251 to 255 bytes still download (their
// temporary file beside the target has a short name of its own).
TEST_P(ServerOps, ListedNamesDownloadExactlyAsListed)
{
    ASSERT_TRUE(setup());
    const QString blank = QStringLiteral(" mue_2025_1_lead.rzt");
    QStringList namen{blank};
    // 247 or 251 letters n plus ".rzt" give names of 251 and 255 bytes.
    for (const int laenge : {251, 255})
        namen << QString(laenge - 4, QLatin1Char('n')) + QStringLiteral(".rzt");
    // Ä takes two bytes in UTF-8, so 2 + 249 + 4 = 255 bytes.
    namen << QStringLiteral("Ä") + QString(249, QLatin1Char('u')) + QStringLiteral(".rzt"); // 255 bytes in UTF-8
    for (int i = 0; i < namen.size(); ++i)
        gs.files().putFile(QStringLiteral("download/") + namen[i], "Datei " + QByteArray::number(i));
    // The same name without the blank, with other content: a name trimmed anywhere would fetch
    // "ohne Blank", and the content check below would fail.
    gs.files().putFile(QStringLiteral("download/mue_2025_1_lead.rzt"), "ohne Blank");

    QStringList liste;
    con.RDirGetList(liste, QStringLiteral("download"), QStringLiteral("*.rzt"), true, true, true, false);
    QStringList gelistet;
    for (const QString& zeile : std::as_const(liste))
        gelistet << ListLineField1(zeile);
    for (const QString& name : std::as_const(namen))
        EXPECT_TRUE(gelistet.contains(name)) << '"' << name.toStdString() << "\" in " << gelistet.join('|').toStdString();

    for (int i = 0; i < namen.size(); ++i) {
        // Each failure is traced with the byte length of the name.
        SCOPED_TRACE(namen[i].toUtf8().size());
        const QString ziel = u.lokal(namen[i]);
        EXPECT_TRUE(con.RFileDownload(1, QStringLiteral("download"), namen[i], ziel, false, false, true));
        EXPECT_EQ(leseDatei(ziel), "Datei " + QByteArray::number(i));
    }
    // Hidden is included so that dot-named temporary files would be counted; only the four targets
    // may remain.
    EXPECT_EQ(QDir(u.lokal(QString())).entryList(QDir::Files | QDir::Hidden).size(), namen.size()) << "no temporary file left";
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << u.dialogs.last().content.toStdString();
}

TEST_P(ServerOps, TargetInUseIsRefusedBeforeConnecting)
{
    ASSERT_TRUE(setup());
    const QString ziel = u.lokal(QStringLiteral("offen.wlq"));
    schreibeDatei(ziel, "offen");
    // An exclusive lock on the target stands for a file that is open elsewhere.
    FileLock lock;
    ASSERT_TRUE(lock.lock(ziel, FileLock::Exclusive));
    u.dialogs.answer(mrOK);
    // The download is refused by its own dialog, and no connection is opened.
    EXPECT_FALSE(con.RFileDownload(1, QString(), QStringLiteral("offen.wlq"), ziel, false, false, false));
    EXPECT_EQ(u.dialogs.last().instruction, QuotedStr(ziel) + QStringLiteral(" wird momentan bearbeitet - Download nicht möglich"));
    EXPECT_FALSE(con.RConnected());
    u.dialogs.answer(mrOK);
    // An upload from the locked file is refused in the same way.
    EXPECT_FALSE(con.RFileUpload(1, 0, QString(), ziel, ziel, false, false));
    EXPECT_EQ(u.dialogs.last().instruction, QuotedStr(ziel) + QStringLiteral(" wird momentan bearbeitet - Upload nicht möglich"));
    EXPECT_FALSE(con.RConnected());
    // Each refusal is logged as one error.
    EXPECT_EQ(u.fehlerAktionen.size(), 2);
}

TEST_P(ServerOps, TextTransfersStoreLfOnTheServerAndCrLfLocally)
{
    ASSERT_TRUE(setup());
    const QString quelle = u.lokal(QStringLiteral("RProt.dat"));
    schreibeDatei(quelle, "MÜL: eins\r\nMÜL: zwei\r\n");
    // Type 2 is a text transfer; the local file has CR LF line ends.
    ASSERT_TRUE(con.RFileUpload(2, 0, QString(), quelle, QStringLiteral("text.dat"), false, false));
    const QByteArray aufServer = gs.files().readFile(QStringLiteral("text.dat"));
    // vsftpd leaves ASCII uploads as they are unless told otherwise.
    // FTP sends CR LF in ASCII mode; pyftpdlib stores LF, vsftpd (ascii_upload_enable off) the
    // bytes as they came; SFTP stores LF.
    EXPECT_EQ(aufServer, GetParam() == ServerArt::FtpsImplizit ? QByteArray("MÜL: eins\r\nMÜL: zwei\r\n")
                                                                : QByteArray("MÜL: eins\nMÜL: zwei\n"));
    // The server file has LF line ends only.
    gs.files().putFile(QStringLiteral("unix.dat"), "a\nb\n");
    const QString ziel = u.lokal(QStringLiteral("unix.dat"));
    ASSERT_TRUE(con.RFileDownload(2, QString(), QStringLiteral("unix.dat"), ziel, false, false, false));
    // A text download writes CR LF locally.
    EXPECT_EQ(leseDatei(ziel), QByteArray("a\r\nb\r\n"));
}

// A server that dies in the middle of an upload leaves the last good file as it was
// (the transfer goes to a temporary name first), and once the server is back the next
// upload replaces it and removes the temporary files that uploads cut off like this left
// in that folder - only names of the program's own form.
TEST(UploadAbbruch, ServerStoppedMidTransferKeepsThePreviousFile)
{
    // Plain FTP and SFTP with a key are not part of this loop.
    for (const ServerArt art :
         {ServerArt::FtpsExplizit, ServerArt::FtpsImplizit, ServerArt::SftpPasswort, ServerArt::SftpProxy}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        ExchangeUmgebung u;
        const QString serverDir = u.dir + QStringLiteral("/server");
        // Held by pointer so a new server can take its place on the same folder later.
        auto gs = std::make_unique<GradeServer>();
        ASSERT_TRUE(gs->start(art, serverDir)) << gs->error().toStdString();
        const QByteArray alt = "die letzte gute Abgabe";
        gs->files().putFile(QStringLiteral("upload/mue_2025_1.rzt"), alt);
        // Left by an upload cut off before, and two names of others.
        gs->files().putFile(QStringLiteral("upload/.wlq-0badc0de.part"), QByteArray(70000, 'r'));
        // Names not in the program's form; they must survive the cleanup.
        const QStringList fremde{QStringLiteral(".wlq-notiz.part"), QStringLiteral("notiz.part")};
        for (const QString& f : fremde)
            gs->files().putFile(QStringLiteral("upload/") + f, "fremd");
        const QString ordner = gs->files().root() + QStringLiteral("/upload");
        // 48 MiB, so the upload is still running when the watcher stops the server.
        const QByteArray neu = zufallsDaten(48 * 1024 * 1024, 11);
        const QString quelle = u.lokal(QStringLiteral("mue_2025_1.rzt"));
        schreibeDatei(quelle, neu);
        tFTPConnection con;
        ASSERT_TRUE(con.RConnectionSetup(gs->vd));

        // Stops the server (every process of it) once a megabyte has reached its folder.
        const pid_t pid = pid_t(gs->files().pid());
        ASSERT_GT(pid, 0);
        std::atomic<bool> fertig{false};
        std::atomic<bool> gestoppt{false};
        // Polls the upload folder every 200 µs for at most 60 s and adds up the file sizes there.
        std::thread waechter([&] {
            const auto bis = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!fertig && std::chrono::steady_clock::now() < bis) {
                qint64 summe = 0;
                for (const QFileInfo& fi : QDir(ordner).entryInfoList(QDir::Files | QDir::Hidden))
                    summe += fi.size();
                // alt (22 bytes) + 70000 + two "fremd" files (10 bytes) + 1 MiB: the sum passes
                // this only after more than a megabyte of the new upload has arrived.
                if (summe > alt.size() + 70000 + 10 + 1024 * 1024) {
                    toeteBaum(pid);
                    gestoppt = true;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        u.dialogs.answer(mrOK);
        const bool ok = con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, false);
        // Set once the upload returns, so a watcher that has not fired stops polling; join comes
        // before the checks.
        fertig = true;
        waechter.join();
        // If the upload finished first, the test proves nothing and stops here.
        ASSERT_TRUE(gestoppt) << "the upload ended before the server could be stopped";
        EXPECT_FALSE(ok);
        EXPECT_EQ(gs->files().readFile(QStringLiteral("upload/mue_2025_1.rzt")), alt);
        // Three names match: the earlier leftover, the foreign ".wlq-notiz.part" (it fits the
        // pattern too) and the temporary file of the cut-off upload.
        EXPECT_EQ(QDir(ordner).entryList({QStringLiteral(".wlq-*.part")}, QDir::Files | QDir::Hidden).size(), 3)
            << "the cut-off upload left its temporary file";
        con.RDisConnect(true);

        // The server again, on the same folder: the next upload goes through.
        gs->files().stop();
        if (gs->proxy)
            gs->proxy->stop();
        gs = std::make_unique<GradeServer>();
        ASSERT_TRUE(gs->start(art, serverDir)) << gs->error().toStdString();
        // Uses the new server's connection data, since the server was replaced.
        ASSERT_TRUE(con.RConnectionSetup(gs->vd));
        EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, false))
            << u.dialogs.last().content.toStdString();
        // Compared with ==, so a failure does not print 48 MiB of bytes.
        EXPECT_TRUE(gs->files().readFile(QStringLiteral("upload/mue_2025_1.rzt")) == neu);
        // Both leftovers of the program's form are removed; ".wlq-notiz.part" and "notiz.part"
        // stay.
        QStringList bleiben = fremde + QStringList{QStringLiteral("mue_2025_1.rzt")};
        bleiben.sort();
        QStringList da = QDir(ordner).entryList(QDir::Files | QDir::Hidden);
        da.sort();
        EXPECT_EQ(da, bleiben);
        // The cleanup message is expected exactly twice over the whole run.
        EXPECT_EQ(u.aktionsLog().count(QStringLiteral("Reste eines abgebrochenen Uploads gelöscht")), 2);
        con.RDisConnect(true);
    }
}

// An upload over an existing file goes to a temporary name beside it first; a server that
// refuses to rename over an existing file gets the target deleted first. No temporary
// file stays either way.
TEST(UploadErsetzt, TemporaryNameRenamedOverTheTarget)
{
    for (const bool renameOver : {true, false}) {
        SCOPED_TRACE(renameOver ? "rename over" : "no rename over");
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        // Makes the server refuse a rename over an existing file.
        o.noRenameOver = !renameOver;
        ASSERT_TRUE(gs.start(ServerArt::FtpsExplizit, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().putFile(QStringLiteral("upload/mue_2025_1.rzt"), "alt");
        const QString quelle = u.lokal(QStringLiteral("mue_2025_1.rzt"));
        schreibeDatei(quelle, "neu und länger");
        tFTPConnection con;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), quelle, quelle, false, false));
        EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/mue_2025_1.rzt")), QByteArray("neu und länger"));
        EXPECT_EQ(QDir(gs.files().root() + QStringLiteral("/upload")).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("mue_2025_1.rzt")});
        const QString log = gs.serverLog();
        // The data is stored under a temporary ".wlq-" name, given either relative or absolute.
        EXPECT_TRUE(log.contains(QLatin1String("STOR .wlq-")) || log.contains(QLatin1String("STOR /upload/.wlq-")))
            << log.toStdString();
        // The size of the temporary file is asked for before the rename.
        EXPECT_TRUE(log.contains(QLatin1String("SIZE /upload/.wlq-"))) << log.toStdString();
        // The target is deleted first only on the server that refuses to rename over it.
        EXPECT_EQ(log.contains(QLatin1String("DELE /upload/mue_2025_1.rzt")), !renameOver) << log.toStdString();
        // In both cases the temporary file is finally renamed to the target.
        EXPECT_TRUE(log.contains(QLatin1String("RNTO /upload/mue_2025_1.rzt"))) << log.toStdString();
        EXPECT_TRUE(u.dialogs.shown().isEmpty());
        con.RDisConnect(true);
    }
}

// Without MLSD a listing's times come from MDTM, one command per name. A look-up of one
// name asks only for that name, however many files the folder holds; a masked listing
// only for the names that match, and never for more than a few; a later look-up in the
// same listing asks for its own name when it needs the time.
TEST(ListTimes, MdtmOnlyForTheNamesAskedFor)
{
    for (const ServerArt art : {ServerArt::FtpsImplizit, ServerArt::Ftp}) {
        SCOPED_TRACE(serverArtName(art).toStdString());
        ExchangeUmgebung u;
        GradeServer gs;
        GradeServerOptions o;
        // Without MLSD, file times must come from MDTM.
        o.noMlsd = true;
        ASSERT_TRUE(gs.start(art, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        tFTPConnection con;
        // Keeps the connection open between calls, so the later look-ups can reuse the same
        // listing.
        gs.vd.FTPConTerminate = false;
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        const QDateTime t1(QDate(2025, 11, 3), QTime(14, 27, 33), QTimeZone::utc());
        const QDateTime t2(QDate(2025, 11, 4), QTime(9, 1, 7), QTimeZone::utc());
        // 300 other files that a single look-up must not ask times for.
        for (int i = 0; i < 300; ++i)
            gs.files().putFile(QStringLiteral("download/ander_2025_1_%1.rzt").arg(i), "x");
        gs.files().putFile(QStringLiteral("download/mue_2025_1_a.rzt"), "a", t1);
        gs.files().putFile(QStringLiteral("download/mue_2025_1_b.rzt"), "b", t2);
        // Counts the MDTM commands the server has logged since position pos.
        auto mdtmSeit = [&](qsizetype pos) { return gs.serverLog().mid(pos).count(QStringLiteral("MDTM ")); };

        qsizetype pos = gs.serverLog().size();
        QString dt;
        // The name differs in case, and exactly one MDTM is sent for it.
        EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), QStringLiteral("MUE_2025_1_a.rzt"), dt, true));
        EXPECT_EQ(dt, GetLocalDateTimeText(t1));
        EXPECT_EQ(mdtmSeit(pos), 1);
        // 300 + 2 = 302 lines, although only one time was asked.
        EXPECT_EQ(con.slVerzeichnis.size(), 302) << "the listing still holds every file";

        // Another name of the same listing: its time is asked when it is looked up, once.
        pos = gs.serverLog().size();
        // The look-up and the date query of another name in the same listing send one MDTM between
        // them.
        EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), QStringLiteral("mue_2025_1_b.rzt"), dt, false));
        EXPECT_EQ(dt, GetLocalDateTimeText(t2));
        EXPECT_EQ(con.RFileGetDate(QStringLiteral("download"), QStringLiteral("mue_2025_1_b.rzt"), false),
                  GetLocalDateTimeText(t2));
        EXPECT_EQ(mdtmSeit(pos), 1);

        pos = gs.serverLog().size();
        // The mask matches the two mue files, so two MDTM commands are sent.
        ASSERT_TRUE(con.RDirList(QStringLiteral("download"), QStringLiteral("mue_2025_1*.rzt"), true, false));
        EXPECT_EQ(con.slVerzeichnis.size(), 2);
        EXPECT_EQ(mdtmSeit(pos), 2);

        // However many names match (the whole folder, or a mask that 300 names fit), a
        // listing asks at most kMaxMdtmJeListe times at once; a later look-up asks for its
        // own name's time when the listing has none for it.
        pos = gs.serverLog().size();
        QStringList zeilen;
        // All 300 ander names match, yet the number of MDTM commands stays within kMaxMdtmJeListe.
        con.RDirGetList(zeilen, QStringLiteral("download"), QStringLiteral("ander_2025_1_*.rzt"), true, true, true, false);
        EXPECT_EQ(zeilen.size(), 300);
        EXPECT_LE(mdtmSeit(pos), kMaxMdtmJeListe);
        pos = gs.serverLog().size();
        ASSERT_TRUE(con.RDirList(QStringLiteral("download"), QStringLiteral("*.*"), true, false));
        EXPECT_EQ(con.slVerzeichnis.size(), 302);
        EXPECT_LE(mdtmSeit(pos), kMaxMdtmJeListe);
        // After the full listing, each name sends at most one MDTM to get its exact time.
        for (const auto& [name, zeit] : {std::pair{QStringLiteral("mue_2025_1_a.rzt"), t1},
                                         std::pair{QStringLiteral("mue_2025_1_b.rzt"), t2}}) {
            pos = gs.serverLog().size();
            EXPECT_TRUE(con.RFileExist(QStringLiteral("download"), name, dt, false));
            EXPECT_EQ(dt, GetLocalDateTimeText(zeit));
            EXPECT_LE(mdtmSeit(pos), 1);
        }
        EXPECT_TRUE(u.dialogs.shown().isEmpty());
        con.RDisConnect(true);
    }
}

// Runs every ServerOps test once for each of the six server kinds, named by serverArtName.
INSTANTIATE_TEST_SUITE_P(Alle, ServerOps,
                         ::testing::Values(ServerArt::Ftp, ServerArt::FtpsExplizit, ServerArt::FtpsImplizit,
                                           ServerArt::SftpPasswort, ServerArt::SftpSchluessel, ServerArt::SftpProxy),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

} // namespace
