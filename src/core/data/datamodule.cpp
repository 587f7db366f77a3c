#include "core/data/datamodule.h"


#include "core/data/gradetables.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/windowhooks.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFileInfo>
#include <QSet>

namespace wlq {

TdmWLQ* dmWLQ = nullptr;

namespace {

void splitName(const QString& name, QString& nachname, QString& vorname)
{
    const qsizetype p = name.indexOf(QStringLiteral(", "));
    nachname = p < 0 ? QString() : name.left(p);
    vorname = p < 0 ? QString() : name.mid(p + 2);
}

// The pupil columns the class-teacher rows and the grade rows have in common.
template <class Schueler>
void readSchueler(const jet::ResultSet& rs, Schueler& s)
{
    s.S_GUID = FeldText(rs, "S_GUID");
    s.NachVorName = FeldText(rs, "Name");
    splitName(s.NachVorName, s.Nachname, s.Vorname);
    s.Klasse = FeldText(rs, "Klasse");
    s.ASDJahrgang = FeldText(rs, "ASDJahrgang");
    s.Jahrgang_ID = FeldInt(rs, "Jahrgang_ID");
    s.Geschlecht = FeldInt(rs, "Geschlecht");
}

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

} // namespace

TdmWLQ::TdmWLQ()
{
    conRZT.Close();
}

TdmWLQ::~TdmWLQ()
{
    // The main window closes (and protects) the grade file before; here only the lock goes.
    closeTables();
    conRZT.Close();
}

bool TdmWLQ::openTable(TRZTQuery& table, const QString& name)
{
    if (!conRZT.Connected())
        return false;
    table.Close();
    try {
        table.rs = conRZT.Db().query("SELECT * FROM " + name.toStdString());
        table.active = true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(name), e);
        table.active = false;
    }
    return table.active;
}

void TdmWLQ::closeTables()
{
    tblBemerkungen.Close();
    tblKopfnoten.Close();
    tblLeistungsdaten.Close();
    tblTeilLeistungsdaten.Close();
    tblZPLeistungsdaten.Close();
    m_satz.setDatabase(nullptr);
}

// Ends a failed opening: nothing stays open, and the file we decrypted is protected again.
bool TdmWLQ::failOpen()
{
    closeTables();
    conRZT.Close();
    // Only a file this opening decrypted is encrypted again: a file that was plain already
    // may be held open by someone else (a second instance) and must not be touched.
    if (m_entschluesselt && !m_datei.isEmpty() && QFileInfo::exists(m_datei)) {
        if (schuetze(m_datei))
            SetzeOffenMarke(m_datei, false);
        else
            WriteProtokoll(QStringLiteral("Notendatei ") + m_datei + QStringLiteral(" konnte nicht verschlüsselt werden!"));
    } else if (!m_datei.isEmpty()) {
        SetzeOffenMarke(m_datei, false);
        if (m_modus >= 0)
            SetFileMode(m_datei, m_modus);
    }
    m_datei.clear();
    m_entschluesselt = false;
    return false;
}

bool TdmWLQ::schuetze(const QString& file)
{
    if (!EncryptNotendatei(file))
        return false;
    // The protected file gets back the access rights it had before it was opened.
    if (m_modus >= 0)
        SetFileMode(file, m_modus);
    return true;
}

bool TdmWLQ::OpenDBRZT(const QString& file)
{
    if (conRZT.Connected())
        CloseDBRZT(false);
    RestoreTmpDatei(file); // a "_tmp" left by an interrupted run is the file itself
    if (InAnderemFensterGeoeffnet(file)) {
        // Another instance holds it (plain, locked): say so once and leave it alone.
        ShowMessageDlg(QStringLiteral("Die Notendatei %1 ist bereits in einem anderen Fenster des Programms geöffnet.")
                           .arg(QuotedStr(QFileInfo(file).fileName())),
                       mtError, mbOK);
        return false;
    }
    if (OffenMarkeVorhanden(file) && QFileInfo::exists(file) && !IsPGPDatei(file))
        SchuetzeVerlassenDatei(file);
    // Noted before the file lies plain on disk, removed once it is protected again: a marker
    // found with a plain file means the program ended without closing it.
    SetzeOffenMarke(file, true);
    const bool geschuetzt = IsPGPDatei(file);
    m_modus = FileModeOf(file);
    if (!DecryptNotendatei(file)) {
        SetzeOffenMarke(file, false);
        return false;
    }
    m_datei = file;
    m_entschluesselt = geschuetzt;
    // While open, the plain file is the teacher's alone (a decrypted one is made so).
    if (!geschuetzt && m_modus >= 0)
        SetFileMode(file, 0600);

    if (!OpenRZTDatenbank(file, conRZT)) {
        try {
            CompactDatenbank(file, GetDBPasswoerter().aktuell);
        } catch (...) {
            failOpen();
            throw; // the caller's exception handling shows it
        }
        if (!OpenRZTDatenbank(file, conRZT))
            return failOpen();
    }
    if (!openTable(tblLeistungsdaten, tbl::Leistungsdaten) || !GetdicLSchueler(WLQDat.dicLSchueler)
        || !openTable(tblKopfnoten, tbl::Kopfnoten) || !openTable(tblBemerkungen, tbl::Bemerkungen))
        return failOpen();
    if (!HasTabelle(tbl::Teilleistungen) || !openTable(tblTeilLeistungsdaten, tbl::Teilleistungen))
        return failOpen();
    if (HasTabelle(tbl::ZPLeistungen) && !openTable(tblZPLeistungsdaten, tbl::ZPLeistungen))
        return failOpen();
    if (!GetdicJahrgaenge(WLQDat.dicJahrgaenge))
        return failOpen();
    return true;
}

