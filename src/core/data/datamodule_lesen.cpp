// The data module's readers: the tables read at opening (the grade rows on two threads
// while a worker reads the others) and every reader that fills the program state from the
// open grade file.
#include "core/data/datamodule.h"

#include "core/data/gradetables.h"
#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "jet/query.h"
#include "shared/textutils.h"

#include <QSet>

#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wlq {

namespace {

void splitName(const QString& name, QString& nachname, QString& vorname)
{
    const qsizetype p = name.indexOf(QStringLiteral(", "));
    nachname = p < 0 ? QString() : name.left(p);
    vorname = p < 0 ? QString() : name.mid(p + 2);
}

// The pupil columns the class-teacher rows and the grade rows have in common, found once
// per read.
struct SchuelerSpalten {
    explicit SchuelerSpalten(const jet::ResultSet& rs)
        : sGuid(rs, "S_GUID"), name(rs, "Name"), klasse(rs, "Klasse"), asdJahrgang(rs, "ASDJahrgang"),
          jahrgangId(rs, "Jahrgang_ID"), geschlecht(rs, "Geschlecht")
    {
    }
    template <class Schueler>
    void lese(const jet::ResultSet& rs, Schueler& s) const
    {
        s.S_GUID = FeldText(rs, sGuid);
        s.NachVorName = FeldText(rs, name);
        splitName(s.NachVorName, s.Nachname, s.Vorname);
        s.Klasse = FeldText(rs, klasse);
        s.ASDJahrgang = FeldText(rs, asdJahrgang);
        s.Jahrgang_ID = FeldInt(rs, jahrgangId);
        s.Geschlecht = FeldInt(rs, geschlecht);
    }
    Feld sGuid, name, klasse, asdJahrgang, jahrgangId, geschlecht;
};

// The columns of a grade row, found once per read; the texts shared between rows that
// repeat them (TextSpalte). The order of the reads is the order in which a missing column
// is reported.
struct LeistungsSpalten {
    explicit LeistungsSpalten(const jet::ResultSet& rs)
        : klasse(rs, "Klasse"), name(rs, "Name"), fachBez(rs, "FachBez"), fachId(rs, "Fach_ID"),
          sortierung(rs, "Sortierung"), kurzBez(rs, "KurzBez"), kursartkrz(rs, "Kursartkrz"), notenKrz(rs, "NotenKrz"),
          punkte(rs, "Punkte"), fehlStd(rs, "FehlStd"), uFehlStd(rs, "uFehlStd"), warnung(rs, "Warnung"),
          zuweisung(rs, "Zuweisung"), sGuid(rs, "S_GUID"), leistungId(rs, "Leistung_ID"), asdJahrgang(rs, "ASDJahrgang"),
          lernentw(rs, "Lernentw"), geschlecht(rs, "Geschlecht"), kursId(rs, "Kurs_ID"), aosf(rs, "AOSF"),
          zdl(rs, "ZieldifferentesLernen"), modifiziert(rs, "Modifiziert")
    {
    }
    void lese(const jet::ResultSet& rs, tLeistung& l)
    {
        l.Klasse = klasse.text(rs);
        l.NachVorName = name.text(rs);
        l.FachBez = fachBez.text(rs);
        l.Fach_ID = FeldInt(rs, fachId);
        l.Sortierung = sortierung.text(rs);
        l.KurzBez = kurzBez.text(rs);
        l.Kursartkrz = kursartkrz.text(rs);
        l.NotenKrz = notenKrz.text(rs);
        l.Punkte = punkte.text(rs);
        l.FehlStd = fehlStd.text(rs);
        l.uFehlStd = uFehlStd.text(rs);
        l.Warnung = warnung.text(rs);
        l.Zuweisung = zuweisung.text(rs);
        l.S_GUID = sGuid.text(rs);
        l.Leistung_ID = FeldInt(rs, leistungId);
        l.ASDJahrgang = asdJahrgang.text(rs);
        l.Lernentw = lernentw.text(rs);
        l.Geschlecht = FeldInt(rs, geschlecht);
        // Columns older files lack: no course, no special needs.
        l.Kurs_ID = kursId.vorhanden() ? FeldInt(rs, kursId) : -1;
        if (l.Kurs_ID == 0)
            l.Kurs_ID = -1;
        l.AOSF = aosf.vorhanden() && FeldFlag(rs, aosf);
        l.ZDL = zdl.vorhanden() && FeldFlag(rs, zdl);
        l.Modifiziert = FeldBool(rs, modifiziert);
    }
    TextSpalte klasse, name, fachBez;
    Feld fachId;
    TextSpalte sortierung, kurzBez, kursartkrz, notenKrz, punkte, fehlStd, uFehlStd, warnung, zuweisung, sGuid;
    Feld leistungId;
    TextSpalte asdJahrgang, lernentw;
    Feld geschlecht, kursId, aosf, zdl, modifiziert;
};

// One filter list filled row by row. A value goes in once, compared as FindInList compares
// (trimmed, without regard to case); sets of what the list holds answer for every row
// instead of a pass over the list. A value that is blank once trimmed is added each time,
// as before.
class FilterListe {
public:
    explicit FilterListe(QStringList& list) : list_(list)
    {
        for (const QString& e : std::as_const(list))
            merke(e);
    }
    void add(const QString& value)
    {
        if (value.isEmpty() || roh_.contains(value))
            return;
        const QString t = TrimText(value);
        if (!t.isEmpty() && schluessel_.contains(schluessel(t))) {
            roh_.insert(value);
            return;
        }
        list_ << value;
        merke(value);
    }

private:
    // Equal keys exactly when SameTextAnyCase holds for the trimmed texts.
    static QString schluessel(const QString& trimmed)
    {
        return QString::number(trimmed.size()) + QLatin1Char(':') + LowerCaseText(trimmed);
    }
    void merke(const QString& e)
    {
        const QString t = TrimText(e);
        if (t.isEmpty())
            return;
        roh_.insert(e);
        schluessel_.insert(schluessel(t));
    }
    QStringList& list_;
    QSet<QString> roh_;        // texts as they came, known to be in the list
    QSet<QString> schluessel_; // keys of the list's entries
};

// The pupils of the grade rows: each pupil in the order it first appears, with the values
// of its last row (as adding row by row with AddOrSetValue gave): the rows are counted
// first, and only the last row of each pupil is read. Throws on a reading error (the
// dictionary then holds what was read up to it).
void leseLSchueler(jet::ResultSet& rs, TDictionary<int, TLSchueler>& dic)
{
    dic.Clear();
    rs.rewind();
    const Feld schuelerId(rs, "Schueler_ID");
    std::vector<std::pair<int, std::size_t>> letzteZeile; // pupil, its last row
    std::unordered_map<int, std::size_t> stelle;          // pupil -> entry in letzteZeile
    for (std::size_t zeile = 0; rs.next(); ++zeile) {
        const int id = FeldInt(rs, schuelerId);
        const auto [it, neu] = stelle.try_emplace(id, letzteZeile.size());
        if (neu)
            letzteZeile.emplace_back(id, zeile);
        else
            letzteZeile[it->second].second = zeile;
    }
    const SchuelerSpalten spalten(rs);
    for (const auto& [id, zeile] : letzteZeile) {
        rs.seek(zeile);
        TLSchueler s;
        s.Schueler_ID = id;
        spalten.lese(rs, s);
        dic.Add(id, s);
    }
    rs.rewind();
}

} // namespace

