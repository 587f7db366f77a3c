#pragma once
// A program run on a demo data folder (tools/wlq-sample, as the start script makes it), as a
// teacher starts it: signed on with the demo password from the command line, the grade file
// opened into the grade grids of a wired main window. The base of the window tests that go
// through the whole start-up; TearDown closes what a case left open.
//
//   class MeinTest : public wlqtest::DemoLauf {
//       void SetUp() override { legeDemoAn(QStringLiteral("meintest/")); }
//   };
//   TEST_F(MeinTest, X) { ASSERT_TRUE(start()); ... grid() ... }
#include "core/config/keyconfig.h"
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/mainwindow.h"
#include "ui/main/startup.h"
#include "ui/main/wiring.h"
#include "widgets/grid/grid.h"
#include "widgets/logindialog.h"

#include "support/sampledata.h"
#include "support/png.h"

#include <QFile>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace wlqtest {

class DemoLauf : public ::testing::Test {
protected:
    static inline const QString kPasswort = QStringLiteral("Demo#2026");

    // The demo folder of this case (`ordner` + the case's name below the test folder), its
    // settings changed by `einstellen` before the grade file is made; the login window is
    // answered with "Anmelden".
    void legeDemoAn(const QString& ordner, const std::function<void(wlq::TWLQDat&)>& einstellen = {},
                    const QStringList& extra = {})
    {
        using namespace wlq;
        SetActiveKeyConfig(BuiltinKeyConfig());
        InitSchluessel();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        sv = freshDir(ordner + QString::fromLatin1(info->name()));
        ASSERT_EQ(makeDemoData(sv, kPasswort, einstellen, extra), QString());
        rzt = sv + QStringLiteral("/Noten/mue_2025_1.rzt");
        ASSERT_TRUE(QFile::exists(rzt));
        SetLoginDialogRunner([](TfLoginDlg& dlg) {
            dlg.btnAnmelden->click();
            return dlg.result();
        });
    }
    void TearDown() override
    {
        using namespace wlq;
        beendeLauf();
        startupErweiterungen() = StartupErweiterungen{};
        SetLoginDialogRunner({});
        ResetActiveKeyConfig();
        ResetStopRequest();
        VerarbeitungAktiv = false;
        WLQDat = TWLQDat();
    }

    // Ends the program run without its end: the window goes, the grade file is closed as it is
    // (not protected), the data module goes. A test whose file system must be taken down
    // before TearDown calls this first.
    void beendeLauf()
    {
        window.reset();
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        wlq::dmWLQ = nullptr;
        dm.reset();
    }

    // A new program run: data module, wired main window, start-up with the demo arguments.
    // `nachVerbinden` may change the wiring before the start-up runs.
    bool start(const std::function<void()>& nachVerbinden = {})
    {
        using namespace wlq;
        window.reset();
        dm = std::make_unique<TdmWLQ>();
        dmWLQ = dm.get();
        WLQDat = TWLQDat();
        window = std::make_unique<TFWLQ>(false);
        VerbindeProgrammteile(*window);
        if (nachVerbinden)
            nachVerbinden();
        window->show();
        ProgrammStart s(*window);
        return s.run({QStringLiteral("SV=") + sv + QStringLiteral("/"), QStringLiteral("BN=MUE"),
                      QStringLiteral("PW=") + kPasswort},
                     sv);
    }
    wlq::Grid* grid() const { return window->Leistungsdaten->asgLeistungsdaten; }

    QString sv;  // the data folder
    QString rzt; // its grade file
    std::unique_ptr<wlq::TdmWLQ> dm;
    std::unique_ptr<wlq::TFWLQ> window;
    wlq::ScriptedDialogResponder dialogs;
};

} // namespace wlqtest