TSchliessErgebnis TdmWLQ::CloseDBRZT(bool check)
{
    if (!conRZT.Connected())
        return TSchliessErgebnis::Geschlossen;
    if (check && WLQDat.NotenCheck && !CheckFehlendeNoten())
        return TSchliessErgebnis::Abgelehnt;
    closeTables();
    conRZT.Close();
    const QString file = m_datei;
    m_datei.clear();
    m_entschluesselt = false;
    if (!file.isEmpty() && QFileInfo::exists(file) && !schuetze(file)) {
        // The teacher is told by the caller; the next opening need not say it again.
        SetzeOffenMarke(file, false);
        WriteProtokoll(QStringLiteral("Notendatei ") + file + QStringLiteral(" konnte nicht verschlüsselt werden!"));
        return TSchliessErgebnis::NichtGeschuetzt;
    }
    if (!file.isEmpty())
        SetzeOffenMarke(file, false);
    return TSchliessErgebnis::Geschlossen;
}

bool TdmWLQ::CheckFehlendeNoten()
{
    // Grades typed since the file was opened are written straight into the file, past this
    // table's rows as read at opening: read them again so the count is the file's. Should
    // that fail (the error is shown), the rows as read at opening are counted.
    TRZTQuery frisch;
    if (openTable(frisch, tbl::Leistungsdaten))
        tblLeistungsdaten = std::move(frisch);
    int n = 0;
    try {
        tblLeistungsdaten.rs.rewind();
        while (tblLeistungsdaten.rs.next())
            if (FeldText(tblLeistungsdaten.rs, "Zeigen") == QLatin1String("+")
                && FeldText(tblLeistungsdaten.rs, "NotenKrz").isEmpty())
                ++n;
    } catch (const std::exception& e) {
        // Nothing to count by: the question cannot be asked, closing goes on.
        ShowDBFehler(TabellenZugriffText(tbl::Leistungsdaten), e);
        return true;
    }
    if (n == 0)
        return true;
    const QString instruction = n == 1 ? QStringLiteral("Es fehlt noch insgesamt 1 Note!")
                                       : QStringLiteral("Es fehlen noch insgesamt %1 Noten!").arg(n);
    return ShowTaskMessageDlg(QStringLiteral("Notendatei schließen"), instruction,
                              QStringLiteral("Soll die Notendatei dennoch geschlossen werden?"), mtConfirmation,
                              MsgDlgButtons(mbYes) | mbNo | mbAbort)
           == mrYes;
}