// From this many grade rows on, GetlstLeistungsdaten makes the records on two threads.
constexpr std::size_t kZweiThreadsAbZeilen = 256;

tLeistung TdmWLQ::GetLeistungsdaten() const
{
    tLeistung l;
    LeistungsSpalten(tblLeistungsdaten.rs).lese(tblLeistungsdaten.rs, l);
    return l;
}

bool TdmWLQ::GetlstLeistungsdaten(QList<tLeistung>& list)
{
    if (!conRZT.Connected())
        return false;
    list.clear();
    ClearLDFilter(WLQDat.LDFilter);
    if (!aktuell(tblLeistungsdaten, tbl::Leistungsdaten))
        return false; // shown by the re-read
    tLDFilter& f = WLQDat.LDFilter;
    FilterListe jahrgaenge(f.slJG), klassen(f.slKlasse), faecher(f.slFach), kurse(f.slKurs), arten(f.slArt);
    auto filtern = [&](const tLeistung& l) {
        jahrgaenge.add(l.ASDJahrgang);
        klassen.add(l.Klasse);
        faecher.add(l.FachBez);
        kurse.add(l.KurzBez);
        arten.add(l.Kursartkrz);
    };
    // The shown rows of [von, bis) made into records, walked by `rs` (a copy of the row
    // set: same rows, a cursor of its own).
    auto lesen = [](jet::ResultSet& rs, std::size_t von, std::size_t bis, std::vector<tLeistung>& aus) {
        const Feld zeigen(rs, "Zeigen");
        LeistungsSpalten spalten(rs);
        for (std::size_t zeile = von; zeile < bis; ++zeile) {
            rs.seek(zeile);
            if (!FeldFlag(rs, zeigen))
                continue;
            tLeistung neu;
            spalten.lese(rs, neu);
            aus.push_back(std::move(neu));
        }
    };
    // A large table is made into records by two threads, the second half on a worker (its
    // records, and any failure, taken over after the first half): the list, the filter
    // lists and the first failure reported are those of one pass from the top.
    const std::size_t zeilen = tblLeistungsdaten.rs.rowCount();
    const std::size_t mitte = zeilen >= kZweiThreadsAbZeilen ? zeilen / 2 : zeilen;
    std::vector<tLeistung> oben, unten;
    std::exception_ptr fehlerOben, fehlerUnten;
    {
        jet::ResultSet zweite = tblLeistungsdaten.rs;
        std::thread worker;
        if (mitte < zeilen) {
            auto untenLesen = [&] {
                try {
                    lesen(zweite, mitte, zeilen, unten);
                } catch (...) {
                    fehlerUnten = std::current_exception();
                }
            };
            try {
                worker = std::thread(untenLesen);
            } catch (const std::system_error&) {
                untenLesen();
            }
        }
        jet::ResultSet erste = tblLeistungsdaten.rs;
        oben.reserve(mitte);
        try {
            lesen(erste, 0, mitte, oben);
        } catch (...) {
            fehlerOben = std::current_exception();
        }
        if (worker.joinable())
            worker.join();
    }
    tblLeistungsdaten.rs.seek(zeilen); // past the last row, as one pass leaves it
    list.reserve(qsizetype(oben.size() + unten.size()));
    try {
        for (std::vector<tLeistung>* teil : {&oben, &unten}) {
            for (tLeistung& l : *teil) {
                filtern(l);
                list.append(std::move(l));
            }
            if (teil == &oben && fehlerOben)
                std::rethrow_exception(fehlerOben);
        }
        if (fehlerUnten)
            std::rethrow_exception(fehlerUnten);
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(tbl::Leistungsdaten), e);
        return false;
    }
    SortList(list, WLQDat.cmpLeistung);
    for (QStringList* sl : {&f.slJG, &f.slKlasse, &f.slFach, &f.slKurs})
        sl->sort(Qt::CaseInsensitive);
    return true;
}

