// Sign-on: finding the connection file, the start-password flow, the login and every refusal.
// Connection and settings files are the real encrypted files; dialogs are answered by the
// scripted responder, the login and password dialogs by runners that type and press buttons.
#include "core/config/connectionfile.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/services/anmeldung.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"

#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace wlq;

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one. The tests use this to prove files were left byte-for-byte unchanged.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One showing of the login dialog as the runner plays it.
struct LoginTry {
    QString bn, pw;
    bool anmelden = true; // false: "Abbrechen" answered Yes
};

// One press of "Speichern" in the password dialog: the old password, the new one and its
// confirmation.
struct PasswortTry {
    QString alt, neu, check;
};

// Each test gets a fresh folder named after the test, a reset WLQDat pointing into it, and runners
// that play the login and password dialogs from the queues below.
class Anmeldung : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key configuration is set before InitSchluessel and reset in TearDown, so no test
        // sees keys left by another.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = wlqtest::freshDir(QStringLiteral("mainwin/anmeldung_") + QString::fromLatin1(info->name()));
        // WLQDat is global state, so it is reset here to keep an earlier test's settings out of
        // this one.
        WLQDat = TWLQDat();
        WLQDat.IniPath = dir + QStringLiteral("/ini/");
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        WLQDat.KeyPath = dir + QStringLiteral("/keys/");
        for (const char* sub : {"ini", "prog", "keys", "desktop", "downloads", "root"})
            QDir(dir).mkpath(QString::fromLatin1(sub));
        orte.desktop = dir + QStringLiteral("/desktop");
        orte.downloads = dir + QStringLiteral("/downloads");
        orte.suchWurzel = dir + QStringLiteral("/root");
        vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
        // Records the id field's text before typing anything, then consumes one LoginTry per
        // showing. An empty queue fails the test and rejects the dialog. A try with anmelden false
        // presses "Abbrechen", whose question is answered by the scripted responder.
        SetLoginDialogRunner([this](TfLoginDlg& dlg) {
            vorbelegt.append(dlg.EBN->text());
            if (logins.empty()) {
                ADD_FAILURE() << "login shown unexpectedly";
                return int(QDialog::Rejected);
            }
            const LoginTry t = logins.front();
            logins.pop_front();
            if (!t.anmelden) {
                dlg.btnAbbrechen->click();
                return dlg.result();
            }
            dlg.EBN->setText(t.bn);
            dlg.EPW->setText(t.pw);
            dlg.btnAnmelden->click();
            return dlg.result();
        });
        // Types the attempts in order until one is accepted; a refused "Speichern" leaves the
        // dialog open for the next attempt. With an empty list nothing is pressed and the dialog's
        // untouched result is returned, which the tests treat as cancelled.
        SetPasswortDialogRunner([this](TfPasswortEdit& dlg) {
            for (const PasswortTry& t : passwoerter) {
                dlg.aePWalt->setText(t.alt);
                dlg.aePWneu->setText(t.neu);
                dlg.aePWneuCheck->setText(t.check);
                dlg.btnSpeichern->click();
                if (dlg.result() == QDialog::Accepted)
                    break;
            }
            return dlg.result();
        });
    }
    // Clears every runner and the file chooser so no lambda that captures this fixture outlives
    // it. Fails the test if scripted logins were never used.
    void TearDown() override
    {
        SetLoginDialogRunner({});
        SetPasswortDialogRunner({});
        SetVerbindungsdateiAuswahl({});
        ResetActiveKeyConfig();
        EXPECT_TRUE(logins.empty()) << "login attempts left unused";
    }

    // A connection file of teacher "Mue" written by the program's own writer.
    void schreibeVerbindungsdatei(const QString& path, const QString& start, const QString& lk,
                                  const QString& alt = QString())
    {
        // start becomes WLQPassword (the start password), lk becomes LKPassword and alt becomes
        // ALTPassword of the connection file.
        tLehrer l;
        l.Kuerzel = QStringLiteral("Mue");
        l.Nachname = QStringLiteral("Müller");
        l.WLQPassword = start;
        l.LKPassword = lk;
        l.ALTPassword = alt;
        ASSERT_TRUE(WriteVerbindungsdatei(path, IniSchluessel, l, tFTPVD()));
    }
    void schreibeEinstellungen(const QString& kuerzel, const QString& pw)
    {
        // Written from a fresh TWLQDat that shares only IniPath, so the file carries just this id
        // and password beside default values.
        TWLQDat s;
        s.IniPath = WLQDat.IniPath;
        s.DVKKuerzel = kuerzel;
        s.DVKPassword = pw;
        ASSERT_TRUE(WriteEinstellungen(s));
    }
    // As the start-up does: read the settings, then sign on.
    bool anmelden(bool* neu = nullptr)
    {
        bool istNeu = false;
        // istNeu comes back true when no settings file was there to read, as on a first start; the
        // start-password test relies on this.
        ReadEinstellungen(WLQDat, istNeu);
        if (neu)
            *neu = istNeu;
        // The fixture's own search places are passed in, so finding the connection file never
        // looks at the real desktop, downloads or home folder.
        return CheckAnmeldung(vd, WLQDat, istNeu, nullptr, orte);
    }
    // Tests compare only the instruction line of each shown dialog, in the order shown.
    QStringList instructions() const
    {
        QStringList out;
        for (const auto& s : dialogs.shown())
            out << s.instruction;
        return out;
    }

    QString dir, vd;
    AnmeldungOrte orte;
    ScriptedDialogResponder dialogs;
    std::deque<LoginTry> logins;
    QList<PasswortTry> passwoerter;
    // The id field's text at each showing of the login, before the runner types.
    QStringList vorbelegt;
};

