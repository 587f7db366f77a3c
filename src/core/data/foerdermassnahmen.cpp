// Support measures in the grade file (table Foerdermassnahmen): reading a pupil's measures
// and writing one measure (insert, edit, delete) in one atomic engine step.
#include "core/data/kaltordb.h"

#include "jet/writer.h"
#include "shared/clock.h"
#include "shared/windate.h"

namespace wlq {

namespace {
// Converts to the UTF-8 std::string the engine's table names and text values take.
std::string utf8(const QString& s) { return s.toStdString(); }
// The name the messages give the table (the administration program's name for it).
const QString kFoerderTabelle = QStringLiteral("'SchuelerFoerderempfehlungen'");
} // namespace

// --- Support measures -------------------------------------------------------------------

void LoadFoerderMassnahmen(TRZTQuery& query, TDictionary<QString, tFoerderMassnahme>& dic,
                           const QString& schuelerFilter)
{
    // Emptied first so the dictionary holds only the rows of this read, even when the query
    // returns none.
    dic.Clear();
    const jet::ResultSet& rs = query.rs;
    // Column presence is checked once, before the loop, and not for each row.
    const bool hatSGuid = HatFeld(rs, "S_GUID");
    const bool hatSchueler = HatFeld(rs, "Schueler_ID");
    // Fields of columns the file lacks are never assigned, so they keep the record's default
    // values in every stored copy.
    tFoerderMassnahme fm; // one record for all rows, as older files lack some columns
    while (query.rs.next()) {
        fm.GU_ID = FeldText(rs, "GU_ID");
        if (hatSGuid)
            fm.S_GUID = FeldText(rs, "S_GUID");
        if (hatSchueler) {
            // GetIntegerFeld turns NULL into -1, and WriteFoerderMassnahme writes -1 back as NULL.
            fm.Schueler_ID = GetIntegerFeld(rs, "Schueler_ID");
            fm.SchulnrEigner = GetIntegerFeld(rs, "SchulnrEigner");
            fm.Kurs_ID = GetIntegerFeld(rs, "Kurs_ID");
            fm.Leistung_ID = GetIntegerFeld(rs, "Leistung_ID");
            fm.Fach_ID = GetIntegerFeld(rs, "Fach_ID");
            fm.Klasse = FeldText(rs, "Klasse");
            fm.Kurs = FeldText(rs, "Kurs");
            fm.DatumAenderungKaltor = FeldDatum(rs, "DatumAenderungKaltor");
            // Fach is checked for each row on its own, because a file can have the pupil columns
            // without Fach; then it stays empty.
            fm.Fach = HatFeld(rs, "Fach") ? FeldText(rs, "Fach") : QString();
        }
        fm.DatumAngelegt = FeldDatum(rs, "DatumAngelegt");
        fm.Jahr = GetIntegerFeld(rs, "Jahr");
        fm.Abschnitt = GetIntegerFeld(rs, "Abschnitt");
        fm.Lehrer_ID = GetIntegerFeld(rs, "Lehrer_ID");
        fm.Inhaltl_Prozessbez_Komp = FeldText(rs, "Inhaltl_Prozessbez_Komp");
        fm.Methodische_Komp = FeldText(rs, "Methodische_Komp");
        fm.Lern_Arbeitsverhalten = FeldText(rs, "Lern_Arbeitsverhalten");
        fm.Massn_Inhaltl_Prozessbez_Komp = FeldText(rs, "Massn_Inhaltl_Prozessbez_Komp");
        fm.Massn_Methodische_Komp = FeldText(rs, "Massn_Methodische_Komp");
        fm.Massn_Lern_Arbeitsverhalten = FeldText(rs, "Massn_Lern_Arbeitsverhalten");
        fm.Verantwortlichkeit_Eltern = FeldText(rs, "Verantwortlichkeit_Eltern");
        fm.Verantwortlichkeit_Schueler = FeldText(rs, "Verantwortlichkeit_Schueler");
        fm.Zeitrahmen_von_Datum = FeldDatum(rs, "Zeitrahmen_von_Datum");
        fm.Zeitrahmen_bis_Datum = FeldDatum(rs, "Zeitrahmen_bis_Datum");
        fm.Ueberpruefung_Datum = FeldDatum(rs, "Ueberpruefung_Datum");
        fm.Naechstes_Beratungsgespraech = FeldDatum(rs, "Naechstes_Beratungsgespraech");
        fm.EingabeFertig = FeldText(rs, "EingabeFertig");
        fm.Faecher = FeldText(rs, "Faecher");
        fm.Abgeschlossen = FeldText(rs, "Abgeschlossen");

        // An empty filter keeps every row. Otherwise it is compared with S_GUID when that column
        // exists, else with the decimal text of Schueler_ID: the filter "42" matches Schueler_ID
        // 42, and "042" does not.
        bool passt = schuelerFilter.isEmpty();
        if (!passt)
            passt = hatSGuid ? fm.S_GUID == schuelerFilter : QString::number(fm.Schueler_ID) == schuelerFilter;
        // Keyed by GU_ID; when two rows share a GU_ID, the one read last is the one kept.
        if (passt)
            dic.AddOrSetValue(fm.GU_ID, fm);
    }
}

// modus '-' deletes, '+' inserts and 'e' edits. The query must already be open on the measure's
// own row: its first row is the one deleted or updated, and its row count tells whether the
// measure exists. Returns false, with no message, when the connection or query is closed or the
// mode is unknown.
bool WriteFoerderMassnahme(TRZTVerbindung& con, TRZTQuery& query, const tFoerderMassnahme& fm, QChar modus)
{
    if (!con.Connected() || !query.active)
        return false;
    const jet::ResultSet& rs = query.rs;
    // More than one row found still counts as one: only the first row is deleted or updated.
    const bool gefunden = rs.rowCount() > 0;
    const std::string table = utf8(tbl::Foerdermassnahmen);
    jet::Writer writer(con.Db());
    // One timestamp serves both DatumAngelegt and DatumAenderungKaltor, so an insert gives them
    // the same value.
    const jet::Value now = jet::Value::dateTime(toWinDate(Clock::now()));

    if (modus == QLatin1Char('-')) {
        if (!gefunden)
            return false;
        try {
            // Deletes by the stored address of the first result row, without a new search by
            // GU_ID.
            writer.remove(table, rs.rows().front().address);
            return true;
        } catch (const std::exception& e) {
            ShowDBFehler(QStringLiteral("In der Tabelle ") + kFoerderTabelle + QStringLiteral(" konnte nicht gelöscht werden"), e);
            return false;
        }
    }
    if (modus != QLatin1Char('+') && modus != QLatin1Char('e'))
        return false;
    // Insert needs the row to be absent and edit needs it present. Example: '+' with rowCount 1
    // returns false, so no second row with that GU_ID is written.
    if (modus == QLatin1Char('+') ? gefunden : !gefunden)
        return false;

    // The field values in the order the table expects them.
    jet::ColumnValues v;
    // Any negative number, not only -1, becomes NULL.
    auto intOrNull = [](int i) { return i < 0 ? jet::Value() : jet::Value::integer(i); };
    // Only the memo fields go through this; the short text fields below are written as text even
    // when empty.
    auto textOrNull = [](const QString& s) { return s.isEmpty() ? jet::Value() : jet::Value::text(s.toStdString()); };
    try {
        // Key and creation date are written only on insert, so an edit keeps the row's GU_ID and
        // DatumAngelegt.
        if (modus == QLatin1Char('+')) {
            v.emplace_back("GU_ID", jet::Value::text(utf8(fm.GU_ID)));
            v.emplace_back("DatumAngelegt", now);
        }
        // Which columns get values follows the table definition of the open result, so an older
        // file without the optional columns gets none of them.
        const jet::TableDef& def = rs.def();
        auto has = [&def](const char* n) { return def.findColumn(n) != nullptr; };
        if (has("S_GUID"))
            v.emplace_back("S_GUID", jet::Value::text(utf8(fm.S_GUID)));
        if (has("Schueler_ID")) {
            // -1 (unknown) is stored as NULL, never as a number the administration would take
            // for a pupil or school.
            v.emplace_back("Schueler_ID", intOrNull(fm.Schueler_ID));
            v.emplace_back("SchulnrEigner", intOrNull(fm.SchulnrEigner));
            v.emplace_back("Klasse", jet::Value::text(utf8(fm.Klasse)));
            // The change date is set on each insert or edit, but only in files that have the pupil
            // columns.
            v.emplace_back("DatumAenderungKaltor", now);
            v.emplace_back("Kurs", jet::Value::text(utf8(fm.Kurs)));
            v.emplace_back("Fach_ID", intOrNull(fm.Fach_ID));
            v.emplace_back("Leistung_ID", intOrNull(fm.Leistung_ID));
            v.emplace_back("Kurs_ID", intOrNull(fm.Kurs_ID));
        }
        v.emplace_back("Lehrer_ID", intOrNull(fm.Lehrer_ID));
        // Jahr and Abschnitt are written as plain integers, without the negative-to-NULL mapping.
        v.emplace_back("Jahr", jet::Value::integer(fm.Jahr));
        v.emplace_back("Abschnitt", jet::Value::integer(fm.Abschnitt));
        v.emplace_back("Inhaltl_Prozessbez_Komp", textOrNull(fm.Inhaltl_Prozessbez_Komp));
        v.emplace_back("Methodische_Komp", textOrNull(fm.Methodische_Komp));
        v.emplace_back("Lern_Arbeitsverhalten", textOrNull(fm.Lern_Arbeitsverhalten));
        v.emplace_back("Massn_Inhaltl_Prozessbez_Komp", textOrNull(fm.Massn_Inhaltl_Prozessbez_Komp));
        v.emplace_back("Massn_Methodische_Komp", textOrNull(fm.Massn_Methodische_Komp));
        v.emplace_back("Massn_Lern_Arbeitsverhalten", textOrNull(fm.Massn_Lern_Arbeitsverhalten));
        v.emplace_back("Verantwortlichkeit_Eltern", textOrNull(fm.Verantwortlichkeit_Eltern));
        v.emplace_back("Verantwortlichkeit_Schueler", textOrNull(fm.Verantwortlichkeit_Schueler));
        const std::pair<const char*, double> dates[] = {{"Zeitrahmen_von_Datum", fm.Zeitrahmen_von_Datum},
                                                        {"Zeitrahmen_bis_Datum", fm.Zeitrahmen_bis_Datum},
                                                        {"Ueberpruefung_Datum", fm.Ueberpruefung_Datum},
                                                        {"Naechstes_Beratungsgespraech", fm.Naechstes_Beratungsgespraech}};
        // A date of 0 is no date: NULL, also when an edit cleared a date the row held.
        for (const auto& [name, d] : dates)
            v.emplace_back(name, d != 0 ? jet::Value::dateTime(d) : jet::Value());
        v.emplace_back("EingabeFertig", jet::Value::text(utf8(fm.EingabeFertig)));
        v.emplace_back("Faecher", jet::Value::text(utf8(fm.Faecher)));
        v.emplace_back("Abgeschlossen", jet::Value::text(utf8(fm.Abgeschlossen)));
        // The mark is set only where the column exists.
        if (has("Modifiziert"))
            v.emplace_back("Modifiziert", jet::Value::boolean(true));
    } catch (const std::exception& e) {
        // This catch covers building the values, before anything is written.
        ShowDBFehler(QStringLiteral("Tabelle ") + kFoerderTabelle + QStringLiteral(" konnte nicht geöffnet werden"), e);
        return false;
    }

    // One atomic write: either the whole row changes or nothing does.
    try {
        // Insert appends a new row. Edit overwrites the same first row that the existence check
        // used.
        if (modus == QLatin1Char('+'))
            writer.insert(table, v);
        else
            writer.update(table, rs.rows().front().address, v);
        return true;
    } catch (const std::exception& e) {
        // Insert (or edit), the field writes and the post are this one step; its failure is a
        // failure of writing the fields, and nothing of it reached the file.
        ShowDBFehler(QStringLiteral("Tabelle ") + kFoerderTabelle + QStringLiteral(" konnte nicht geöffnet werden"), e);
        return false;
    }
}

} // namespace wlq
