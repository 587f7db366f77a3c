#pragma once
// Plain value records of the program: what is read from a grade file (grade rows, part
// grades, central-exam rows, pupils, grade levels, classes, the user row, support measures,
// class-overview data), the teacher, the grade-server connection, the learning section,
// window records and the smaller settings records. Also the containers that hold them
// (ordered lists with their comparers, dictionaries keyed by id or text) and the
// comparers that give the grade lists their order.
//
// Conventions: text fields are QString (UTF-16), integers 32-bit signed, date-time values
// are Windows date numbers (double, days since 1899-12-30, 0 = no date; see
// shared/windate.h for conversion), colours are Windows colour numbers ($00BBGGRR, red in
// the low byte; see shared/wincolor.h).

#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace wlq {

// Separators of composite texts. Initialised with the other globals of this library: do
// not read them from static initialisers of other files.
extern const QString FeldTrenner; // " — ": separator of the fields of composite list lines
extern const QChar ListenTrenner; // '|': separator of collected subject lists

// ---------------------------------------------------------------------------------------
// Container helpers
// ---------------------------------------------------------------------------------------

// A fixed array indexed from Lo to Hi inclusive (e.g. grade levels 5..10, splitters 1..5).
// Indexing outside the range throws std::out_of_range instead of touching foreign memory.
template <typename T, int Lo, int Hi>
struct TRangeArray {
    static_assert(Hi >= Lo, "empty range");
    static constexpr int Low = Lo;
    static constexpr int High = Hi;
    std::array<T, static_cast<std::size_t>(Hi - Lo + 1)> items{};

    T& operator[](int i) { return items.at(slot(i)); }
    const T& operator[](int i) const { return items.at(slot(i)); }
    static constexpr int size() { return Hi - Lo + 1; }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }
    bool operator==(const TRangeArray&) const = default;

private:
    static std::size_t slot(int i)
    {
        if (i < Lo || i > Hi)
            throw std::out_of_range("index " + std::to_string(i) + " outside " + std::to_string(Lo)
                                    + ".." + std::to_string(Hi));
        return static_cast<std::size_t>(i - Lo);
    }
};

// Raised by the containers: a key added twice, a key looked up that is not there.
class EListError : public std::runtime_error {
public:
    explicit EListError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

namespace detail {
inline QString keyText(const QString& key) { return key; }
inline QString keyText(int key) { return QString::number(key); }
} // namespace detail

// Dictionary keyed by id or text. Keys compare exactly (texts case-sensitive, like the
// S_GUID keys of the grade file). Iteration follows insertion order, so whatever is built
// from a dictionary comes out in file order, the same on every run.
// Add() refuses a key that is already present (throws EListError); AddOrSetValue()
// replaces. Only Add() may be used where a second row with the same key is an error.
template <typename K, typename V>
class TDictionary {
public:
    using Pair = std::pair<K, V>;

    qsizetype Count() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }
    void Clear()
    {
        m_items.clear();
        m_index.clear();
    }

    bool ContainsKey(const K& key) const { return m_index.contains(key); }

    // Adds a new key; a key already present throws EListError and changes nothing.
    void Add(const K& key, const V& value)
    {
        if (!TryAdd(key, value))
            throw EListError(QStringLiteral("Doppelter Schlüssel: \"%1\" ist bereits vorhanden.")
                                 .arg(detail::keyText(key)));
    }
    // Adds a new key and returns true; returns false (and changes nothing) when present.
    bool TryAdd(const K& key, const V& value)
    {
        if (m_index.contains(key))
            return false;
        m_index.insert(key, m_items.size());
        m_items.append(Pair(key, value));
        return true;
    }
    void AddOrSetValue(const K& key, const V& value)
    {
        if (V* v = Find(key))
            *v = value;
        else
            TryAdd(key, value);
    }
    bool Remove(const K& key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.cend())
            return false;
        const qsizetype at = it.value();
        m_items.removeAt(at);
        m_index.remove(key);
        for (qsizetype i = at; i < m_items.size(); ++i)
            m_index[m_items[i].first] = i;
        return true;
    }

    V* Find(const K& key)
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_items[it.value()].second;
    }
    const V* Find(const K& key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_items[it.value()].second;
    }
    bool TryGetValue(const K& key, V& value) const
    {
        if (const V* v = Find(key)) {
            value = *v;
            return true;
        }
        return false;
    }
    // The value of a key that must be present; a missing key throws EListError.
    const V& Items(const K& key) const
    {
        if (const V* v = Find(key))
            return *v;
        throw EListError(QStringLiteral("Schlüssel \"%1\" nicht gefunden.").arg(detail::keyText(key)));
    }
    V& Items(const K& key)
    {
        if (V* v = Find(key))
            return *v;
        throw EListError(QStringLiteral("Schlüssel \"%1\" nicht gefunden.").arg(detail::keyText(key)));
    }

    QList<K> Keys() const
    {
        QList<K> keys;
        keys.reserve(m_items.size());
        for (const auto& p : m_items)
            keys.append(p.first);
        return keys;
    }

    // Iteration over (key, value) pairs in insertion order. Values may be changed in place;
    // keys must not.
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.cbegin(); }
    auto end() const { return m_items.cend(); }

    bool operator==(const TDictionary& other) const { return m_items == other.m_items; }

