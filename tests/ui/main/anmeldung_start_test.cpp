// The sign-on as the start-up runs it, from the command line to the signed-on window or the
// stop: one table of situations a teacher meets (first start with the start password, daily
// login, mistyped passwords, a connection file of someone else, a connection file left in the
// program folder, none anywhere). Dialogs are answered by the scripted responder, the login
// and password dialogs by runners that type and press the buttons. A stop must leave the
// settings file exactly as it was.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/services/anmeldung.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"

#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace wlq;

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct PwTry {
    QString alt, neu, check;
};

struct StartCase {
    const char* name;
    QString settingsId, settingsPw; // settings file ('' id: none)
    QString vdAt;                   // where the connection file lies ('' = nowhere)
    QString start, lk;              // its start and user passwords
    std::deque<QString> logins;     // passwords typed at the login (id "mue" each time)
    QList<PwTry> pw;                // tries in the password dialog
    bool ok;
    QStringList expected;           // dialog instructions in order
    QString nachherPw;              // on success: the user password in both files ('' = not written)
};

TEST(AnmeldungStart, ScenariosFromCommandLineToWindowOrStop)
{
    const QString beendet = QStringLiteral("Programm beendet!");
    const QString ident = QStringLiteral("IDENTIFIKATIONSFEHLER");
    const QString falsch = QStringLiteral("Benutzerdaten falsch");
    const QString startInfo =
        QStringLiteral("Ihre Verbindungsdatei zum Notenserver enthält ein Startkennwort aber noch kein Benutzerkennwort.");
    const QString fehlt = QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt!");
    const QString pw = QStringLiteral("Geheim#1");
    const QString iniVd = QStringLiteral("sv/Ini/wlq_vd.ini");

    const StartCase cases[] = {
        {"first start with start password", {}, {}, iniVd, QStringLiteral("Start-123"), {}, {},
         {{QStringLiteral("Start-123"), QStringLiteral("abcdefgh"), QStringLiteral("abcdefgh")},
          {QStringLiteral("Start-123"), QStringLiteral("Eigen#2026"), QStringLiteral("Eigen#2026")}},
         true,
         {startInfo, QStringLiteral("Sicherheitsrichtlinie nicht eingehalten"),
          QStringLiteral("Ihre Daten wurden mit Ihrem Benutzerkennwort gesichert!")},
         QStringLiteral("Eigen#2026")},
        {"start password cancelled", {}, {}, iniVd, QStringLiteral("Start-123"), {}, {}, {}, false,
         {startInfo, QStringLiteral("Benutzerkennwort nicht vergeben"), beendet}, {}},
        {"normal login", QStringLiteral("MUE"), pw, iniVd, {}, pw, {pw}, {}, true, {}, {}},
        {"five wrong logins", QStringLiteral("MUE"), pw, iniVd, {}, pw,
         {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x")}, {},
         false, {ident, ident, ident, ident, ident, ident + QStringLiteral(" - Programmabbruch"), falsch, beendet}, {}},
        {"id mismatch", QStringLiteral("ABC"), pw, iniVd, {}, pw, {}, {}, false,
         {QStringLiteral("Lehrkraftkürzel stimmen nicht überein"), beendet}, {}},
        // No settings file yet: the program folder tree is searched and the one file moved
        // into place; the login then expects the connection file's user password.
        {"connection file once in the program folder tree", {}, {}, QStringLiteral("prog/alt/kopie/MUE_VD.Ini"), {}, pw,
         {pw}, {}, true, {}, {}},
        {"connection file missing everywhere", {}, {}, {}, {}, {}, {}, {}, false,
         {fehlt, QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt:"), beendet}, {}},
    };

    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        startupErweiterungen() = StartupErweiterungen{};
        WLQDat = TWLQDat();
        const QString dir = wlqtest::freshDir(QStringLiteral("ribbon/start_") +
                                              QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('_')));
        const QString sv = dir + QStringLiteral("/sv");
        const QString prog = dir + QStringLiteral("/prog");
        for (const char* sub : {"sv/Ini", "prog", "desktop", "downloads", "root"})
            QDir(dir).mkpath(QString::fromLatin1(sub));
        AnmeldungOrte orte;
        orte.desktop = dir + QStringLiteral("/desktop");
        orte.downloads = dir + QStringLiteral("/downloads");
        orte.suchWurzel = dir + QStringLiteral("/root");
        SetStandardAnmeldungOrte(&orte);

        const QString ini = sv + QStringLiteral("/Ini/WLQ.ini");
        const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
        if (!c.settingsId.isEmpty()) {
            TWLQDat s;
            s.IniPath = sv + QStringLiteral("/Ini/");
            s.DVKKuerzel = c.settingsId;
            s.DVKPassword = c.settingsPw;
            ASSERT_TRUE(WriteEinstellungen(s));
        }
        if (!c.vdAt.isEmpty()) {
            const QString at = dir + QLatin1Char('/') + c.vdAt;
            QDir().mkpath(QFileInfo(at).path());
            tLehrer l;
            l.Kuerzel = QStringLiteral("Mue");
            l.WLQPassword = c.start;
            l.LKPassword = c.lk;
            ASSERT_TRUE(WriteVerbindungsdatei(at, IniSchluessel, l, tFTPVD()));
        }
        const QByteArray iniVorher = bytesOf(ini);
        const bool iniDaVorher = QFile::exists(ini);

        std::deque<QString> logins = c.logins;
        SetLoginDialogRunner([&](TfLoginDlg& dlg) {
            if (logins.empty()) {
                ADD_FAILURE() << "login shown unexpectedly";
                return int(QDialog::Rejected);
            }
            dlg.EBN->setText(QStringLiteral("mue"));
            dlg.EPW->setText(logins.front());
            logins.pop_front();
            dlg.btnAnmelden->click();
            return dlg.result();
        });
        int pwDialoge = 0;
        SetPasswortDialogRunner([&](TfPasswortEdit& dlg) {
            ++pwDialoge;
            EXPECT_EQ(dlg.lPWalt->text(), QStringLiteral("Startkennwort eingeben"));
            for (const PwTry& t : c.pw) {
                dlg.aePWalt->setText(t.alt);
                dlg.aePWneu->setText(t.neu);
                dlg.aePWneuCheck->setText(t.check);
                dlg.btnSpeichern->click();
                if (dlg.result() == QDialog::Accepted)
                    return dlg.result();
            }
            dlg.btnAbbrechen->click();
            return dlg.result();
        });
        ScriptedDialogResponder dialogs;
        for (const QString& e : c.expected)
            dialogs.answer(e == fehlt ? mrYes : mrOK);

        bool ok = false;
        {
            TFWLQ w(false);
            w.show();
            ProgrammStart start(w);
            ok = start.run({QStringLiteral("SV=") + sv, QStringLiteral("BN=MUE")}, prog);
            EXPECT_EQ(w.ControlsDisabled, !ok);
        }
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(StopRequested(), !c.ok);
        QStringList shown;
        for (const auto& s : dialogs.shown())
            shown << s.instruction;
        EXPECT_EQ(shown, c.expected);
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_TRUE(logins.empty()) << "login attempts left unused";
        EXPECT_EQ(pwDialoge, c.start.isEmpty() ? 0 : 1);

        if (!c.nachherPw.isEmpty()) {
            // Both files carry the teacher's own password now; the start password is gone.
            tLehrer l;
            tFTPVD f;
            ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
            EXPECT_EQ(l.LKPassword, c.nachherPw);
            EXPECT_TRUE(l.WLQPassword.isEmpty());
            TWLQDat s;
            s.IniPath = sv + QStringLiteral("/Ini/");
            bool neu = true;
            ReadEinstellungen(s, neu);
            EXPECT_FALSE(neu);
            EXPECT_EQ(s.DVKPassword, c.nachherPw);
            EXPECT_EQ(s.DVKKuerzel, QStringLiteral("Mue"));
        } else {
            // Every other start, run through or stopped, leaves the settings file alone.
            EXPECT_EQ(QFile::exists(ini), iniDaVorher);
            EXPECT_EQ(bytesOf(ini), iniVorher);
        }
        if (c.vdAt.startsWith(QStringLiteral("prog/"))) {
            EXPECT_TRUE(QFile::exists(vd));
            EXPECT_FALSE(QFile::exists(dir + QLatin1Char('/') + c.vdAt)) << "moved, not copied";
        }

        SetLoginDialogRunner({});
        SetPasswortDialogRunner({});
        SetStandardAnmeldungOrte(nullptr);
        ResetActiveKeyConfig();
        ResetStopRequest();
        VerarbeitungAktiv = false;
    }
}

} // namespace