bool TdmWLQ::GetlstTeilLeistungsdaten(QList<tTeilLeistung>& list)
{
    if (!conRZT.Connected() || !aktuell(tblTeilLeistungsdaten, tbl::Teilleistungen))
        return false;
    list.clear();
    jet::ResultSet& rs = tblTeilLeistungsdaten.rs;
    rs.rewind();
    const Feld id(rs, "ID"), datum(rs, "Datum"), lehrerId(rs, "Lehrer_ID"), artId(rs, "Art_ID"),
        leistungId(rs, "Leistung_ID"), modifiziert(rs, "Modifiziert"); // Modifiziert: not in older files
    TextSpalte bemerkung(rs, "Bemerkung"), notenKrz(rs, "NotenKrz");
    try {
    list.reserve(qsizetype(rs.rowCount()));
    while (rs.next()) {
        tTeilLeistung t;
        t.ID = FeldInt(rs, id);
        t.Datum = FeldDatum(rs, datum);
        t.Lehrer_ID = FeldInt(rs, lehrerId);
        t.Art_ID = FeldInt(rs, artId);
        t.Bemerkung = bemerkung.text(rs);
        t.Leistung_ID = FeldInt(rs, leistungId);
        t.NotenKrz = notenKrz.text(rs);
        t.Modifiziert = modifiziert.vorhanden() && FeldBool(rs, modifiziert);
        list.append(std::move(t));
    }
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(tbl::Teilleistungen), e);
        return false;
    }
    SortList(list, WLQDat.cmpTeilLeistung);
    return true;
}