private:
    QList<Pair> m_items;
    QHash<K, qsizetype> m_index;
};

// Sorts a list with a comparer object (Compare(left, right) -> negative, 0, positive).
// The sort is stable: rows that compare equal keep their order of reading.
// The records are large (a grade row holds 15 texts): positions are sorted, and each record
// is moved once into its place.
template <typename T, typename Comparer>
void SortList(QList<T>& list, const Comparer& comparer)
{
    std::vector<qsizetype> order(std::size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i)
        order[std::size_t(i)] = i;
    const QList<T>& items = list;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return comparer.Compare(items[a], items[b]) < 0; });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (const qsizetype i : order)
        sorted.append(std::move(list[i]));
    list = std::move(sorted);
}

// Binary search of a list sorted with the same comparer. Returns true when an equal item
// exists; index is then the first such item, else the position where the item would be
// inserted.
template <typename T, typename Comparer>
bool BinarySearch(const QList<T>& list, const T& item, qsizetype& index, const Comparer& comparer)
{
    const auto it = std::lower_bound(list.cbegin(), list.cend(), item,
                                     [&comparer](const T& a, const T& b) { return comparer.Compare(a, b) < 0; });
    index = it - list.cbegin();
    return it != list.cend() && comparer.Compare(*it, item) == 0;
}

// A set of 0..255, e.g. grid column numbers.
using tSetOfByte = std::bitset<256>;

// ---------------------------------------------------------------------------------------
// Teacher, connection, learning section, windows and small settings records
// ---------------------------------------------------------------------------------------

struct tLehrer {
    int ID = 0;
    QString Kuerzel;
    QString LIDKrz;
    QString Nachname;
    QString Vorname;
    QString Name; // "Nachname, Vorname"
    QString Anrede;
    QString Titel;
    int Sortierung = 0;
    QString Geburtsdatum;
    QString Geschlecht;
    QString Rechtsverhaeltnis;
    QString Beschaeftigungsart;
    QString Einsatzstatus;
    double PflichtstdSoll = 0;
    double UnterrichtsStd = 0;
    QString Strasse;
    QString PLZ;
    QString Ort;
    QString Tel;
    QString Handy;
    QString Email;
    QString Statistik;
    QString SchulFunktion;
    double MehrleistungStd = 0;
    double EntlastungStd = 0;
    double AnrechnungStd = 0;
    double RestStd = 0;
    QString Amtsbezeichnung;
    QString GU_ID;
    QString Faecher;
    QString PersonTyp;
    QString WLQPassword;   // start password of a new connection file
    QString ALTPassword;   // second stored password
    QString LKPassword;    // the teacher's user password
    QString PGPPassphrase; // passphrase of the teacher's secret key
    QString SYMPassphrase;
    QString EMailDienstlich;
    QString LBVNummer;
    QString VSchluessel;
    QString PANr;
    bool Sichtbar = false;
    bool operator==(const tLehrer&) const = default;
};

struct tCertSubject {
    QString CommonName;
    QString Organization;
    QString OrganizationUnit;
    QString EMailAddress;
    bool operator==(const tCertSubject&) const = default;
};

// Trusted server identity.
struct tFTPCert {
    QString ValidFrom;
    QString ValidTo;
    QString FingerPrint;
    QString SHA1FingerPrint;
    tCertSubject SubjectName;
    bool operator==(const tFTPCert&) const = default;
};

