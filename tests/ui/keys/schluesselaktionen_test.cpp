// The key actions and the start-up's key check on real key rings, with the key dialog
// typed into by a runner and the grade server a real FTP server on 127.0.0.1.
#include "ui/keys/schluesselaktionen.h"

#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "exchange/exchangetest.h"
#include "exchange/ftpcon.h"
#include "support/gradeserver.h"
#include "ui/keys/pgpkeygen.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QToolButton>

#include <deque>

using namespace wlq;
using namespace wlqtest;

namespace {

// The passphrase that opens the fixture pair MUE.skr/MUE.pkr; kNeu serves both as the passphrase
// for new pairs and as a wrong passphrase for the fixture pair.
const QString kPass = QStringLiteral("Zensur-Test 1"); // fixture key MUE
const QString kNeu = QStringLiteral("Zeugnis#2026");

// Gives "<missing>" when the file cannot be read, so a ring that appeared or was replaced compares
// unequal to the state before, and two missing files compare equal.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Fixture rings are read from the source tree, whose path is fixed at build time by
// WLQ_SOURCE_DIR.
QString fixture(const QString& name)
{
    return QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/") + name;
}

// The fixture points WLQDat's key and ini folders below u.dir and sets the teacher abbreviation
// MUE, which names the key files MUE.pkr and MUE.skr.
class SchluesselTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ends in "/" because file names are appended directly, as in keyDir + "MUE.skr".
        keyDir = u.dir + QStringLiteral("/Key/");
        QDir().mkpath(keyDir);
        WLQDat.KeyPath = keyDir;
        WLQDat.IniPath = u.dir + QStringLiteral("/Ini/");
        QDir().mkpath(WLQDat.IniPath);
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        // Offline by default; only the server tests switch online mode on.
        WLQDat.OnlineModus = false;
        Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12), Qt::LocalTime));
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
    }
    // The runner captures this and must not outlive the fixture; the built-in key configuration
    // set in SetUp is undone here.
    void TearDown() override
    {
        SetPGPKeyGenRunner({});
        ResetActiveKeyConfig();
    }

    void paarMUE()
    {
        // Copies the fixture pair, whose secret ring opens with kPass.
        for (const char* name : {"MUE.pkr", "MUE.skr"})
            ASSERT_TRUE(QFile::copy(fixture(QString::fromLatin1(name)), keyDir + QString::fromLatin1(name)));
    }
    // The key dialog: each round types one passphrase twice and presses "Erzeugen"; an
    // empty entry presses "Abbrechen". Rounds refused by the dialog go on with the next.
    void eingaben(std::deque<QString> runden)
    {
        // runden is a copy owned by the lambda and is used up as rounds are typed; every dialog
        // shown adds its title to modi, so the test can tell passphrase mode from generate mode.
        SetPGPKeyGenRunner([this, runden](TfPKG& dlg) mutable {
            modi << dlg.windowTitle();
            // A refused round leaves the dialog open, and the loop types the next round into the
            // same dialog. So "wrong passphrase asks again" shows one dialog title but two
            // messages.
            while (!runden.empty()) {
                const QString p = runden.front();
                runden.pop_front();
                // An empty round presses "Abbrechen" and ends the dialog as Rejected.
                if (p.isEmpty()) {
                    dlg.agb_Abbrechen->click();
                    return int(QDialog::Rejected);
                }
                dlg.aePassphrase->setText(p);
                dlg.aePPBestaetigung->setText(p);
                dlg.agb_KeyGen->click();
                if (dlg.result() == QDialog::Accepted)
                    return int(QDialog::Accepted);
            }
            // The rounds ran out while the dialog was still waiting: the case gave too little
            // input, so the test fails instead of hanging.
            ADD_FAILURE() << "the key dialog wanted more input";
            return int(QDialog::Rejected);
        });
    }
    // The instructions of all dialogs shown, in order, for comparing whole sequences.
    QStringList gezeigt() const
    {
        QStringList out;
        for (const auto& s : u.dialogs.shown())
            out << s.instruction;
        return out;
    }
    // Files in keyDir/alt, where a replaced pair is kept.
    QStringList altDateien() const { return QDir(keyDir + QStringLiteral("alt")).entryList(QDir::Files, QDir::Name); }

    ExchangeUmgebung u;
    QString keyDir;
    QStringList modi;
};

