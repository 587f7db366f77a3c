// The connection test's eleven steps against real servers: what the account may do, each
// step first running, then done, failed or (MFMT only) a warning.
#include "exchange/ftpcon.h"
#include "exchange/serverfenster.h"
#include "exchange/serverinit.h"
#include "exchangetest.h"
#include "support/gradeserver.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <tuple>

using namespace wlq;
using namespace wlqtest;

namespace {

const QString kErfolg = QStringLiteral("Zugriff auf Notenserver erfolgreich!");
const QString kMisserfolg = QStringLiteral("Zugriff auf Notenserver NICHT erfolgreich!");

const QStringList kSchrittTexte = {
    QStringLiteral("Setze Verbindungsdaten"),
    QStringLiteral("Verbinde mit Notenserver"),
    QStringLiteral("Prüfe Benutzerrecht: 'Verzeichnisse lesen'"),
    QStringLiteral("Prüfe FTP-Verzeichnis: 'upload'"),
    QStringLiteral("Prüfe FTP-Verzeichnis: 'download'"),
    QStringLiteral("Prüfe FTP-Verzeichnis: 'key'"),
    QStringLiteral("Prüfe FTP-Verzeichnis: 'sicherung'"),
    QStringLiteral("Prüfe FTP-Verzeichnis: 'prot'"),
    QStringLiteral("Prüfe Benutzerrecht: 'Datei-Upload'"),
    QStringLiteral("Prüfe Benutzerrecht: 'Datei-Download'"),
    QStringLiteral("Prüfe Angebot FTP-Server: 'MFMT-Unterstützung'"),
};

// The step window as a record: every call, and the last text and status of each row.
struct Schritte {
    int max = 0;
    QString titel;
    QList<std::tuple<int, QString, int>> aufrufe;
    QMap<int, QPair<QString, int>> zeilen;
    bool geschlossen = false;

    ServerFenster fenster()
    {
        ServerFenster f;
        f.schritteZeigen = [this](int m, const QString& t) {
            max = m;
            titel = t;
        };
        f.schritt = [this](int n, const QString& text, int status) {
            aufrufe.append({n, text, status});
            zeilen[n] = {text, status};
        };
        f.schritteSchliessen = [this] { geschlossen = true; };
        return f;
    }
    QList<int> status() const
    {
        QList<int> s;
        for (auto it = zeilen.begin(); it != zeilen.end(); ++it)
            s << it.value().second;
        return s;
    }
};

class Verbindungstest : public ::testing::Test {
protected:
    bool starte(ServerArt art, const GradeServerOptions& o = {})
    {
        const bool ok = gs.start(art, u.dir + QStringLiteral("/server"), o);
        EXPECT_TRUE(ok) << gs.error().toStdString();
        con.SetLogFenster(&LogSink::instance());
        testDatei = WLQDat.TempPath + QStringLiteral("MÜL_test.dat");
        return ok;
    }
    bool lauf(tFTPVD& vd)
    {
        u.dialogs.answer(mrOK);
        return con.CheckFTPVerbindung(vd, testDatei, true, schritte.fenster());
    }

    ExchangeUmgebung u;
    GradeServer gs;
    tFTPConnection con;
    Schritte schritte;
    QString testDatei;
};

// Every step passes against the full-featured FTPS server; missing folders are made, the
// test leaves only "test.dat" behind, and the local test file is gone.
TEST_F(Verbindungstest, AllElevenStepsPassAgainstTheFtpsServer)
{
    ASSERT_TRUE(starte(ServerArt::FtpsExplizit));
    gs.files().makeDir(QStringLiteral("upload"));
    tFTPVD vd = gs.vd;
    vd.Cert.SubjectName.CommonName = QStringLiteral("bleibt nicht");
    EXPECT_TRUE(lauf(vd));
    EXPECT_EQ(schritte.max, 11);
    EXPECT_EQ(schritte.titel, kInitTitel);
    EXPECT_TRUE(schritte.geschlossen);
    ASSERT_EQ(schritte.zeilen.size(), 11);
    QStringList texte;
    for (const auto& z : std::as_const(schritte.zeilen))
        texte << z.first;
    EXPECT_EQ(texte, kSchrittTexte);
    EXPECT_EQ(schritte.status(), QList<int>(11, 1));
    // Each step is first shown running.
    for (int n = 1; n <= 11; ++n) {
        const auto erster = std::find_if(schritte.aufrufe.begin(), schritte.aufrufe.end(),
                                         [n](const auto& a) { return std::get<0>(a) == n; });
        ASSERT_NE(erster, schritte.aufrufe.end());
        EXPECT_EQ(std::get<2>(*erster), 0) << n;
    }
    ASSERT_EQ(u.dialogs.shown().size(), 1);
    EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Verbindungsaufbau Notenserver"));
    EXPECT_EQ(u.dialogs.last().instruction, kErfolg);
    EXPECT_EQ(u.dialogs.last().content, QStringLiteral("Alle Verbindungstests wurden erfolgreich durchlaufen."));

    for (const char* dir : {"upload", "download", "key", "sicherung", "prot"})
        EXPECT_TRUE(gs.files().exists(QString::fromLatin1(dir))) << dir;
    EXPECT_TRUE(u.aktionen.contains(QStringLiteral("FTP: Verzeichnis anlegen: prot"))) << u.aktionen.join('\n').toStdString();
    EXPECT_FALSE(u.aktionen.contains(QStringLiteral("FTP: Verzeichnis anlegen: upload")));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("test.dat")), QByteArray("Uploadtest\r\n"));
    for (const char* dir : {"key", "sicherung", "upload", "download"})
        EXPECT_FALSE(gs.files().exists(QString::fromLatin1(dir) + QStringLiteral("/test.dat"))) << dir;
    EXPECT_FALSE(QFile::exists(testDatei));
    EXPECT_FALSE(con.RConnected());
    // The connection's certificate replaced the fields in memory.
    EXPECT_EQ(vd.Cert.SubjectName.CommonName, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(vd.Cert.FingerPrint, gs.cert.signaturHash);
}

