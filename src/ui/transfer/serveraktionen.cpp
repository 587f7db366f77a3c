/*
 * Connects the main window's server actions to the exchange workflows. Each action handler builds
 * a ServerArbeit, which counts the running work on the window and redirects the window's close box
 * for as long as it lives. It then gets the shared connection from Verbindung, which resets or
 * sets the cancel state on every call. ServerFensterFuer hands each workflow a set of callbacks
 * into the window. These callbacks capture the window by reference, so they must not outlive it.
 */
#include "ui/transfer/serveraktionen.h"

#include "core/log/logsink.h"
#include "core/services/sitzungsende.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/netzlauf.h"
#include "exchange/notendateiupload.h"
#include "exchange/serverdownload.h"
#include "exchange/serverinit.h"
#include "exchange/verbindungstest.h"
#include "exchange/zertifikatvertrauen.h"
#include "ui/certificates/zertifikatsfenster.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "widgets/initprocess.h"
#include "widgets/widgetservices.h"

#include <QLabel>
#include <QToolButton>
#include <QWindow>

namespace wlq {

namespace {

const QString kPanelName = QStringLiteral("messagePanel");

QLabel* meldungsPanel(TFWLQ& w)
{
    // Only a direct child label with this name is reused; a new panel is made only when none is
    // found.
    if (auto* p = w.findChild<QLabel*>(kPanelName, Qt::FindDirectChildrenOnly))
        return p;
    return CreateMessagePanel(&w);
}

} // namespace

bool ServerZertifikatPruefen(tFTPConnection& con)
{
    return CheckServerZertifikat(con, WLQDat.FTPVD, WLQDat.IniPath + QStringLiteral("wlq_vd.ini"));
}

tFTPConnection& Verbindung(TFWLQ& w)
{
    if (!w.FTPCon) {
        // The connection is made lazily on first use and then kept on the window for every later
        // server action.
        w.FTPCon = std::make_unique<tFTPConnection>();
        w.FTPCon->SetLogFenster(&LogSink::instance());
        w.FTPCon->RConnectionSetup(WLQDat.FTPVD);
    }
    // A changed certificate is put to the teacher before any login (RConnect(false)).
    if (!w.FTPCon->ZertifikatVertrauen)
        w.FTPCon->ZertifikatVertrauen = [](tFTPConnection& con) { return ServerZertifikatPruefen(con); };
    // Every server action starts uncancelled, whatever the last one ended with - but none
    // gets under way once the program ends.
    if (StillesEnde())
        w.FTPCon->Abbrechen();
    else
        w.FTPCon->AbbruchZuruecksetzen();
    return *w.FTPCon;
}

ServerArbeit::ServerArbeit(TFWLQ& window) : w(window)
{
    ++w.ServerArbeiten;
    // The window's close box while a transfer holds the input back: the work is cancelled
    // there (as by Escape), and the window closes once the action returned.
    vorher_ = SetSchliessenWaehrendNetzarbeit({});
    SetSchliessenWaehrendNetzarbeit([this, vorher = vorher_](QObject* fenster) {
        // Only a close of this window, by widget or by native window handle, is taken over; closes
        // of other windows go on to the handler that was installed before.
        if (fenster == &w || fenster == w.windowHandle())
            w.SchliessenNachServerArbeit();
        else if (vorher)
            vorher(fenster);
    });
}

ServerArbeit::~ServerArbeit()
{
    SetSchliessenWaehrendNetzarbeit(vorher_);
    // The window hears that its server work has ended only when the outermost ServerArbeit goes
    // away, not when a nested one does.
    if (--w.ServerArbeiten == 0)
        w.ServerArbeitBeendet();
}

void ServerAktionVerbinden(TFWLQ& w, const QString& action, std::function<void(tFTPConnection&)> fn)
{
    w.actions()->connectHandler(action, [&w, fn = std::move(fn)] {
        // The work object is constructed before Verbindung runs and lives until fn returns, so the
        // counter and the close handler cover the whole action.
        const ServerArbeit arbeit(w);
        fn(Verbindung(w));
    });
}

ServerFenster ServerFensterFuer(TFWLQ& w)
{
    ServerFenster f;
    f.aktionenAn = [&w] { return !w.ControlsDisabled; };
    f.setActionsEnabled = [&w](bool an) { w.SetActionsEnabled(an); };
    // A missing close handler counts as closed (true), a missing openDb as failed (false), and a
    // missing open does nothing.
    f.notendateiSchliessen = [&w](bool pruefen) { return w.notendatei.close ? w.notendatei.close(pruefen) : true; };
    f.notendateiOeffnenDb = [&w](const QString& datei) { return w.notendatei.openDb && w.notendatei.openDb(datei); };
    f.notendateiOeffnen = [&w](const QString& datei) {
        if (w.notendatei.open)
            w.notendatei.open(datei, true);
    };
    f.notendateiSchliessenAktion = [&w] { w.Action_RZTDateiCloseExecute(); };
    f.updateStatusBar = [&w] { w.UpdateStatusBar(); };
    f.notendateiSichern = [](const QString& datei) { return CreateNotendateiSicherung(datei, false); };
    f.meldungZeigen = [&w](const QString& text) { ShowMessagePanel(&w, meldungsPanel(w), text); };
    f.meldungVerbergen = [&w] { HideMessagePanel(meldungsPanel(w)); };
    f.schritteZeigen = [&w](int max, const QString& titel) {
        // Escape and the close box of the step window cancel the server work.
        ShowInitProcess(max, titel, &w)->setAbbrechen([&w] {
            if (w.FTPCon)
                w.FTPCon->Abbrechen();
        });
    };
    f.schritt = [](int n, const QString& text, int status) {
        if (TFInitProcess* p = CurrentInitProcess())
            p->DoSchritt(n, text, status);
    };
    f.schritteSchliessen = [] {
        if (TFInitProcess* p = CurrentInitProcess())
            p->beenden();
    };
    f.zertifikatPruefen = [](tFTPConnection& con) { return ServerZertifikatPruefen(con); };
    f.klassenUebersichtZeigen = [&w](bool sichtbar) {
        if (auto* b = w.findChild<QToolButton*>(QStringLiteral("btn_Action_KlassenUebersichtZeigen")))
            b->setVisible(sichtbar);
    };
    // These are pointers into the window, so the workflows' writes to them land directly in the
    // window's fields.
    f.NDAufServerGesichert = &w.NDAufServerGesichert;
    f.NeuInst = &w.NeuInst;
    f.SchluesselPaarErzeugt = &w.SchluesselPaarErzeugt;
    return f;
}

void InstallServerAktionen(TFWLQ& w)
{
    const std::pair<const char*, void (*)(tFTPConnection&, const ServerFenster&)> aktionen[] = {
        {"Action_NotendateiUpload", Action_NotendateiUploadExecute},
        {"Action_NotenServerConnect", Action_NotenServerConnectExecute},
        {"Action_NotendateiDownload", Action_NotendateiDownloadExecute},
        {"Action_Verbindungstest", Action_VerbindungstestExecute},
        {"Action_ZertifikatsdetailsZeigen", Action_ZertifikatsdetailsZeigenExecute},
    };
    for (const auto& [name, ausfuehren] : aktionen)
        ServerAktionVerbinden(w, QString::fromLatin1(name),
                              [&w, ausfuehren](tFTPConnection& con) { ausfuehren(con, ServerFensterFuer(w)); });
}

} // namespace wlq