// Grade-server connection data.
struct tFTPVD {
    bool UseFTP = false;
    QString Host;
    int Port = 0;
    int Prot = 0;      // 0 FTP/FTPS, 1 SFTP
    int FTPVSArt = 0;  // 0 plain, 1 explicit TLS, 2 implicit TLS
    int SFTPVbArt = 0;
    QString UserID;
    QString UserPW;
    QString UserInfo;
    bool Passive = false;
    QString HomeDir;
    bool DCCrypt = false;
    bool AutoAdjustPMA = false;
    QString TLSAuswahl; // e.g. ";1;2;"
    bool CertAutoCheck = false;
    bool SFTPUseUTF8 = false;
    QString SFTPSDatei;
    QString PKPassphrase;
    bool UseProxy = false;
    QString ProxyHost;
    int ProxyPort = 0;
    QString ProxyUserID;
    QString ProxyUserPW;
    int ProxyType = 0;
    bool FTPProxy2VD = false;
    bool FTPVerbindungstests = false;
    bool FTPConTerminate = false;
    tFTPCert Cert;
    bool operator==(const tFTPVD&) const = default;
};

// Entry time window; 0 = not set.
struct tZeitFenster {
    double Beginn = 0;
    double Ende = 0;
    bool operator==(const tZeitFenster&) const = default;
};

// Entry locks, true = locked.
struct tNoEdit {
    bool FZ = false; // absences
    bool ZW = false; // course assignments
    bool M = false;  // warnings
    bool FK = false; // competences
    bool RO = false; // whole grade file read-only
    bool TL = false; // part grades
    bool operator==(const tNoEdit&) const = default;
};

// The current learning section.
struct tLAPara {
    int SchulJahr = -1; // -1 = not set (until the settings or the section file give one)
    int Abschnitt = -1; // 1..4, -1 = not set
    tZeitFenster ZeitFenster;
    tNoEdit NoEdit;
    QString JGFilter;
    QString KlassenFilter;
    QString FaecherFilter;
    QString KurseFilter;
    int FZS1Modell = 0;
    int FZS2Modell = 0;
    QString Hinweise;
    bool operator==(const tLAPara&) const = default;
};

// Stored state of one window.
struct tFormular {
    int L = 0;
    int T = 0;
    int W = 0;
    int H = 0;
    bool MenueAnzeige = false;
    int MenueSeite = 0;
    int ZoomFaktor = 0;
    TRangeArray<int, 1, 5> Aufteilung; // splitter positions, -1 = not stored
    int SB1 = 0;                       // a column width, -1 = not stored
    TRangeArray<QString, 1, 3> asgSettings;
    TRangeArray<QString, 1, 3> asgSortSettings;
    bool operator==(const tFormular&) const = default;
};

struct tFloskelEinstellung {
    QString FGFilter;
    bool FloskelAnzeige = false;
    bool FachFilter = false;
    bool JGFilter = false;
    bool NivFilter = false;
    bool SuchenAnzeige = false;
    bool VornameMehrfachVermeiden = false;
    QString SortierEinstellung;
    bool operator==(const tFloskelEinstellung&) const = default;
};

// Grade-grid filter: the chosen values and the values offered.
struct tLDFilter {
    QString JG;
    QString Klasse;
    QString Fach;
    QString Art;
    QString Kurs;
    QString KursID;
    bool OhneNote = false;
    QStringList slJG;
    QStringList slKlasse;
    QStringList slFach;
    QStringList slArt;
    QStringList slKurs;
    bool operator==(const tLDFilter&) const = default;
};

// Grade-grid column map: column index of each kind of column.
struct tSpalten {
    int Klasse = 0;
    int VNName = 0;
    int Fach = 0;
    int Sort = 0;
    int Kurs = 0;
    int KursID = 0;
    int Art = 0;
    int Noten = 0;
    int Punkte = 0;
    int FS = 0;
    int uFS = 0;
    int M = 0;
    int Zuw = 0;
    int FB = 0;
    int Fix = 0;
    int KF = 0;
    int Komp = 0;
    int ID = 0;
    int JG = 0;
    int AOSF = 0;
    int ZdL = 0;
    tSetOfByte TLNs; // part-grade columns
    tSetOfByte TLBs; // part-grade remark columns
    bool operator==(const tSpalten&) const = default;
};

struct tExportFormat {
    QChar Format; // export letter; QChar() = none chosen yet
    QString FileName;
    bool operator==(const tExportFormat&) const = default;
};

// Import parameters (settings section "Import").
struct TLDImportPara {
    int Art = 0;
    QString FN;
    QString SZ; // column assignment: field "=" column ";" per field
    bool UseSZ = false;
    bool operator==(const TLDImportPara&) const = default;
};

