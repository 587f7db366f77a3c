/*
 * Lists the server's copy of a grade file by borrowing the data module. ShowServerLeistungsdaten
 * closes the teacher's open file, opens the copy with the same dmWLQ, turns its rows into
 * separator-joined lines through ServerLeistungsZeilen, closes it and reopens the teacher's file.
 * The display is a replaceable function held in a static slot, with the selection dialog used
 * while the slot is empty. Action_ShowUploadErgebnisExecute connects, looks for the file in
 * "sicherung", downloads it to the temporary folder and hands it on, showing a message panel while
 * the server works.
 */
#include "ui/keys/uploadergebnis.h"

#include "core/data/datamodule.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/log/logsink.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "ui/dialogs/auswahl.h"
#include "ui/main/mainwindow.h"
#include "widgets/widgetservices.h"

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

#include <exception>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcUploadErgebnis, "wlq.keys")

LeistungsListeAnzeige& anzeigeSlot()
{
    // Function-local static, created on first use and empty until SetLeistungsListeAnzeige fills
    // it.
    static LeistungsListeAnzeige a;
    return a;
}

// Columns of the selection dialog (1 = the running number of the lines).
void zeigeImAuswahlDialog(const QStringList& zeilen, const QString& titel)
{
    // Columns 1, 8 and 9 go into both RA and NT, columns 10 and 11 into CA; what each set does is
    // decided by ShowAuswahl.
    tSetOfByte CA, RA, NT;
    for (int c : {1, 8, 9}) {
        RA.set(size_t(c));
        NT.set(size_t(c));
    }
    for (int c : {10, 11})
        CA.set(size_t(c));
    QString result;
    ShowAuswahl(zeilen, titel, QString(), QStringLiteral("#;Klasse;Name;Fach;Kurs;Note;Pkte.;FS;uFS;M.;Emp."), false, 0,
                CA, RA, NT, {}, 0, 0, true, result);
}

QLabel* meldungsPanel(TFWLQ& w)
{
    // A direct child named "messagePanel" is reused, so repeated runs do not add a second panel.
    if (auto* p = w.findChild<QLabel*>(QStringLiteral("messagePanel"), Qt::FindDirectChildrenOnly))
        return p;
    return CreateMessagePanel(&w);
}

} // namespace

QStringList ServerLeistungsZeilen(const QList<tLeistung>& rows)
{
    QStringList out;
    // The count starts at 1: the first row's line begins with "1" followed by FeldTrenner.
    int n = 0;
    for (const tLeistung& l : rows) {
        QString z;
        // Eleven fields, in the order of the dialog's header "#;Klasse;...;Emp."; every field, the
        // last included, gets a trailing FeldTrenner.
        for (const QString& feld : {QString::number(++n), l.Klasse, l.NachVorName, l.FachBez, l.KurzBez, l.NotenKrz,
                                    l.Punkte, l.FehlStd, l.uFehlStd, l.Warnung, l.Zuweisung})
            z += feld + FeldTrenner;
        out << z;
    }
    return out;
}

LeistungsListeAnzeige SetLeistungsListeAnzeige(LeistungsListeAnzeige anzeige)
{
    // The previous display is handed back so a caller can restore it afterwards.
    LeistungsListeAnzeige old = std::move(anzeigeSlot());
    anzeigeSlot() = std::move(anzeige);
    return old;
}

