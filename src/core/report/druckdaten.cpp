/*
 * Builds the report data pipelines over the program state for both print modes. The constructor
 * registers seven pipelines in one PipelineSet, each a list of field definitions paired with
 * functions that read a value from a row. PipeLineSetup then names, chains and shows only those of
 * the chosen mode: four for grade data, three for the class teacher. Record functions on three
 * pipelines refill the dictionaries the detail pipelines read, and set their record counts
 * whenever the record moves. DataPipeLinesUsage decides whether pupil rows are collected at all.
 */
#include "core/report/druckdaten.h"

#include "core/data/lookups.h"
#include "core/report/layout.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <functional>
#include <optional>

namespace wlq::report {

namespace {

// S, I, D, B and M each build a FieldDef of one type from name, optional alias and length; M has
// no length.
FieldDef S(const char* name, int length, const char* alias = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(alias), FieldType::String, length};
}
FieldDef I(const char* name, int length) { return {QString::fromUtf8(name), {}, FieldType::Integer, length}; }
FieldDef D(const char* name, int length) { return {QString::fromUtf8(name), {}, FieldType::Double, length}; }
FieldDef B(const char* name, int length = 0, const char* alias = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(alias), FieldType::Boolean, length};
}
FieldDef M(const char* name) { return {QString::fromUtf8(name), {}, FieldType::Memo, 0}; }

// One field of a pipeline: its definition and how its value is read from the pipeline's row.
template <class Row>
struct Feld {
    FieldDef def;
    std::function<QVariant(const Row&)> wert;
};

// A pipeline over rows of one kind. `zeile` gives the row of a record; a record without one
// (outside the data, or a missing dictionary entry) gives every field as an empty text, as
// does a field the table does not list.
template <class Row>
DataPipeline* addPipeline(PipelineSet& set, const char* name, QList<Feld<Row>> felder,
                          std::function<std::optional<Row>(int record)> zeile)
{
    QList<FieldDef> defs;
    for (const Feld<Row>& f : felder)
        defs << f.def;
    DataPipeline* p = set.add(QString::fromUtf8(name), defs);
    // The fields and the row lookup are moved into the value function. Each call looks up the row
    // and then searches the fields by exact, case-sensitive name.
    p->setValueFunction([felder = std::move(felder), zeile = std::move(zeile)](int record, const QString& field) {
        const std::optional<Row> row = zeile(record);
        if (row)
            for (const Feld<Row>& f : felder)
                if (f.def.name == field)
                    return f.wert(*row);
        return QVariant(QString());
    });
    return p;
}

// The entry is copied into the optional, so the caller holds no pointer into the dictionary.
template <class K, class V>
std::optional<V> eintrag(const TDictionary<K, V>& dic, const K& key)
{
    const V* v = dic.Find(key);
    return v ? std::optional<V>(*v) : std::nullopt;
}

QString ohneNull(int v) { return v == 0 ? QString() : QString::number(v); }

// For "A, B" this gives "B", and nachnameAus gives "A". Without ", " both give an empty text.
QString vornameAus(const QString& nachVorName)
{
    const qsizetype p = nachVorName.indexOf(QStringLiteral(", "));
    return p < 0 ? QString() : TrimText(nachVorName.mid(p + 2));
}

QString nachnameAus(const QString& nachVorName)
{
    const qsizetype p = nachVorName.indexOf(QStringLiteral(", "));
    return p < 0 ? QString() : TrimText(nachVorName.left(p));
}

// The fields every "Lerngruppen" pipeline has, from the program state.
template <class Row>
QList<Feld<Row>> abschnittsFelder()
{
    // These values are read from WLQDat when asked, so they are the same for every record.
    return {{S("LehrerKrz", 20), [](const Row&) { return QVariant(WLQDat.Lehrer.Kuerzel); }},
            {S("Schuljahr", 10), [](const Row&) { return QVariant(SchuljahrText(WLQDat.LAPara.SchulJahr)); }},
            {S("Abschnitt", 10), [](const Row&) { return QVariant(QString::number(WLQDat.LAPara.Abschnitt)); }}};
}

// A chosen learning group: its line ('' outside the chosen groups).
struct Gruppe {
    QString zeile;
    // An empty line gives empty fields without calling GetField.
    QString feld(int n) const { return zeile.isEmpty() ? QString() : GetField(n, FeldTrenner, zeile); }
};

} // namespace