// ZIP parameters of the grade file (carried, used by no path).
struct tZipWriterPara {
    QString PW;
    int CA = 0; // compression algorithm
    int CL = 0; // compression level
    bool SE = false;
    bool operator==(const tZipWriterPara&) const = default;
};

// How the open grade file is stored.
struct tRZTFileModus {
    QString FN;
    QString StartFN;
    bool Crypted = false;
    tZipWriterPara ZWPara;
    bool operator==(const tRZTFileModus&) const = default;
};

// Icon-database state. slIcons: one line per icon "image name" + FeldTrenner + SVG text.
struct tIconDat {
    QString DBFN;
    QString DBPassword;
    bool DBExist = false;
    QStringList slIcons;
    int ColID = 0;
    bool operator==(const tIconDat&) const = default;
};

struct tDBIcon {
    int ID = 0;
    QString BildName;
    QString Data; // SVG source
    int Collection = 0;
    bool operator==(const tDBIcon&) const = default;
};

struct tModulStartParameter {
    QString SN;
    QString BN;
    QString SID;
    QString KaltorPath;
    QString Schulpath;
    QString ExePath;
    QString ExeName;
    QString IniPath;
    QString VorlagenPath;
    QString HelpPath;
    QString ArchivPath;
    QString TempPath;
    QString StartBN;
    QString StartPW;
    QString KaltorBN;
    bool OhneKaltorZugriff = false;
    bool EnableOnlineUpdate = false;
    bool KaltorzentralModus = false;
    QString KaltorzentralPath;
    bool operator==(const tModulStartParameter&) const = default;
};

// Declared for layout compatibility with the administration program; no code of this
// program uses them, so they carry no fields.
enum class tKaltorZugriffTyp { ztUDL, ztMDB, ztZentral };
struct tKaltorZugriff {
    bool operator==(const tKaltorZugriff&) const = default;
};
struct tDBUser {
    bool operator==(const tDBUser&) const = default;
};
struct tKaltorzentralUser {
    bool operator==(const tKaltorzentralUser&) const = default;
};

struct tExplodeItems {
    int Count = 0;
    TRangeArray<QString, 1, 100> Items;
    bool operator==(const tExplodeItems&) const = default;
};

// ---------------------------------------------------------------------------------------
// Grade, pupil and catalogue records
// ---------------------------------------------------------------------------------------

// One grade row of a pupil in a subject or course.
struct tLeistung {
    QString Klasse;
    QString NachVorName; // "Nachname, Vorname"
    QString FachBez;
    int Fach_ID = 0;
    QString Sortierung;
    QString KurzBez;
    int Kurs_ID = 0; // -1 when the column is missing or holds 0
    QString Kursartkrz;
    QString NotenKrz;
    QString Punkte;
    QString FehlStd;
    QString uFehlStd;
    QString Warnung;    // "+" set, "-" cleared, "" none
    QString Zuweisung;  // E, G, FFU, FUF, EGS1, EGSN or ""
    QString S_GUID;
    int Leistung_ID = 0;
    QString ASDJahrgang;
    QString Lernentw;   // subject remark; competence items "KN:" n ":" value
    int Geschlecht = 0;
    bool AOSF = false;
    bool ZDL = false;
    bool Modifiziert = false;
    bool operator==(const tLeistung&) const = default;
};

// One part grade.
struct tTeilLeistung {
    int ID = 0;
    double Datum = 0; // Windows date number
    int Lehrer_ID = 0;
    int Art_ID = 0;
    QString Bemerkung;
    int Leistung_ID = 0;
    QString NotenKrz;
    bool Modifiziert = false;
    bool operator==(const tTeilLeistung&) const = default;
};

// Central-exam data of one pupil and subject.
struct tZPLeistung {
    int ID = 0;
    int Schueler_ID = 0;
    int Fach_ID = 0;
    int FSortierung = 0;
    QString Name;
    QString Klasse;
    QString ASDJG;
    QString FachKrz;
    QString Fachlehrer;
    bool FachSchriftlich = false;
    QString Vornote;
    QString NoteSchriftlich;
    bool MdlPruefung = false;
    bool MdlPruefungFW = false;
    QString NoteMuendlich;
    QString NoteAbschluss;
    bool FachSchriftlichBA = false;
    QString NotePrfGesamt;
    QString NoteAbschlussBA;
    int VN = 0; // working values of the central-exams window
    int NS = 0;
    int MP = 0;
    int AN = 0;
    bool operator==(const tZPLeistung&) const = default;
};

