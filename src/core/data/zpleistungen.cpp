/*
 * Writes a single field of a ZPLeistungen row through the data module, and loads all such rows
 * into a dictionary. A write first reads the old value and returns Unveraendert when it already
 * equals the new one. Each written change, and each failure, goes to the action log; a failure
 * also shows a task dialog.
 */
#include "core/data/zpleistungen.h"

#include "core/data/gradetables.h"
#include "core/data/kaltordb.h"
#include "core/exams/zentralepruefungen.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "shared/textutils.h"

#include <QLoggingCategory>

namespace wlq {

namespace {
Q_LOGGING_CATEGORY(lcZP, "wlq.zp")
} // namespace

ZPSchreibErgebnis SaveZPFeld(TdmWLQ& dm, const ZPSchreibKontext& k, int id, const QString& feld, const QString& wert)
{
    if (!dm.IsOpen())
        return ZPSchreibErgebnis::NichtOffen;
    // The dialog title is "<class>: <name>", and failure log lines append k.aenderung to it.
    const QString titel = k.klasse + QStringLiteral(": ") + k.name;
    const QString zeile = titel + k.aenderung;
    try {
        QStringList alt;
        if (!dm.LeseFelder(tbl::ZPLeistungen, QStringLiteral("ID"), id, {feld}, alt)) {
            ShowTaskMessageDlg(titel, k.titel, QStringLiteral("Datensatz nicht gefunden"), mtError, mbOK);
            WriteProtokoll(zeile + QStringLiteral(" - Datensatz nicht gefunden"));
            return ZPSchreibErgebnis::NichtGefunden;
        }
        // Compared as text. value(0) yields an empty string when no field came back, so an empty
        // wert then counts as unchanged.
        if (alt.value(0) == wert)
            return ZPSchreibErgebnis::Unveraendert;
        // Through the data module: its row set of the table is read again by the next reader.
        dm.SchreibeFelder(tbl::ZPLeistungen, QStringLiteral("ID"), id, {{feld, wert}});
        WriteProtokoll(ZPProtokollZeile(k.klasse, k.name, k.aenderung, feld, alt.value(0), wert));
    } catch (const std::exception& e) {
        const QString text = ExceptionText(e);
        qCWarning(lcZP) << feld << id << e.what();
        ShowTaskMessageDlg(titel, k.titel, QStringLiteral("Fehlermeldung:\r\r") + text, mtError, mbOK);
        WriteProtokoll(zeile + QStringLiteral(" - Fehlermeldung: ") + MitDetail(text, ExceptionDetail(e)));
        return ZPSchreibErgebnis::Fehler;
    }
    return ZPSchreibErgebnis::Geschrieben;
}

bool LadeZPLeistungsdaten(TdmWLQ& dm, TDictionary<int, tZPLeistung>& dic)
{
    // False when the module is closed; the loader is then not called.
    return dm.IsOpen() && dm.GetdicZPLeistungsdaten(dic);
}

} // namespace wlq