bool IsLeistungInLerngruppe(const QString& klassen, const QString& fach, const QString& kurs, qint64 kursNr,
                            const tLeistung& row)
{
    // A course number other than -1 decides alone, by Kurs_ID.
    if (kursNr != -1)
        return row.Kurs_ID == kursNr;
    if (row.FachBez != fach || row.KurzBez != kurs)
        return false;
    // Course kinds AGGT and ZUV with a course name match when the row's class is one of the
    // comma-separated klassen.
    if (!kurs.isEmpty() && (row.Kursartkrz == QLatin1String("AGGT") || row.Kursartkrz == QLatin1String("ZUV")))
        return IsItemInList(row.Klasse, klassen, true, QStringLiteral(","));
    // Otherwise a class lesson (empty course) compares the class, and a course compares the ASD
    // year with klassen.
    return (kurs.isEmpty() ? row.Klasse : row.ASDJahrgang) == klassen;
}

tNotenverteilung BestimmeNotenverteilung(const QList<tLeistung>& rows)
{
    tNotenverteilung nv;
    for (const tLeistung& row : rows) {
        // GAnzahl counts every row, and NAnzahl counts rows with a non-empty grade. Verteilung
        // counts only grades 1 to 6.
        ++nv.GAnzahl;
        const QString note = TrimText(row.NotenKrz);
        if (note.isEmpty())
            continue;
        QChar c = note.at(0);
        // A leading 'E' is skipped: "E3" counts as 3. A lone "E" gives a null char and counts
        // nowhere.
        if (c == QLatin1Char('E'))
            c = note.size() > 1 ? note.at(1) : QChar();
        // Only ASCII digits are counted. "2+" counts as 2; "AT" counts in NAnzahl only.
        const int n = c.isDigit() && c.unicode() < 128 ? c.digitValue() : 0;
        if (n >= 1 && n <= 6)
            ++nv.Verteilung[n];
        ++nv.NAnzahl;
    }
    int summe = 0, gewichtet = 0;
    for (int n = 1; n <= 6; ++n) {
        summe += nv.Verteilung[n];
        gewichtet += n * nv.Verteilung[n];
    }
    // The average is over the grades 1 to 6 only. Grades 2, 2 and 5 give 9 / 3 = 3.0. No such
    // grades give 0.
    nv.Schnitt = summe == 0 ? 0.0 : double(gewichtet) / summe;
    return nv;
}

// For example, 2023 gives "2023/24".
QString SchuljahrText(int jahr) { return QString::number(jahr) + QLatin1Char('/') + QString::number(jahr - 1999); }

