// Downloads from the grade server: the grade files of the section with the open one
// skipped, the current grade file with its questions and the backup before it is
// overwritten, the class overviews, and names from a listing that would leave the grade
// folder.
#include "core/data/notendatei.h"
#include "core/protect/cryptutils.h"
#include "exchange/serverdownload.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "transfertest.h"

using namespace wlq;
using namespace wlqtest;

namespace {

const QDateTime kFrueher(QDate(2025, 9, 1), QTime(7, 30, 0));
const QDateTime kMitte(QDate(2025, 10, 1), QTime(12, 0, 0));
const QDateTime kSpaeter(QDate(2025, 11, 3), QTime(16, 45, 10));

void setzeDatum(const QString& datei, const QDateTime& datum)
{
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(datum, QFileDevice::FileModificationTime));
}

class ServerDownload : public ::testing::TestWithParam<ServerArt> {
protected:
    void SetUp() override
    {
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(GetParam(), &fehler, optionen())) << fehler.toStdString();
        Clock::setFixed(QDateTime(QDate(2026, 1, 12), QTime(10, 15, 0)));
        // Known dates: the local grade file in the middle, the server's copies as each case sets.
        setzeDatum(t.rzt, kMitte);
        for (const QString& n : t.serverDateien(QStringLiteral("download")))
            serverDatum(n, kMitte);
    }
    virtual GradeServerOptions optionen() const { return {}; }
    void serverDatum(const QString& name, const QDateTime& datum)
    {
        const QString rel = QStringLiteral("download/") + name;
        t.gs.files().putFile(rel, t.gs.files().readFile(rel), datum);
    }
    QByteArray server(const QString& name) const { return t.gs.files().readFile(QStringLiteral("download/") + name); }
    // The bulk download with no grade file set: how many the server holds, how many came.
    struct Geladen {
        int anzahl = -1, geladen = -1;
        QString liste;
    };
    Geladen alleOhneNotendatei()
    {
        WLQDat.NotenDateiFN.clear();
        Geladen g;
        DownloadNotendateien(t.con, QStringLiteral("MUE"), g.anzahl, g.liste, g.geladen);
        return g;
    }
    QStringList notenOrdner() const { return QDir(WLQDat.NotenPath).entryList(QDir::Files, QDir::Name); }
    TransferUmgebung t;
};

TEST_P(ServerDownload, GradeFilesOfTheSectionWithTheOpenOneSkipped)
{
    // The server's copy of the open grade file is newer: still never fetched in bulk.
    serverDatum(QStringLiteral("mue_2025_1.rzt"), kSpaeter);
    const QByteArray offen = leseDatei(t.rzt);
    int anzahl = -1, geladen = -1;
    QString liste = QStringLiteral("alt");
    DownloadNotendateien(t.con, QStringLiteral("MUE"), anzahl, liste, geladen);
    EXPECT_EQ(anzahl, 3);
    EXPECT_EQ(geladen, 2);
    EXPECT_EQ(liste, QStringLiteral("mue_2025_1_kurs.rzt,mue_2025_1_nachtrag.rzt"));
    EXPECT_EQ(leseDatei(t.rzt), offen);
    for (const QString& n : {QStringLiteral("mue_2025_1_kurs.rzt"), QStringLiteral("mue_2025_1_nachtrag.rzt")}) {
        EXPECT_EQ(leseDatei(WLQDat.NotenPath + n), server(n)) << n.toStdString();
        EXPECT_EQ(QFileInfo(WLQDat.NotenPath + n).lastModified(), kMitte) << "the server's date is kept";
    }
    // Another teacher's file and one of an earlier section stay on the server.
    EXPECT_EQ(notenOrdner(), QStringList({QStringLiteral("MUE_7a_2025_1.kd"), QStringLiteral("mue_2025_1.rzt"),
                                          QStringLiteral("mue_2025_1_kurs.rzt"), QStringLiteral("mue_2025_1_nachtrag.rzt")}));

    // Again: nothing newer on the server, nothing fetched; one newer file is.
    serverDatum(QStringLiteral("mue_2025_1_kurs.rzt"), kSpaeter);
    DownloadNotendateien(t.con, QStringLiteral("MUE"), anzahl, liste, geladen);
    EXPECT_EQ(anzahl, 3);
    EXPECT_EQ(geladen, 1);
    EXPECT_EQ(liste, QStringLiteral("mue_2025_1_kurs.rzt"));

    // No grade file set: the local one is fetched too when the server's is newer.
    WLQDat.NotenDateiFN.clear();
    DownloadNotendateien(t.con, QStringLiteral("MUE"), anzahl, liste, geladen);
    EXPECT_EQ(geladen, 1);
    EXPECT_EQ(liste, QStringLiteral("mue_2025_1.rzt"));
    EXPECT_EQ(leseDatei(t.rzt), server(QStringLiteral("mue_2025_1.rzt")));
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty());
}