bool TdmWLQ::GetdicZPLeistungsdaten(TDictionary<int, tZPLeistung>& dic)
{
    // An absent table (optional) leaves the dictionary as it is and is no failure; a failed
    // re-read after a write is (shown).
    if (!conRZT.Connected())
        return false;
    if (!tblZPLeistungsdaten.active)
        return true;
    if (!aktuell(tblZPLeistungsdaten, tbl::ZPLeistungen))
        return false;
    dic.Clear();
    jet::ResultSet& rs = tblZPLeistungsdaten.rs;
    rs.rewind();
    const Feld id(rs, "ID"), schuelerId(rs, "Schueler_ID"), fachId(rs, "Fach_ID"), fSortierung(rs, "FSortierung"),
        fachSchriftlich(rs, "FachSchriftlich"), mdlPruefung(rs, "MdlPruefung"), mdlPruefungFW(rs, "MdlPruefungFW"),
        fachSchriftlichBA(rs, "FachSchriftlichBA");
    TextSpalte fachKrz(rs, "FachKrz"), fachlehrer(rs, "Fachlehrer"), vornote(rs, "Vornote"),
        noteSchriftlich(rs, "NoteSchriftlich"), noteMuendlich(rs, "NoteMuendlich"), noteAbschluss(rs, "NoteAbschluss"),
        notePrfGesamt(rs, "NotePrfGesamt"), noteAbschlussBA(rs, "NoteAbschlussBA");
    try {
    while (rs.next()) {
        tZPLeistung z;
        z.ID = FeldInt(rs, id);
        z.Schueler_ID = FeldInt(rs, schuelerId);
        z.Fach_ID = FeldInt(rs, fachId);
        z.FSortierung = FeldInt(rs, fSortierung);
        z.FachKrz = fachKrz.text(rs);
        z.Fachlehrer = fachlehrer.text(rs);
        z.Vornote = vornote.text(rs);
        z.NoteSchriftlich = noteSchriftlich.text(rs);
        z.NoteMuendlich = noteMuendlich.text(rs);
        z.NoteAbschluss = noteAbschluss.text(rs);
        z.FachSchriftlich = FeldFlag(rs, fachSchriftlich);
        z.MdlPruefung = FeldFlag(rs, mdlPruefung);
        z.MdlPruefungFW = FeldFlag(rs, mdlPruefungFW);
        z.FachSchriftlichBA = FeldFlag(rs, fachSchriftlichBA);
        z.NotePrfGesamt = notePrfGesamt.text(rs);
        z.NoteAbschlussBA = noteAbschlussBA.text(rs);
        TLSchueler s;
        if (GetLSchueler(z.Schueler_ID, s)) {
            z.Name = s.NachVorName;
            z.Klasse = s.Klasse;
            z.ASDJG = s.ASDJahrgang;
        }
        dic.AddOrSetValue(z.ID, z);
    }
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(tbl::ZPLeistungen), e);
        return false;
    }
    return true;
}

bool TdmWLQ::GetDicFoerderMassnahmen(TDictionary<QString, tFoerderMassnahme>& dic, const QString& schuelerFilter)
{
    if (!conRZT.Connected())
        return false;
    TRZTQuery q;
    if (!OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Foerdermassnahmen"), QString(),
                           QStringLiteral("Order By S_GUID"), q))
        return false;
    // A column the file lacks: shown with the table's text, never thrown at the window.
    try {
        LoadFoerderMassnahmen(q, dic, schuelerFilter);
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Foerdermassnahmen")), e);
        return false;
    }
    return true;
}

bool TdmWLQ::EditFoerderMassnahme(const tFoerderMassnahme& fm, QChar modus)
{
    if (!conRZT.Connected())
        return false;
    TRZTQuery q;
    // The key goes in as a parameter: a GU_ID from the file never becomes statement text.
    if (!OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Foerdermassnahmen"), QStringLiteral("Where GU_ID = ?"),
                           QString(), q, {jet::Value::text(fm.GU_ID.toStdString())}))
        return false;
    try {
        return WriteFoerderMassnahme(conRZT, q, fm, modus);
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Foerdermassnahmen")), e);
        return false;
    }
}