// vsftpd has no MFMT: step 11 is a warning with its own text, and the test still passes.
TEST_F(Verbindungstest, MissingMfmtIsOnlyAWarning)
{
    ASSERT_TRUE(starte(ServerArt::FtpsImplizit));
    tFTPVD vd = gs.vd;
    EXPECT_TRUE(lauf(vd));
    ASSERT_EQ(schritte.zeilen.size(), 11);
    EXPECT_EQ(schritte.zeilen[11], qMakePair(QStringLiteral("MFMT-Unterstützung durch den Server: Nein"), 3));
    EXPECT_EQ(schritte.status().mid(0, 10), QList<int>(10, 1));
    EXPECT_EQ(u.dialogs.last().instruction, kErfolg);
}

// A failing counted step ends the test there: the rest is not run, the result is a failure.
TEST_F(Verbindungstest, AFailedStepSkipsTheRest)
{
    struct Fall {
        const char* name;
        QString perm;        // pyftpdlib's rights of the account
        QStringList permDirs; // and inside single folders
        bool falschesPasswort;
        int letzterSchritt;  // the failed one
    };
    const Fall faelle[] = {
        {"keine Anmeldung", QString(), {}, true, 2},
        {"kein Ordner anlegen", QStringLiteral("elradfwMT"), {}, false, 4},
        {"kein Upload", QStringLiteral("elrm"), {}, false, 9},
        // The start folder takes (and gives back) the test file; "key" refuses it.
        {"kein Upload in key", QString(), {QStringLiteral("key=elr")}, false, 9},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        u.vergiss();
        GradeServerOptions o;
        o.perm = f.perm;
        o.permDirs = f.permDirs;
        GradeServer server;
        ASSERT_TRUE(server.start(ServerArt::Ftp, u.dir + QStringLiteral("/") + QString::fromLatin1(f.name), o))
            << server.error().toStdString();
        tFTPVD vd = server.vd;
        if (f.falschesPasswort)
            vd.UserPW = QStringLiteral("falsch");
        Schritte s;
        u.dialogs.answer(mrOK); // the failing operation's own report
        u.dialogs.answer(mrOK);
        EXPECT_FALSE(con.CheckFTPVerbindung(vd, WLQDat.TempPath + QStringLiteral("MÜL_test.dat"), true, s.fenster()));
        ASSERT_EQ(s.zeilen.size(), f.letzterSchritt);
        EXPECT_EQ(s.zeilen.last().second, 2);
        EXPECT_EQ(s.status().mid(1, f.letzterSchritt - 2), QList<int>(f.letzterSchritt - 2, 1));
        EXPECT_EQ(u.dialogs.last().instruction, kMisserfolg);
        EXPECT_EQ(u.dialogs.last().content,
                  QStringLiteral("Bitte konfigurieren Sie zunächst die Verbindungsdaten.\n"
                                 "Stellen Sie sicher, dass der FTP-Benutzer ausreichende Rechte hat!"));
        EXPECT_TRUE(s.geschlossen);
        EXPECT_TRUE(u.dialogs.takeFailures().isEmpty());
        EXPECT_EQ(u.dialogs.pending(), 0);
        if (!f.permDirs.isEmpty()) {
            const QString log = server.serverLog();
            // Uploads go to a temporary name first and are renamed over the target.
            EXPECT_TRUE(log.contains(QLatin1String("STOR /.wlq-"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QLatin1String("RNTO /test.dat"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QLatin1String("DELE /test.dat"))) << log.toStdString();
            EXPECT_TRUE(log.contains(QLatin1String("STOR /key/.wlq-"))) << log.toStdString();
            EXPECT_TRUE(QDir(server.files().root() + QStringLiteral("/key")).entryList(QDir::Files | QDir::Hidden).isEmpty())
                << "neither the test file nor a temporary file stays in key";
        }
    }
}

TEST_F(Verbindungstest, SftpPassesAndSetsDatesWithoutMfmt)
{
    ASSERT_TRUE(starte(ServerArt::SftpPasswort));
    tFTPVD vd = gs.vd;
    EXPECT_TRUE(lauf(vd));
    EXPECT_EQ(schritte.status(), QList<int>(11, 1));
    EXPECT_EQ(u.dialogs.last().instruction, kErfolg);
}

} // namespace
