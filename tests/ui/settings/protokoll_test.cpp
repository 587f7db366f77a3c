// The protocol report page: every section under its heading, every cell escaped (a message
// from a server reply or a file name never becomes markup, the log's own "<br>" stays a line
// break), rendered for a person to look at; and "Löschen" of the local log.
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/sicherung/protokollbericht.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/textcodec.h"
#include "ui/main/mainwindow.h"
#include "ui/settings/dateiaktionen.h"

#include "support/gradeserver.h"
#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QTextBrowser>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Reads a whole file as UTF-8; a file that cannot be opened gives an empty string, so the content
// checks fail instead of the test stopping.
QString lies(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ProtokollSeite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh directory named after it, so the files of one test are never seen
        // by another.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("protokoll/") + QString::fromLatin1(info->name()));
        // WLQDat is global; it is reset here and in TearDown so no setting carries from one test
        // to the next.
        WLQDat = TWLQDat();
        Clock::setFixed(QDateTime(QDate(2026, 3, 7), QTime(8, 5, 9)));
        WLQDat.IniPath = dir + QStringLiteral("/Ini/");
        WLQDat.NotenPath = dir + QStringLiteral("/Noten/");
        QDir().mkpath(WLQDat.NotenPath);
        // The log file is only named, not created: the header test expects no log section, and the
        // delete test first meets a missing file.
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.Nachname = QStringLiteral("Müller");
        WLQDat.Lehrer.Vorname = QStringLiteral("Anna");
        WLQDat.LAPara.SchulJahr = 2025;
        WLQDat.LAPara.Abschnitt = 1;
        WLQDat.LAPara.KurseFilter = QStringLiteral("D-GK1;");
        // A grade file whose name looks like markup, and a backup beside it.
        WLQDat.NotenDateiFN = WLQDat.NotenPath + QStringLiteral("mue_<i>2025.rzt");
        // Opening for writing creates the empty backup file; it is closed when ba goes out of
        // scope.
        QFile ba(WLQDat.NotenPath + QStringLiteral("mue.ba1"));
        ASSERT_TRUE(ba.open(QIODevice::WriteOnly));
    }
    void TearDown() override
    {
        Clock::reset();
        WLQDat = TWLQDat();
    }
    QString dir;
};

TEST_F(ProtokollSeite, EveryCellIsEscapedOnceAndTheLogsLineBreaksStay)
{
    // The CR LF inside this entry is expected to appear in the report as an unescaped <br>, while
    // the markup around it is escaped.
    WriteProtokoll(QStringLiteral("Fehler: FTP: <<< 550 <script>alert('x')</script>\r\nzweite Zeile"));
    // An already escaped "&amp;" must come out as "&amp;amp;", which shows each cell is escaped
    // exactly once.
    WriteProtokoll(QStringLiteral("Code td:color:red; ~7~ & &amp;"));
    ProtokollServer server;
    server.sha1Fingerprint = QStringLiteral("aa:bb:cc");
    // The server date carries markup as well; the report must show it as text beside the escaped
    // file name.
    server.notendateiAufServer = [](const QString&, QString& datum) {
        datum = QStringLiteral("<b>01.03.2026</b>");
        return true;
    };
    const QString datei = dir + QStringLiteral("/Protokoll.htm");
    ASSERT_TRUE(SchreibeProtokollBericht(datei, ProtokollAbschnitte(server)));
    const QString html = lies(datei);
    EXPECT_TRUE(html.contains(QStringLiteral("<h2>WLQ Zensurwerker - Version: ")));
    for (const char* h : {"Abschnittsdaten", "Einstellungen", "Sicherheit", "Notendateien", "Lokales Protokoll"})
        EXPECT_TRUE(html.contains(QStringLiteral("<h3>") + QString::fromUtf8(h) + QStringLiteral("</h3>"))) << h;
    EXPECT_EQ(html.count(QStringLiteral("<hr />")), 6);
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    // Either form of the apostrophe is accepted: escaped as &#39; or left as it is.
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;<br>zweite Zeile"))
                || html.contains(QStringLiteral("&lt;script&gt;alert('x')&lt;/script&gt;<br>zweite Zeile")))
        << html.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("&lt;&lt;&lt; 550")));
    EXPECT_FALSE(html.contains(QStringLiteral("<i>"))) << "the file name is text";
    EXPECT_TRUE(html.contains(QStringLiteral("mue_&lt;i&gt;2025.rzt vom &lt;b&gt;01.03.2026&lt;/b&gt; vorhanden")));
    // Cell codes stay text, and nothing is escaped twice.
    EXPECT_TRUE(html.contains(QStringLiteral("Code td:color:red; ~7~ &amp; &amp;amp;"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("color:red\""))) << "no style taken from a cell";

    // As a browser shows it.
    QTextBrowser b;
    b.resize(900, 1100);
    b.setHtml(html);
    b.show();
    const QString text = b.toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert('x')</script>")));
    EXPECT_TRUE(text.contains(QStringLiteral("Nur Lesemodus")));
    EXPECT_FALSE(wlqtest::savePng(&b, QStringLiteral("protokoll_bericht")).isEmpty());
}

