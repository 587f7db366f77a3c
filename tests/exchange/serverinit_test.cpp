// The server initialisation: the eight steps against the sample's server tree, the first run
// that exchanges the keys, a failed section download that ends the run in red with a failure
// message, the key conflict, a different school key that needs the teacher's word, and
// servers whose listings or transfers fail: the run ends in one message that names the
// failed steps, never in a success text.
#include "core/data/lookups.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "exchange/serverinit.h"
#include "shared/clock.h"
#include "transfertest.h"

using namespace wlq;
using namespace wlqtest;

namespace {

const QDateTime kMitte(QDate(2025, 10, 1), QTime(12, 0, 0));
const QDateTime kSpaeter(QDate(2025, 11, 3), QTime(16, 45, 10));

void setzeDatum(const QString& datei, const QDateTime& datum)
{
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(datum, QFileDevice::FileModificationTime));
}

// gpg's fingerprint of the first key in a ring.
QString gpgFingerprint(const QString& ring)
{
    Gpg gpg;
    const Gpg::Run r = gpg.run({QStringLiteral("--with-colons"), QStringLiteral("--show-keys"), ring});
    for (const QString& z : QString::fromUtf8(r.out).split(QLatin1Char('\n')))
        if (z.startsWith(QLatin1String("fpr:")))
            return z.section(QLatin1Char(':'), 9, 9);
    return QStringLiteral("<kein Fingerabdruck: ") + QString::fromUtf8(r.err) + QLatin1Char('>');
}

class ServerInit : public ::testing::TestWithParam<ServerArt> {
protected:
    void SetUp() override
    {
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(GetParam(), &fehler)) << fehler.toStdString();
        Clock::setFixed(QDateTime(QDate(2026, 1, 12), QTime(10, 15, 0)));
        // Local files in the middle; on the server the same date, the lists and the class
        // overview newer (so they are fetched), the grade files as the sample made them.
        for (const QString& d : QDir(WLQDat.NotenPath).entryList(QDir::Files))
            setzeDatum(WLQDat.NotenPath + d, kMitte);
        for (const QString& d : QDir(WLQDat.IniPath).entryList({QStringLiteral("*.csv")}, QDir::Files))
            setzeDatum(WLQDat.IniPath + d, kMitte);
        setzeDatum(WLQDat.PubKeySchuleFN, kMitte);
        for (const QString& n : t.serverDateien(QStringLiteral("download")))
            serverDatum(QStringLiteral("download/") + n, n.endsWith(QLatin1String(".kd")) ? kSpaeter : kMitte);
        for (const QString& n : t.serverDateien(QString()))
            serverDatum(n, n.endsWith(QLatin1String(".csv")) ? kSpaeter : kMitte);
    }
    void serverDatum(const QString& rel, const QDateTime& datum)
    {
        t.gs.files().putFile(rel, t.gs.files().readFile(rel), datum);
    }
    QStringList schrittTexte() const
    {
        QStringList l;
        for (const auto& s : t.schritte)
            l << QStringLiteral("%1 %2").arg(s.status).arg(s.text);
        return l;
    }
    TransferUmgebung t;
};

