// The data module's record writes: single fields of one row, found by its id, in one atomic
// step of the engine; afterwards the readers and the in-memory grade lists show them.
#include "core/data/datamodule.h"

#include "core/data/gradetables.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"
#include "shared/windate.h"

#include <QDateTime>

#include <functional>
#include <stdexcept>

namespace wlq {

namespace {

// Record access of the write-back, bound to the data module: reads and writes go through
// its functions, so no write passes the module by.
class ModulZugriff : public LDDatensatzZugriff {
public:
    explicit ModulZugriff(TdmWLQ& dm) : dm_(dm) {}
    bool verbunden() const override { return dm_.IsOpen(); }
    bool lese(const QString& tabelle, const QString& idSpalte, qint64 id, const QStringList& felder,
              QStringList& werte) override
    {
        return dm_.LeseFelder(tabelle, idSpalte, QVariant(id), felder, werte);
    }
    void schreibe(const QString& tabelle, const QString& idSpalte, qint64 id,
                  const QList<QPair<QString, QVariant>>& werte) override
    {
        dm_.SchreibeFelder(tabelle, idSpalte, QVariant(id), werte);
    }
    bool hatSpalte(const QString& tabelle, const QString& spalte) override { return dm_.HatSpalte(tabelle, spalte); }
    bool beginneStapel() override { return dm_.BeginneStapel(); }
    void stapelAbschliessen() override { dm_.StapelAbschliessen(); }
    void stapelVerwerfen() override { dm_.StapelVerwerfen(); }
    std::size_t stapelSeiten() const override { return dm_.StapelSeiten(); }
    int textLaenge(const QString& tabelle, const QString& spalte) override
    {
        return dm_.TextSpaltenLaenge(tabelle, spalte);
    }

private:
    TdmWLQ& dm_;
};

// A written value as the readers give it back: NULL as '', Yes/No as a flag, dates as
// Windows date numbers.
QString alsText(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toString() : QString(); }
int alsZahl(const QVariant& v) { return v.isValid() && !v.isNull() ? v.toInt() : 0; }
bool alsFlag(const QVariant& v) { return v.isValid() && !v.isNull() && v.toBool(); }
double alsDatum(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    return v.typeId() == QMetaType::QDateTime ? toWinDate(v.toDateTime()) : v.toDouble();
}

// Which member of an in-memory record a column fills (the readers' own mapping).
template <class Satz>
using Feldsetzer = std::function<void(Satz&, const QVariant&)>;

template <class Satz>
struct Spalte {
    const char* name;
    Feldsetzer<Satz> setze;
};

template <class Satz>
Spalte<Satz> text(const char* name, QString Satz::*feld)
{
    return {name, [feld](Satz& s, const QVariant& v) { s.*feld = alsText(v); }};
}

const std::vector<Spalte<tLeistung>>& leistungsSpalten()
{
    static const std::vector<Spalte<tLeistung>> spalten = {
        text("Klasse", &tLeistung::Klasse),
        text("Name", &tLeistung::NachVorName),
        text("FachBez", &tLeistung::FachBez),
        {"Fach_ID", [](tLeistung& l, const QVariant& v) { l.Fach_ID = alsZahl(v); }},
        text("Sortierung", &tLeistung::Sortierung),
        text("KurzBez", &tLeistung::KurzBez),
        text("Kursartkrz", &tLeistung::Kursartkrz),
        text("NotenKrz", &tLeistung::NotenKrz),
        text("Punkte", &tLeistung::Punkte),
        text("FehlStd", &tLeistung::FehlStd),
        text("uFehlStd", &tLeistung::uFehlStd),
        text("Warnung", &tLeistung::Warnung),
        text("Zuweisung", &tLeistung::Zuweisung),
        text("S_GUID", &tLeistung::S_GUID),
        text("ASDJahrgang", &tLeistung::ASDJahrgang),
        text("Lernentw", &tLeistung::Lernentw),
        {"Geschlecht", [](tLeistung& l, const QVariant& v) { l.Geschlecht = alsZahl(v); }},
        {"Modifiziert", [](tLeistung& l, const QVariant& v) { l.Modifiziert = alsFlag(v); }},
    };
    return spalten;
}

const std::vector<Spalte<tTeilLeistung>>& teilLeistungsSpalten()
{
    static const std::vector<Spalte<tTeilLeistung>> spalten = {
        {"Datum", [](tTeilLeistung& t, const QVariant& v) { t.Datum = alsDatum(v); }},
        {"Lehrer_ID", [](tTeilLeistung& t, const QVariant& v) { t.Lehrer_ID = alsZahl(v); }},
        {"Art_ID", [](tTeilLeistung& t, const QVariant& v) { t.Art_ID = alsZahl(v); }},
        text("Bemerkung", &tTeilLeistung::Bemerkung),
        text("NotenKrz", &tTeilLeistung::NotenKrz),
        {"Modifiziert", [](tTeilLeistung& t, const QVariant& v) { t.Modifiziert = alsFlag(v); }},
    };
    return spalten;
}

// Sets the written columns in the record of `list` whose id member equals `id`. The place
// of each id is remembered (`plaetze`) and checked before use, so a list sorted, filled or
// shortened since is searched afresh once, and a run of writes (an import) costs no scan each.
template <class Satz>
void nachfuehren(QList<Satz>& list, int Satz::*idFeld, const QVariant& id, const std::vector<Spalte<Satz>>& spalten,
                 const QList<QPair<QString, QVariant>>& werte, QHash<qint64, qsizetype>& plaetze)
{
    bool ok = false;
    const qint64 nummer = id.toLongLong(&ok);
    if (!ok)
        return;
    qsizetype platz = plaetze.value(nummer, -1);
    if (platz < 0 || platz >= list.size() || list[platz].*idFeld != nummer) {
        plaetze.clear();
        platz = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const qint64 n = list[i].*idFeld;
            if (!plaetze.contains(n))
                plaetze.insert(n, i); // the first record of an id, as a scan finds it
            if (platz < 0 && n == nummer)
                platz = i;
        }
        if (platz < 0)
            return;
    }
    Satz& s = list[platz];
    for (const auto& [name, wert] : werte)
        for (const Spalte<Satz>& sp : spalten)
            if (SameTextAnyCase(name, QLatin1String(sp.name)))
                sp.setze(s, wert);
}

} // namespace