TEST_P(ServerDownload, ClassOverviewsWhenNewer)
{
    const QString kd = QStringLiteral("MUE_7a_2025_1.kd");
    const QString lokal = WLQDat.NotenPath + kd;
    setzeDatum(lokal, kMitte);
    EXPECT_FALSE(DownloadKlassenUebersichten(t.con, QStringLiteral("MUE"))) << "none newer: none tried";
    EXPECT_NE(leseDatei(lokal), server(kd));
    serverDatum(kd, kSpaeter);
    EXPECT_TRUE(DownloadKlassenUebersichten(t.con, QStringLiteral("MUE")));
    EXPECT_EQ(leseDatei(lokal), server(kd));
    EXPECT_EQ(QFileInfo(lokal).lastModified(), kSpaeter);
}

TEST_P(ServerDownload, CurrentGradeFileAsksAndIsBackedUpBeforeItIsOverwritten)
{
    const QString name = QStringLiteral("mue_2025_1.rzt");
    const QByteArray lokal = leseDatei(t.rzt);
    const QString titel = GetLernabschnittText();
    constexpr int kEnter = -1;
    struct Fall {
        const char* was;
        QDateTime serverDatum;
        QList<int> antworten;
        bool sicherungKlappt;
        bool ergebnis, ueberschrieben;
        QString frage1; // content of the first question ('' none)
    } faelle[] = {
        {"older on the server, Nein", kFrueher, {mrNo}, true, false, false,
         QStringLiteral("lokale Datei vom 01.10.2025 12:00:00\rDatei auf dem Server vom 01.09.2025 07:30:00\r"
                        "Datei auf dem Server ist älter!\r\rTrotzdem herunterladen?")},
        {"newer on the server, overwrite declined", kSpaeter, {mrNo}, true, false, false,
         QStringLiteral("Überschreiben der lokalen Notendatei vom 01.10.2025 12:00:00\rdurch die Notendatei auf dem "
                        "Server vom 03.11.2025 16:45:10\r\rHinweis: Überschriebene Datei wird automatisch gesichert")},
        // Enter takes the default button: "Nein", never the overwrite.
        {"older on the server, Enter", kFrueher, {kEnter}, true, false, false, QString()},
        {"newer on the server, Enter", kSpaeter, {kEnter}, true, false, false, QString()},
        {"newer, backup fails: not overwritten", kSpaeter, {mrYes, mrOK}, false, false, false, QString()},
        {"older, Ja twice: backed up and overwritten", kFrueher, {mrYes, mrYes, mrOK}, true, true, true, QString()},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        schreibeDatei(t.rzt, lokal);
        setzeDatum(t.rzt, kMitte);
        serverDatum(name, f.serverDatum);
        t.u.vergiss();
        t.ablauf.clear();
        for (int a : f.antworten)
            if (a == kEnter)
                t.u.dialogs.enter();
            else
                t.u.dialogs.answer(a);
        ServerFenster fenster = t.fenster();
        const bool sicherungKlappt = f.sicherungKlappt;
        fenster.notendateiSichern = [&, sicherungKlappt](const QString& datei) {
            t.ablauf << QStringLiteral("sichern ") + QFileInfo(datei).fileName();
            return sicherungKlappt && SichereNotendateiLokal(datei);
        };
        EXPECT_EQ(DownloadNotendatei(t.con, fenster), f.ergebnis);
        const auto& shown = t.u.dialogs.shown();
        ASSERT_EQ(shown.size(), f.antworten.size());
        EXPECT_EQ(shown[0].title, titel);
        EXPECT_EQ(shown[0].instruction, QStringLiteral("Bitte Download der Notendatei bestätigen"));
        EXPECT_EQ(shown[0].defaultResult, mrNo);
        if (!f.frage1.isEmpty()) {
            EXPECT_EQ(shown[0].raw.content, f.frage1);
        }
        EXPECT_EQ(leseDatei(t.rzt), f.ueberschrieben ? server(name) : lokal);
        if (f.ueberschrieben) {
            EXPECT_EQ(t.ablauf, QStringList({QStringLiteral("schliessen"), QStringLiteral("sichern ") + name,
                                             QStringLiteral("panel Lade Notendatei vom Server - Bitte warten ..."),
                                             QStringLiteral("panel aus")}));
            EXPECT_EQ(shown.last().instruction, QStringLiteral("Download Notendatei"));
            EXPECT_TRUE(shown.last().raw.content.startsWith(QStringLiteral("Notendatei erfolgreich vom Server geladen:\r")));
            EXPECT_EQ(QFileInfo(t.rzt).lastModified(), kFrueher);
            // The backup holds the teacher's file as it was.
            const QStringList sicherungen = QDir(WLQDat.ArchivPath).entryList({QStringLiteral("mue_2025_1_*.rzt")});
            ASSERT_EQ(sicherungen.size(), 1);
            EXPECT_EQ(leseDatei(WLQDat.ArchivPath + sicherungen[0]), lokal);
            EXPECT_TRUE(QString::fromLatin1(t.gs.files().readFile(QStringLiteral("prot.dat")))
                            .contains(QStringLiteral(": Download: Notendatei: mue_2025_1.rzt")));
        } else if (f.antworten.size() == 2) {
            EXPECT_EQ(shown.last().raw.content,
                      QStringLiteral("Die lokale Notendatei konnte nicht gesichert werden;\rsie wird nicht überschrieben."));
            EXPECT_EQ(t.schaltungen.mid(t.schaltungen.size() - 2), QList<bool>({false, true}));
        } else {
            EXPECT_FALSE(t.ablauf.contains(QStringLiteral("schliessen"))) << "declined: the file stays open";
        }
    }

    // Not on the server.
    QFile::remove(t.gs.files().root() + QStringLiteral("/download/") + name);
    const QByteArray vorher = leseDatei(t.rzt);
    t.u.vergiss();
    t.u.dialogs.answer(mrOK);
    EXPECT_FALSE(DownloadNotendatei(t.con, t.fenster()));
    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    EXPECT_EQ(t.u.dialogs.shown()[0].raw.content,
              QStringLiteral("Keine Notendatei:\r") + t.rzt + QStringLiteral("\rauf dem Server vorhanden!"));
    EXPECT_EQ(leseDatei(t.rzt), vorher);
}

