// The SFTP channel as the connection object sees it against a real sshd: a server whose SFTP
// process ends (the channel closes, the SSH connection stays) is a lost connection - made
// anew once within an action, then lost with one message; a transfer cut off that way says
// so; a refused request is told with the server's status in true words, and the last
// server message is the server's answer, never an older "Authentifikation erfolgreich".
#include "exchange/ftpcon.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

using namespace wlq;
using namespace wlqtest;

namespace {

class SftpKanal : public ::testing::Test {
protected:
    void starten(const GradeServerOptions& o = {})
    {
        ASSERT_TRUE(gs.start(ServerArt::SftpPasswort, u.dir + QStringLiteral("/server"), o)) << gs.error().toStdString();
        gs.files().makeDir(QStringLiteral("upload"));
        gs.files().makeDir(QStringLiteral("key"));
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        con.AbbruchZuruecksetzen();
    }
    QStringList dialogTexte() const
    {
        QStringList l;
        for (const auto& d : u.dialogs.shown())
            l << d.instruction + QStringLiteral(" | ") + d.raw.content;
        return l;
    }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
};

// The SFTP process of the session ends between two steps of an action (twice): the next step
// finds the channel closed before it asks anything, connects anew once and goes on as if
// nothing had happened (one line in the log says so). The second time the connection stays
// lost: the step and every one after it fail at once, the teacher reads one message that
// says the connection is lost and that the server closed it, and nothing more reaches the
// server. The next action connects again.
TEST_F(SftpKanal, AServerWhoseSftpProcessEndedIsReachedAgainOnceThenTheActionEndsWithOneMessage)
{
    starten();
    const QByteArray a = zufallsDaten(70000, 1);
    const QByteArray b = zufallsDaten(50000, 2);
    schreibeDatei(u.lokal(QStringLiteral("a.rzt")), a);
    schreibeDatei(u.lokal(QStringLiteral("b.rzt")), b);
    ASSERT_TRUE(con.RDirList(QStringLiteral("upload"), QStringLiteral("*.*"), true, false));

    ASSERT_EQ(gs.ssh->sftpBeenden(), 1);
    u.vergiss();
    EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), u.lokal(QStringLiteral("a.rzt")), QStringLiteral("a.rzt"),
                                false, true));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/a.rzt")), a);
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << dialogTexte().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verbindung zum Server verloren - sie wird neu aufgebaut")))
        << u.alleAktionen.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("SFTP: <<<Verbindung wurde vom Server geschlossen")));
    EXPECT_TRUE(u.fehlerAktionen.isEmpty()) << u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(gs.ssh->sftpBeenden(), 1);
    u.vergiss();
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RFileUpload(1, 0, QStringLiteral("upload"), u.lokal(QStringLiteral("b.rzt")), QStringLiteral("b.rzt"),
                                 false, true));
    EXPECT_FALSE(con.RDirList(QStringLiteral("upload"), QStringLiteral("*.*"), true, false));
    EXPECT_FALSE(con.RFileRename(QStringLiteral("upload"), QStringLiteral("a.rzt"), QStringLiteral("c.rzt")));
    EXPECT_FALSE(con.RFileDelete(QStringLiteral("upload"), QStringLiteral("a.rzt")));
    ASSERT_EQ(u.dialogs.shown().size(), 1) << dialogTexte().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(u.dialogs.shown()[0].instruction, QStringLiteral("Verbindung zum Server verloren"));
    EXPECT_TRUE(u.dialogs.shown()[0].raw.content.endsWith(QStringLiteral("\r\rVerbindung wurde vom Server geschlossen")))
        << u.dialogs.shown()[0].raw.content.toStdString();
    EXPECT_EQ(con.LetzteServerNachricht, QStringLiteral("Verbindung wurde vom Server geschlossen"));
    EXPECT_EQ(u.fehlerAktionen.count(QStringLiteral("FTP: Verbindung zum Server verloren")), 4)
        << u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(gs.files().root() + QStringLiteral("/upload")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("a.rzt")});
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/a.rzt")), a);

    // The next action.
    con.AbbruchZuruecksetzen();
    u.vergiss();
    EXPECT_TRUE(con.RFileUpload(1, 0, QStringLiteral("upload"), u.lokal(QStringLiteral("b.rzt")), QStringLiteral("b.rzt"),
                                false, true));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("upload/b.rzt")), b);
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
}

// A run that gathers its errors counts the lost connection for every operation it ends (each
// such step is a failed one) and shows no dialog for it: the run's one message tells it.
TEST_F(SftpKanal, AGatheredRunCountsEveryOperationTheLostConnectionEnds)
{
    starten();
    ASSERT_TRUE(con.RConnect(true));
    ASSERT_EQ(gs.ssh->sftpBeenden(), 1);
    ASSERT_TRUE(con.RDirList(QString(), QStringLiteral("*.*"), true, false)) << "connected anew once";
    ASSERT_EQ(gs.ssh->sftpBeenden(), 1);
    {
        const FehlerSammlung sammlung(con);
        QString datum;
        EXPECT_FALSE(con.RFileExist(QStringLiteral("upload"), QStringLiteral("x.rzt"), datum, true));
        EXPECT_FALSE(con.RDirList(QStringLiteral("key"), QStringLiteral("*.*"), true, false));
        EXPECT_EQ(con.FehlerZahl(), 2);
        EXPECT_EQ(con.GesammelteFehler().value(0), QStringLiteral("Verbindung zum Server verloren"));
    }
    EXPECT_TRUE(u.dialogs.shown().isEmpty()) << dialogTexte().join(QLatin1Char('\n')).toStdString();
}

