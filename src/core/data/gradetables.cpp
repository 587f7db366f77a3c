/*
 * Describes, as constant data, every table and column of a grade file, which the generator and
 * readers use to know names, kinds, text lengths, optional columns and key columns. Small
 * constexpr helpers build each column entry from its kind, and opt marks a copy as optional.
 * GradeFileTables builds the list once, in a function-local static, and returns it by reference;
 * FindGradeTable and RequiredGradeTables only walk that list, so pointers they give stay valid for
 * the whole run.
 */
#include "core/data/gradetables.h"

namespace wlq {

namespace {
using A = TFeldArt;
// Short text column, 50 characters unless a length is given; not optional and not memo.
constexpr TSpaltenDef T(const char* n, int len = 50) { return {n, A::Text, false, false, len}; }
// Memo column: long text, with length 0 because no character limit applies.
constexpr TSpaltenDef M(const char* n) { return {n, A::Text, false, true, 0}; }
// I, B and D leave optional, memo and the length at the struct's defaults (false, false, 50); only
// the kind differs.
constexpr TSpaltenDef I(const char* n) { return {n, A::Integer}; }
constexpr TSpaltenDef B(const char* n) { return {n, A::Boolean}; }
constexpr TSpaltenDef D(const char* n) { return {n, A::DateTime}; }
// Flag is stored as a one-character text column, enough for the "+" that marks it on.
constexpr TSpaltenDef F(const char* n) { return {n, A::Flag, false, false, 1}; }
// Takes the definition by value, so a marked copy is returned and the argument is unchanged.
constexpr TSpaltenDef opt(TSpaltenDef d)
{
    d.optional = true;
    return d;
}
} // namespace

const std::vector<TTabellenDef>& GradeFileTables()
{
    // Built on the first call only. Each entry gives the name, whether the file opens without it,
    // the columns, and the key column. Kopfnoten, Users and EigeneSchule have "" as their key.
    static const std::vector<TTabellenDef> tables = {
        {"SchuelerLeistungsDaten", true,
         {I("Leistung_ID"), I("Schueler_ID"), T("S_GUID", 40), T("Name", 120), T("Klasse", 15), T("ASDJahrgang", 10),
          I("Jahrgang_ID"), I("Geschlecht"), T("FachBez", 80), I("Fach_ID"), T("Sortierung", 20), T("KurzBez", 30),
          T("Kursartkrz", 10), T("KursartBez", 50), T("LK", 10), opt(I("Kurs_ID")), T("NotenKrz", 5), T("Punkte", 5),
          T("FehlStd", 10), T("uFehlStd", 10), T("Warnung", 1), T("Zuweisung", 10), M("Lernentw"), F("Zeigen"),
          opt(F("AOSF")), opt(F("ZieldifferentesLernen")), B("Modifiziert")},
         "Leistung_ID"},
        {"Teilleistungen", true,
         {I("ID"), I("Leistung_ID"), I("Art_ID"), D("Datum"), I("Lehrer_ID"), T("NotenKrz", 5), T("Bemerkung", 255),
          opt(B("Modifiziert"))},
         "ID"},
        {"Kopfnoten", true,
         {T("Abschnitt_ID", 40), T("S_GUID", 40), T("Name", 120), T("Klasse", 15), T("ASDJahrgang", 10), I("Jahrgang_ID"),
          I("Geschlecht"), B("IstKlassenlehrer"), I("Gesamtnote_GS"), I("Gesamtnote_NW"), I("SumFehlstd"),
          I("SumFehlstdU"), B("Modifiziert")},
         ""},
        {"SchuelerLD_PSFachBem", true, {T("Abschnitt_ID", 40), M("ASV"), M("LELS"), M("ZeugnisBem")}, "Abschnitt_ID"},
        {"EigeneSchule_Jahrgaenge", true,
         {I("ID"), T("InternKrz", 10), T("ASDJahrgang", 10), T("SekStufe", 10), opt(T("ASDBezeichnung", 80)),
          opt(T("Beschreibung", 80)), opt(F("Sichtbar"))},
         "ID"},
        {"SchuelerBKFaecher", false,
         {I("ID"), I("Schueler_ID"), I("Fach_ID"), I("FSortierung"), T("FachKrz", 20), T("Fachlehrer", 20),
          F("FachSchriftlich"), F("FachSchriftlichBA"), T("Vornote", 5), T("NoteSchriftlich", 5), F("MdlPruefung"),
          F("MdlPruefungFW"), T("NoteMuendlich", 5), T("NoteAbschluss", 5), T("NotePrfGesamt", 5),
          T("NoteAbschlussBA", 5)},
         "ID"},
        {"Foerdermassnahmen", false,
         {T("GU_ID", 40), opt(T("S_GUID", 40)), opt(I("Schueler_ID")), opt(I("SchulnrEigner")), opt(T("Klasse", 15)),
          opt(T("Kurs", 30)), opt(I("Fach_ID")), opt(I("Leistung_ID")), opt(I("Kurs_ID")), opt(D("DatumAenderungKaltor")),
          opt(T("Fach", 80)), D("DatumAngelegt"), I("Jahr"), I("Abschnitt"), I("Lehrer_ID"), M("Inhaltl_Prozessbez_Komp"),
          M("Methodische_Komp"), M("Lern_Arbeitsverhalten"), M("Massn_Inhaltl_Prozessbez_Komp"),
          M("Massn_Methodische_Komp"), M("Massn_Lern_Arbeitsverhalten"), M("Verantwortlichkeit_Eltern"),
          M("Verantwortlichkeit_Schueler"), D("Zeitrahmen_von_Datum"), D("Zeitrahmen_bis_Datum"),
          D("Ueberpruefung_Datum"), D("Naechstes_Beratungsgespraech"), T("EingabeFertig", 10), T("Faecher", 255),
          T("Abgeschlossen", 10), opt(B("Modifiziert"))},
         "GU_ID"},
        {"Users", false,
         {T("LoginName", 30), opt(T("Password", 60)), opt(T("US_PasswordHash", 100)), T("Schulform", 10), I("VonJG"),
          I("BisJG"), F("ZuweisungErlaubt"), F("ZeigeFachBem"), F("ZeigeFehlStd"), F("ZeigeErwNotenSI"),
          F("ZeigeKopfnoten"), F("MahnungenSperren"), T("ZipPW", 60), I("MaxZB"), I("MaxLELS_AUE"), I("MaxASV"),
          I("MaxESF"), opt(I("FSM_S1")), opt(I("FSM_S2")), opt(I("Lehrer_ID"))},
         ""},
        {"Noten", false,
         {T("Krz", 5), T("Bezeichnung", 50), T("Zeugnisnotenbez", 50), T("Punkte", 5), F("Sichtbar"), T("Art", 5),
          I("Sortierung")},
         "Krz"},
        {"Teilleistungsarten", false, {I("ID"), T("Bezeichnung", 80), I("Sortierung")}, "ID"},
        {"Faecher", false, {T("FachKrz", 20), T("Bezeichnung", 80)}, "FachKrz"},
        {"Floskelgruppen", false, {T("Kuerzel", 10), T("Bezeichnung", 80), T("Hauptgruppe", 10), T("Farbe", 20)}, "Kuerzel"},
        {"Floskeln", false,
         {T("Kuerzel", 10), M("Floskeltext"), T("Floskelgruppe", 10), T("Floskelfach", 20), T("Floskelniveau", 10),
          T("Floskeljahrgang", 10)},
         "Kuerzel"},
        {"EigeneSchule", false,
         {M("AlleFaecher"), T("Klasse", 15), T("ASDKlasse", 15), T("Bezeichnung", 80), T("KL", 10), T("sKL", 10),
          I("Jahrgang_ID")},
         ""},
    };
    // A reference to the static, so no copy is made for callers.
    return tables;
}

// A linear scan in table order that ignores case: "foerdermassnahmen" finds "Foerdermassnahmen".
// An unknown name gives nullptr.
const TTabellenDef* FindGradeTable(const QString& name)
{
    for (const TTabellenDef& t : GradeFileTables())
        if (name.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Names come in list order, not sorted, converted from the Latin-1 literals. Exactly five entries
// are marked required.
QStringList RequiredGradeTables()
{
    QStringList names;
    for (const TTabellenDef& t : GradeFileTables())
        if (t.erforderlich)
            names << QString::fromLatin1(t.name);
    return names;
}

} // namespace wlq