DruckDaten::DruckDaten()
{
    QList<Feld<Gruppe>> gruppe = {
        {S("Bezeichnung", 50),
         [](const Gruppe& g) {
             return QVariant(
                 TrimText(QStringList{g.feld(1), g.feld(2), g.feld(3), g.feld(4), g.feld(5)}.join(QLatin1Char(' '))));
         }},
        {S("Klassen", 15), [](const Gruppe& g) { return QVariant(g.feld(1)); }},
        {S("FachKrz", 20), [](const Gruppe& g) { return QVariant(g.feld(2)); }},
        {S("KursBez", 20), [](const Gruppe& g) { return QVariant(g.feld(4)); }},
    };
    gruppe << abschnittsFelder<Gruppe>();
    // These fields read NV when a value is asked, so they show the distribution computed by the
    // last ldLerngruppenRecord.
    gruppe << Feld<Gruppe>{D("NV_Schnitt", 3), [this](const Gruppe&) { return QVariant(NV.Schnitt); }}
           << Feld<Gruppe>{I("NV_Sum", 2), [this](const Gruppe&) { return QVariant(NV.GAnzahl); }}
           << Feld<Gruppe>{I("NV_Anz", 3), [this](const Gruppe&) { return QVariant(NV.NAnzahl); }};
    for (int n = 1; n <= 6; ++n)
        gruppe << Feld<Gruppe>{{QStringLiteral("NV_N%1").arg(n), {}, FieldType::Integer, 3},
                               [this, n](const Gruppe&) { return QVariant(NV.Verteilung[n]); }};
    // Each of these is true when the matching NoEdit flag is not set.
    gruppe << Feld<Gruppe>{B("ZeigeZuweisungen"), [](const Gruppe&) { return QVariant(!WLQDat.LAPara.NoEdit.ZW); }}
           << Feld<Gruppe>{B("ZeigeWarnungen"), [](const Gruppe&) { return QVariant(!WLQDat.LAPara.NoEdit.M); }}
           << Feld<Gruppe>{B("ZeigeFehlstunden"), [](const Gruppe&) { return QVariant(!WLQDat.LAPara.NoEdit.FZ); }};
    // Records count from 1, so record r is selection line r-1. A record outside the selection
    // gives an empty line, so every group field is empty.
    ppPLLDLerngruppen = addPipeline<Gruppe>(set_, "Lerngruppen", gruppe, [this](int r) {
        return std::optional<Gruppe>(Gruppe{slLDLerngruppenAuswahl.value(r - 1)});
    });

    // The grade row of the current pupil record, for "LerngruppenSchueler" and "SchuelerLeistungen".
    const auto ldZeile = [this](int) { return eintrag(dicLDSchuelerLeistung, ppPLLDLerngruppenSchueler->record()); };
    ppPLLDLerngruppenSchueler = addPipeline<tLeistung>(
        set_, "LerngruppenSchueler",
        {{S("VornameNachname", 60),
          [](const tLeistung& l) {
              return QVariant(vornameAus(l.NachVorName) + QLatin1Char(' ') + nachnameAus(l.NachVorName));
          }},
         {S("NachnameVorname", 60), [](const tLeistung& l) { return QVariant(l.NachVorName); }},
         {S("Vorname", 30), [](const tLeistung& l) { return QVariant(vornameAus(l.NachVorName)); }},
         {S("Nachname", 30), [](const tLeistung& l) { return QVariant(nachnameAus(l.NachVorName)); }},
         {S("Klasse", 15), [](const tLeistung& l) { return QVariant(l.Klasse); }}},
        ldZeile);
    ppPLLDSchuelerLeistungen = addPipeline<tLeistung>(
        set_, "SchuelerLeistungen",
        {{S("KursArt", 5, "Kursart"), [](const tLeistung& l) { return QVariant(l.Kursartkrz); }},
         {S("FachBez", 20), [](const tLeistung& l) { return QVariant(l.FachBez); }},
         {S("NotenKrz", 2), [](const tLeistung& l) { return QVariant(l.NotenKrz); }},
         {S("KursBez", 20), [](const tLeistung& l) { return QVariant(l.KurzBez); }},
         {I("Punkte", 2), [](const tLeistung& l) { return QVariant(TextToInt64Def(l.Punkte, 0)); }},
         {I("FSG", 3), [](const tLeistung& l) { return QVariant(TextToInt64Def(l.FehlStd, 0)); }},
         {S("ASDJg", 10), [](const tLeistung& l) { return QVariant(l.ASDJahrgang); }},
         {I("FSU", 3), [](const tLeistung& l) { return QVariant(TextToInt64Def(l.uFehlStd, 0)); }},
         {S("Zuweisung", 5), [](const tLeistung& l) { return QVariant(l.Zuweisung); }},
         {B("Warnung"), [](const tLeistung& l) { return QVariant(l.Warnung == QLatin1String("+")); }},
         {M("Fachbemerkung"), [](const tLeistung& l) { return QVariant(l.Lernentw); }},
         {B("Geaendert", 0, "Geändert"), [](const tLeistung& l) { return QVariant(l.Modifiziert); }}},
        ldZeile);
    ppPLLeistungenTeilLeistungen = addPipeline<tTeilLeistung>(
        set_, "LeistungenTeilLeistungen",
        {{S("NotenKrz", 2), [](const tTeilLeistung& t) { return QVariant(t.NotenKrz); }},
         {S("Bemerkung", 100), [](const tTeilLeistung& t) { return QVariant(t.Bemerkung); }},
         {S("Art", 50), [](const tTeilLeistung& t) { return QVariant(GetTeilleistungsartName(t.Art_ID)); }},
         {B("Geaendert", 0, "Geändert"), [](const tTeilLeistung& t) { return QVariant(t.Modifiziert); }}},
        [this](int r) { return eintrag(dicLDSchuelerTeilLeistung, r); });

    QList<Feld<int>> klasse = {{S("Bezeichnung", 15), [this](int) {
                                    // The class comes from the pupil under key 1. If the first
                                    // ticked row had no known pupil, key 1 is missing and the text
                                    // is empty.
                                    const TKSchueler* s = dicKLSchuelerLeistung.Find(1);
                                    return QVariant(s ? s->Klasse : QString());
                                }}};
    klasse << abschnittsFelder<int>();
    // The row is the record number itself, so a row is always found.
    ppPLKLLerngruppen = addPipeline<int>(set_, "KLLerngruppen", klasse, [](int r) { return std::optional<int>(r); });

    // The pupil of the current pupil record, for "LerngruppenSchueler" and "SchuelerAbschnittsdaten".
    const auto klZeile = [this](int) { return eintrag(dicKLSchuelerLeistung, ppPLKLLerngruppenSchueler->record()); };
    ppPLKLLerngruppenSchueler = addPipeline<TKSchueler>(
        set_, "KLLerngruppenSchueler",
        {{S("VornameNachname", 60),
          [](const TKSchueler& s) { return QVariant(s.Vorname + QLatin1Char(' ') + s.Nachname); }},
         {S("NachnameVorname", 60), [](const TKSchueler& s) { return QVariant(s.NachVorName); }},
         {S("Vorname", 30), [](const TKSchueler& s) { return QVariant(s.Vorname); }},
         {S("Nachname", 30), [](const TKSchueler& s) { return QVariant(s.Nachname); }},
         {S("Klasse", 15), [](const TKSchueler& s) { return QVariant(s.Klasse); }}},
        klZeile);
    ppPLKLSchuelerAbschnittsdaten = addPipeline<TKSchueler>(
        set_, "SchuelerAbschnittsdaten",
        {{S("ASDJg", 10), [](const TKSchueler& s) { return QVariant(s.ASDJahrgang); }},
         {B("Geaendert", 0, "Geändert"), [](const TKSchueler& s) { return QVariant(s.Modifiziert); }},
         {S("Note_AL", 5), [](const TKSchueler& s) { return QVariant(ohneNull(s.Gesamtnote_GS)); }},
         {S("Note_NW", 5), [](const TKSchueler& s) { return QVariant(ohneNull(s.Gesamtnote_NW)); }},
         {I("FSG", 3), [](const TKSchueler& s) { return QVariant(s.SumFehlstd); }},
         {I("FSU", 3), [](const TKSchueler& s) { return QVariant(s.SumFehlstdU); }},
         {M("ASV_Bem"), [](const TKSchueler& s) { return QVariant(s.ASV); }},
         {M("AuE_Bem"), [](const TKSchueler& s) { return QVariant(s.AuE); }},
         {M("ZB_Bem"), [](const TKSchueler& s) { return QVariant(s.ZB); }},
         {B("ASV", 3), [](const TKSchueler& s) { return QVariant(!s.ASV.isEmpty()); }},
         {B("AuE", 3), [](const TKSchueler& s) { return QVariant(!s.AuE.isEmpty()); }},
         {B("ZB", 3), [](const TKSchueler& s) { return QVariant(!s.ZB.isEmpty()); }}},
        klZeile);

    // Only these three pipelines react to record changes. The others read dictionaries that these
    // functions fill.
    ppPLLDLerngruppen->setRecordFunction([this](int r) { ldLerngruppenRecord(r); });
    ppPLLDSchuelerLeistungen->setRecordFunction([this](int r) { ldSchuelerLeistungenRecord(r); });
    ppPLKLLerngruppen->setRecordFunction([this](int r) { klLerngruppenRecord(r); });
    // A new object starts in grade-data mode.
    PipeLineSetup(dmLeistungsdaten);
}