bool TdmWLQ::GetBemerkungen(const QString& abschnittId, QString& asv, QString& aue, QString& zb)
{
    if (!conRZT.Connected() || !aktuell(tblBemerkungen, tbl::Bemerkungen))
        return false;
    jet::ResultSet& rs = tblBemerkungen.rs;
    rs.rewind();
    try {
        while (rs.next()) {
            if (SameTextAnyCase(FeldText(rs, "Abschnitt_ID"), abschnittId)) {
                asv = FeldText(rs, "ASV");
                aue = FeldText(rs, "LELS");
                zb = FeldText(rs, "ZeugnisBem");
                return true;
            }
        }
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(tbl::Bemerkungen), e);
    }
    return false;
}

bool TdmWLQ::GetdicKSchueler(TDictionary<QString, TKSchueler>& dic)
{
    if (!conRZT.Connected())
        return false;
    // Read afresh: the class teacher's writes (core/data/kopfnoten.h) went into the file
    // after these tables were first read. A table that cannot be read (shown) stays as it was.
    for (auto [tabelle, name] : {std::pair{&tblKopfnoten, &tbl::Kopfnoten}, std::pair{&tblBemerkungen, &tbl::Bemerkungen}}) {
        TRZTQuery frisch;
        if (openTable(frisch, *name))
            *tabelle = std::move(frisch);
    }
    if (!tblKopfnoten.active)
        return false;
    dic.Clear();
    jet::ResultSet& rs = tblKopfnoten.rs;
    rs.rewind();
    try {
        const SchuelerSpalten schueler(rs);
        while (rs.next()) {
            TKSchueler k;
            k.Abschnitt_ID = FeldText(rs, "Abschnitt_ID");
            schueler.lese(rs, k);
            k.Modifiziert = FeldBool(rs, "Modifiziert");
            k.IstKlassenlehrer = FeldBool(rs, "IstKlassenlehrer");
            k.Gesamtnote_GS = FeldInt(rs, "Gesamtnote_GS");
            k.Gesamtnote_NW = FeldInt(rs, "Gesamtnote_NW");
            k.SumFehlstd = FeldInt(rs, "SumFehlstd");
            k.SumFehlstdU = FeldInt(rs, "SumFehlstdU");
            GetBemerkungen(k.Abschnitt_ID, k.ASV, k.AuE, k.ZB);
            if (k.IstKlassenlehrer)
                dic.Add(k.S_GUID, k); // a second row of the same pupil is an error
        }
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Kopfnoten")), e);
        return false;
    }
}

bool TdmWLQ::GetdicLSchueler(TDictionary<int, TLSchueler>& dic)
{
    if (!conRZT.Connected() || !aktuell(tblLeistungsdaten, tbl::Leistungsdaten))
        return false;
    try {
        leseLSchueler(tblLeistungsdaten.rs, dic);
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Leistungsdaten")), e);
        return false;
    }
}

