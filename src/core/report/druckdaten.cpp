#include "core/report/druckdaten.h"

#include "core/data/lookups.h"
#include "core/report/layout.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

namespace wlq::report {

namespace {

FieldDef S(const char* name, int length, const char* alias = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(alias), FieldType::String, length};
}
FieldDef I(const char* name, int length) { return {QString::fromUtf8(name), {}, FieldType::Integer, length}; }
FieldDef B(const char* name, int length = 0, const char* alias = "")
{
    return {QString::fromUtf8(name), QString::fromUtf8(alias), FieldType::Boolean, length};
}
FieldDef M(const char* name) { return {QString::fromUtf8(name), {}, FieldType::Memo, 0}; }

QList<FieldDef> ldLerngruppenFelder()
{
    return {S("Bezeichnung", 50), S("Klassen", 15), S("FachKrz", 20), S("KursBez", 20), S("LehrerKrz", 20),
            S("Schuljahr", 10), S("Abschnitt", 10), {QStringLiteral("NV_Schnitt"), {}, FieldType::Double, 3},
            I("NV_Sum", 2), I("NV_Anz", 3), I("NV_N1", 3), I("NV_N2", 3), I("NV_N3", 3), I("NV_N4", 3),
            I("NV_N5", 3), I("NV_N6", 3), B("ZeigeZuweisungen"), B("ZeigeWarnungen"), B("ZeigeFehlstunden")};
}

QList<FieldDef> schuelerFelder()
{
    return {S("VornameNachname", 60), S("NachnameVorname", 60), S("Vorname", 30), S("Nachname", 30),
            S("Klasse", 15)};
}

QList<FieldDef> ldLeistungFelder()
{
    return {S("KursArt", 5, "Kursart"), S("FachBez", 20), S("NotenKrz", 2), S("KursBez", 20), I("Punkte", 2),
            I("FSG", 3), S("ASDJg", 10), I("FSU", 3), S("Zuweisung", 5), B("Warnung"), M("Fachbemerkung"),
            B("Geaendert", 0, "Geändert")};
}

QList<FieldDef> ldTeilLeistungFelder()
{
    return {S("NotenKrz", 2), S("Bemerkung", 100), S("Art", 50), B("Geaendert", 0, "Geändert")};
}

QList<FieldDef> klLerngruppenFelder()
{
    return {S("Bezeichnung", 15), S("LehrerKrz", 20), S("Schuljahr", 10), S("Abschnitt", 10)};
}

QList<FieldDef> klAbschnittFelder()
{
    return {S("ASDJg", 10),  B("Geaendert", 0, "Geändert"), S("Note_AL", 5), S("Note_NW", 5), I("FSG", 3),
            I("FSU", 3),    M("ASV_Bem"), M("AuE_Bem"), M("ZB_Bem"), B("ASV", 3), B("AuE", 3), B("ZB", 3)};
}

bool is(const QString& a, const char* b) { return a == QLatin1String(b); }

QString ohneNull(int v) { return v == 0 ? QString() : QString::number(v); }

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

} // namespace

bool IsLeistungInLerngruppe(const QString& klassen, const QString& fach, const QString& kurs, qint64 kursNr,
                            const tLeistung& row)
{
    if (kursNr != -1)
        return row.Kurs_ID == kursNr;
    if (row.FachBez != fach || row.KurzBez != kurs)
        return false;
    if (!kurs.isEmpty() && (row.Kursartkrz == QLatin1String("AGGT") || row.Kursartkrz == QLatin1String("ZUV")))
        return IsItemInList(row.Klasse, klassen, true, QStringLiteral(","));
    return (kurs.isEmpty() ? row.Klasse : row.ASDJahrgang) == klassen;
}