const QString kFalsch = QStringLiteral("Benutzerdaten falsch");
const QString kIdent = QStringLiteral("IDENTIFIKATIONSFEHLER");

TEST_F(Anmeldung, RefusalsShowTheirReasonAndWriteNothing)
{
    struct Case {
        const char* name;
        QString settingsKuerzel, settingsPw;      // settings file (empty id: none written)
        QString start, lk;                        // connection file
        std::deque<LoginTry> logins;
        QStringList expected;                     // instructions in order
    };
    const QString pw = QStringLiteral("Geheim#1");
    // This differs from the password only in the case of its first letter. Its refusal shows that
    // the password comparison respects case, unlike the id, which is given in capitals here.
    const LoginTry falsch{QStringLiteral("MUE"), QStringLiteral("geheim#1")};
    // Each wrong login gives an identification error; the fifth adds the abort message before the
    // final refusal. The mismatch cases are refused before any login: settings id "ABC" against
    // the connection file's "Mue", and "mue" passing the id check so the differing passwords are
    // what refuse it.
    const Case cases[] = {
        {"five wrong logins", QStringLiteral("MUE"), pw, {}, pw, {falsch, falsch, falsch, falsch, falsch},
         {kIdent, kIdent, kIdent, kIdent, kIdent, kIdent + QStringLiteral(" - Programmabbruch"), kFalsch}},
        {"cancelled login", QStringLiteral("MUE"), pw, {}, pw, {LoginTry{{}, {}, false}},
         {QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"), kFalsch}},
        {"id mismatch", QStringLiteral("ABC"), pw, {}, pw, {}, {QStringLiteral("Lehrkraftkürzel stimmen nicht überein")}},
        {"password mismatch", QStringLiteral("mue"), pw, {}, QStringLiteral("Anders#2"), {},
         {QStringLiteral("Kennwörter stimmen nicht überein")}},
        // Neither file holds a password: refused, the login never expects an empty one.
        {"no password anywhere", QStringLiteral("MUE"), {}, {}, {}, {}, {kFalsch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a reset WLQDat, because anmelden reads the settings file into it.
        WLQDat = TWLQDat{};
        WLQDat.IniPath = dir + QStringLiteral("/ini/");
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        WLQDat.KeyPath = dir + QStringLiteral("/keys/");
        schreibeVerbindungsdatei(vd, c.start, c.lk);
        schreibeEinstellungen(c.settingsKuerzel, c.settingsPw);
        const QByteArray settingsVorher = bytesOf(SettingsFileName(WLQDat));
        const QByteArray vdVorher = bytesOf(vd);
        logins = c.logins;
        for (const QString& e : c.expected)
            dialogs.answer(e == QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?") ? mrYes : mrOK);
        // Cleared so that only this case's dialogs are compared.
        dialogs.clearShown();
        EXPECT_FALSE(anmelden());
        EXPECT_EQ(instructions(), c.expected);
        EXPECT_EQ(bytesOf(SettingsFileName(WLQDat)), settingsVorher);
        EXPECT_EQ(bytesOf(vd), vdVorher);
        // Every queued answer was consumed; a leftover would answer a question in the next case.
        EXPECT_EQ(dialogs.pending(), 0);
    }
}

TEST_F(Anmeldung, NormalLoginIgnoresCaseOfIdAndRefillsCommandLineValues)
{
    // No start password and a user password that matches the settings, so no start-password flow
    // comes, only the login.
    schreibeVerbindungsdatei(vd, {}, QStringLiteral("Geheim#1"));
    schreibeEinstellungen(QStringLiteral("MUE"), QStringLiteral("Geheim#1"));
    WLQDat.StartBN = QStringLiteral("vorgabe");
    const QByteArray vorher = bytesOf(SettingsFileName(WLQDat));
    // The first try has the right id in other case but the password in the wrong case; only the
    // second try succeeds.
    logins = {{QStringLiteral("mue"), QStringLiteral("GEHEIM#1")}, {QStringLiteral("mue"), QStringLiteral("Geheim#1")}};
    // The OK answers the one identification error raised by the first try.
    dialogs.answer(mrOK);
    ASSERT_TRUE(anmelden());
    EXPECT_EQ(instructions(), QStringList{kIdent});
    // The typed id of the failed attempt does not survive: the command-line value comes back.
    EXPECT_EQ(vorbelegt, (QStringList{QStringLiteral("vorgabe"), QStringLiteral("vorgabe")}));
    // A normal login writes nothing into the settings file.
    EXPECT_EQ(bytesOf(SettingsFileName(WLQDat)), vorher);
}

TEST_F(Anmeldung, StartPasswordIsReplacedByOwnPasswordAfterPolicyRefusal)
{
    // A start password and no user password: the start-password flow has to come.
    schreibeVerbindungsdatei(vd, QStringLiteral("Start-123"), {});
    // Tried in order: wrong old password, a new one that breaks the policy, a confirmation that
    // differs, and finally a valid change.
    passwoerter = {
        {QStringLiteral("falsch"), QStringLiteral("Neu-Pass1"), QStringLiteral("Neu-Pass1")},
        {QStringLiteral("Start-123"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")},
        {QStringLiteral("Start-123"), QStringLiteral("Neu-Pass1"), QStringLiteral("Neu-Pass2")},
        {QStringLiteral("Start-123"), QStringLiteral("Neu-Pass1"), QStringLiteral("Neu-Pass1")},
    };
    // One OK each for the notice, the three refusals and the closing confirmation.
    dialogs.answer(mrOK).answer(mrOK).answer(mrOK).answer(mrOK).answer(mrOK);
    bool neu = false;
    ASSERT_TRUE(anmelden(&neu));
    // No settings file existed yet, so the run counts as new.
    EXPECT_TRUE(neu);
    EXPECT_EQ(instructions(),
              (QStringList{QStringLiteral("Ihre Verbindungsdatei zum Notenserver enthält ein Startkennwort aber noch "
                                          "kein Benutzerkennwort."),
                           QStringLiteral("Fehler bei der Eingabe des bisherigen Passwortes!"),
                           QStringLiteral("Sicherheitsrichtlinie nicht eingehalten"),
                           QStringLiteral("Fehler bei der Eingabe der Bestätigung des Passwortes!"),
                           QStringLiteral("Ihre Daten wurden mit Ihrem Benutzerkennwort gesichert!")}));
    // The third message is the policy refusal; its content names the missing capital.
    EXPECT_EQ(dialogs.shown()[2].title, QStringLiteral("Neues Passwort"));
    EXPECT_TRUE(dialogs.shown()[2].content.contains(QStringLiteral("Großbuchstaben (1)")));

    // Both files now carry the user password; the start password is gone.
    tLehrer l;
    tFTPVD f;
    ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
    EXPECT_EQ(l.LKPassword, QStringLiteral("Neu-Pass1"));
    // The start password is cleared from the connection file once the user password is set.
    EXPECT_TRUE(l.WLQPassword.isEmpty());
    EXPECT_EQ(l.PGPPassphrase, QStringLiteral("Neu-Pass1"));
    TWLQDat s;
    s.IniPath = WLQDat.IniPath;
    bool istNeu = true;
    ReadEinstellungen(s, istNeu);
    EXPECT_FALSE(istNeu);
    EXPECT_EQ(s.DVKPassword, QStringLiteral("Neu-Pass1"));
    EXPECT_EQ(s.DVKKuerzel, QStringLiteral("Mue"));
    EXPECT_EQ(s.PGPPassphrase, QStringLiteral("Neu-Pass1"));

    // The next start is a plain login with the new password.
    dialogs.clearShown();
    // The settings file now exists, so the next start goes straight to the login with no message.
    // The password attempts are still set but are not used.
    logins = {{QStringLiteral("MUE"), QStringLiteral("Neu-Pass1")}};
    EXPECT_TRUE(anmelden());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(Anmeldung, OlderInstallationAndSecondPasswordSkipTheStartPasswordFlow)
{
    const QString start = QStringLiteral("Alt-Start1");
    const QString info =
        QStringLiteral("Ihre Verbindungsdatei zum Notenserver enthält ein Startkennwort aber noch kein Benutzerkennwort.");
    struct Case {
        const char* name;
        bool schluesselpaar;  // the teacher's key rings lie in the key folder
        QString lk, alt;      // connection file
        std::deque<LoginTry> logins;
        bool ok;
        QStringList expected;
        QString alle;         // afterwards every password in both files ('' = nothing written)
    };
    const Case cases[] = {
        // An installation from before separate passwords: key pair, only the start password.
        {"older installation with key pair", true, {}, {}, {{QStringLiteral("MUE"), start}}, true, {}, start},
        // Without the key pair it is a new connection file: the start-password flow comes.
        {"start password without key pair", false, {}, {}, {}, false,
         {info, QStringLiteral("Benutzerkennwort nicht vergeben")}, {}},
        // The start password equals the stored second password: straight to the login.
        {"start password equals second password", false, QStringLiteral("Geheim#1"), start,
         {{QStringLiteral("MUE"), QStringLiteral("Geheim#1")}}, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WLQDat = TWLQDat{};
        WLQDat.IniPath = dir + QStringLiteral("/ini/");
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        WLQDat.KeyPath = dir + QStringLiteral("/keys/");
        // Removed for each case so every run starts as a first start without settings.
        QFile::remove(SettingsFileName(WLQDat));
        // Opening for writing creates an empty ring file; otherwise any ring left by the previous
        // case is removed.
        for (const char* ring : {"/keys/MUE.pkr", "/keys/MUE.skr"}) {
            QFile f(dir + QString::fromLatin1(ring));
            if (c.schluesselpaar)
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            else
                f.remove();
        }
        schreibeVerbindungsdatei(vd, start, c.lk, c.alt);
        const QByteArray vdVorher = bytesOf(vd);
        logins = c.logins;
        passwoerter.clear(); // the start-password dialog, when it comes, is cancelled
        // One OK per expected message.
        for (int i = 0; i < c.expected.size(); ++i)
            dialogs.answer(mrOK);
        dialogs.clearShown();
        EXPECT_EQ(anmelden(), c.ok);
        EXPECT_EQ(instructions(), c.expected);
        // When nothing should be written, the connection file must be unchanged and no settings
        // file may have appeared.
        if (c.alle.isEmpty()) {
            EXPECT_EQ(bytesOf(vd), vdVorher);
            EXPECT_FALSE(QFile::exists(SettingsFileName(WLQDat)));
            continue;
        }
        tLehrer l;
        tFTPVD f;
        ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
        EXPECT_TRUE(l.WLQPassword.isEmpty());
        // All three passwords of the connection file must equal the case's expected value.
        EXPECT_EQ((QStringList{l.LKPassword, l.ALTPassword, l.PGPPassphrase}), (QStringList{c.alle, c.alle, c.alle}));
        TWLQDat s;
        s.IniPath = WLQDat.IniPath;
        bool neu = true;
        ReadEinstellungen(s, neu);
        EXPECT_FALSE(neu);
        EXPECT_EQ((QStringList{s.DVKPassword, s.ALTPassword, s.PGPPassphrase}), (QStringList{c.alle, c.alle, c.alle}));
        EXPECT_EQ(s.DVKKuerzel, QStringLiteral("Mue"));
    }
}

TEST_F(Anmeldung, CancelledStartPasswordWritesNothing)
{
    schreibeVerbindungsdatei(vd, QStringLiteral("Start-123"), {});
    const QByteArray vorher = bytesOf(vd);
    // OK for the start-password notice and for "Benutzerkennwort nicht vergeben". The password
    // dialog is cancelled because no attempts are queued.
    dialogs.answer(mrOK).answer(mrOK);
    EXPECT_FALSE(anmelden());
    EXPECT_EQ(instructions(), (QStringList{QStringLiteral("Ihre Verbindungsdatei zum Notenserver enthält ein "
                                                          "Startkennwort aber noch kein Benutzerkennwort."),
                                           QStringLiteral("Benutzerkennwort nicht vergeben")}));
    EXPECT_FALSE(QFile::exists(SettingsFileName(WLQDat)));
    EXPECT_EQ(bytesOf(vd), vorher);
}

TEST_F(Anmeldung, ConnectionFileIsFoundWhereTheTeacherLeftIt)
{
    struct Case {
        const char* name;
        bool settingsFile;      // a settings file exists (no program-folder search then)
        QStringList places;     // where copies lie, relative to the case folder
        QList<int> answers;     // answers to the questions in order
        QString chosen;         // pick among several
        bool found;
        QStringList expected;
    };
    const QString desk = QStringLiteral("Die Verbindungsdatei zum Notenserver wurde auf dem Desktop gefunden!");
    const QString down = QStringLiteral("Die Verbindungsdatei zum Notenserver wurde im Downloadordner gefunden!");
    const QString fehlt = QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt!");
    const QString fehltEnde = QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt:");
    const QString gefunden = QStringLiteral("Verbindungsdatei gefunden:");
    // A single copy in the program tree is taken without a question when there is no settings
    // file. Two such copies are not taken, and the desktop copy is offered instead. With a
    // settings file the program tree is not searched. In the declining case every place is refused
    // and the run ends missing. Below the search root, one copy is offered by its path, several go
    // through the chooser, and missing everywhere asks to search and then reports the file as
    // missing.
    const Case cases[] = {
        {"once in the program tree", false, {QStringLiteral("prog/a/b/MUE_VD.Ini")}, {}, {}, true, {}},
        {"twice in the program tree, then the desktop", false,
         {QStringLiteral("prog/a/X_VD.Ini"), QStringLiteral("prog/b/Y_vd.ini"), QStringLiteral("desktop/wlq_vd.ini")},
         {mrYes}, {}, true, {desk}},
        {"program tree not searched with settings file", true,
         {QStringLiteral("prog/a/MUE_VD.Ini"), QStringLiteral("downloads/wlq_vd.ini")}, {mrYes}, {}, true, {down}},
        {"desktop declined, downloads declined, search declined", true,
         {QStringLiteral("desktop/wlq_vd.ini"), QStringLiteral("downloads/wlq_vd.ini")}, {mrNo, mrNo, mrNo, mrOK}, {},
         false, {desk, down, fehlt, fehltEnde}},
        {"one found below the search root", true, {QStringLiteral("root/x/y/wlq_vd.ini")}, {mrYes, mrYes}, {}, true,
         {fehlt, gefunden + QStringLiteral("\n") + QStringLiteral("%1/root/x/y/wlq_vd.ini\nKopieren?")}},
        {"several found below the search root", true,
         {QStringLiteral("root/x/wlq_vd.ini"), QStringLiteral("root/y/wlq_vd.ini")}, {mrYes, mrYes},
         QStringLiteral("root/y/wlq_vd.ini"), true,
         {fehlt, QStringLiteral("Verbindungsdatei\n\n%1/root/y/wlq_vd.ini\n\nkopieren?")}},
        {"missing everywhere", false, {}, {mrYes, mrOK}, {}, false, {fehlt, fehltEnde}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate folder per case, named after the case with spaces replaced, keeps copies of
        // one case out of another's search.
        const QString caseDir = wlqtest::freshDir(QStringLiteral("mainwin/anmeldung_find_") +
                                                  QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        WLQDat = TWLQDat{};
        WLQDat.IniPath = caseDir + QStringLiteral("/ini/");
        WLQDat.WLQPath = caseDir + QStringLiteral("/prog/");
        WLQDat.KeyPath = caseDir + QStringLiteral("/keys/");
        for (const char* sub : {"ini", "prog", "keys", "desktop", "downloads", "root"})
            QDir(caseDir).mkpath(QString::fromLatin1(sub));
        // A link back to the root must not be followed (it would find every file twice).
        QFile::link(caseDir + QStringLiteral("/root"), caseDir + QStringLiteral("/root/schleife"));
        orte.desktop = caseDir + QStringLiteral("/desktop");
        orte.downloads = caseDir + QStringLiteral("/downloads");
        orte.suchWurzel = caseDir + QStringLiteral("/root");
        vd = WLQDat.IniPath + QStringLiteral("wlq_vd.ini");
        if (c.settingsFile)
            schreibeEinstellungen(QStringLiteral("MUE"), QStringLiteral("Geheim#1"));
        // Every copy carries the user password used by the queued login, so a found file lets the
        // sign-on succeed.
        for (const QString& p : c.places) {
            QDir(caseDir).mkpath(QFileInfo(caseDir + QLatin1Char('/') + p).path());
            schreibeVerbindungsdatei(caseDir + QLatin1Char('/') + p, {}, QStringLiteral("Geheim#1"));
        }
        QStringList angeboten;
        // Records the offered paths and returns the case's choice under the case folder, or an
        // empty path when the case names none.
        SetVerbindungsdateiAuswahl([&](const QStringList& paths) {
            angeboten = paths;
            return c.chosen.isEmpty() ? QString() : caseDir + QLatin1Char('/') + c.chosen;
        });
        for (int a : c.answers)
            dialogs.answer(a);
        // A login is queued only where the file is found; a login shown otherwise fails in the
        // runner.
        if (c.found)
            logins = {{QStringLiteral("mue"), QStringLiteral("Geheim#1")}};
        dialogs.clearShown();
        const bool ok = anmelden();
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_EQ(ok, c.found);
        // A found file is copied or moved into the ini folder under the connection-file path.
        EXPECT_EQ(QFile::exists(vd), c.found);
        QStringList expected;
        for (const QString& e : c.expected)
            expected << (e.contains(QStringLiteral("%1")) ? e.arg(caseDir) : e);
        // Only the leading dialogs are compared; anything after them is not checked.
        EXPECT_EQ(instructions().mid(0, expected.size()), expected);
        if (!c.chosen.isEmpty()) {
            EXPECT_EQ(angeboten.size(), 2);
        }
        // The single copy in the program tree is moved into place, so its old path is gone.
        if (QString::fromLatin1(c.name) == QStringLiteral("once in the program tree")) {
            EXPECT_FALSE(QFile::exists(caseDir + QStringLiteral("/prog/a/b/MUE_VD.Ini"))) << "moved, not copied";
        }
    }
}

TEST_F(Anmeldung, SearchRootComesFromTheSettingsFileOrHome)
{
    const QString root = dir + QStringLiteral("/root");
    {
        // Written directly, inside its own scope, so UpdateFile and the destructor finish before
        // the file is read back.
        EncryptedIniFile ini(SettingsFileName(WLQDat), IniSchluessel);
        ini.WriteString(QStringLiteral("Allgemein"), QStringLiteral("VerbindungsdateiSuchordner"), root);
        ini.UpdateFile();
    }
    bool neu = true;
    ReadEinstellungen(WLQDat, neu);
    EXPECT_EQ(VerbindungsdateiSuchwurzel(), root);
    // standard() reports the same root, which shows the fixture's own places are only passed to
    // CheckAnmeldung and not installed globally.
    EXPECT_EQ(AnmeldungOrte::standard().suchWurzel, root) << "the test's places are not installed here";
    QFile::remove(SettingsFileName(WLQDat));
    ReadEinstellungen(WLQDat, neu);
    // Without a settings file the search root falls back to the home folder.
    EXPECT_EQ(VerbindungsdateiSuchwurzel(), QDir::homePath());
}

TEST_F(Anmeldung, DialogPictures)
{
    TfLoginDlg login(nullptr);
    login.EBN->setText(QStringLiteral("MUE"));
    login.EPW->setText(QStringLiteral("geheim"));
    login.show();
    // The title starts with a space, and the check expects exactly that text.
    EXPECT_EQ(login.windowTitle(), QStringLiteral(" Zugangskontrolle"));
    EXPECT_EQ(login.EPW->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(wlqtest::savePng(&login, QStringLiteral("zugangskontrolle")).isEmpty());

    TfPasswortEdit pw(nullptr);
    pw.setup(QStringLiteral("alt"), true, QStringLiteral("Startkennwort eingeben"));
    pw.show();
    // The quality bar stays hidden until the new password is first changed.
    EXPECT_FALSE(pw.apbPQ->isVisible()) << "hidden until the first change";
    pw.aePWneu->setText(QStringLiteral("1q2w3e4r"));
    EXPECT_TRUE(pw.apbPQ->isVisible());
    // The value the bar shows for this password.
    EXPECT_EQ(pw.apbPQ->value(), 72);
    pw.aePWneu->setText(QStringLiteral("Zensurwerker2026!"));
    // A longer password would score above the bar's range and is clamped to 100.
    EXPECT_EQ(pw.apbPQ->value(), 100) << "clamped to the bar's range";
    pw.aePWneu->setText(QStringLiteral("Ab3$xyz"));
    EXPECT_FALSE(wlqtest::savePng(&pw, QStringLiteral("passworteingabe")).isEmpty());

    // Without the policy flag neither the check button nor the bar appear.
    TfPasswortEdit ohne(nullptr);
    // No old password and no policy flag: the old field is disabled, and both the check button and
    // the bar are hidden.
    ohne.setup(QString(), false, QString());
    ohne.show();
    ohne.aePWneu->setText(QStringLiteral("x"));
    EXPECT_FALSE(ohne.apbPQ->isVisible());
    EXPECT_FALSE(ohne.btnPruefen->isVisible());
    EXPECT_FALSE(ohne.aePWalt->isEnabled());
}

} // namespace