// The server rows as the main window's connection object answers them, from a real FTPS
// server: the grade file in "download" with its date, then gone; the certificate's
// fingerprint once the connection has met the server; offline no contact at all.
TEST_F(ProtokollSeite, TheServerRowsComeFromTheRealServer)
{
    wlqtest::GradeServer gs;
    ASSERT_TRUE(gs.start(wlqtest::ServerArt::FtpsExplizit, dir + QStringLiteral("/server"))) << gs.error().toStdString();
    // The connection data comes from the test server, so the window's look-ups go to it.
    WLQDat.FTPVD = gs.vd;
    WLQDat.NotenDateiFN = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");
    // Stored in the download folder with a fixed UTC time; only the date part is checked below.
    gs.files().putFile(QStringLiteral("download/mue_2025_1.rzt"), "Notendatei",
                       QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0), Qt::UTC));
    TFWLQ w(false);
    // Row 1, column 1 of the grade-file table holds the server line; value() yields an empty
    // string for a missing row or column, so a short table fails the comparison instead of
    // crashing.
    auto serverZeile = [&] { return FillProtokollNotendateien(ProtokollServerFuer(w)).value(1).value(1); };
    WLQDat.OnlineModus = false;
    // The server log's length before the look-up; loginSeit then checks only the entries added
    // after it.
    const int logVorher = int(gs.serverLog().size());
    EXPECT_EQ(serverZeile(), QStringLiteral("Keine Notendatei auf dem Notenserver vorhanden"));
    EXPECT_FALSE(gs.loginSeit(logVorher)) << "offline: no contact";

    WLQDat.OnlineModus = true;
    const QString vorhanden = serverZeile();
    EXPECT_TRUE(vorhanden.startsWith(QStringLiteral("mue_2025_1.rzt vom "))) << vorhanden.toStdString();
    EXPECT_TRUE(vorhanden.contains(QStringLiteral("01.03.2026"))) << vorhanden.toStdString();
    EXPECT_TRUE(vorhanden.endsWith(QStringLiteral(" vorhanden"))) << vorhanden.toStdString();
    // Row 3 of the security table holds the certificate fingerprint, which must match the one the
    // test server reports now that the connection has met it.
    EXPECT_EQ(FillProtokollSicherheit(ProtokollServerFuer(w)).value(3).value(1), gs.vd.Cert.SHA1FingerPrint);

    // Deleting the file on the server between two look-ups shows that the second row comes from a
    // fresh listing.
    ASSERT_TRUE(QFile::remove(gs.files().root() + QStringLiteral("/download/mue_2025_1.rzt")));
    EXPECT_EQ(serverZeile(), QStringLiteral("Keine Notendatei auf dem Notenserver vorhanden")) << "the listing read anew";
}

// The report of a window that has not met the server yet: offline "./."; online the look-up
// of the grade file connects, and the row shows that server's fingerprint - the certificate's
// (FTPS), the host key's (SFTP), or "./." where there is none (plain FTP). Never the SHA-1
// of zero bytes.
TEST_F(ProtokollSeite, TheFingerprintRowShowsTheServersFingerprintOrNone)
{
    // Each case starts its own server type, online or offline; offline never yields a fingerprint,
    // and plain FTP has none to show.
    const struct {
        wlqtest::ServerArt art;
        bool online;
        bool mitFingerprint; // else "./."
    } faelle[] = {
        {wlqtest::ServerArt::FtpsExplizit, false, false},
        {wlqtest::ServerArt::FtpsExplizit, true, true},
        {wlqtest::ServerArt::Ftp, true, false},
        {wlqtest::ServerArt::SftpPasswort, false, false},
        {wlqtest::ServerArt::SftpPasswort, true, true},
    };
    int n = 0;
    for (const auto& f : faelle) {
        SCOPED_TRACE(wlqtest::serverArtName(f.art).toStdString() + (f.online ? " online" : " offline"));
        wlqtest::GradeServer gs;
        ASSERT_TRUE(gs.start(f.art, dir + QStringLiteral("/server%1").arg(++n))) << gs.error().toStdString();
        WLQDat.FTPVD = gs.vd;
        WLQDat.OnlineModus = f.online;
        // A new window for each case, so none has met a server before the report is built.
        TFWLQ w(false);
        const QList<ProtokollAbschnitt> a = ProtokollAbschnitte(ProtokollServerFuer(w));
        // Asserting the section count first keeps a[3] in range.
        ASSERT_GE(a.size(), 5);
        ASSERT_EQ(a[3].ueberschrift, QStringLiteral("Sicherheit"));
        const QStringList zeile = a[3].tabelle.value(3);
        EXPECT_EQ(zeile.value(0), QStringLiteral("Zertifikat SHA1-Fingerprint"));
        EXPECT_EQ(zeile.value(1), f.mitFingerprint ? gs.vd.Cert.SHA1FingerPrint : QStringLiteral("./."));
        // A fingerprint taken over zero bytes, or an empty cell, fails here whatever the case
        // expects.
        EXPECT_NE(zeile.value(1), wlqtest::leeresZertifikatSha1());
        EXPECT_EQ(zeile.value(1).isEmpty(), false);
    }
}