tNotenverteilung BestimmeNotenverteilung(const QList<tLeistung>& rows)
{
    tNotenverteilung nv;
    for (const tLeistung& row : rows) {
        ++nv.GAnzahl;
        const QString note = TrimText(row.NotenKrz);
        if (note.isEmpty())
            continue;
        QChar c = note.at(0);
        if (c == QLatin1Char('E'))
            c = note.size() > 1 ? note.at(1) : QChar();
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
    nv.Schnitt = summe == 0 ? 0.0 : double(gewichtet) / summe;
    return nv;
}

QString SchuljahrText(int jahr) { return QString::number(jahr) + QLatin1Char('/') + QString::number(jahr - 1999); }

DruckDaten::DruckDaten()
{
    ppPLLDLerngruppen = set_.add(QStringLiteral("Lerngruppen"), ldLerngruppenFelder());
    ppPLLDLerngruppenSchueler = set_.add(QStringLiteral("LerngruppenSchueler"), schuelerFelder());
    ppPLLDSchuelerLeistungen = set_.add(QStringLiteral("SchuelerLeistungen"), ldLeistungFelder());
    ppPLLeistungenTeilLeistungen = set_.add(QStringLiteral("LeistungenTeilLeistungen"), ldTeilLeistungFelder());
    ppPLKLLerngruppen = set_.add(QStringLiteral("KLLerngruppen"), klLerngruppenFelder());
    ppPLKLLerngruppenSchueler = set_.add(QStringLiteral("KLLerngruppenSchueler"), schuelerFelder());
    ppPLKLSchuelerAbschnittsdaten = set_.add(QStringLiteral("SchuelerAbschnittsdaten"), klAbschnittFelder());

    ppPLLDLerngruppen->setValueFunction([this](int r, const QString& f) { return ldLerngruppenValue(r, f); });
    ppPLLDLerngruppenSchueler->setValueFunction([this](int, const QString& f) { return ldSchuelerValue(f); });
    ppPLLDSchuelerLeistungen->setValueFunction([this](int, const QString& f) { return ldLeistungValue(f); });
    ppPLLeistungenTeilLeistungen->setValueFunction(
        [this](int r, const QString& f) { return ldTeilLeistungValue(r, f); });
    ppPLKLLerngruppen->setValueFunction([this](int, const QString& f) { return klLerngruppenValue(f); });
    ppPLKLLerngruppenSchueler->setValueFunction([this](int, const QString& f) { return klSchuelerValue(f); });
    ppPLKLSchuelerAbschnittsdaten->setValueFunction([this](int, const QString& f) { return klAbschnittValue(f); });

    ppPLLDLerngruppen->setRecordFunction([this](int r) { ldLerngruppenRecord(r); });
    ppPLLDSchuelerLeistungen->setRecordFunction([this](int r) { ldSchuelerLeistungenRecord(r); });
    ppPLKLLerngruppen->setRecordFunction([this](int r) { klLerngruppenRecord(r); });
    PipeLineSetup(dmLeistungsdaten);
}

void DruckDaten::PipeLineSetup(tDruckModus modus)
{
    ReportModus = modus;
    for (DataPipeline* p : set_.all()) {
        p->setVisible(false);
        p->setMaster(nullptr);
    }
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
    if (record >= 1 && record <= slLDLerngruppenAuswahl.size()) {
        const QString& line = slLDLerngruppenAuswahl[record - 1];
        const QString klassen = GetField(1, FeldTrenner, line);
        const QString fach = GetField(2, FeldTrenner, line);
        const QString kurs = GetField(4, FeldTrenner, line);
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
    ppPLLDSchuelerLeistungen->setRecordCount(1);
    NV = BestimmeNotenverteilung(rows);
}

void DruckDaten::ldSchuelerLeistungenRecord(int)
{
    dicLDSchuelerTeilLeistung.Clear();
    const tLeistung* row = dicLDSchuelerLeistung.Find(ppPLLDLerngruppenSchueler->record());
    if (row) {
        int key = 0;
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
    ppPLKLLerngruppenSchueler->setRecordCount(int(dicKLSchuelerLeistung.Count()));
    ppPLKLSchuelerAbschnittsdaten->setRecordCount(1);
}

// ---- field values -----------------------------------------------------------------------

QVariant DruckDaten::ldLerngruppenValue(int record, const QString& f) const
{
    if (is(f, "LehrerKrz"))
        return WLQDat.Lehrer.Kuerzel;
    if (is(f, "Schuljahr"))
        return SchuljahrText(WLQDat.LAPara.SchulJahr);
    if (is(f, "Abschnitt"))
        return QString::number(WLQDat.LAPara.Abschnitt);
    if (is(f, "NV_Schnitt"))
        return NV.Schnitt;
    if (is(f, "NV_Sum"))
        return NV.GAnzahl;
    if (is(f, "NV_Anz"))
        return NV.NAnzahl;
    for (int n = 1; n <= 6; ++n)
        if (f == QStringLiteral("NV_N%1").arg(n))
            return NV.Verteilung[n];
    if (is(f, "ZeigeZuweisungen"))
        return !WLQDat.LAPara.NoEdit.ZW;
    if (is(f, "ZeigeWarnungen"))
        return !WLQDat.LAPara.NoEdit.M;
    if (is(f, "ZeigeFehlstunden"))
        return !WLQDat.LAPara.NoEdit.FZ;
    if (record < 1 || record > slLDLerngruppenAuswahl.size())
        return QString();
    const QString& line = slLDLerngruppenAuswahl[record - 1];
    const auto field = [&](int n) { return GetField(n, FeldTrenner, line); };
    if (is(f, "Bezeichnung"))
        return TrimText(QStringList{field(1), field(2), field(3), field(4), field(5)}.join(QLatin1Char(' ')));
    if (is(f, "Klassen"))
        return field(1);
    if (is(f, "FachKrz"))
        return field(2);
    if (is(f, "KursBez"))
        return field(4);
    return QString();
}

QVariant DruckDaten::ldSchuelerValue(const QString& f) const
{
    const tLeistung* l = dicLDSchuelerLeistung.Find(ppPLLDLerngruppenSchueler->record());
    if (!l)
        return QString();
    if (is(f, "VornameNachname"))
        return vornameAus(l->NachVorName) + QLatin1Char(' ') + nachnameAus(l->NachVorName);
    if (is(f, "NachnameVorname"))
        return l->NachVorName;
    if (is(f, "Vorname"))
        return vornameAus(l->NachVorName);
    if (is(f, "Nachname"))
        return nachnameAus(l->NachVorName);
    if (is(f, "Klasse"))
        return l->Klasse;
    return QString();
}

QVariant DruckDaten::ldLeistungValue(const QString& f) const
{
    const tLeistung* l = dicLDSchuelerLeistung.Find(ppPLLDLerngruppenSchueler->record());
    if (!l)
        return QString();
    if (is(f, "KursArt"))
        return l->Kursartkrz;
    if (is(f, "FachBez"))
        return l->FachBez;
    if (is(f, "NotenKrz"))
        return l->NotenKrz;
    if (is(f, "KursBez"))
        return l->KurzBez;
    if (is(f, "Punkte"))
        return TextToInt64Def(l->Punkte, 0);
    if (is(f, "FSG"))
        return TextToInt64Def(l->FehlStd, 0);
    if (is(f, "ASDJg"))
        return l->ASDJahrgang;
    if (is(f, "FSU"))
        return TextToInt64Def(l->uFehlStd, 0);
    if (is(f, "Zuweisung"))
        return l->Zuweisung;
    if (is(f, "Warnung"))
        return l->Warnung == QLatin1String("+");
    if (is(f, "Fachbemerkung"))
        return l->Lernentw;
    if (is(f, "Geaendert"))
        return l->Modifiziert;
    return QString();
}

QVariant DruckDaten::ldTeilLeistungValue(int record, const QString& f) const
{
    const tTeilLeistung* t = dicLDSchuelerTeilLeistung.Find(record);
    if (!t)
        return QString();
    if (is(f, "NotenKrz"))
        return t->NotenKrz;
    if (is(f, "Bemerkung"))
        return t->Bemerkung;
    if (is(f, "Art"))
        return GetTeilleistungsartName(t->Art_ID);
    if (is(f, "Geaendert"))
        return t->Modifiziert;
    return QString();
}

QVariant DruckDaten::klLerngruppenValue(const QString& f) const
{
    if (is(f, "Bezeichnung")) {
        const TKSchueler* s = dicKLSchuelerLeistung.Find(1);
        return s ? s->Klasse : QString();
    }
    if (is(f, "LehrerKrz"))
        return WLQDat.Lehrer.Kuerzel;
    if (is(f, "Schuljahr"))
        return SchuljahrText(WLQDat.LAPara.SchulJahr);
    if (is(f, "Abschnitt"))
        return QString::number(WLQDat.LAPara.Abschnitt);
    return QString();
}

QVariant DruckDaten::klSchuelerValue(const QString& f) const
{
    const TKSchueler* s = dicKLSchuelerLeistung.Find(ppPLKLLerngruppenSchueler->record());
    if (!s)
        return QString();
    if (is(f, "VornameNachname"))
        return s->Vorname + QLatin1Char(' ') + s->Nachname;
    if (is(f, "NachnameVorname"))
        return s->NachVorName;
    if (is(f, "Vorname"))
        return s->Vorname;
    if (is(f, "Nachname"))
        return s->Nachname;
    if (is(f, "Klasse"))
        return s->Klasse;
    return QString();
}

QVariant DruckDaten::klAbschnittValue(const QString& f) const
{
    const TKSchueler* s = dicKLSchuelerLeistung.Find(ppPLKLLerngruppenSchueler->record());
    if (!s)
        return QString();
    if (is(f, "ASDJg"))
        return s->ASDJahrgang;
    if (is(f, "Geaendert"))
        return s->Modifiziert;
    if (is(f, "Note_AL"))
        return ohneNull(s->Gesamtnote_GS);
    if (is(f, "Note_NW"))
        return ohneNull(s->Gesamtnote_NW);
    if (is(f, "FSG"))
        return s->SumFehlstd;
    if (is(f, "FSU"))
        return s->SumFehlstdU;
    if (is(f, "ASV_Bem"))
        return s->ASV;
    if (is(f, "AuE_Bem"))
        return s->AuE;
    if (is(f, "ZB_Bem"))
        return s->ZB;
    if (is(f, "ASV"))
        return !s->ASV.isEmpty();
    if (is(f, "AuE"))
        return !s->AuE.isEmpty();
    if (is(f, "ZB"))
        return !s->ZB.isEmpty();
    return QString();
}

} // namespace wlq::report