// The server's copy of the teacher's grade file is one the teacher cannot open: the local
// file stays byte for byte, the download is removed, the teacher is told why in German and
// finds the grade file open again; the bulk download leaves it alone just the same.
TEST_P(ServerDownload, AGradeFileTheTeacherCannotOpenNeverReplacesTheLocalOne)
{
    const QString name = QStringLiteral("mue_2025_1.rzt");
    const QString plain = t.u.dir + QStringLiteral("/plain.mdb");
    ASSERT_TRUE(pgp::decryptFile(t.rzt, plain, GetSecretKeyDatei(), kLehrerPassphrase).ok);
    const QString fremd = t.u.dir + QStringLiteral("/fremd.rzt");
    ASSERT_TRUE(pgp::encryptFile(plain, fremd, WLQDat.KeyPath + QStringLiteral("schule.pkr"), name,
                                 QDateTime::currentDateTimeUtc())
                    .ok);
    const struct {
        const char* was;
        QByteArray server;
        QString grund;
    } faelle[] = {
        {"encrypted for the school's key", leseDatei(fremd),
         QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt.")},
        {"no OpenPGP message", QByteArray("kaputt"), QStringLiteral("Die Datei ist keine verschlüsselte Notendatei.")},
    };
    const QByteArray lokal = leseDatei(t.rzt);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        const QStringList ordner = QDir(WLQDat.NotenPath).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        t.gs.files().putFile(QStringLiteral("download/") + name, f.server, kSpaeter);
        t.u.vergiss();
        t.ablauf.clear();
        WLQDat.IsOpenDBRZT = true;
        t.u.dialogs.answer(mrYes).answer(mrOK);
        EXPECT_FALSE(DownloadNotendatei(t.con, t.fenster()));
        ASSERT_EQ(t.u.dialogs.shown().size(), 2);
        const auto& meldung = t.u.dialogs.last();
        EXPECT_EQ(meldung.instruction, QStringLiteral("Download Notendatei"));
        EXPECT_TRUE(meldung.raw.content.startsWith(QStringLiteral("Die Notendatei vom Server wurde NICHT übernommen:\r")))
            << meldung.raw.content.toStdString();
        EXPECT_TRUE(meldung.raw.content.contains(f.grund)) << meldung.raw.content.toStdString();
        EXPECT_EQ(leseDatei(t.rzt), lokal);
        EXPECT_EQ(QFileInfo(t.rzt).lastModified(), kMitte);
        EXPECT_EQ(QDir(WLQDat.NotenPath).entryList(QDir::Files | QDir::Hidden, QDir::Name), ordner)
            << "the download is gone";
        EXPECT_EQ(t.ablauf.last(), QStringLiteral("oeffnen ") + name) << "open again as before";
        EXPECT_TRUE(t.aktionenAn);

        // In bulk, with no grade file set, it is not taken either.
        const QString gesetzt = WLQDat.NotenDateiFN;
        WLQDat.NotenDateiFN.clear();
        int anzahl = -1, geladen = -1;
        QString liste;
        DownloadNotendateien(t.con, QStringLiteral("MUE"), anzahl, liste, geladen);
        WLQDat.NotenDateiFN = gesetzt;
        EXPECT_FALSE(liste.contains(name)) << liste.toStdString();
        EXPECT_EQ(leseDatei(t.rzt), lokal);
        EXPECT_FALSE(QFileInfo::exists(WLQDat.NotenPath + QStringLiteral(".wlq_download.rzt")));
    }
}