// The opening question when a pair exists but no passphrase is stored; kNeuErzeugen starts with
// the same sentence and adds the warning about a new pair.
const QString kFehltPass =
    QStringLiteral("Zum bestehenden Schlüsselpaar fehlt die Passphrase, die Ihren privaten Schlüssel sichert. ");
const QString kNeuErzeugen = QStringLiteral(
    "Zum bestehenden Schlüsselpaar fehlt die Passphrase, die Ihren privaten Schlüssel sichert. Wenn Sie die "
    "Passphrase nicht kennen, müssen Sie ein neues Schlüsselpaar erzeugen. Bestehende Notendateien können mit dem "
    "neuen Schlüssel nicht mehr bearbeitet werden!");
const QString kPasstNicht = QStringLiteral("Passphrase passt nicht zum Schlüsselpaar");

} // namespace

// Each row drives SchluesselPruefung from a given key folder and stored passphrase through a
// script of answers and dialog rounds. "Unknown passphrase, new pair cancelled" answers Cancel to
// the first question and still gets the new-pair warning, so Cancel there leads the same way as
// No.
TEST_F(SchluesselTest, StartUpKeyCheckScenarios)
{
    struct Case {
        const char* what;
        bool paar;                   // MUE's pair in the key folder
        QString gespeichert;         // stored passphrase
        QList<int> antworten;        // answers to the questions, in order
        std::deque<QString> dialog;  // rounds of the key dialog
        QStringList meldungen;       // instructions shown, in order
        QStringList modi;            // titles of the key dialogs shown
        bool weiter;                 // the start-up goes on
        QString passphraseDanach;
        bool neuesPaar;              // a new pair generated (old one kept when there was one)
    } cases[] = {
        {"pair and passphrase", true, kPass, {}, {}, {}, {}, true, kPass, false},
        {"passphrase typed right", true, {}, {mrYes}, {kPass}, {kFehltPass}, {QStringLiteral("Passphrase festlegen")}, true,
         kPass, false},
        {"wrong passphrase asks again", true, {}, {mrYes, mrOK}, {kNeu, kPass}, {kFehltPass, kPasstNicht},
         {QStringLiteral("Passphrase festlegen")}, true, kPass, false},
        {"passphrase entry cancelled, no new pair", true, {}, {mrYes, mrNo}, {QString()}, {kFehltPass, kNeuErzeugen},
         {QStringLiteral("Passphrase festlegen")}, false, {}, false},
        {"unknown passphrase, new pair", true, {}, {mrNo, mrYes}, {kNeu}, {kFehltPass, kNeuErzeugen},
         {QStringLiteral("Schlüsselerzeugung")}, true, kNeu, true},
        {"unknown passphrase, new pair cancelled", true, {}, {mrCancel, mrYes}, {QString()}, {kFehltPass, kNeuErzeugen},
         {QStringLiteral("Schlüsselerzeugung")}, false, {}, false},
        {"no pair, generated", false, {}, {}, {kNeu}, {}, {QStringLiteral("Schlüsselerzeugung")}, true, kNeu, true},
        {"no pair, declined", false, {}, {}, {QString()}, {}, {QStringLiteral("Schlüsselerzeugung")}, false, {}, false},
        {"no pair, stored passphrase: no dialog", false, kPass, {}, {}, {}, {}, true, kPass, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The key folder and both ini files are cleared for every case, so nothing written by an
        // earlier row can satisfy a later one.
        QDir(keyDir).removeRecursively();
        QDir().mkpath(keyDir);
        QFile::remove(WLQDat.IniPath + QStringLiteral("WLQ.ini"));
        QFile::remove(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"));
        if (c.paar)
            paarMUE();
        // Read before the check: "<missing>" when there is no pair, so any generated ring counts
        // as changed below.
        const QByteArray alterRing = readAll(keyDir + QStringLiteral("MUE.skr"));
        WLQDat.Lehrer.PGPPassphrase = c.gespeichert;
        u.dialogs.clearShown();
        // Answers are used in order; pending() == 0 further down proves that every queued question
        // was asked.
        for (int a : c.antworten)
            u.dialogs.answer(a);
        modi.clear();
        eingaben(c.dialog);

        // Starts false so that only SchluesselPruefung can set it, when it generated a new pair.
        bool erzeugt = false;
        EXPECT_EQ(SchluesselPruefung(erzeugt), c.weiter);
        EXPECT_EQ(gezeigt(), c.meldungen);
        EXPECT_EQ(modi, c.modi);
        EXPECT_EQ(u.dialogs.pending(), 0);
        EXPECT_EQ(erzeugt, c.neuesPaar);
        // The held passphrase is only compared when the start goes on; after a declined start it
        // is left unchecked.
        if (c.weiter) {
            EXPECT_EQ(WLQDat.Lehrer.PGPPassphrase, c.passphraseDanach);
            // The pair in place opens with the passphrase the program now holds.
            EXPECT_TRUE(PruefePassphrase(GetSecretKeyDatei(), WLQDat.Lehrer.PGPPassphrase));
        }
        // The secret ring changes exactly when a new pair was made, including "no pair, stored
        // passphrase", where the stored passphrase generates a pair without any dialog.
        EXPECT_EQ(readAll(keyDir + QStringLiteral("MUE.skr")) != alterRing, c.neuesPaar);
        // Nothing is deleted: a replaced pair is kept.
        EXPECT_EQ(altDateien().size(), c.paar && c.neuesPaar ? 2 : 0);
        if (c.paar) {
            EXPECT_TRUE(QFileInfo::exists(keyDir + QStringLiteral("MUE.skr")));
        }
        // A passphrase the dialog took is stored at once where the next start reads it.
        const bool gespeichert = QFileInfo::exists(WLQDat.IniPath + QStringLiteral("WLQ.ini"));
        // The ini file is written only when the start goes on with a passphrase that was not
        // stored before; a passphrase already stored writes nothing.
        EXPECT_EQ(gespeichert, c.weiter && c.gespeichert.isEmpty());
        if (gespeichert) {
            // Read back into a fresh TWLQDat and from the connection file with IniSchluessel, so
            // both stores are shown to hold the passphrase in effect.
            TWLQDat s;
            s.IniPath = WLQDat.IniPath;
            bool neu = false;
            ReadEinstellungen(s, neu);
            EXPECT_EQ(s.PGPPassphrase, c.passphraseDanach);
            tLehrer l;
            tFTPVD f;
            ASSERT_TRUE(ReadVerbindungsdatei(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"), IniSchluessel, l, f));
            EXPECT_EQ(l.PGPPassphrase, c.passphraseDanach);
        }
    }
}

// An existing pair makes the generate action ask first, with No as its default; No leaves the
// secret ring byte for byte as it was.
TEST_F(SchluesselTest, GenerateActionAsksBeforeReplacingAPair)
{
    paarMUE();
    const QByteArray alt = readAll(keyDir + QStringLiteral("MUE.skr"));
    WLQDat.Lehrer.PGPPassphrase = kPass;
    bool erzeugt = false;
    u.dialogs.answer(mrNo);
    Action_PGPKeyGenExecute(erzeugt);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Schlüsselpaar bereits vorhanden!"));
    EXPECT_EQ(u.dialogs.last().defaultResult, mrNo);
    EXPECT_FALSE(erzeugt);
    EXPECT_EQ(readAll(keyDir + QStringLiteral("MUE.skr")), alt);

    u.dialogs.answer(mrYes);
    // Yes regenerates using the stored kPass, so the new ring opens with it and the old pair's two
    // files land in alt.
    Action_PGPKeyGenExecute(erzeugt); // with the stored passphrase, no dialog
    EXPECT_TRUE(erzeugt);
    EXPECT_NE(readAll(keyDir + QStringLiteral("MUE.skr")), alt);
    EXPECT_TRUE(PruefePassphrase(keyDir + QStringLiteral("MUE.skr"), kPass));
    EXPECT_EQ(altDateien().size(), 2);
}

// The key test runs against a local FTP grade server with a key folder. Each row sets which secret
// ring sits beside MUE.pkr, the online mode and the public ring on the server, then checks the
// dialogs in order.
TEST_F(SchluesselTest, KeyTestLocallyAndAgainstTheServerCopy)
{
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    gs.files().makeDir(QStringLiteral("key"));
    const QString lokalOk = QStringLiteral("Überprüfung des lokalen Schlüsselpaars war erfolgreich!");
    const QString pruefFehler = QStringLiteral("Fehler bei der Überprüfung des Schlüsselpaars!");
    struct Case {
        const char* what;
        QString passphrase;
        // XYZ.skr beside MUE.pkr gives a local pair whose halves do not belong together.
        const char* lokalerGeheimRing; // which fixture's secret ring is MUE.skr
        bool online;
        const char* aufServer;         // fixture public ring in key/MUE.pkr ('' = none)
        // Failing steps show their own messages before the final one, so a failed server
        // comparison needs three OKs.
        QList<int> antworten;          // dialogs to answer (the failing steps report too)
        QString letzte;                // instruction of the last dialog
        QString inhaltLokal;           // content of the local success dialog ('-' = not shown)
    } cases[] = {
        {"no passphrase", {}, "MUE.skr", false, "", {mrOK}, pruefFehler, QStringLiteral("-")},
        {"pair does not fit", kPass, "XYZ.skr", false, "", {mrOK, mrOK}, pruefFehler, QStringLiteral("-")},
        {"offline", kPass, "MUE.skr", false, "", {mrOK}, lokalOk, QString()},
        {"server copy fits", kPass, "MUE.skr", true, "MUE.pkr", {mrOK, mrOK},
         QStringLiteral("Überprüfung des Schlüsselpaars erfolgreich abgeschlossen!"), QStringLiteral("online")},
        {"server copy of another key", kPass, "MUE.skr", true, "XYZ.pkr", {mrOK, mrOK, mrOK},
         QStringLiteral("Fehler bei der Überprüfung der Schlüssel!"), QStringLiteral("online")},
        {"no key on the server", kPass, "MUE.skr", true, "", {mrOK, mrOK, mrOK},
         QStringLiteral("Überprüfung des Schlüsselpaars nicht vollständig!"), QStringLiteral("online")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(keyDir).removeRecursively();
        QDir().mkpath(keyDir);
        ASSERT_TRUE(QFile::copy(fixture(QStringLiteral("MUE.pkr")), keyDir + QStringLiteral("MUE.pkr")));
        ASSERT_TRUE(QFile::copy(fixture(QString::fromLatin1(c.lokalerGeheimRing)), keyDir + QStringLiteral("MUE.skr")));
        // The server copy from the previous row is removed first; an empty aufServer then leaves
        // the server without a key.
        QFile::remove(gs.files().root() + QStringLiteral("/key/MUE.pkr"));
        // The first character tells an empty C string from a fixture name.
        if (*c.aufServer)
            gs.files().putFile(QStringLiteral("key/MUE.pkr"), readAll(fixture(QString::fromLatin1(c.aufServer))));
        WLQDat.Lehrer.PGPPassphrase = c.passphrase;
        WLQDat.OnlineModus = c.online;
        u.vergiss();
        for (int a : c.antworten)
            u.dialogs.answer(a);
        tFTPConnection con;
        con.SetLogFenster(&LogSink::instance());
        ASSERT_TRUE(con.RConnectionSetup(gs.vd));
        Action_KeyTestExecute(con);
        EXPECT_EQ(u.dialogs.pending(), 0);
        ASSERT_FALSE(u.dialogs.shown().isEmpty());
        EXPECT_EQ(u.dialogs.last().instruction, c.letzte);
        EXPECT_EQ(u.dialogs.last().title, QStringLiteral("Schlüsselprüfung"));
        // Looks for the local success dialog: "-" means it must not appear, empty means it appears
        // without content (offline), and any other value means its content leads on to the server
        // check.
        const auto lokal = std::find_if(u.dialogs.shown().begin(), u.dialogs.shown().end(),
                                        [&](const auto& s) { return s.instruction == lokalOk; });
        if (c.inhaltLokal == QLatin1String("-"))
            EXPECT_EQ(lokal, u.dialogs.shown().end());
        else if (c.inhaltLokal.isEmpty())
            EXPECT_TRUE(lokal != u.dialogs.shown().end() && lokal->raw.content.isEmpty());
        else
            EXPECT_TRUE(lokal != u.dialogs.shown().end() && lokal->raw.content.startsWith(QStringLiteral("Es wird jetzt")));
        // The general failure names its cause: a missing passphrase, or a secret ring that does
        // not fit the public one.
        if (c.letzte == pruefFehler) {
            EXPECT_EQ(u.dialogs.last().raw.content,
                      c.passphrase.isEmpty()
                          ? QStringLiteral("Passphrase wurde nicht eingegeben!")
                          : QStringLiteral("Das im Ordner \"\\Key\" gespeicherte Schlüsselpaar passt nicht zueinander!"));
        }
        // No test file is left; the server copy stays in the temporary folder.
        EXPECT_FALSE(QFileInfo::exists(WLQDat.TempPath + QStringLiteral("Schluessel_Test")));
        // The downloaded server ring remains as pk.pkr only when online with a key on the server.
        // It is removed so the next row starts without it.
        EXPECT_EQ(QFileInfo::exists(WLQDat.TempPath + QStringLiteral("pk.pkr")), c.online && *c.aufServer);
        QFile::remove(WLQDat.TempPath + QStringLiteral("pk.pkr"));
    }
}

// erzeugt marks a public key not yet uploaded: it stays set when the upload is declined or fails
// and is cleared only after a successful upload.
TEST_F(SchluesselTest, UploadPutsThePublicKeyOnTheServerAndClearsTheNewMark)
{
    GradeServer gs;
    ASSERT_TRUE(gs.start(ServerArt::Ftp, u.dir + QStringLiteral("/server"))) << gs.error().toStdString();
    gs.files().makeDir(QStringLiteral("key"));
    WLQDat.OnlineModus = true;
    WLQDat.Lehrer.PGPPassphrase = kPass;
    tFTPConnection con;
    con.SetLogFenster(&LogSink::instance());
    ASSERT_TRUE(con.RConnectionSetup(gs.vd));

    // No public key, "Nein": nothing generated, nothing uploaded.
    bool erzeugt = true;
    // With no local public key the action asks, with No as its default; No generates nothing and
    // uploads nothing.
    u.dialogs.answer(mrNo);
    Action_PubKeyUploadExecute(con, erzeugt);
    EXPECT_EQ(u.dialogs.last().instruction, QStringLiteral("Öffentlicher Schlüssel nicht vorhanden!"));
    EXPECT_EQ(u.dialogs.last().defaultResult, mrNo);
    EXPECT_FALSE(gs.files().exists(QStringLiteral("key/MUE.pkr")));
    EXPECT_TRUE(erzeugt);

    // "Ja": a pair is generated with the stored passphrase and its public key uploaded.
    u.dialogs.answer(mrYes);
    erzeugt = false;
    Action_PubKeyUploadExecute(con, erzeugt);
    ASSERT_TRUE(gs.files().exists(QStringLiteral("key/MUE.pkr")));
    EXPECT_EQ(gs.files().readFile(QStringLiteral("key/MUE.pkr")), readAll(keyDir + QStringLiteral("MUE.pkr")));
    EXPECT_FALSE(erzeugt); // on the server now
    EXPECT_EQ(u.dialogs.pending(), 0);

    // A failed upload keeps the mark.
    ASSERT_TRUE(QDir(gs.files().root() + QStringLiteral("/key")).removeRecursively());
    erzeugt = true;
    u.vergiss();
    Action_PubKeyUploadExecute(con, erzeugt);
    EXPECT_TRUE(erzeugt);
    EXPECT_FALSE(gs.files().exists(QStringLiteral("key/MUE.pkr")));
}

// A stored passphrase that no longer opens the secret key: the start asks for it in the key
// dialog's passphrase mode, takes only one that opens the key, and stores it where the next
// start reads it; declined, the start goes on with what was stored.
TEST_F(SchluesselTest, AStoredPassphraseThatNoLongerFitsIsAskedForAndStored)
{
    // A stored passphrase that does not open the fixture ring. Declined or cancelled, it stays
    // held in memory and no ini file is written; the start goes on in every row, and no pair is
    // generated or moved.
    const QString kVeraltet = QStringLiteral("Passt-nicht-mehr 9");
    const QString kFrage = QStringLiteral("Die gespeicherte Passphrase passt nicht zu Ihrem privaten Schlüssel.");
    struct Case {
        const char* what;
        QList<int> antworten;
        std::deque<QString> dialog;
        QStringList meldungen;
        QStringList modi;
        QString passphraseDanach;
        bool geschrieben;
    } cases[] = {
        {"typed right", {mrYes}, {kPass}, {kFrage}, {QStringLiteral("Passphrase festlegen")}, kPass, true},
        {"a wrong one first", {mrYes, mrOK}, {kVeraltet, kPass}, {kFrage, kPasstNicht},
         {QStringLiteral("Passphrase festlegen")}, kPass, true},
        {"declined", {mrNo}, {}, {kFrage}, {}, kVeraltet, false},
        {"entry cancelled", {mrYes}, {QString()}, {kFrage}, {QStringLiteral("Passphrase festlegen")}, kVeraltet, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(keyDir).removeRecursively();
        QDir().mkpath(keyDir);
        QFile::remove(WLQDat.IniPath + QStringLiteral("WLQ.ini"));
        QFile::remove(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"));
        paarMUE();
        WLQDat.Lehrer.PGPPassphrase = kVeraltet;
        u.dialogs.clearShown();
        for (int a : c.antworten)
            u.dialogs.answer(a);
        modi.clear();
        // Rounds typed into the passphrase-mode dialog; "a wrong one first" is refused with
        // kPasstNicht in the same dialog before kPass is taken.
        eingaben(c.dialog);
        bool erzeugt = false;
        EXPECT_TRUE(SchluesselPruefung(erzeugt));
        EXPECT_FALSE(erzeugt);
        EXPECT_EQ(gezeigt(), c.meldungen);
        EXPECT_EQ(modi, c.modi);
        EXPECT_EQ(u.dialogs.pending(), 0);
        EXPECT_EQ(WLQDat.Lehrer.PGPPassphrase, c.passphraseDanach);
        EXPECT_TRUE(altDateien().isEmpty()) << "the pair stays";
        EXPECT_EQ(QFileInfo::exists(WLQDat.IniPath + QStringLiteral("WLQ.ini")), c.geschrieben);
        if (c.geschrieben) {
            TWLQDat s;
            s.IniPath = WLQDat.IniPath;
            bool neu = false;
            ReadEinstellungen(s, neu);
            // Whatever was typed along the way, only the passphrase that opens the key is stored,
            // in both files.
            EXPECT_EQ(s.PGPPassphrase, kPass);
            tLehrer l;
            tFTPVD f;
            ASSERT_TRUE(ReadVerbindungsdatei(WLQDat.IniPath + QStringLiteral("wlq_vd.ini"), IniSchluessel, l, f));
            EXPECT_EQ(l.PGPPassphrase, kPass);
        }
    }
}