void DruckDaten::PipeLineSetup(tDruckModus modus)
{
    ReportModus = modus;
    // Every pipeline is first hidden and unchained, so the other mode's pipelines stay out of the
    // set's visible chain.
    for (DataPipeline* p : set_.all()) {
        p->setVisible(false);
        p->setMaster(nullptr);
    }
    // Both modes use the names "Lerngruppen" and "LerngruppenSchueler". Resetting every pipeline
    // to a distinct name first means no two pipelines share a name after a switch.
    ppPLLDLerngruppen->setName(QStringLiteral("LDLerngruppen"));
    ppPLLDLerngruppenSchueler->setName(QStringLiteral("LDLerngruppenSchueler"));
    ppPLLDSchuelerLeistungen->setName(QStringLiteral("SchuelerLeistungen"));
    ppPLLeistungenTeilLeistungen->setName(QStringLiteral("LeistungenTeilLeistungen"));
    ppPLKLLerngruppen->setName(QStringLiteral("KLLerngruppen"));
    ppPLKLLerngruppenSchueler->setName(QStringLiteral("KLLerngruppenSchueler"));
    ppPLKLSchuelerAbschnittsdaten->setName(QStringLiteral("SchuelerAbschnittsdaten"));
    const auto use = [](DataPipeline* p, const char* name, DataPipeline* master) {
        p->setName(QString::fromUtf8(name));
        p->setMaster(master);
        p->setVisible(true);
    };
    if (modus == dmLeistungsdaten) {
        use(ppPLLDLerngruppen, "Lerngruppen", nullptr);
        use(ppPLLDLerngruppenSchueler, "LerngruppenSchueler", ppPLLDLerngruppen);
        use(ppPLLDSchuelerLeistungen, "SchuelerLeistungen", ppPLLDLerngruppenSchueler);
        use(ppPLLeistungenTeilLeistungen, "LeistungenTeilLeistungen", ppPLLDSchuelerLeistungen);
        // One record per chosen learning group; the class-teacher mode always has exactly one
        // record.
        ppPLLDLerngruppen->setRecordCount(int(slLDLerngruppenAuswahl.size()));
    } else {
        use(ppPLKLLerngruppen, "Lerngruppen", nullptr);
        use(ppPLKLLerngruppenSchueler, "LerngruppenSchueler", ppPLKLLerngruppen);
        use(ppPLKLSchuelerAbschnittsdaten, "SchuelerAbschnittsdaten", ppPLKLLerngruppenSchueler);
        ppPLKLLerngruppen->setRecordCount(1);
    }
    set_.reset();
}