TEST_P(ServerDownload, ActionWithoutGradeFileFetchesAllAndOffersTheChoice)
{
    WLQDat.NotenDateiFN.clear();
    QFile::remove(t.rzt);
    // Three of the section on the server, none here: "3 von 3", then the pick list (which
    // has no window here: cancelled, and said so).
    t.u.dialogs.answer(mrOK).answer(mrOK);
    Action_NotendateiDownloadExecute(t.con, t.fenster());
    const auto& shown = t.u.dialogs.shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].instruction, QStringLiteral("Download: 3 von 3 Notendateien"));
    EXPECT_EQ(shown[1].instruction, QStringLiteral("Keine Notendatei gewählt!"));
    EXPECT_TRUE(QFileInfo::exists(t.rzt));
    EXPECT_EQ(t.ablauf.first(), QStringLiteral("panel Der Download wird gestartet - Bitte warten ..."));
    EXPECT_EQ(t.ablauf.last(), QStringLiteral("panel aus"));
    EXPECT_TRUE(t.klassenUebersichtKnopf);
}

// "Download" with no grade file set against a server whose folder "download" the teacher
// may not read (550): one message that says the folder could not be read and why, never
// "Keine Notendatei(en) auf Notenserver", and no dialog for each failed listing.
TEST(ServerDownloadFehler, AListingThatFailsIsNotAFolderWithoutGradeFiles)
{
    TransferUmgebung t;
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    GradeServerOptions o;
    o.permDirs = {QStringLiteral("download=e")};
    ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler, o)) << fehler.toStdString();
    WLQDat.NotenDateiFN.clear();
    t.u.dialogs.answer(mrOK);
    Action_NotendateiDownloadExecute(t.con, t.fenster());
    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    const auto& d = t.u.dialogs.last();
    EXPECT_EQ(d.instruction, QStringLiteral("Download NICHT erfolgreich"));
    EXPECT_TRUE(d.raw.content.startsWith(QStringLiteral("Die Notendateien auf dem Notenserver konnten nicht gelesen "
                                                        "werden.\r\rFehlermeldung:\rVerzeichnis lesen: ")))
        << d.raw.content.toStdString();
    EXPECT_TRUE(d.raw.content.contains(QStringLiteral("550"))) << d.raw.content.toStdString();
    EXPECT_EQ(t.ablauf.last(), QStringLiteral("panel aus"));
}

