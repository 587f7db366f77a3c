// The connection object against hostile servers started by the test: a PASV reply that
// points the data connection at another host must not redirect a transfer.
#include "exchange/ftpcon.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

using namespace wlq;
using namespace wlqtest;

namespace {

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

} // namespace
