// The main window's server actions: "Notenserver" runs the initialisation in the real step
// window (pictured before it closes), the actions are connected and switched on with the
// others.
#include "exchange/serverinit.h"
#include "exchange/transfertest.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/transfer/serveraktionen.h"
#include "widgets/initprocess.h"

#include <QAction>
#include <QTableWidget>

using namespace wlq;
using namespace wlqtest;

namespace {

TEST(ServerAktionen, NotenserverShowsItsEightStepsInTheStepWindow)
{
    TransferUmgebung t;
    QString fehler;
    ASSERT_TRUE(t.datenAnlegen(&fehler)) << fehler.toStdString();
    ASSERT_TRUE(t.serverStarten(ServerArt::FtpsExplizit, &fehler)) << fehler.toStdString();

    TFWLQ w(false);
    InstallServerAktionen(w);
    w.SetActionsEnabled(true);
    for (const char* name : {"Action_NotenServerConnect", "Action_NotendateiDownload", "Action_NotendateiUpload"})
        EXPECT_TRUE(w.actions()->get(QString::fromLatin1(name))->isEnabled()) << name;

    ServerFenster f = ServerFensterFuer(w);
    QString png;
    QStringList zeilen;
    const auto schliessen = f.schritteSchliessen;
    f.schritteSchliessen = [&] {
        TFInitProcess* p = CurrentInitProcess();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->windowTitle(), kInitTitel);
        for (int n = 1; n <= 8; ++n) {
            zeilen << p->asgSchritte()->item(n, 1)->text();
            EXPECT_EQ(p->status(n), 1) << "step " << n;
        }
        png = savePng(p, QStringLiteral("transfer_initialisierung"));
        schliessen();
    };
    t.u.dialogs.answer(mrOK);
    Action_NotenServerConnectExecute(Verbindung(w), f);
    ASSERT_EQ(zeilen.size(), 8);
    EXPECT_EQ(zeilen[0], QStringLiteral("Setze Verbingungsdaten"));
    EXPECT_TRUE(zeilen[3].startsWith(QStringLiteral("Download: "))) << zeilen[3].toStdString();
    EXPECT_FALSE(png.isEmpty());
    EXPECT_EQ(t.u.dialogs.shown().last().instruction, QStringLiteral("Zugriff auf Notenserver erfolgreich"));
    EXPECT_FALSE(w.ControlsDisabled);
}

} // namespace