TEST_P(ServerInit, EightStepsAllGreenAgainstTheSampleTree)
{
    t.u.dialogs.answer(mrOK);
    Action_NotenServerConnectExecute(t.con, t.fenster());
    EXPECT_EQ(t.schrittTitel, QStringLiteral("Initialisierung: Zugriff auf Notenserver"));
    EXPECT_EQ(schrittTexte(), QStringList({
                                  QStringLiteral("1 Setze Verbingungsdaten"),
                                  QStringLiteral("1 Verbinde mit Notenserver"),
                                  QStringLiteral("1 Lese Lernabschnittsdaten vom Notenserver"),
                                  QStringLiteral("1 Download: 2 von 3 Notendateien"),
                                  QStringLiteral("1 Überprüfe öffentlichen Schlüssel der Schule"),
                                  QStringLiteral("1 Upload des öffentlichen Schlüssels des Benutzers"),
                                  QStringLiteral("1 Download Klassenübersichtsdatei(en)"),
                                  QStringLiteral("1 Überprüfe sonstige Dateien"),
                              }));
    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    EXPECT_EQ(t.u.dialogs.shown()[0].title, QStringLiteral("Verbindungsaufbau Notenserver"));
    EXPECT_EQ(t.u.dialogs.shown()[0].instruction, QStringLiteral("Zugriff auf Notenserver erfolgreich"));
    EXPECT_EQ(t.u.dialogs.shown()[0].raw.content, QStringLiteral("Daten wurden erfolgreich ausgetauscht!"));
    // The teacher's key went to "key"; the lists came in text mode and were read again.
    EXPECT_EQ(t.gs.files().readFile(QStringLiteral("key/MUE.pkr")), leseDatei(GetPublicKeyDatei()));
    EXPECT_TRUE(leseDatei(WLQDat.IniPath + QStringLiteral("kompetenzen7.csv")).contains("; Stand des Notenservers"));
    EXPECT_TRUE(WLQDat.slASVBem.join(QLatin1Char('\n')).contains(QStringLiteral("Arbeitet gern im Team")));
    EXPECT_TRUE(t.klassenUebersichtKnopf);
    EXPECT_EQ(t.schaltungen, QList<bool>({false, true}));
    EXPECT_TRUE(t.ablauf.contains(QStringLiteral("statusbar")));
    EXPECT_TRUE(QString::fromLatin1(t.gs.files().readFile(QStringLiteral("prot.dat")))
                    .contains(QStringLiteral(": Anmeldung am Notenserver")));
}

TEST_P(ServerInit, FirstRunExchangesTheKeys)
{
    t.NeuInst = true;
    QFile::remove(WLQDat.PubKeySchuleFN);
    t.u.dialogs.answer(mrOK);
    Action_NotenServerConnectExecute(t.con, t.fenster());
    EXPECT_EQ(t.schritte[4].text, QStringLiteral("Download des öffentlichen Schlüssels der Schule"));
    EXPECT_EQ(t.schritte[4].status, 1);
    ASSERT_EQ(t.u.dialogs.shown().size(), 1);
    EXPECT_EQ(t.u.dialogs.shown()[0].title, QStringLiteral("Programminitialisierung"));
    EXPECT_EQ(t.u.dialogs.shown()[0].instruction, QStringLiteral("Die Schlüssel wurden ausgetauscht."));
    EXPECT_FALSE(t.NeuInst);
    EXPECT_EQ(leseDatei(WLQDat.PubKeySchuleFN), t.gs.files().readFile(QStringLiteral("schule.pkr")));
    EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Schlüssel der Schule vom Notenserver übernommen: ")));
}

TEST_P(ServerInit, FailedSectionDownloadEndsInRedWithoutSuccessMessage)
{
    t.NeuInst = true;
    QFile::remove(t.gs.files().root() + QStringLiteral("/lernabschnittsdaten.dat"));
    t.u.dialogs.answer(mrOK).answer(mrOK);
    Action_NotenServerConnectExecute(t.con, t.fenster());
    ASSERT_EQ(t.u.dialogs.shown().size(), 2);
    EXPECT_EQ(t.u.dialogs.shown()[0].instruction, QStringLiteral("KEINE Lernabschnittsdaten auf dem Notenserver vorhanden."));
    // The run ends in its failure, which names the step.
    EXPECT_EQ(t.u.dialogs.shown()[1].instruction, QStringLiteral("Zugriff auf Notenserver NICHT erfolgreich"));
    EXPECT_TRUE(t.u.dialogs.shown()[1].raw.content.contains(QStringLiteral("3 Lese Lernabschnittsdaten vom Notenserver")))
        << t.u.dialogs.shown()[1].raw.content.toStdString();
    EXPECT_EQ(t.schritte[2].status, 2);
    EXPECT_TRUE(t.schritte[2].text.startsWith(QStringLiteral("Lese Lernabschnittsdaten vom Notenserver - fehlgeschlagen")));
    for (int n = 3; n < 8; ++n)
        EXPECT_EQ(t.schritte[n].status, -1) << "step " << n + 1 << " never ran";
    EXPECT_TRUE(t.NeuInst) << "the next start tries again";
    EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Initialisierung abgebrochen: Lese Lernabschnittsdaten")));
    EXPECT_FALSE(t.gs.files().exists(QStringLiteral("key/MUE.pkr")));
    EXPECT_EQ(t.schaltungen, QList<bool>({false, true}));
    EXPECT_TRUE(t.ablauf.contains(QStringLiteral("schritte zu")));
}