// A pupil as seen by the class teacher.
struct TKSchueler {
    QString Abschnitt_ID;
    QString S_GUID;
    QString NachVorName;
    QString Vorname;
    QString Nachname;
    QString Klasse;
    QString ASDJahrgang;
    bool Modifiziert = false;
    bool IstKlassenlehrer = false;
    int Gesamtnote_GS = 0;
    int Gesamtnote_NW = 0;
    int SumFehlstd = 0;
    int SumFehlstdU = 0;
    int Jahrgang_ID = 0;
    int Geschlecht = 0;
    QString ASV; // work and social behaviour
    QString AuE; // column LELS
    QString ZB;  // report remark (column ZeugnisBem)
    bool operator==(const TKSchueler&) const = default;
};

// Pupil look-up row.
struct TLSchueler {
    QString S_GUID;
    int Schueler_ID = 0;
    QString NachVorName;
    QString Vorname;
    QString Nachname;
    QString Klasse;
    QString ASDJahrgang;
    int Jahrgang_ID = 0;
    int Geschlecht = 0;
    bool operator==(const TLSchueler&) const = default;
};

// Pupil master data in the administration program's layout (remark placeholders).
struct tKaltorSchueler {
    int ID = 0;
    QString sID;
    QString GU_ID;
    QString NachName;
    QString Vorname;
    QString NachVorName;
    int Geschlecht = 0;
    QString Geburtsdatum;
    QString Geburtsort;
    QString Klasse;
    int Status = 0;
    bool Geloescht = false;
    bool Gesperrt = false;
    bool FotoVorhanden = false;
    QString GSEmpfehlung;
    QString Aufnahmedatum;
    QString Abschlussdatum;
    int Jahrgang = 0;
    QString ASDJahrgang;
    QString Dokumentenverzeichnis;
    QString Strasse;
    QString PLZ;
    QString OrtAbk;
    QString Telefon;
    QString EMail;
    QString SchulEMail;
    QString DZ_Tan;
    bool DZ_Zustimmung = false;
    QString DZ_AccessCode;
    QString DZ_EncodedKey;
    bool operator==(const tKaltorSchueler&) const = default;
};

// One grade level.
struct tJahrgang {
    int ID = 0;
    QString InternKrz;
    QString ASDJahrgang;
    QString ASDBezeichnung;
    QString SekStufe;
    bool Sichtbar = false;
    bool operator==(const tJahrgang&) const = default;
};

// A class (class-overview header).
struct tKlasse {
    int ID = 0;
    QString Kuerzel;
    QString ASDKuerzel;
    QString Bezeichnung;
    QString FKlasse;
    QString VKlasse;
    QString KlassenlehrerKrz;
    QString StvKlassenlehrerKrz;
    int Jahrgang_ID = 0;
    QString ASDJahrgang;
    bool Sichtbar = false;
    bool operator==(const tKlasse&) const = default;
};

// First row of the grade file's table Users.
struct TRZTUserDat {
    QString LoginName;
    QString Password;
    QString US_PasswordHash;
    QString Schulform;
    int VonJG = 0;
    int BisJG = 0;
    bool ZuweisungErlaubt = false;
    bool ZeigeFachBem = false;
    bool ZeigeFehlStd = false;
    int FSM_S1 = 0; // 0 or 2
    int FSM_S2 = 0; // 0 or 2
    bool ZeigeErwNotenSI = false;
    bool ZeigeKopfnoten = false;
    bool MahnungenSperren = false;
    QString ZipPW;
    int MaxASV = 0;
    int MaxLELS_AUE = 0;
    int MaxZB = 0;
    int MaxESF = 0;
    int Lehrer_ID = 0;
    bool operator==(const TRZTUserDat&) const = default;
};