DataPipeline* DruckDaten::mainPipeline() const
{
    return ReportModus == dmLeistungsdaten ? ppPLLDLerngruppen : ppPLKLLerngruppen;
}

void DruckDaten::DataPipeLinesUsage(const ReportLayout& layout)
{
    // Set when the report's main section has a sub-report whose description names
    // LerngruppenSchueler as its pipeline.
    MitSubReports = false;
    for (const Element* e : subReports(layout.main))
        if (e->description().contains(QStringLiteral(": LerngruppenSchueler")))
            MitSubReports = true;
}

// ---- record changes ---------------------------------------------------------------------

void DruckDaten::ldLerngruppenRecord(int record)
{
    dicLDSchuelerLeistung.Clear();
    QList<tLeistung> rows;
    // A record outside 1 to the selection size leaves rows empty, so the counts and the
    // distribution are 0.
    if (record >= 1 && record <= slLDLerngruppenAuswahl.size()) {
        const QString& line = slLDLerngruppenAuswahl[record - 1];
        const QString klassen = GetField(1, FeldTrenner, line);
        const QString fach = GetField(2, FeldTrenner, line);
        const QString kurs = GetField(4, FeldTrenner, line);
        // A course number that is not a number reads as 0.
        const qint64 kursNr = TextToInt64Def(GetField(5, FeldTrenner, line), 0);
        for (const tLeistung& l : WLQDat.lstLeistungen)
            if (IsLeistungInLerngruppe(klassen, fach, kurs, kursNr, l))
                rows << l;
    }
    // The pupils only for a layout that prints them; the distribution for every layout.
    if (MitSubReports)
        for (int i = 0; i < rows.size(); ++i)
            dicLDSchuelerLeistung.Add(i + 1, rows[i]);
    ppPLLDLerngruppenSchueler->setRecordCount(int(dicLDSchuelerLeistung.Count()));
    // One grade row per pupil record, read through ldZeile.
    ppPLLDSchuelerLeistungen->setRecordCount(1);
    // The distribution uses all matching rows, whether or not the pupils were collected.
    NV = BestimmeNotenverteilung(rows);
}

// The record argument is ignored; the current pupil record decides.
void DruckDaten::ldSchuelerLeistungenRecord(int)
{
    dicLDSchuelerTeilLeistung.Clear();
    const tLeistung* row = dicLDSchuelerLeistung.Find(ppPLLDLerngruppenSchueler->record());
    if (row) {
        int key = 0;
        // Partial grades are taken in the order of slTLArten, at most one per kind. Keys run from
        // 1 without gaps, even where a kind has none.
        for (int i = 0; i < WLQDat.slTLArten.size(); ++i) {
            const int pos = FindTeilLeistung(row->Leistung_ID, GetTeilleistungsartID(i));
            if (pos >= 0)
                dicLDSchuelerTeilLeistung.Add(++key, WLQDat.lstTeilLeistungen[pos]);
        }
    }
    ppPLLeistungenTeilLeistungen->setRecordCount(int(dicLDSchuelerTeilLeistung.Count()));
}

void DruckDaten::klLerngruppenRecord(int)
{
    ppPLKLLerngruppen->setRecordCount(1);
    // The pupil pipeline has as many records as ticked pupils were found. The group and
    // section-data pipelines each have one.
    ppPLKLLerngruppenSchueler->setRecordCount(int(dicKLSchuelerLeistung.Count()));
    ppPLKLSchuelerAbschnittsdaten->setRecordCount(1);
}

} // namespace wlq::report