TEST_P(ServerInit, KeyPairMadeAtStartWhileTheServerHoldsOneIsAConflict)
{
    t.SchluesselPaarErzeugt = true;
    t.gs.files().putFile(QStringLiteral("key/MUE.pkr"), "ein früherer Schlüssel");
    t.u.dialogs.answer(mrOK).answer(mrOK);
    Action_NotenServerConnectExecute(t.con, t.fenster());
    ASSERT_EQ(t.u.dialogs.shown().size(), 2);
    const auto& d = t.u.dialogs.shown()[0];
    EXPECT_EQ(d.title, QStringLiteral("Schlüsselpaar - Konflikt"));
    EXPECT_EQ(d.raw.content, QStringLiteral("Lassen Sie zunächst diesen öffentlichen Schlüssel durch die Systembetreuung "
                                            "vom Notenserver löschen,\r\roder kopieren Sie das zugehörige zuvor erzeugte "
                                            "Schlüsselpaar:\r'MUE.pkr' und 'MUE.skr' nach:\r'")
                                 + WLQDat.KeyPath + QLatin1Char('\''));
    EXPECT_EQ(t.gs.files().readFile(QStringLiteral("key/MUE.pkr")), QByteArray("ein früherer Schlüssel"));
    EXPECT_TRUE(t.SchluesselPaarErzeugt);
}

TEST_P(ServerInit, DifferentSchoolKeyIsTakenOnlyOnJa)
{
    // Another key answers as the school's (here the teacher's own public key), newer.
    const QByteArray bisher = leseDatei(WLQDat.PubKeySchuleFN);
    t.gs.files().putFile(QStringLiteral("schule.pkr"), leseDatei(GetPublicKeyDatei()), kSpaeter);
    const QString fpAlt = gpgFingerprint(WLQDat.PubKeySchuleFN);
    const QString fpNeu = gpgFingerprint(GetPublicKeyDatei());
    ASSERT_NE(fpAlt, fpNeu);
    auto ohneLeer = [](QString s) { return s.remove(QLatin1Char(' ')); };

    // Enter (the default button) must never take a foreign key: it answers "Nein".
    constexpr int kEnter = -1;
    for (const int taste : {kEnter, int(mrNo), int(mrYes)}) {
        SCOPED_TRACE(taste == mrYes ? "Ja" : taste == mrNo ? "Nein" : "Enter");
        const int antwort = taste == kEnter ? int(mrNo) : taste;
        t.u.vergiss();
        if (taste == kEnter)
            t.u.dialogs.enter();
        else
            t.u.dialogs.answer(antwort);
        t.u.dialogs.answer(mrOK);
        Action_NotenServerConnectExecute(t.con, t.fenster());
        ASSERT_EQ(t.u.dialogs.shown().size(), 2);
        const auto& d = t.u.dialogs.shown()[0];
        EXPECT_EQ(d.instruction, QStringLiteral("Der Notenserver bietet einen ANDEREN Schlüssel der Schule an!"));
        EXPECT_EQ(d.defaultResult, mrNo);
        EXPECT_EQ(d.result, antwort);
        const QStringList zeilen = d.raw.content.split(QLatin1Char('\r'));
        ASSERT_GE(zeilen.size(), 4);
        EXPECT_EQ(ohneLeer(zeilen[1]), fpAlt);
        EXPECT_EQ(ohneLeer(zeilen[3]), fpNeu);
        EXPECT_EQ(leseDatei(WLQDat.PubKeySchuleFN), antwort == mrYes ? leseDatei(GetPublicKeyDatei()) : bisher);
        EXPECT_FALSE(QFileInfo::exists(WLQDat.PubKeySchuleFN + QStringLiteral(".neu")));
        EXPECT_TRUE(t.u.aktionsLog().contains(antwort == mrYes ? QStringLiteral("Neuer Schlüssel der Schule übernommen: ")
                                                               : QStringLiteral("Neuer Schlüssel der Schule abgelehnt: ")));
        if (antwort == mrNo)
            setzeDatum(WLQDat.PubKeySchuleFN, kMitte);
    }
}

INSTANTIATE_TEST_SUITE_P(Server, ServerInit, ::testing::Values(ServerArt::FtpsExplizit, ServerArt::SftpPasswort),
                         [](const auto& info) { return serverArtName(info.param).toStdString(); });

