/*
 * Writes one column of one row in the Kopfnoten or Bemerkungen table of the open grade file. Each
 * save scans the table for the row by its key columns (finde) and compares the stored text with
 * the new one, returning early when they are equal. Otherwise it makes one engine update of that
 * row, tells the data module the table was written, and logs the old and new value. Engine and
 * conversion errors are caught inside each save, then shown and logged by meldeFehler, so nothing
 * is thrown to the caller. `geschrieben` is cleared first and set only after the update went
 * through.
 */
#include "core/data/kopfnoten.h"

#include "core/data/datamodule.h"
#include "core/data/gradetables.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "jet/database.h"
#include "jet/error.h"
#include "jet/tabledef.h"
#include "jet/writer.h"
#include "shared/textutils.h"

#include <optional>

namespace wlq {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// Writes need a data module with an open file, and the learning section must not have made the
// file read-only.
bool beschreibbar()
{
    return dmWLQ && dmWLQ->IsOpen() && !WLQDat.LAPara.NoEdit.RO;
}

// A row found by a scan of the table as it is in the file now, with the text of one column.
struct Fund {
    // Address of the matched row, used by the update so the row is not searched again.
    jet::RowAddress adresse;
    QString alt;
    // Kept so SaveKopfnote can look up the target column's type without fetching the definition
    // again.
    std::shared_ptr<const jet::TableDef> def;
};

// The first row whose key columns equal the keys (any case); nullopt when there is none.
// Throws the engine's errors.
std::optional<Fund> finde(const QString& tabelle, const std::vector<std::pair<const char*, QString>>& schluessel,
                          const QString& feld)
{
    jet::Database& db = dmWLQ->conRZT.Db();
    auto def = db.tableDef(utf8(tabelle));
    // The target column is checked before the scan, so a wrong field name fails even on an empty
    // table.
    const int spalte = def->columnIndex(utf8(feld));
    if (spalte < 0)
        throw jet::JetError(jet::ErrorKind::NoSuchColumn, "table has no column named '" + utf8(feld) + "'");
    std::vector<int> keyIdx;
    for (const auto& [name, wert] : schluessel) {
        const int i = def->columnIndex(name);
        if (i < 0)
            throw jet::JetError(jet::ErrorKind::NoSuchColumn, std::string("table has no column named '") + name + "'");
        keyIdx.push_back(i);
    }
    // A full scan in file order; with duplicate keys only the first matching row is ever read or
    // written.
    jet::TableCursor cur(db.file(), def);
    while (cur.next()) {
        bool passt = true;
        for (std::size_t k = 0; k < keyIdx.size() && passt; ++k) {
            const jet::Value& v = cur.value(std::size_t(keyIdx[k]));
            // A NULL key cell never matches, whatever the key value is.
            passt = !v.isNull() && SameTextAnyCase(QString::fromStdString(v.toText()), schluessel[k].second);
        }
        if (passt) {
            const jet::Value& v = cur.value(std::size_t(spalte));
            // A NULL cell reads as an empty QString, which Qt compares equal to an empty `wert`;
            // clearing an already NULL cell therefore writes nothing.
            return Fund{cur.address(), v.isNull() ? QString() : QString::fromStdString(v.toText()), def};
        }
    }
    return std::nullopt;
}

// Only integral column types take a parsed number; every other type gets the text as typed.
bool istZahlSpalte(std::uint8_t typ)
{
    switch (jet::ColumnType(typ)) {
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long: return true;
    default: return false;
    }
}

// The log line shows "x" for an empty or blank value, e.g. "x -> 3" when a NULL becomes 3.
QString oderX(const QString& s) { return TrimText(s).isEmpty() ? QStringLiteral("x") : s; }

// A failed write: the message (German text of the error) and the log line with its detail.
void meldeFehler(const QString& titel, const QString& instruktion, const QString& logKopf, const std::exception& e)
{
    ShowTaskMessageDlg(titel, instruktion, QStringLiteral("Fehlermeldung:\n\n") + ExceptionText(e), mtError, mbOK);
    const QString detail = ExceptionDetail(e);
    WriteProtokoll(logKopf + QStringLiteral(" - Fehlermeldung: ") + ExceptionText(e)
                   + (detail.isEmpty() ? QString() : QStringLiteral(" (") + detail + QLatin1Char(')')));
}

} // namespace