TEST_F(ProtokollSeite, HeaderAndFooterFilesFrameThePage)
{
    // SetUp names the ini folder but does not create it, and the header and footer files need it.
    QDir().mkpath(WLQDat.IniPath);
    QFile kopf(WLQDat.IniPath + QStringLiteral("HeaderCSS.Htm"));
    ASSERT_TRUE(kopf.open(QIODevice::WriteOnly));
    kopf.write("<html><head><style>td{border:1px solid}</style></head><body>\r\n");
    kopf.close();
    QFile fuss(WLQDat.IniPath + QStringLiteral("Footer.Htm"));
    ASSERT_TRUE(fuss.open(QIODevice::WriteOnly));
    fuss.write("</body></html>\r\n");
    fuss.close();
    const QString datei = dir + QStringLiteral("/Protokoll.htm");
    // A default server with no grade-file callback; the grade-file row is expected to say there is
    // none.
    ASSERT_TRUE(SchreibeProtokollBericht(datei, ProtokollAbschnitte(ProtokollServer{})));
    const QString html = lies(datei);
    // The page starts with the header file's text, so the title comes after it, and ends with the
    // footer's text.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<html><head>")));
    EXPECT_TRUE(html.trimmed().endsWith(QStringLiteral("</body></html>")));
    // Each appended section stands after the earlier ones.
    const qsizetype titel = html.indexOf(QStringLiteral("<h2>WLQ Zensurwerker"));
    const qsizetype abschnitt = html.indexOf(QStringLiteral("<h3>Abschnittsdaten</h3>"));
    const qsizetype dateien = html.indexOf(QStringLiteral("<h3>Notendateien</h3>"));
    EXPECT_TRUE(titel >= 0 && titel < abschnitt && abschnitt < dateien) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("Lokales Protokoll"))) << "no log file yet";
    EXPECT_TRUE(html.contains(QStringLiteral("Keine Notendatei auf dem Notenserver vorhanden")));
}

TEST_F(ProtokollSeite, LoeschenAsksDeletesAndStartsTheNewLogWithItsLine)
{
    // The scripted responder answers dialogs with the reply set by answer(), and last() gives the
    // dialog shown most recently.
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrOK);
    // No log exists yet, so the delete action reports the missing file by its path instead of
    // asking.
    Action_ProtFileDelExecute();
    EXPECT_EQ(dialoge.last().raw.instruction, QStringLiteral("Protokolldatei nicht gefunden:\r") + WLQDat.LProtFN);

    WriteProtokoll(QStringLiteral("erste Zeile"));
    // Answering mrNo to the confirmation leaves the log and its entry in place.
    dialoge.answer(mrNo);
    Action_ProtFileDelExecute();
    EXPECT_EQ(dialoge.last().instruction, QStringLiteral("Protokolldatei löschen?"));
    EXPECT_TRUE(lies(WLQDat.LProtFN).contains(QStringLiteral("erste Zeile")));

    // After mrYes the file exists again, holding only the line that records the deletion.
    dialoge.answer(mrYes);
    Action_ProtFileDelExecute();
    QFile f(WLQDat.LProtFN);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The log is read as Windows-1252, not UTF-8, so that "gelöscht" matches.
    const QString log = decodeWindows1252(f.readAll());
    EXPECT_FALSE(log.contains(QStringLiteral("erste Zeile")));
    EXPECT_EQ(log.count(QStringLiteral("<m>")), 1);
    // The path inside the line may be written with escaped or plain angle brackets; both are
    // accepted.
    EXPECT_TRUE(log.contains(QStringLiteral("<m>Protokolldatei &lt;") + WLQDat.LProtFN
                             + QStringLiteral("&gt; wurde gelöscht.</m>"))
                || log.contains(QStringLiteral("<m>Protokolldatei <") + WLQDat.LProtFN
                                + QStringLiteral("> wurde gelöscht.</m>")))
        << log.toStdString();
}

} // namespace