// A teacher who closes every dialog with Escape: each is kept
// ("title|instruction|content|detail behind mehr ...").
class EscapeFuerAlles : public DialogService {
public:
    EscapeFuerAlles() : vorher_(installDialogService(this)) {}
    ~EscapeFuerAlles() override { installDialogService(vorher_); }
    EscapeFuerAlles(const EscapeFuerAlles&) = delete;
    EscapeFuerAlles& operator=(const EscapeFuerAlles&) = delete;
    int execute(const TaskDialog& d) override
    {
        gezeigt << DialogDisplayText(d.title) + QLatin1Char('|') + DialogDisplayText(d.instruction) + QLatin1Char('|')
                + DialogDisplayText(d.content) + QLatin1Char('|') + DialogDisplayText(d.expandedText);
        return mrCancel;
    }
    QStringList gezeigt;

private:
    DialogService* vorher_;
};

const QString kNichtErfolgreich = QStringLiteral("Verbindungsaufbau Notenserver|Zugriff auf Notenserver NICHT erfolgreich|");

QStringList statusListe(const TransferUmgebung& t)
{
    QStringList l;
    for (const auto& s : t.schritte)
        l << QString::number(s.status);
    return l;
}

// The listing of "download" fails: the folder is not readable for the teacher (550, the
// commonest fault of a server), or it holds more names than a listing may bring. Steps 4 and
// 7, which read it, end in red; the run ends in one message that names them and the
// listing's error, never in "erfolgreich", and a listing that failed is not reported as a
// folder without grade files.
TEST(ServerInitFehler, AListingThatFailsEndsTheRunInAFailureNamingItsSteps)
{
    const struct {
        const char* was;
        GradeServerOptions optionen;
        QString fehler; // a part of the listing's error
    } faelle[] = {
        {"550 for the folder", [] {
             GradeServerOptions o;
             o.permDirs = {QStringLiteral("download=e")};
             return o;
         }(), QStringLiteral("550")},
        {"more than a million names", [] {
             GradeServerOptions o;
             o.bigListing = {QStringLiteral("download=1000001")};
             return o;
         }(), QStringLiteral("mehr als 1000000 Einträge")},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        TransferUmgebung t;
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler, f.optionen)) << fehler.toStdString();
        EscapeFuerAlles dialoge;
        Action_NotenServerConnectExecute(t.con, t.fenster());

        EXPECT_EQ(dialoge.gezeigt.size(), 1) << dialoge.gezeigt.join(QStringLiteral("\n---\n")).toStdString();
        const QString meldung = dialoge.gezeigt.value(0);
        EXPECT_TRUE(meldung.startsWith(kNichtErfolgreich)) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("Überprüfe Notendatei(en)"))) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("Überprüfe Klassenübersichtsdatei(en)"))) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("Verzeichnis lesen"))) << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(f.fehler)) << meldung.toStdString();
        EXPECT_FALSE(meldung.contains(QStringLiteral("erfolgreich ausgetauscht")));
        EXPECT_FALSE(meldung.contains(QStringLiteral("Kaltor-Notendateien")));
        EXPECT_EQ(statusListe(t), QStringList({"1", "1", "1", "2", "1", "1", "2", "1"}));
        EXPECT_NE(t.schritte[3].text, QStringLiteral("Keine Notendatei(en) auf Notenserver"));
        EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Verzeichnis lesen<br>Fehlermeldung:<br>")))
            << "the error is in the log";
        EXPECT_EQ(t.schaltungen, QList<bool>({false, true}));
        EXPECT_TRUE(t.ablauf.contains(QStringLiteral("schritte zu")));
    }
}

// A login the server refuses: step 2 ends in red, and the run in one message that says no
// exchange is possible and why (before: the login's error, then a second message, and the
// step left running).
TEST(ServerInitFehler, ALoginThatFailsEndsAfterStepTwoInOneMessage)
{
    TransferUmgebung t;
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler)) << fehler.toStdString();
    WLQDat.FTPVD.UserPW = QStringLiteral("falsches-Kennwort");
    EscapeFuerAlles dialoge;
    Action_NotenServerConnectExecute(t.con, t.fenster());
    ASSERT_EQ(dialoge.gezeigt.size(), 1) << dialoge.gezeigt.join(QStringLiteral("\n---\n")).toStdString();
    const QString meldung = dialoge.gezeigt[0];
    EXPECT_TRUE(meldung.startsWith(kNichtErfolgreich + QStringLiteral("Download / Upload von Dateien nicht möglich!")))
        << meldung.toStdString();
    EXPECT_TRUE(meldung.contains(QStringLiteral("  2 Verbinde mit Notenserver"))) << meldung.toStdString();
    EXPECT_TRUE(meldung.contains(QStringLiteral("Verbindungsfehler: "))) << meldung.toStdString();
    EXPECT_EQ(statusListe(t), QStringList({"1", "2", "-1", "-1", "-1", "-1", "-1", "-1"}));
    EXPECT_EQ(t.schaltungen, QList<bool>({false, true}));
}

