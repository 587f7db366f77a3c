// The server protocol in both modes: appended to "prot.dat" in the start folder, or kept
// locally in "RProt.dat" and uploaded whole into "prot".
#include "exchange/ftpcon.h"
#include "exchange/serverprotokoll.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

#include <QFileInfo>

using namespace wlq;
using namespace wlqtest;

namespace {

class ServerProtokoll : public ::testing::TestWithParam<ServerArt> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gs.start(GetParam(), u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("prot"));
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        Clock::setFixed(QDateTime(QDate(2026, 1, 12), QTime(7, 58, 3)));
        WLQDat.Lehrer.Kuerzel = QStringLiteral("Mü");
    }
    // The server keeps LF line ends (vsftpd would keep what came: not used here).
    static QByteArray zeilen(const QStringList& l) { return (l.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(); }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

TEST_P(ServerProtokoll, AppendsToProtDatAndLeavesNothingLocal)
{
    WLQDat.FTPCanAppend = true;
    WriteServerProtokoll(con, QStringLiteral("Anmeldung am Notenserver"), true);
    // Ours are Windows-1252 files; the server gets what the scratch file held.
    EXPECT_EQ(gs.files().readFile(QStringLiteral("prot.dat")),
              QByteArray("M\xFC: 12.01.2026 07:58:03: Anmeldung am Notenserver\n"));
    Clock::setFixed(QDateTime(QDate(2026, 1, 12), QTime(8, 1, 0)));
    WriteServerProtokoll(con, QStringLiteral("Upload: Notendatei: Mü_2025_1.wlq"), false);
    EXPECT_EQ(gs.files().readFile(QStringLiteral("prot.dat")),
              QByteArray("M\xFC: 12.01.2026 07:58:03: Anmeldung am Notenserver\n"
                         "M\xFC: 12.01.2026 08:01:00: Upload: Notendatei: M\xFC_2025_1.wlq\n"));
    EXPECT_FALSE(QFileInfo::exists(WLQDat.TempPath + QStringLiteral("prot.dat")));
    EXPECT_FALSE(QFileInfo::exists(WLQDat.ProtPath + QStringLiteral("RProt.dat")));
    // Lokal: only the first went into the action log.
    EXPECT_EQ(u.aktionsLog().count(QStringLiteral("<m>Anmeldung am Notenserver</m>")), 1);
    EXPECT_FALSE(u.aktionsLog().contains(QStringLiteral("<m>Upload: Notendatei")));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

TEST_P(ServerProtokoll, WithoutAppendTheLocalFileReplacesTheServerCopy)
{
    WLQDat.FTPCanAppend = false;
    WriteServerProtokoll(con, QStringLiteral("Anmeldung am Notenserver"), false);
    WriteServerProtokoll(con, QStringLiteral("Download: Notendatei: Mü_2025_1.wlq"), false);
    const QByteArray erwartet("M\xFC: 12.01.2026 07:58:03: Anmeldung am Notenserver\r\n"
                              "M\xFC: 12.01.2026 07:58:03: Download: Notendatei: M\xFC_2025_1.wlq\r\n");
    EXPECT_EQ(leseDatei(WLQDat.ProtPath + QStringLiteral("RProt.dat")), erwartet);
    // The remote name is the id in lower case, umlaut included.
    QByteArray aufServer = gs.files().readFile(QStringLiteral("prot/mü_prot.dat"));
    aufServer.replace("\r\n", "\n");
    EXPECT_EQ(aufServer, QByteArray(erwartet).replace("\r\n", "\n"));
    EXPECT_FALSE(u.aktionsLog().contains(QStringLiteral("<m>Anmeldung am Notenserver</m>")));
}

INSTANTIATE_TEST_SUITE_P(Server, ServerProtokoll, ::testing::Values(ServerArt::Ftp, ServerArt::SftpPasswort),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

// A failed append is logged, not shown: the workflow that wrote the line goes on.
TEST(ServerProtokollFehler, FailedAppendIsLoggedWithoutDialog)
{
    ExchangeUmgebung u;
    GradeServer gs;
    GradeServerOptions o;
    o.perm = QStringLiteral("elrdfmwMT"); // no "a": APPE refused
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
    gs.files().putFile(QStringLiteral("prot.dat"), "alt\n");
    tFTPConnection con;
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));
    WLQDat.FTPCanAppend = true;
    WriteServerProtokoll(con, QStringLiteral("Anmeldung am Notenserver"), false);
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_EQ(gs.files().readFile(QStringLiteral("prot.dat")), QByteArray("alt\n"));
    ASSERT_FALSE(u.fehlerAktionen.isEmpty());
    EXPECT_TRUE(u.fehlerAktionen.last().startsWith(QStringLiteral("FTP: Upload (Append): "))) << u.fehlerAktionen.last().toStdString();
    EXPECT_TRUE(u.fehlerAktionen.last().contains(QStringLiteral(" - Fehler: ")));
    EXPECT_TRUE(u.aktionsLog().contains(QStringLiteral("/prot.dat<br>Fehlermeldung:<br>"))) << u.aktionsLog().toStdString();
}

} // namespace
