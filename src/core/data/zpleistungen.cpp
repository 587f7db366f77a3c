#include "core/data/zpleistungen.h"

#include "core/data/datensatzzugriff.h"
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

// The table's rows as the data module holds them, read again from the file.
bool frischGelesen(TdmWLQ& dm)
{
    if (!dm.tblZPLeistungsdaten.active)
        return true;
    try {
        dm.tblZPLeistungsdaten.rs = dm.conRZT.Db().query("SELECT * FROM " + tbl::ZPLeistungen.toStdString());
        return true;
    } catch (const std::exception& e) {
        dm.tblZPLeistungsdaten.Close();
        ShowDBFehler(TabellenZugriffText(tbl::ZPLeistungen), e);
        return false;
    }
}
} // namespace

ZPSchreibErgebnis SaveZPFeld(TdmWLQ& dm, const ZPSchreibKontext& k, int id, const QString& feld, const QString& wert)
{
    if (!dm.IsOpen())
        return ZPSchreibErgebnis::NichtOffen;
    const QString titel = k.klasse + QStringLiteral(": ") + k.name;
    const QString zeile = titel + k.aenderung;
    JetDatensatzZugriff zugriff(&dm.conRZT.Db());
    try {
        QStringList alt;
        if (!zugriff.lese(tbl::ZPLeistungen, QStringLiteral("ID"), id, {feld}, alt)) {
            ShowTaskMessageDlg(titel, k.titel, QStringLiteral("Datensatz nicht gefunden"), mtError, mbOK);
            WriteProtokoll(zeile + QStringLiteral(" - Datensatz nicht gefunden"));
            return ZPSchreibErgebnis::NichtGefunden;
        }
        if (alt.value(0) == wert)
            return ZPSchreibErgebnis::Unveraendert;
        zugriff.schreibe(tbl::ZPLeistungen, QStringLiteral("ID"), id, {{feld, wert}});
        WriteProtokoll(ZPProtokollZeile(k.klasse, k.name, k.aenderung, feld, alt.value(0), wert));
    } catch (const std::exception& e) {
        const QString text = ExceptionText(e);
        qCWarning(lcZP) << feld << id << e.what();
        ShowTaskMessageDlg(titel, k.titel, QStringLiteral("Fehlermeldung:\r\r") + text, mtError, mbOK);
        WriteProtokoll(zeile + QStringLiteral(" - Fehlermeldung: ") + MitDetail(text, ExceptionDetail(e)));
        return ZPSchreibErgebnis::Fehler;
    }
    frischGelesen(dm);
    return ZPSchreibErgebnis::Geschrieben;
}

bool LadeZPLeistungsdaten(TdmWLQ& dm, TDictionary<int, tZPLeistung>& dic)
{
    if (!dm.IsOpen() || !frischGelesen(dm))
        return false;
    return dm.GetdicZPLeistungsdaten(dic);
}

} // namespace wlq