// The SFTP process ends while a download of 64 MB runs: the download fails as a lost
// connection ("Der Server hat die Verbindung geschlossen"), with the server's close as the
// last server message; nothing is left in the local folder. The next step connects anew.
TEST_F(SftpKanal, ATransferCutOffByTheServerSaysTheConnectionWasClosed)
{
    starten();
    const QByteArray gross = zufallsDaten(64 * 1024 * 1024, 3);
    gs.files().putFile(QStringLiteral("upload/gross.rzt"), gross);
    const QString ziel = u.lokal(QStringLiteral("gross.rzt"));
    ASSERT_TRUE(con.RDirList(QStringLiteral("upload"), QStringLiteral("*.*"), true, false));
    u.vergiss();
    // Once a megabyte has come, the server's SFTP process ends.
    int beendet = 0;
    QTimer wache;
    wache.setInterval(5);
    QObject::connect(&wache, &QTimer::timeout, [&] {
        if (beendet)
            return;
        for (const QFileInfo& fi : QDir(u.dir + QStringLiteral("/lokal")).entryInfoList(QDir::Files | QDir::Hidden))
            if (fi.size() >= 1024 * 1024)
                beendet = gs.ssh->sftpBeenden();
    });
    wache.start();
    u.dialogs.answer(mrOK);
    EXPECT_FALSE(con.RFileDownload(1, QStringLiteral("upload"), QStringLiteral("gross.rzt"), ziel, false, false, false));
    wache.stop();
    ASSERT_EQ(beendet, 1) << "the download ended before a megabyte had come";
    ASSERT_EQ(u.dialogs.shown().size(), 1);
    EXPECT_TRUE(u.dialogs.shown()[0].instruction.startsWith(QStringLiteral("Download: ")));
    EXPECT_TRUE(u.dialogs.shown()[0].raw.content.startsWith(QStringLiteral("Fehlermeldung:\rDer Server hat die Verbindung "
                                                                           "geschlossen")))
        << u.dialogs.shown()[0].raw.content.toStdString();
    EXPECT_TRUE(u.dialogs.shown()[0].raw.content.endsWith(QStringLiteral("\r\rVerbindung wurde vom Server geschlossen")))
        << u.dialogs.shown()[0].raw.content.toStdString();
    EXPECT_EQ(QDir(u.dir + QStringLiteral("/lokal")).entryList(QDir::Files | QDir::Hidden), QStringList());

    u.vergiss();
    EXPECT_TRUE(con.RDirList(QStringLiteral("upload"), QStringLiteral("*.*"), true, false));
    EXPECT_TRUE(u.dialogs.shown().isEmpty());
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verbindung zum Server verloren - sie wird neu aufgebaut")));
}

// Requests the server refuses ("permission denied"): the teacher reads "Zugriff verweigert",
// never "nicht gefunden", and the last server message is the server's answer to that
// request, not the login's. The files on the server stay as they were.
TEST_F(SftpKanal, ARefusedRequestIsToldAsRefusedWithTheServersAnswer)
{
    GradeServerOptions o;
    o.sftpVerboten = {QStringLiteral("rename"), QStringLiteral("posix-rename"), QStringLiteral("remove")};
    starten(o);
    const QByteArray alt = zufallsDaten(3000, 4);
    gs.files().putFile(QStringLiteral("key/MUE.pkr"), alt);
    schreibeDatei(u.lokal(QStringLiteral("MUE.pkr")), zufallsDaten(2000, 5));
    const struct {
        const char* was;
        std::function<bool()> tun;
        const char* aktion; // the dialog's instruction begins so
    } faelle[] = {
        {"rename", [&] { return con.RFileRename(QStringLiteral("key"), QStringLiteral("MUE.pkr"), QStringLiteral("MUE.alt")); },
         "Serverdatei umbenennen: "},
        {"delete", [&] { return con.RFileDelete(QStringLiteral("key"), QStringLiteral("MUE.pkr")); }, "Serverdatei löschen: "},
        {"key upload over the old key",
         [&] {
             return con.RFileUpload(1, 0, QStringLiteral("key"), u.lokal(QStringLiteral("MUE.pkr")), QStringLiteral("MUE.pkr"),
                                    false, true);
         },
         "Upload: "},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        u.vergiss();
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(f.tun());
        ASSERT_EQ(u.dialogs.shown().size(), 1);
        const auto& d = u.dialogs.shown()[0];
        EXPECT_TRUE(d.instruction.startsWith(QString::fromUtf8(f.aktion))) << d.instruction.toStdString();
        EXPECT_TRUE(d.raw.content.startsWith(QStringLiteral("Fehlermeldung:\rZugriff verweigert"))) << d.raw.content.toStdString();
        EXPECT_FALSE(d.raw.content.contains(QStringLiteral("nicht gefunden"))) << d.raw.content.toStdString();
        EXPECT_FALSE(d.raw.content.contains(QStringLiteral("Authentifikation"))) << d.raw.content.toStdString();
        EXPECT_TRUE(con.LetzteServerNachricht.startsWith(QStringLiteral("SFTP-Status 3: ")))
            << con.LetzteServerNachricht.toStdString();
        EXPECT_TRUE(d.raw.content.endsWith(QStringLiteral("\r\r") + con.LetzteServerNachricht));
        EXPECT_TRUE(u.serverZeilen.contains(QStringLiteral("SFTP: <<<") + con.LetzteServerNachricht));
        EXPECT_EQ(gs.files().readFile(QStringLiteral("key/MUE.pkr")), alt);
    }
}

} // namespace