// Each failure path returns false and leaves `geschrieben` false; a missing row is reported in its
// own words rather than through meldeFehler.
bool SaveKopfnote(const TKLZeile& zeile, const QString& feld, const QString& wert, bool* geschrieben)
{
    if (geschrieben)
        *geschrieben = false;
    if (!beschreibbar())
        return false;
    const QString titel = zeile.Klasse + QStringLiteral(": ") + zeile.Name;
    const QString aktion = QStringLiteral("Klassendaten ändern");
    const QString logKopf = titel + QStringLiteral(": ") + aktion;
    try {
        // Both S_GUID and Klasse must match, each without regard to case.
        const auto fund = finde(tbl::Kopfnoten, {{"S_GUID", zeile.S_GUID}, {"Klasse", zeile.Klasse}}, feld);
        if (!fund) {
            ShowTaskMessageDlg(titel, aktion, QStringLiteral("Schüler nicht gefunden (Kopfnoten)"), mtError, mbOK);
            WriteProtokoll(logKopf + QStringLiteral(" - Schüler nicht gefunden (Kopfnoten)"));
            return false;
        }
        // An exact text comparison: stored "2" and typed "2" return true without writing, and
        // `geschrieben` stays false.
        if (fund->alt == wert)
            return true;
        // An empty text keeps `neu` as a default jet::Value, so the column is cleared rather than
        // set to an empty string.
        jet::Value neu;
        const jet::ColumnDef* spalte = fund->def->findColumn(utf8(feld));
        if (!wert.isEmpty()) {
            if (istZahlSpalte(spalte->type)) {
                // Checked by the window before; a text that is no whole number never
                // reaches a number column.
                bool ok = false;
                // "12" becomes 12; "1,5" or " 3" fails and throws, and the catch below turns that
                // into a message and a log line.
                const qlonglong n = wert.toLongLong(&ok);
                if (!ok)
                    throw std::runtime_error(
                        QStringLiteral("'%1' ist keine ganze Zahl und kann nicht in %2 gespeichert werden.")
                            .arg(wert, feld).toStdString());
                neu = jet::Value::integer(n);
            } else {
                neu = jet::Value::text(utf8(wert));
            }
        }
        // The field and Modifiziert are set in one update, so the file never holds a changed value
        // without the flag.
        jet::Writer(dmWLQ->conRZT.Db())
            .update(utf8(tbl::Kopfnoten), fund->adresse, {{utf8(feld), neu}, {"Modifiziert", jet::Value::boolean(true)}});
        dmWLQ->TabelleGeschrieben(tbl::Kopfnoten); // the module's readers read it again
        WriteProtokoll(logKopf + feld + QStringLiteral(": ") + oderX(fund->alt) + QStringLiteral(" -> ") + oderX(wert));
        if (geschrieben)
            *geschrieben = true;
        return true;
    } catch (const std::exception& e) {
        meldeFehler(titel, aktion, logKopf, e);
        return false;
    }
}

// Works like SaveKopfnote but keyed by section id alone, and it sets no Modifiziert column.
bool SaveKLBemerkung(const QString& abschnittId, const QString& feld, const QString& wert, const QString& logText,
                     bool* geschrieben)
{
    if (geschrieben)
        *geschrieben = false;
    if (!beschreibbar())
        return false;
    const QString titel = GetProgrammKurzname();
    try {
        const auto fund = finde(tbl::Bemerkungen, {{"Abschnitt_ID", abschnittId}}, feld);
        if (!fund) {
            ShowTaskMessageDlg(titel, logText, QStringLiteral("Schüler nicht gefunden (Bemerkungen)"), mtError, mbOK);
            WriteProtokoll(logText + QStringLiteral(" - Schüler nicht gefunden (Bemerkungen)"));
            return false;
        }
        if (fund->alt == wert)
            return true;
        jet::Writer(dmWLQ->conRZT.Db())
            .update(utf8(tbl::Bemerkungen), fund->adresse,
                    {{utf8(feld), wert.isEmpty() ? jet::Value() : jet::Value::text(utf8(wert))}});
        dmWLQ->TabelleGeschrieben(tbl::Bemerkungen);
        // A blank value is logged as deleted, although a text of only spaces is stored as it is.
        WriteProtokoll(logText + (TrimText(wert).isEmpty() ? QStringLiteral("<gelöscht>") : wert));
        if (geschrieben)
            *geschrieben = true;
        return true;
    } catch (const std::exception& e) {
        // `logText` serves as both the dialog's instruction and the head of the log line.
        meldeFehler(titel, logText, logText, e);
        return false;
    }
}

} // namespace wlq