// One support measure; dates are Windows date numbers.
struct tFoerderMassnahme {
    QString GU_ID;
    QString S_GUID;
    int Schueler_ID = 0;
    int SchulnrEigner = 0;
    QString Klasse;
    int Jahr = 0;
    int Abschnitt = 0;
    QString Fach;
    int Fach_ID = 0;
    QString Kurs;
    int Kurs_ID = 0;
    QString Lehrer;
    int Lehrer_ID = 0;
    double DatumAngelegt = 0;
    double DatumAenderungKaltor = 0;
    QString Inhaltl_Prozessbez_Komp;
    QString Methodische_Komp;
    QString Lern_Arbeitsverhalten;
    QString Massn_Inhaltl_Prozessbez_Komp;
    QString Massn_Methodische_Komp;
    QString Massn_Lern_Arbeitsverhalten;
    QString Verantwortlichkeit_Eltern;
    QString Verantwortlichkeit_Schueler;
    double Zeitrahmen_von_Datum = 0;
    double Zeitrahmen_bis_Datum = 0;
    double Ueberpruefung_Datum = 0;
    double Naechstes_Beratungsgespraech = 0;
    int Leistung_ID = 0;
    QString EingabeFertig;
    QString Faecher;
    QString Abgeschlossen;
    bool operator==(const tFoerderMassnahme&) const = default;
};

// Context handed to the support-measure window.
struct tFMMeta {
    int SchulnrEigner = 0;
    int Schueler_ID = 0;
    QString S_GUID;
    QString SName;
    QString Klasse;
    int Jahr = 0;
    int Abschnitt = 0;
    QString Fach;
    QString Kurs;
    QString LName;
    QString KLName;
    int Fach_ID = 0;
    int Kurs_ID = 0;
    int Lehrer_ID = 0;
    int KLehrer_ID = 0;
    bool CanEdit = false;
    bool operator==(const tFMMeta&) const = default;
};

// Subject and grade-level pair of the phrase filter.
struct tLGInfo {
    QString Fach;
    QString JG;
    bool operator==(const tLGInfo&) const = default;
};

// Class overview.
struct tKUeSchueler {
    QString S_GUID;
    QString Name;
    QString Klasse;
    bool operator==(const tKUeSchueler&) const = default;
};

struct tKUeLeistung {
    QString S_GUID;
    QString Name;
    QString Klasse;
    QString LK;
    QString FachBez;
    QString KursArtKrz;
    QString KursArtBez;
    QString NotenKrz;
    QString Punkte;
    bool Warnung = false;
    int Fehlstd = 0;
    int uFehlstd = 0;
    QString Lernentw;
    bool Modifiziert = false;
    QString KurzBez;
    QString Zuweisung;
    int Kurs_ID = 0;
    bool operator==(const tKUeLeistung&) const = default;
};

struct TKlassenUebersichtsdaten {
    int NotenPunkte = 0;   // settings "Klassenübersicht N/P"
    int AnzahlSpalten = 0; // settings "Klassenübersicht 1/2"
    QString AlleFaecher;
    QString Faecher; // subjects joined with ListenTrenner
    tKlasse KD;
    TDictionary<QString, tKUeSchueler> dicLS; // by S_GUID
    TDictionary<QString, tKUeLeistung> dicLD; // by KUeLeistungKey(S_GUID, FachBez)
    bool operator==(const TKlassenUebersichtsdaten&) const = default;
};

// Grade distribution of a set of rows.
struct tNotenverteilung {
    int GAnzahl = 0;
    double Schnitt = 0;
    int NAnzahl = 0;
    QString JG;
    QString FA;
    QString Art;
    QString KU;
    QString KI;
    TRangeArray<int, 1, 6> Verteilung; // count per grade 1..6
    bool operator==(const tNotenverteilung&) const = default;
};

using tLGVerteilung = TRangeArray<tNotenverteilung, 1, 100>;

enum tDruckModus { dmLeistungsdaten = 0, dmKlassenLeitung = 1 };

// ---------------------------------------------------------------------------------------
// Comparers and keys
// ---------------------------------------------------------------------------------------

// Order of the grade rows: Klasse joined directly with NachVorName (no separator),
// compared code unit by code unit, case-sensitive. Returns the difference of the first
// differing code units, or of the lengths.
struct TLeistungComparer {
    int Compare(const tLeistung& left, const tLeistung& right) const;
};

// Order of the part grades: Leistung_ID, then Art_ID. Returns -1, 0 or 1.
struct TTeilLeistungComparer {
    int Compare(const tTeilLeistung& left, const tTeilLeistung& right) const;
};

// Ordinal comparison of two texts, each given as two parts joined without separator.
int CompareJoinedOrdinal(const QString& left1, const QString& left2, const QString& right1,
                         const QString& right2);

// Key of KUeD.dicLD: S_GUID + FeldTrenner + FachBez.
QString KUeLeistungKey(const QString& sGuid, const QString& fachBez);

} // namespace wlq