bool TdmWLQ::leseTabellenBeimOeffnen()
{
    // The grade rows (the largest table by far, read by two threads over halves of its
    // pages) and the pupils made from them are read here while a worker reads the other
    // tables the grade file opens with. Only pages are shared (the page cache is guarded);
    // the table definitions are resolved here first, so the worker never fills the
    // database's definition cache. A table whose definition does not resolve is read
    // below as before, which reports its failure. The worker ends before anything is
    // shown or taken over: the tables are then taken over in the order they were always
    // read, so the first failure gives the same message and log line, and leaves the same
    // state, as the reads one after another did. No write can begin meanwhile: the file
    // refuses one while the shared read is marked (PageFile::SharedRead).
    jet::Database& db = conRZT.Db();
    auto definition = [&db](const QString& name) -> std::shared_ptr<const jet::TableDef> {
        try {
            return db.tableDef(name.toStdString());
        } catch (...) {
            return nullptr;
        }
    };
    struct Nebentabelle {
        TRZTQuery* ziel;
        const QString* name;
        std::shared_ptr<const jet::TableDef> def;
        jet::ResultSet zeilen;
        std::exception_ptr fehler;
    };
    std::vector<Nebentabelle> neben{{&tblKopfnoten, &tbl::Kopfnoten, {}, {}, {}},
                                    {&tblBemerkungen, &tbl::Bemerkungen, {}, {}, {}}};
    const bool mitTeilleistungen = HasTabelle(tbl::Teilleistungen);
    if (mitTeilleistungen)
        neben.push_back({&tblTeilLeistungsdaten, &tbl::Teilleistungen, {}, {}, {}});
    if (mitTeilleistungen && HasTabelle(tbl::ZPLeistungen))
        neben.push_back({&tblZPLeistungsdaten, &tbl::ZPLeistungen, {}, {}, {}});
    for (Nebentabelle& n : neben)
        n.def = definition(*n.name);
    const std::shared_ptr<const jet::TableDef> leistungDef = definition(tbl::Leistungsdaten);

    std::exception_ptr leistungFehler, schuelerFehler;
    {
        jet::PageFile::SharedRead geteilt(db.file());
        auto nebenLesen = [&neben, &db] {
            for (Nebentabelle& n : neben) {
                if (!n.def)
                    continue;
                try {
                    n.zeilen = jet::readAllRows(db.file(), n.def);
                } catch (...) {
                    n.fehler = std::current_exception();
                }
            }
        };
        std::thread worker;
        try {
            worker = std::thread(nebenLesen);
        } catch (const std::system_error&) {
            nebenLesen(); // no second thread to be had: read them here first
        }
        if (leistungDef) {
            tblLeistungsdaten.Close();
            try {
                tblLeistungsdaten.rs = jet::readAllRows(db.file(), leistungDef, 2);
                tblLeistungsdaten.active = true;
                leseLSchueler(tblLeistungsdaten.rs, WLQDat.dicLSchueler);
            } catch (...) {
                (tblLeistungsdaten.active ? schuelerFehler : leistungFehler) = std::current_exception();
            }
        }
        if (worker.joinable())
            worker.join();
    }

    // Taken over (and failures shown) in the old order: grade rows, pupils, then the others.
    auto melde = [](const std::exception_ptr& fehler, const QString& tabelle) {
        try {
            std::rethrow_exception(fehler);
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(tabelle), e);
        }
    };
    if (!leistungDef) {
        if (!openTable(tblLeistungsdaten, tbl::Leistungsdaten) || !GetdicLSchueler(WLQDat.dicLSchueler))
            return false;
    } else if (leistungFehler) {
        melde(leistungFehler, tbl::Leistungsdaten);
        return false;
    } else if (schuelerFehler) {
        melde(schuelerFehler, QStringLiteral("Leistungsdaten"));
        return false;
    }
    for (Nebentabelle& n : neben) {
        if (!n.def) {
            if (!openTable(*n.ziel, *n.name))
                return false;
            continue;
        }
        n.ziel->Close();
        if (n.fehler) {
            melde(n.fehler, *n.name);
            return false;
        }
        n.ziel->rs = std::move(n.zeilen);
        n.ziel->active = true;
    }
    return mitTeilleistungen; // a grade file without part grades does not open
}

void TdmWLQ::GetRZTslFaecher(QStringList& list)
{
    if (!conRZT.Connected())
        return;
    TRZTQuery q;
    if (OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Faecher"), QString(), QString(), q)) {
        list.clear();
        try {
            while (q.rs.next())
                list << FeldText(q.rs, "FachKrz") + FeldTrenner + FeldText(q.rs, "Bezeichnung");
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(QStringLiteral("Faecher")), e);
        }
    }
    list.sort(Qt::CaseInsensitive);
}