void ShowServerLeistungsdaten(TFWLQ& w, const QString& FN, const QString& Titel)
{
    const QFileInfo fi(FN);
    // A missing or empty file stops before the teacher's file is closed, so the grids keep their
    // data.
    if (!fi.exists()) {
        ShowMessageDlg(QStringLiteral("Leistungsdatendatei nicht gefunden:\r") + FN + QStringLiteral("\rVorgang wird abgebrochen."),
                       mtError, mbOK);
        return;
    }
    if (fi.size() == 0) {
        ShowMessageDlg(QStringLiteral("Leistungsdatendatei ist leer:\r") + FN + QStringLiteral("\rVorgang wird abgebrochen."),
                       mtError, mbOK);
        return;
    }
    // Without a data module nothing is closed, read or shown.
    if (!dmWLQ)
        return;
    // The grids let go of the teacher's file before the data module closes it.
    if (w.notendatei.close)
        w.notendatei.close(false);
    else
        dmWLQ->CloseDBRZT(false);
    QStringList zeilen;
    // Whatever the copy holds, the teacher's own file is opened again below: a copy the
    // engine refuses (the opening shows why) counts as not opened.
    try {
        WLQDat.IsOpenDBRZT = dmWLQ->OpenDBRZT(FN);
        if (WLQDat.IsOpenDBRZT) {
            QList<tLeistung> rows;
            dmWLQ->GetlstLeistungsdaten(rows);
            zeilen = ServerLeistungsZeilen(rows);
        }
    } catch (const std::exception& e) {
        qCWarning(lcUploadErgebnis) << FN << e.what();
        zeilen.clear();
        WLQDat.IsOpenDBRZT = false;
    }
    // Closes the copy on every path: rows read, opening refused, or an exception caught.
    if (dmWLQ->IsOpen())
        dmWLQ->CloseDBRZT(false);
    if (!WLQDat.IsOpenDBRZT) {
        const QString text = QStringLiteral("Fehler: Datenbankzugriff nicht möglich: ") + FN;
        WriteProtokoll(text);
        LogSink::instance().log(text, true);
    }
    // Cleared in every case; only reopening the teacher's file below sets it again.
    WLQDat.IsOpenDBRZT = false;
    // Nothing is shown when the copy could not be read or held no rows.
    if (!zeilen.isEmpty())
        (anzeigeSlot() ? anzeigeSlot() : zeigeImAuswahlDialog)(zeilen, Titel);
    // The teacher's file again, into the grids.
    if (!WLQDat.NotenDateiFN.isEmpty())
        WLQDat.IsOpenDBRZT = w.notendatei.openDb ? w.notendatei.openDb(WLQDat.NotenDateiFN)
                                                 : dmWLQ->OpenDBRZT(WLQDat.NotenDateiFN);
    w.UpdateStatusBar();
}

void Action_ShowUploadErgebnisExecute(TFWLQ& w, tFTPConnection& con)
{
    // A running processing blocks the action entirely.
    if (VerarbeitungAktiv)
        return;
    QLabel* panel = meldungsPanel(w);
    if (!con.RConnect(true)) {
        HideMessagePanel(panel);
        return;
    }
    ShowMessagePanel(&w, panel, QStringLiteral("Lade Notendatei vom Server - Bitte warten ..."));
    const QString name = QFileInfo(WLQDat.NotenDateiFN).fileName();
    QString datum;
    // No open grade file gives an empty name, treated like a missing server file; datum is filled
    // by the check and used in the caption.
    if (!name.isEmpty() && con.RFileExist(QStringLiteral("sicherung"), name, datum, true)) {
        const QString kopie = WLQDat.TempPath + QStringLiteral("uploadergebnis.rzt");
        if (con.RFileDownload(1, QStringLiteral("sicherung"), name, kopie, false, true, true))
            ShowServerLeistungsdaten(w, kopie, QStringLiteral("Upload - Ergebnis: Datei vom: ") + datum);
        else
            ShowTaskMessageDlg(GetLernabschnittText(), QStringLiteral("Upload-Ergebnis kann NICHT angezeigt werden!"),
                               QStringLiteral("Notendatei konnte NICHT vom Server geladen werden."), mtError, mbOK);
        con.RDisConnect(false);
        HideMessagePanel(panel);
        return;
    }
    HideMessagePanel(panel);
    ShowTaskMessageDlg(GetLernabschnittText(), QStringLiteral("Zeige Upload-Ergebnis"),
                       QStringLiteral("Keine Notendatei auf dem Server vorhanden!"), mtError, mbOK);
}

} // namespace wlq