LDDatensatzZugriff& TdmWLQ::Datensatzzugriff()
{
    if (!m_zugriff)
        m_zugriff = std::make_unique<ModulZugriff>(*this);
    return *m_zugriff;
}

bool TdmWLQ::LeseFelder(const QString& tabelle, const QString& idSpalte, const QVariant& id,
                        const QStringList& felder, QStringList& werte)
{
    werte.clear();
    if (!conRZT.Connected())
        return false;
    if (id.typeId() == QMetaType::QString)
        return LeseDatensatz(conRZT.Db(), tabelle, idSpalte, id.toString(), felder, werte);
    return satz().lese(tabelle, idSpalte, id.toLongLong(), felder, werte);
}

void TdmWLQ::SchreibeFelder(const QString& tabelle, const QString& idSpalte, const QVariant& id,
                            const QList<QPair<QString, QVariant>>& werte)
{
    if (!conRZT.Connected())
        throw std::runtime_error("Die Notendatei ist nicht geöffnet.");
    if (id.typeId() == QMetaType::QString)
        SchreibeDatensatz(conRZT.Db(), tabelle, idSpalte, id.toString(), werte);
    else
        satz().schreibe(tabelle, idSpalte, id.toLongLong(), werte);
    TabelleGeschrieben(tabelle);
    listenNachfuehren(tabelle, idSpalte, id, werte);
}

bool TdmWLQ::HatSpalte(const QString& tabelle, const QString& spalte)
{
    return conRZT.Connected() && satz().hatSpalte(tabelle, spalte);
}

bool TdmWLQ::BeginneStapel() { return conRZT.Connected() && satz().beginneStapel(); }

void TdmWLQ::StapelAbschliessen()
{
    try {
        satz().stapelAbschliessen();
    } catch (...) {
        alleTabellenVeraltet();
        throw;
    }
}

void TdmWLQ::StapelVerwerfen()
{
    m_satz.stapelVerwerfen();
    alleTabellenVeraltet();
}

std::size_t TdmWLQ::StapelSeiten() const { return m_satz.stapelSeiten(); }

void TdmWLQ::alleTabellenVeraltet()
{
    // A row set read while the batch ran may hold what the file now does not.
    for (TRZTQuery* zeilen : {&tblLeistungsdaten, &tblKopfnoten, &tblBemerkungen, &tblTeilLeistungsdaten,
                              &tblZPLeistungsdaten})
        if (zeilen->active)
            zeilen->veraltet = true;
}

int TdmWLQ::TextSpaltenLaenge(const QString& tabelle, const QString& spalte)
{
    return conRZT.Connected() ? satz().textLaenge(tabelle, spalte) : 0;
}

int TdmWLQ::EditorMaximum(const QString& tabelle, const QString& spalte, int gewuenscht)
{
    return EditorMaximumFuer(gewuenscht, TextSpaltenLaenge(tabelle, spalte));
}

JetDatensatzZugriff& TdmWLQ::satz()
{
    // Bound to the open connection; closeTables() unbinds it (and forgets the row places).
    if (!m_satz.verbunden())
        m_satz.setDatabase(&conRZT.Db());
    return m_satz;
}

TRZTQuery* TdmWLQ::zeilenVon(const QString& tabelle)
{
    const std::pair<const QString*, TRZTQuery*> tabellen[] = {
        {&tbl::Leistungsdaten, &tblLeistungsdaten}, {&tbl::Kopfnoten, &tblKopfnoten},
        {&tbl::Bemerkungen, &tblBemerkungen},       {&tbl::Teilleistungen, &tblTeilLeistungsdaten},
        {&tbl::ZPLeistungen, &tblZPLeistungsdaten},
    };
    for (const auto& [name, zeilen] : tabellen)
        if (SameTextAnyCase(*name, tabelle))
            return zeilen;
    return nullptr;
}

void TdmWLQ::TabelleGeschrieben(const QString& tabelle)
{
    if (TRZTQuery* zeilen = zeilenVon(tabelle); zeilen && zeilen->active)
        zeilen->veraltet = true;
}

bool TdmWLQ::aktuell(TRZTQuery& table, const QString& name)
{
    if (!table.active)
        return false;
    return !table.veraltet || openTable(table, name);
}

void TdmWLQ::listenNachfuehren(const QString& tabelle, const QString& idSpalte, const QVariant& id,
                               const QList<QPair<QString, QVariant>>& werte)
{
    if (SameTextAnyCase(tabelle, tbl::Leistungsdaten) && SameTextAnyCase(idSpalte, QStringLiteral("Leistung_ID")))
        nachfuehren(WLQDat.lstLeistungen, &tLeistung::Leistung_ID, id, leistungsSpalten(), werte, m_ldPlaetze);
    else if (SameTextAnyCase(tabelle, tbl::Teilleistungen) && SameTextAnyCase(idSpalte, QStringLiteral("ID")))
        nachfuehren(WLQDat.lstTeilLeistungen, &tTeilLeistung::ID, id, teilLeistungsSpalten(), werte, m_tlPlaetze);
}

} // namespace wlq
