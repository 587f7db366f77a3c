// The key check at its place in a whole program start on the demo data: a key pair whose
// passphrase is stored nowhere asks for it, and a teacher who declines both questions
// stops the program before a grade file is opened.
#include "core/config/connectionfile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/data/datamodule.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "ui/keys/pgpkeygen.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "widgets/logindialog.h"

#include "support/png.h"
#include "support/sampledata.h"

#include <QFile>
#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace wlq;

const QString kPasswort = QStringLiteral("Demo#2026");
const QString kPassphrase = QStringLiteral("Zensur-Probe-2025"); // wlq-sample's key pair

// The demo data is built with this password and the start gets it as PW=, so the login runner
// below only has to click the login button.
TEST(SchluesselStart, PairWithoutStoredPassphraseAsksOrStops)
{
    // Each case gives the answers the scripted responder hands out in order, the passphrase typed
    // into the key dialog and whether the start should run on. "declined twice" answers No to both
    // questions and OK to the stop message; "passphrase typed" answers Yes once, so the key dialog
    // opens.
    struct Case {
        const char* name;
        QList<int> antworten;
        QString getippt; // passphrase typed into the key dialog ('' = not shown)
        bool laeuft;
    } cases[] = {
        {"declined twice", {mrNo, mrNo, mrOK}, QString(), false},
        {"passphrase typed", {mrYes}, kPassphrase, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The start writes into the key configuration, the keys, the stop flag, the processing
        // flag and WLQDat, so each case resets them first and an earlier case cannot leak into it.
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
        // Spaces in the case name become underscores, so each case gets its own directory, for
        // example "keys/start_declined_twice".
        const QString sv = wlqtest::freshDir(QStringLiteral("keys/start_") + QString::fromLatin1(c.name).replace(u' ', u'_'));
        // Neither the settings nor the connection file keep the key's passphrase.
        ASSERT_EQ(wlqtest::makeDemoData(sv, kPasswort, [](TWLQDat& s) { s.PGPPassphrase.clear(); }), QString());
        // The connection file is read and written back with the same key after its passphrase is
        // cleared, so it cannot supply the passphrase either.
        const QString vd = sv + QStringLiteral("/Ini/wlq_vd.ini");
        tLehrer l;
        tFTPVD f;
        ASSERT_TRUE(ReadVerbindungsdatei(vd, IniSchluessel, l, f));
        l.PGPPassphrase.clear();
        ASSERT_TRUE(WriteVerbindungsdatei(vd, IniSchluessel, l, f));
        // The settings file's bytes are kept to show that a stop leaves the file unchanged. A file
        // that cannot be opened gives an empty array.
        const QByteArray einstellungenVorher = [&] {
            QFile file(sv + QStringLiteral("/Ini/WLQ.ini"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        ScriptedDialogResponder dialogs;
        for (int a : c.antworten)
            dialogs.answer(a);
        // The login dialog is never shown to anyone: the runner clicks its login button and
        // returns the dialog's result.
        SetLoginDialogRunner([](TfLoginDlg& dlg) {
            dlg.btnAnmelden->click();
            return dlg.result();
        });
        QStringList modi;
        // Each key dialog's title is recorded so the test can check which mode opened. The case's
        // passphrase goes into both fields before generation is started.
        SetPGPKeyGenRunner([&](TfPKG& dlg) {
            modi << dlg.windowTitle();
            dlg.aePassphrase->setText(c.getippt);
            dlg.aePPBestaetigung->setText(c.getippt);
            dlg.agb_KeyGen->click();
            return dlg.result();
        });

        // dmWLQ must point at the data module before the program parts are connected, and it is
        // cleared again before the module is destroyed.
        auto dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        auto window = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*window);
        window->show();
        ProgrammStart s(*window);
        const bool ok = s.run({QStringLiteral("SV=") + sv + QStringLiteral("/"), QStringLiteral("BN=MUE"),
                               QStringLiteral("PW=") + kPasswort},
                              sv);
        EXPECT_EQ(ok, c.laeuft);
        EXPECT_EQ(StopRequested(), !c.laeuft);
        // Zero pending answers means every scripted answer was used, so exactly the expected
        // questions were asked.
        EXPECT_EQ(dialogs.pending(), 0);
        EXPECT_TRUE(window->FTPCon != nullptr); // made before the key check
        if (c.laeuft) {
            EXPECT_EQ(modi, QStringList{QStringLiteral("Passphrase festlegen")});
            EXPECT_EQ(WLQDat.Lehrer.PGPPassphrase, kPassphrase);
            EXPECT_TRUE(dm->IsOpen()); // the grade file opened with it
        } else {
            EXPECT_TRUE(modi.isEmpty());
            EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Programm angehalten!"));
            EXPECT_FALSE(dm->IsOpen());
            QFile file(sv + QStringLiteral("/Ini/WLQ.ini"));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), einstellungenVorher); // a stop writes nothing
        }

        // The window goes first, then the grade file is closed if open, then the global pointer
        // and the module; the start hooks and runners are reset after that.
        window.reset();
        if (dm->IsOpen())
            dm->CloseDBRZT(false);
        dmWLQ = nullptr;
        dm.reset();
        startupErweiterungen() = StartupErweiterungen{};
        SetLoginDialogRunner({});
        SetPGPKeyGenRunner({});
        ResetActiveKeyConfig();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
    }
}

} // namespace
