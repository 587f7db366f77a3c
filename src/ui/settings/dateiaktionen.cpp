#include "ui/settings/dateiaktionen.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"
#include "ui/dialogs/auswahl.h"
#include "ui/gradetab/leistungsdaten.h"
#include "ui/main/actions.h"
#include "ui/main/mainwindow.h"
#include "ui/settings/einstellungen.h"
#include "ui/settings/lapara.h"
#include "ui/transfer/serveraktionen.h"
#include "widgets/grid/grid.h"
#include "widgets/grid/gridexport.h"
#include "widgets/logwindow.h"

#include <QFileInfo>

namespace wlq {

namespace {
const QString kCr = QStringLiteral("\r");
}

bool SchreibeProtokollBericht(const QString& datei, const QList<ProtokollAbschnitt>& abschnitte)
{
    const QString kopf = WLQDat.IniPath + QStringLiteral("HeaderCSS.Htm");
    const QString fuss = WLQDat.IniPath + QStringLiteral("Footer.Htm");
    for (int i = 0; i < abschnitte.size(); ++i) {
        const ProtokollAbschnitt& a = abschnitte[i];
        // The first section creates the file under the report's title, each further one is
        // appended under its heading. No cell reads the program's cell codes.
        const bool erster = i == 0;
        if (!WriteGridAsHtml(a.tabelle, datei, kopf, fuss, erster ? ProtokollBerichtTitel() : QString(),
                             erster ? QString() : GetProtokollTitel(a.ueberschrift), QStringLiteral("<hr>"), !erster,
                             {}, {}, false))
            return false;
    }
    return true;
}

ProtokollServer ProtokollServerFuer(TFWLQ& w)
{
    ProtokollServer s;
    tFTPConnection& con = Verbindung(w);
    // Read when the report asks, after its server look-up: '' (shown "./.") without a
    // certificate - offline, plain FTP, or before the connection has met the server.
    s.fingerprint = [&con] { return con.GetSHA1Fingerprint(); };
    // Offline the program does not contact the server.
    if (WLQDat.OnlineModus)
        s.notendateiAufServer = [&con](const QString& notendatei, QString& datum) {
            return con.RFileExist(QStringLiteral("download"), notendatei, datum, true);
        };
    return s;
}

void Action_NotendateiStoreExecute(TFWLQ& w)
{
    // An open cell editor takes its leave first, as on leaving the cell, so that the copy
    // holds what was typed. A refused value keeps the editor with its balloon, and no copy
    // is made until it is mended (as closing the window does).
    if (Grid* g = w.Leistungsdaten ? w.Leistungsdaten->asgLeistungsdaten : nullptr; g && g->isEditing()) {
        g->commitEditor();
        if (g->isEditing())
            return;
    }
    // The copy holds the file as it lies on disk, closed and protected. The grids are left
    // alone: their rows, order, "#" numbers, filter, current cell and learning group stay as
    // they were, during the copy and after it, and editing goes on against the reopened file.
    // A file the teacher had closed stays closed.
    const bool warOffen = WLQDat.IsOpenDBRZT;
    if (w.notendatei.closeBeneathGrids)
        w.notendatei.closeBeneathGrids();
    WLQDat.IsOpenDBRZT = false;
    CreateNotendateiSicherung(WLQDat.NotenDateiFN, true);
    if (warOffen)
        WLQDat.IsOpenDBRZT = w.notendatei.reopenBeneathGrids && w.notendatei.reopenBeneathGrids(WLQDat.NotenDateiFN);
    w.UpdateStatusBar();
}

void Action_NotendateiRestoreExecute(TFWLQ& w)
{
    SicherungEinlesenOps ops;
    ops.waehlen = [](const QStringList& zeilen) {
        QString ergebnis;
        ShowAuswahl(zeilen, QStringLiteral("Sicherungsdatei wählen"), QString(), QStringLiteral("Datei;Datum;Uhrzeit"),
                    false, -2, {}, {}, {}, {}, 0, 0, false, ergebnis);
        return ergebnis.isEmpty() ? -1 : static_cast<int>(TextToInt64Def(ergebnis, 0));
    };
    ops.schliessen = [&w] {
        if (w.notendatei.close)
            w.notendatei.close(false);
    };
    ops.oeffnen = [&w] {
        if (w.notendatei.open)
            w.notendatei.open(WLQDat.NotenDateiFN, false);
        return WLQDat.IsOpenDBRZT;
    };
    NotendateiSicherungEinlesen(ops);
    w.UpdateStatusBar();
}

void Action_ProtFileShowExecute(TFWLQ& w)
{
    if (VerarbeitungAktiv)
        return;
    // The report asks the grade server whether it holds the grade file.
    const ServerArbeit arbeit(w);
    const QString datei = WLQDat.TempPath + QStringLiteral("Protokoll.htm");
    SetHourGlassCursor();
    SchreibeProtokollBericht(datei, ProtokollAbschnitte(ProtokollServerFuer(w)));
    if (QFileInfo::exists(datei))
        ShellOpenFiles(datei);
    else
        ShowTaskMessageDlg(QStringLiteral("WLQ"), QStringLiteral("Protokoll anzeigen"),
                           QStringLiteral("Protokolldatei nicht gefunden:") + kCr + datei, mtInformation, mbOK);
    SetDefaultCursor();
}

void Action_ProtFileDelExecute()
{
    const QString datei = WLQDat.LProtFN;
    if (datei.isEmpty() || !QFileInfo::exists(datei)) {
        ShowMessageDlg(QStringLiteral("Protokolldatei nicht gefunden:") + kCr + datei, mtError, mbOK);
        return;
    }
    if (ShowMessageDlg(QStringLiteral("Protokolldatei löschen?"), mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo) != mrYes)
        return;
    if (RemoveFile(datei))
        WriteProtokoll(QStringLiteral("Protokolldatei <") + datei + QStringLiteral("> wurde gelöscht."));
}

void Action_AbschnittsangabenShowExecute()
{
    ShowLAPara(WLQDat.LAPara, WLQDat.IniPath, IniSchluessel, WLQDat.LAParaFenster, true);
}

void Action_WLQParaEditExecute(TFWLQ& w)
{
    if (!ShowEinstellungen(WLQDat))
        return;
    if (WLQDat.OnlineModus && WLQDat.AktionsLogZeigen)
        ShowLogFenster();
    else if (TFLogFenster* log = CurrentLogFenster())
        log->close();
    LeistungsdatenWidget* ld = w.Leistungsdaten;
    if (ld)
        ld->SetFormDesign();
    // The column switches take effect when the open file fills the grids again.
    if (WLQDat.IsOpenDBRZT && w.notendatei.open)
        w.notendatei.open(WLQDat.NotenDateiFN, false);
    if (ld)
        ld->UpdateNotenEingabeHilfe(ld->asgLeistungsdaten->currentRealRow());
}

void InstallEinstellungsAktionen(TFWLQ& w)
{
    WLQActions* a = w.actions();
    a->connectHandler(QStringLiteral("Action_NotendateiStore"), [&w] { Action_NotendateiStoreExecute(w); });
    a->connectHandler(QStringLiteral("Action_NotendateiRestore"), [&w] { Action_NotendateiRestoreExecute(w); });
    a->connectHandler(QStringLiteral("Action_ProtFileShow"), [&w] { Action_ProtFileShowExecute(w); });
    a->connectHandler(QStringLiteral("Action_ProtFileDel"), [] { Action_ProtFileDelExecute(); });
    a->connectHandler(QStringLiteral("Action_AbschnittsangabenShow"), [] { Action_AbschnittsangabenShowExecute(); });
    a->connectHandler(QStringLiteral("Action_WLQParaEdit"), [&w] { Action_WLQParaEditExecute(w); });
}

} // namespace wlq