bool TdmWLQ::GetslFloskeln(QStringList& gruppen, QStringList& floskeln)
{
    if (!conRZT.Connected())
        return false;
    TRZTQuery q;
    if (OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Floskelgruppen"), QString(), QString(), q)) {
        gruppen.clear();
        try {
            while (q.rs.next())
                gruppen << FeldText(q.rs, "Kuerzel") + FeldTrenner + FeldText(q.rs, "Bezeichnung") + FeldTrenner
                               + FeldText(q.rs, "Hauptgruppe") + FeldTrenner + FeldText(q.rs, "Farbe");
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(QStringLiteral("Floskelgruppen")), e);
        }
        gruppen.sort(Qt::CaseInsensitive);
    }
    bool ok = false;
    if (OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Floskeln"), QString(), QString(), q)) {
        floskeln.clear();
        try {
            while (q.rs.next()) {
                QString gruppe = FeldText(q.rs, "Floskelgruppe");
                if (gruppe.isEmpty())
                    gruppe = QStringLiteral("ALLG");
                floskeln << FeldText(q.rs, "Kuerzel") + FeldTrenner + FeldText(q.rs, "Floskeltext") + FeldTrenner + gruppe
                                + FeldTrenner + FeldText(q.rs, "Floskelfach") + FeldTrenner + FeldText(q.rs, "Floskelniveau")
                                + FeldTrenner + FeldText(q.rs, "Floskeljahrgang");
            }
            ok = true;
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(QStringLiteral("Floskeln")), e);
        }
    }
    floskeln.sort(Qt::CaseInsensitive);
    return ok;
}

bool TdmWLQ::GetRZTKlassenUebersicht(const QString& file, TKlassenUebersichtsdaten& data)
{
    if (!OpenDBRZT(file))
        return false;
    data.Faecher.clear();
    data.dicLD.Clear();
    data.dicLS.Clear();
    bool ok = false;
    TRZTQuery q;
    if (OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM SchuelerLeistungsDaten"), QString(), QString(), q)) {
        try {
            const bool hatKurs = HatFeld(q.rs, "Kurs_ID");
            while (q.rs.next()) {
                tKUeSchueler s;
                s.S_GUID = FeldText(q.rs, "S_GUID");
                s.Name = FeldText(q.rs, "Name");
                s.Klasse = FeldText(q.rs, "Klasse");
                tKUeLeistung l;
                l.S_GUID = s.S_GUID;
                l.FachBez = FeldText(q.rs, "FachBez");
                l.KursArtKrz = FeldText(q.rs, "KursArtKrz");
                l.KursArtBez = FeldText(q.rs, "KursArtBez");
                l.NotenKrz = FeldText(q.rs, "NotenKrz");
                l.Punkte = FeldText(q.rs, "Punkte");
                l.Warnung = FeldFlag(q.rs, "Warnung");
                l.Fehlstd = FeldInt(q.rs, "Fehlstd");
                l.uFehlstd = FeldInt(q.rs, "uFehlstd");
                l.Lernentw = FeldText(q.rs, "Lernentw");
                l.Modifiziert = FeldBool(q.rs, "Modifiziert");
                l.KurzBez = FeldText(q.rs, "KurzBez");
                l.Zuweisung = FeldText(q.rs, "Zuweisung");
                l.LK = FeldText(q.rs, "LK");
                l.Kurs_ID = hatKurs ? FeldInt(q.rs, "Kurs_ID") : -1;
                data.Faecher = AppendWithSeparator(data.Faecher, l.FachBez, QString(ListenTrenner), true, true);
                data.dicLS.AddOrSetValue(s.S_GUID, s);
                data.dicLD.AddOrSetValue(KUeLeistungKey(s.S_GUID, l.FachBez), l);
            }
            ok = true;
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(QStringLiteral("SchuelerLeistungsDaten")), e);
        }
    }
    if (ok && OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM EigeneSchule"), QString(), QString(), q)) {
        try {
            if (q.rs.next()) {
                data.AlleFaecher = FeldText(q.rs, "AlleFaecher");
                data.KD.Kuerzel = FeldText(q.rs, "Klasse");
                data.KD.ASDKuerzel = FeldText(q.rs, "ASDKlasse");
                data.KD.Bezeichnung = FeldText(q.rs, "Bezeichnung");
                data.KD.KlassenlehrerKrz = FeldText(q.rs, "KL");
                data.KD.StvKlassenlehrerKrz = FeldText(q.rs, "sKL");
                data.KD.Jahrgang_ID = FeldInt(q.rs, "Jahrgang_ID");
                data.Faecher = IntersectListe(data.AlleFaecher, data.Faecher, ListenTrenner);
            }
        } catch (const std::exception& e) {
            ShowDBFehler(TabellenZugriffText(QStringLiteral("EigeneSchule")), e);
            ok = false;
        }
    } else {
        ok = false;
    }
    q.Close();
    CloseDBRZT(false);
    return ok;
}