tLeistung TdmWLQ::GetLeistungsdaten() const
{
    const jet::ResultSet& rs = tblLeistungsdaten.rs;
    tLeistung l;
    l.Klasse = FeldText(rs, "Klasse");
    l.NachVorName = FeldText(rs, "Name");
    l.FachBez = FeldText(rs, "FachBez");
    l.Fach_ID = FeldInt(rs, "Fach_ID");
    l.Sortierung = FeldText(rs, "Sortierung");
    l.KurzBez = FeldText(rs, "KurzBez");
    l.Kursartkrz = FeldText(rs, "Kursartkrz");
    l.NotenKrz = FeldText(rs, "NotenKrz");
    l.Punkte = FeldText(rs, "Punkte");
    l.FehlStd = FeldText(rs, "FehlStd");
    l.uFehlStd = FeldText(rs, "uFehlStd");
    l.Warnung = FeldText(rs, "Warnung");
    l.Zuweisung = FeldText(rs, "Zuweisung");
    l.S_GUID = FeldText(rs, "S_GUID");
    l.Leistung_ID = FeldInt(rs, "Leistung_ID");
    l.ASDJahrgang = FeldText(rs, "ASDJahrgang");
    l.Lernentw = FeldText(rs, "Lernentw");
    l.Geschlecht = FeldInt(rs, "Geschlecht");
    l.Kurs_ID = HatFeld(rs, "Kurs_ID") ? FeldInt(rs, "Kurs_ID") : -1;
    if (l.Kurs_ID == 0)
        l.Kurs_ID = -1;
    l.AOSF = HatFeld(rs, "AOSF") && FeldFlag(rs, "AOSF");
    l.ZDL = HatFeld(rs, "ZieldifferentesLernen") && FeldFlag(rs, "ZieldifferentesLernen");
    l.Modifiziert = FeldBool(rs, "Modifiziert");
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
    try {
        tblLeistungsdaten.rs.rewind();
        list.reserve(qsizetype(tblLeistungsdaten.rs.rowCount()));
        while (tblLeistungsdaten.rs.next()) {
            if (!FeldFlag(tblLeistungsdaten.rs, "Zeigen"))
                continue;
            list.append(GetLeistungsdaten());
            const tLeistung& l = list.constLast();
            jahrgaenge.add(l.ASDJahrgang);
            klassen.add(l.Klasse);
            faecher.add(l.FachBez);
            kurse.add(l.KurzBez);
            arten.add(l.Kursartkrz);
        }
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
    const bool hatMod = HatFeld(rs, "Modifiziert");
    try {
    while (rs.next()) {
        tTeilLeistung t;
        t.ID = FeldInt(rs, "ID");
        t.Datum = FeldDatum(rs, "Datum");
        t.Lehrer_ID = FeldInt(rs, "Lehrer_ID");
        t.Art_ID = FeldInt(rs, "Art_ID");
        t.Bemerkung = FeldText(rs, "Bemerkung");
        t.Leistung_ID = FeldInt(rs, "Leistung_ID");
        t.NotenKrz = FeldText(rs, "NotenKrz");
        t.Modifiziert = hatMod && FeldBool(rs, "Modifiziert");
        list.append(t);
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
    try {
    while (rs.next()) {
        tZPLeistung z;
        z.ID = FeldInt(rs, "ID");
        z.Schueler_ID = FeldInt(rs, "Schueler_ID");
        z.Fach_ID = FeldInt(rs, "Fach_ID");
        z.FSortierung = FeldInt(rs, "FSortierung");
        z.FachKrz = FeldText(rs, "FachKrz");
        z.Fachlehrer = FeldText(rs, "Fachlehrer");
        z.Vornote = FeldText(rs, "Vornote");
        z.NoteSchriftlich = FeldText(rs, "NoteSchriftlich");
        z.NoteMuendlich = FeldText(rs, "NoteMuendlich");
        z.NoteAbschluss = FeldText(rs, "NoteAbschluss");
        z.FachSchriftlich = FeldFlag(rs, "FachSchriftlich");
        z.MdlPruefung = FeldFlag(rs, "MdlPruefung");
        z.MdlPruefungFW = FeldFlag(rs, "MdlPruefungFW");
        z.FachSchriftlichBA = FeldFlag(rs, "FachSchriftlichBA");
        z.NotePrfGesamt = FeldText(rs, "NotePrfGesamt");
        z.NoteAbschlussBA = FeldText(rs, "NoteAbschlussBA");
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
    LoadFoerderMassnahmen(q, dic, schuelerFilter);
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
    return WriteFoerderMassnahme(conRZT, q, fm, modus);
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
        while (rs.next()) {
            TKSchueler k;
            k.Abschnitt_ID = FeldText(rs, "Abschnitt_ID");
            readSchueler(rs, k);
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
    dic.Clear();
    jet::ResultSet& rs = tblLeistungsdaten.rs;
    rs.rewind();
    try {
        while (rs.next()) {
            TLSchueler s;
            s.Schueler_ID = FeldInt(rs, "Schueler_ID");
            readSchueler(rs, s);
            dic.AddOrSetValue(s.Schueler_ID, s);
        }
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(TabellenZugriffText(QStringLiteral("Leistungsdaten")), e);
        return false;
    }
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

bool TdmWLQ::RepariereDatei(const QString& file) { return RepairDatenbank(file, &conRZT, GetDBPasswoerter().alt); }

void TdmWLQ::InitDesign(int design) { ApplyDesign(design); }

} // namespace wlq