INSTANTIATE_TEST_SUITE_P(Server, ServerDownload, ::testing::Values(ServerArt::FtpsExplizit, ServerArt::SftpPasswort),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

// A server whose listing of "download" carries names that would leave the grade folder
// (a real folder cannot hold them; the test server's file system adds them).
class FeindlicheNamen : public ServerDownload {
protected:
    GradeServerOptions optionen() const override
    {
        GradeServerOptions o;
        o.hostile = true;
        return o;
    }
};

TEST_P(FeindlicheNamen, AreRefusedAndNothingLandsOutsideTheGradeFolder)
{
    const Geladen g = alleOhneNotendatei();
    EXPECT_EQ(g.anzahl, 3) << "only the three real files of the section";
    EXPECT_FALSE(g.liste.contains(QLatin1Char('/')));
    const QString daten = t.daten;
    EXPECT_FALSE(QFileInfo::exists(daten + QStringLiteral("/mue_2025_1_flucht.rzt")));
    EXPECT_FALSE(QFileInfo::exists(WLQDat.NotenPath + QStringLiteral("unter")));
    EXPECT_GE(t.u.fehlerAktionen.filter(QStringLiteral("unzulässiger Dateiname")).size(), 2)
        << t.u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, FeindlicheNamen, ::testing::Values(ServerArt::Ftp),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

// A name longer than a local file name may be (255 bytes) is left out of the listing with
// a note in the log: it is never asked for, and the other files of the section still come.
class ZuLangeNamen : public ServerDownload {
protected:
    GradeServerOptions optionen() const override
    {
        GradeServerOptions o;
        o.fake = {QStringLiteral("download/") + langerName() + QStringLiteral("=10")};
        return o;
    }

public:
    static QString langerName() { return QStringLiteral("mue_2025_1_") + QString(280, QLatin1Char('x')) + QStringLiteral(".rzt"); }
};

TEST_P(ZuLangeNamen, AreSkippedWithANoteAndNeverRequested)
{
    const Geladen g = alleOhneNotendatei();
    EXPECT_EQ(g.anzahl, 3) << "only the three real files of the section";
    EXPECT_EQ(g.geladen, 2) << "the two the teacher does not have yet";
    EXPECT_FALSE(t.gs.serverLog().contains(QString(280, QLatin1Char('x')))) << "never requested";
    const QStringList notiz = t.u.fehlerAktionen.filter(QStringLiteral("Dateiname länger als 255 Bytes vom Server übergangen"));
    // One note for every listing of the folder.
    ASSERT_FALSE(notiz.isEmpty()) << t.u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
    for (const QString& n : notiz)
        EXPECT_TRUE(n.contains(langerName())) << n.toStdString();
    EXPECT_TRUE(t.u.dialogs.shown().isEmpty()) << t.u.dialogs.last().content.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Server, ZuLangeNamen, ::testing::Values(ServerArt::Ftp),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

} // namespace