// Fifty grade files of the section that the listing names and the server will not hand out
// (each SIZE answered with 550): one message at the end, not one per file, which names the
// step and the first errors; every error is in the log.
TEST(ServerInitFehler, TheErrorsOfOneRunAreGatheredIntoOneMessage)
{
    TransferUmgebung t;
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler)) << fehler.toStdString();
    const QStringList namen = t.verweigerteNotendateien(50);
    ASSERT_EQ(namen.size(), 50);
    EscapeFuerAlles dialoge;
    Action_NotenServerConnectExecute(t.con, t.fenster());

    ASSERT_EQ(dialoge.gezeigt.size(), 1) << dialoge.gezeigt.mid(0, 3).join(QStringLiteral("\n---\n")).toStdString();
    const QString meldung = dialoge.gezeigt[0];
    EXPECT_TRUE(meldung.startsWith(kNichtErfolgreich)) << meldung.toStdString();
    EXPECT_TRUE(meldung.contains(QStringLiteral("Überprüfe Notendatei(en)"))) << meldung.toStdString();
    EXPECT_TRUE(meldung.contains(namen.first())) << meldung.toStdString();
    EXPECT_FALSE(meldung.contains(namen.last())) << "the message is bounded";
    EXPECT_TRUE(meldung.contains(QStringLiteral("weitere Fehler"))) << meldung.toStdString();
    EXPECT_EQ(t.schritte[3].status, 2);
    EXPECT_EQ(statusListe(t), QStringList({"1", "1", "1", "2", "1", "1", "1", "1"}));
    const QString log = t.u.aktionsLog();
    for (const QString& n : namen)
        EXPECT_TRUE(log.contains(QStringLiteral("/download/") + n + QStringLiteral(" -> "))) << n.toStdString();
    EXPECT_EQ(t.u.fehlerAktionen.filter(QStringLiteral("FTP: Download: ")).size(), 50)
        << t.u.fehlerAktionen.join(QLatin1Char('\n')).toStdString();
}

// The line "Anmeldung am Notenserver" does not reach the server protocol: appended to
// "prot.dat" in the start folder, which the server does not let the teacher write, or written
// whole into "prot", which it does not let her write either. Both ways alike: the run goes on
// with every other step, step 2 ends in red and says why, and the run ends in one message
// that names it, never in "erfolgreich".
TEST(ServerInitFehler, AProtocolLineThatDoesNotReachTheServerFailsStepTwoInBothWays)
{
    for (const bool anhaengen : {true, false}) {
        SCOPED_TRACE(anhaengen ? "appended to prot.dat" : "written whole into prot");
        TransferUmgebung t;
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        WLQDat.FTPCanAppend = anhaengen;
        GradeServerOptions o;
        if (anhaengen) {
            o.perm = QStringLiteral("elr");
            o.permDirs = {QStringLiteral("key=elradfmw")};
        } else {
            o.permDirs = {QStringLiteral("prot=elr")};
        }
        ASSERT_TRUE(t.serverStarten(ServerArt::Ftp, &fehler, o)) << fehler.toStdString();
        // The protocol as the school keeps it: the line would be appended (an absent file is
        // written whole, as without appending).
        const QByteArray bisher = "ABC: 01.10.2025 08:00:00: Anmeldung am Notenserver\r\n";
        t.gs.files().putFile(anhaengen ? QStringLiteral("prot.dat") : QStringLiteral("prot/mue_prot.dat"), bisher);
        EscapeFuerAlles dialoge;
        Action_NotenServerConnectExecute(t.con, t.fenster());

        ASSERT_EQ(dialoge.gezeigt.size(), 1) << dialoge.gezeigt.join(QStringLiteral("\n---\n")).toStdString();
        const QString meldung = dialoge.gezeigt[0];
        EXPECT_TRUE(meldung.startsWith(kNichtErfolgreich + QStringLiteral("Nicht alle Daten konnten ausgetauscht werden.")))
            << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(QStringLiteral("Fehlgeschlagene Schritte:\n  2 Verbinde mit Notenserver - "
                                                    "Serverprotokoll nicht geschrieben")))
            << meldung.toStdString();
        EXPECT_TRUE(meldung.contains(anhaengen ? QStringLiteral("Upload (Append): ") : QStringLiteral("Upload: ")))
            << meldung.toStdString();
        EXPECT_EQ(statusListe(t), QStringList({"1", "2", "1", "1", "1", "1", "1", "1"}));
        EXPECT_EQ(t.schritte[1].text, QStringLiteral("Verbinde mit Notenserver - Serverprotokoll nicht geschrieben"));
        EXPECT_EQ(t.gs.files().readFile(anhaengen ? QStringLiteral("prot.dat") : QStringLiteral("prot/mue_prot.dat")), bisher);
        EXPECT_TRUE(t.gs.files().exists(QStringLiteral("key/MUE.pkr"))) << "the other steps ran";
        EXPECT_TRUE(t.u.aktionsLog().contains(QStringLiteral("Initialisierung mit Fehlern beendet: 2 Verbinde mit Notenserver - Serverprotokoll")));
    }
}