bool TdmWLQ::GetRZTUserDat(TRZTUserDat& user)
{
    if (!conRZT.Connected())
        return false;
    TRZTQuery q;
    if (!OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM Users"), QString(), QString(), q) || !q.rs.next())
        return false;
    const jet::ResultSet& rs = q.rs;
    try {
        user.Password.clear();
        user.US_PasswordHash.clear();
        const bool hatPw = HatFeld(rs, "Password");
        const bool hatHash = HatFeld(rs, "US_PasswordHash");
        if (hatPw)
            user.Password = FeldText(rs, "Password");
        if (hatHash)
            user.US_PasswordHash = FeldText(rs, "US_PasswordHash");
        if (!hatPw && !hatHash) {
            ShowTaskMessageDlg(QStringLiteral("Dateiprüfung"), QStringLiteral("Fehler bei der Überprüfung der Notendatei!"),
                               QStringLiteral("Passwortfeld fehlt!"), mtError, mbOK);
            return false;
        }
        user.LoginName = FeldText(rs, "LoginName");
        user.Schulform = FeldText(rs, "Schulform");
        user.VonJG = FeldInt(rs, "VonJG");
        user.BisJG = FeldInt(rs, "BisJG");
        user.ZuweisungErlaubt = FeldFlag(rs, "ZuweisungErlaubt");
        user.ZeigeFachBem = FeldFlag(rs, "ZeigeFachBem");
        user.ZeigeFehlStd = FeldFlag(rs, "ZeigeFehlStd");
        user.ZeigeErwNotenSI = FeldFlag(rs, "ZeigeErwNotenSI");
        user.ZeigeKopfnoten = FeldFlag(rs, "ZeigeKopfnoten");
        user.MahnungenSperren = FeldFlag(rs, "MahnungenSperren");
        user.ZipPW = FeldText(rs, "ZipPW");
        user.MaxZB = FeldInt(rs, "MaxZB");
        user.MaxLELS_AUE = FeldInt(rs, "MaxLELS_AUE");
        user.MaxASV = FeldInt(rs, "MaxASV");
        user.MaxESF = FeldInt(rs, "MaxESF");
        user.FSM_S1 = HatFeld(rs, "FSM_S1") ? FeldInt(rs, "FSM_S1") : 2;
        user.FSM_S2 = HatFeld(rs, "FSM_S2") ? FeldInt(rs, "FSM_S2") : 0;
        if (user.FSM_S1 != 0 && user.FSM_S1 != 2)
            user.FSM_S1 = 2;
        if (user.FSM_S2 != 0 && user.FSM_S2 != 2)
            user.FSM_S2 = 0;
        user.Lehrer_ID = HatFeld(rs, "Lehrer_ID") ? FeldInt(rs, "Lehrer_ID") : -1;
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Users")), e);
        return false;
    }
}

bool TdmWLQ::GetdicJahrgaenge(TDictionary<int, tJahrgang>& dic)
{
    if (!conRZT.Connected())
        return false;
    TRZTQuery q;
    if (!OpenSichtbarQuery(conRZT, QStringLiteral("SELECT * FROM EigeneSchule_Jahrgaenge"), QString(), QString(), q))
        return false;
    dic.Clear();
    return LoadJahrgaenge(q, dic);
}

bool TdmWLQ::GetslNoten(bool alleArten, QStringList& list)
{
    return conRZT.Connected() && wlq::GetslNoten(conRZT, alleArten, list);
}

bool TdmWLQ::GetslNotenPunkte(QStringList& list) { return conRZT.Connected() && wlq::GetslNotenPunkte(conRZT, list); }

bool TdmWLQ::GetslTeilleistungsarten(QStringList& list)
{
    return conRZT.Connected() && wlq::GetslTeilleistungsarten(conRZT, list);
}

bool TdmWLQ::HatKopfnoten() const { return tblKopfnoten.active && tblKopfnoten.rs.rowCount() > 0; }

} // namespace wlq