// The server's SFTP process ends during the run, after the school's key was looked at: the run
// connects anew once and ends as if nothing had happened. When it ends a second time, the
// rest of the run fails at once: the steps it could not do end in red and the run in one
// message that says the connection is lost - no dialog for each step.
TEST(ServerInitFehler, ALostSftpConnectionIsMadeAnewOnceThenTheRunEndsInOneMessage)
{
    for (const int mal : {1, 2}) {
        SCOPED_TRACE(mal == 1 ? "once" : "twice");
        TransferUmgebung t;
        QString fehler;
        ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
        ASSERT_TRUE(t.serverStarten(ServerArt::SftpPasswort, &fehler)) << fehler.toStdString();
        t.con.AbbruchZuruecksetzen();
        int beendet = 0;
        ServerFenster f = t.fenster();
        const auto schritt = f.schritt;
        f.schritt = [&](int n, const QString& text, int status) {
            schritt(n, text, status);
            // Step 6 begins: the first time; its upload of the key is done: the second.
            if ((n == 6 && status == 0 && beendet == 0) || (n == 6 && status != 0 && beendet == 1 && mal == 2))
                beendet += t.gs.ssh->sftpBeenden();
        };
        EscapeFuerAlles dialoge;
        Action_NotenServerConnectExecute(t.con, f);
        EXPECT_EQ(beendet, mal);
        ASSERT_EQ(dialoge.gezeigt.size(), 1) << dialoge.gezeigt.join(QStringLiteral("\n---\n")).toStdString();
        const QString meldung = dialoge.gezeigt[0];
        if (mal == 1) {
            EXPECT_EQ(meldung, QStringLiteral("Verbindungsaufbau Notenserver|Zugriff auf Notenserver erfolgreich|"
                                              "Daten wurden erfolgreich ausgetauscht!|"));
            EXPECT_EQ(statusListe(t), QStringList({"1", "1", "1", "1", "1", "1", "1", "1"}));
            EXPECT_EQ(t.gs.files().readFile(QStringLiteral("key/MUE.pkr")), leseDatei(GetPublicKeyDatei()));
        } else {
            EXPECT_TRUE(meldung.startsWith(kNichtErfolgreich)) << meldung.toStdString();
            EXPECT_TRUE(meldung.contains(QStringLiteral("Verbindung zum Server verloren"))) << meldung.toStdString();
            EXPECT_TRUE(meldung.contains(QStringLiteral("  7 Überprüfe Klassenübersichtsdatei(en)"))) << meldung.toStdString();
            EXPECT_TRUE(meldung.contains(QStringLiteral("  8 Überprüfe sonstige Dateien"))) << meldung.toStdString();
            EXPECT_EQ(statusListe(t).mid(6), QStringList({"2", "2"}));
        }
        EXPECT_EQ(t.u.aktionen.count(QStringLiteral("FTP: Verbindung zum Server verloren - sie wird neu aufgebaut")), 1);
    }
}

} // namespace
