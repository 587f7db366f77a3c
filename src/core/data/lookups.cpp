/*
 * Answers lookups against the shared state in WLQDat: it classifies year levels, converts between
 * grade codes and points, names subjects and part-grade types, tests values against
 * semicolon-separated wildcard filters, loads list files and tells which grid column holds which
 * field. Year-level questions use the year-level dictionary when it has entries and fall back to
 * fixed codes and numbers otherwise. Most lookups read fields of lines in string lists, so they
 * see what those lists held when last loaded.
 */
#include "core/data/lookups.h"

#include "core/services/dialogs.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFileInfo>

namespace wlq {

namespace {

bool haveJahrgaenge() { return WLQDat.dicJahrgaenge.Count() > 0; }

// The number of a year-level code as a whole number; 0 when it is none.
int codeNumber(const QString& code)
{
    // Trimmed first, so " 11 " gives 11; a code such as "Q1" gives 0, which no range below
    // accepts.
    bool ok = false;
    const int n = code.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool oneOf(const QString& code, std::initializer_list<const char*> codes)
{
    for (const char* c : codes)
        if (code == QLatin1String(c))
            return true;
    return false;
}

} // namespace

// --- Year levels ------------------------------------------------------------------------

int GetJahrgangID(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic)
{
    if (!dic)
        return -1;
    // Codes compare without letter case, so "ef" finds a level stored as "EF"; no match or no
    // dictionary gives -1, for which GetSekStufe returns empty.
    const QString code = asdJahrgang.toUpper();
    for (const auto& [id, jg] : *dic)
        if (jg.ASDJahrgang.toUpper() == code)
            return jg.ID;
    return -1;
}

QString GetSekStufe(int id, const TDictionary<int, tJahrgang>* dic)
{
    if (!dic)
        return {};
    if (const tJahrgang* jg = dic->Find(id))
        return jg->SekStufe;
    return {};
}

bool IsJahrgangSI(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic)
{
    return GetSekStufe(GetJahrgangID(asdJahrgang, dic), dic) == QLatin1String("SI");
}

bool IsJahrgangSII(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic)
{
    // SII is tested with contains, SI with equality, so any stage text holding "SII" counts as
    // upper level.
    return GetSekStufe(GetJahrgangID(asdJahrgang, dic), dic).contains(QLatin1String("SII"));
}

bool IsOberstufe(const QString& jahrgang)
{
    if (haveJahrgaenge())
        return IsJahrgangSII(jahrgang, &WLQDat.dicJahrgaenge);
    // Fallback without a dictionary: "EF" gives n = 0 but is in the list, "12" gives n = 12 and
    // counts, "10" does not.
    const int n = codeNumber(jahrgang);
    return oneOf(jahrgang, {"EF", "Q1", "Q2", "SII-1", "SII-2", "SII-3"}) || (n >= 11 && n <= 13);
}

bool IsQPhase(const QString& jahrgang)
{
    // The Q-phase is the upper level without EF; the EF test is an exact, case-sensitive
    // comparison.
    if (haveJahrgaenge())
        return IsJahrgangSII(jahrgang, &WLQDat.dicJahrgaenge) && jahrgang != QLatin1String("EF");
    const int n = codeNumber(jahrgang);
    return oneOf(jahrgang, {"Q1", "Q2", "SII-2", "SII-3"}) || (n >= 12 && n <= 13);
}

bool IsSekI(const QString& jahrgang)
{
    if (haveJahrgaenge())
        return IsJahrgangSI(jahrgang, &WLQDat.dicJahrgaenge);
    const int n = codeNumber(jahrgang);
    return n >= 5 && n <= 10;
}

bool IsFehlstundenKlassenleitung(const QString& jahrgang)
{
    // The model is picked by IsOberstufe, so a level the dictionary does not know uses FZS1Modell;
    // only the value 2 answers true.
    const int modell = IsOberstufe(jahrgang) ? WLQDat.LAPara.FZS2Modell : WLQDat.LAPara.FZS1Modell;
    return modell == 2;
}

bool IsFehlstundenFachbezogen(const QString& jahrgang) { return !IsFehlstundenKlassenleitung(jahrgang); }

// --- Grades, points, subjects -----------------------------------------------------------

QString GetPunkteZuNote(const QString& notenKrz)
{
    const int i = FindInList(notenKrz, WLQDat.slNoten, 1, false);
    // The points are field 4 of the matched grade line; an unknown code gives empty.
    return i < 0 ? QString() : GetField(4, FeldTrenner, WLQDat.slNoten[i]);
}

QString GetNoteZuPunkte(const QString& punkte)
{
    // "--" maps to no grade; otherwise the first line whose trimmed field 4 equals the points
    // gives its first field.
    if (punkte == QLatin1String("--"))
        return {};
    for (const QString& line : WLQDat.slNoten)
        if (TrimText(GetField(4, FeldTrenner, line)) == punkte)
            return ListLineField1(line);
    return {};
}

QString GetFachBezeichnung(const QString& fachKrz)
{
    const int i = FindInList(fachKrz, WLQDat.slFaecher, 1, false);
    return i < 0 ? QString() : GetField(2, FeldTrenner, WLQDat.slFaecher[i]);
}

QString QuoteText(const QString& text)
{
    return text.isEmpty() ? QString() : QLatin1Char('"') + text + QLatin1Char('"');
}

// --- Patterns ---------------------------------------------------------------------------

bool MatchesMuster(const QString& text, const QString& muster)
{
    // Equal texts match even when the pattern holds wildcards; a pattern without * or ? matches
    // nothing else.
    if (text == muster)
        return true;
    if (muster.contains(QLatin1Char('*')) || muster.contains(QLatin1Char('?')))
        return MatchesWildcard(text, muster, true);
    return false;
}

bool MatchesMusterListe(const QString& text, const QString& musterListe, const QString& sep)
{
    QString list = musterListe.trimmed();
    if (list.isEmpty() || sep.isEmpty())
        return false;
    // Ending the list with the separator lets the loop treat the last item like the others:
    // "5a;5b" becomes "5a;5b;", tested as "5a" then "5b". Items are not trimmed, so "5a; 5b" tests
    // " 5b".
    if (!list.endsWith(sep))
        list += sep;
    qsizetype start = 0;
    for (;;) {
        const qsizetype p = list.indexOf(sep, start);
        if (p < 0)
            return false;
        if (MatchesMuster(text, list.mid(start, p - start)))
            return true;
        start = p + sep.size();
    }
}

QString CheckLAParaFilter(const QString& jahrgang, const QString& klasse, const QString& fach,
                          const QString& kurs, const tLAPara& para)
{
    const QString sep = QStringLiteral(";");
    // Any one matching filter excludes the row with "x"; an empty filter never matches.
    if (MatchesMusterListe(jahrgang, para.JGFilter, sep) || MatchesMusterListe(klasse, para.KlassenFilter, sep)
        || MatchesMusterListe(fach, para.FaecherFilter, sep) || MatchesMusterListe(kurs, para.KurseFilter, sep))
        return QStringLiteral("x");
    return {};
}

// --- List files -------------------------------------------------------------------------

QStringList LoadListeDatei(const QString& fileName, QChar del)
{
    QStringList result;
    if (fileName.isEmpty() || !QFileInfo::exists(fileName))
        return result;
    const QStringList lines = LoadTextFileToList(fileName, 0);
    // Lines starting with ';' are comments; in the rest every ';' becomes `del`, the separator
    // callers later split at.
    for (QString line : lines) {
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        line.replace(QLatin1Char(';'), del);
        result.append(line);
    }
    return result;
}

void LoadASVBemListe()
{
    WLQDat.slASVBem = LoadListeDatei(WLQDat.ASVBemFN, WLQDat.ADel);
}

void LoadKompetenzListe(const QString& fileName, int jahrgang)
{
    // Only levels 5 to 10 have competence lists, indexed directly by level; other levels are
    // ignored.
    if (jahrgang < 5 || jahrgang > 10)
        return;
    WLQDat.slKompetenzen[jahrgang] = LoadListeDatei(fileName, WLQDat.KDel);
}

bool HasFachKompetenzen(int jahrgang, const QString& fach)
{
    if (jahrgang < 5 || jahrgang > 10)
        return false;
    const QStringList& list = WLQDat.slKompetenzen[jahrgang];
    // The loader joined the fields with KDel; split at exactly that, never at a guess
    // (a subject name with a comma must not shift the fields).
    const QString sep(WLQDat.KDel);
    for (const QString& line : list)
        if (GetField(2, sep, line) == fach)
            return true;
    return false;
}

// --- Column predicates ------------------------------------------------------------------

namespace {
// A negative field index marks a column that is absent, so even col -1 never matches it.
bool isCol(int col, int field) { return field >= 0 && col == field; }
} // namespace

bool IsFachSpalte(int col) { return isCol(col, WLQDat.Spalten.Fach); }
bool IsNotenSpalte(int col) { return isCol(col, WLQDat.Spalten.Noten); }
bool IsPunkteSpalte(int col) { return isCol(col, WLQDat.Spalten.Punkte); }
bool IsFSSpalte(int col) { return isCol(col, WLQDat.Spalten.FS); }
bool IsuFSSpalte(int col) { return isCol(col, WLQDat.Spalten.uFS); }
bool IsFehlstundenSpalte(int col) { return IsFSSpalte(col) || IsuFSSpalte(col); }
bool IsMSpalte(int col) { return isCol(col, WLQDat.Spalten.M); }
bool IsZuwSpalte(int col) { return isCol(col, WLQDat.Spalten.Zuw); }
bool IsKompSpalte(int col) { return isCol(col, WLQDat.Spalten.Komp); }
bool IsFBSpalte(int col) { return isCol(col, WLQDat.Spalten.FB); }
bool IsFixSpalte(int col) { return isCol(col, WLQDat.Spalten.Fix); }
bool IsSortSpalte(int col) { return isCol(col, WLQDat.Spalten.Sort); }
// Columns outside 0 to 255 are never part-grade columns, so the bitset is only tested inside that
// range.
bool IsTLNotenSpalte(int col) { return col >= 0 && col <= 255 && WLQDat.Spalten.TLNs.test(std::size_t(col)); }
bool IsTLBemSpalte(int col) { return col >= 0 && col <= 255 && WLQDat.Spalten.TLBs.test(std::size_t(col)); }
bool IsTLSpalte(int col) { return IsTLNotenSpalte(col) || IsTLBemSpalte(col); }

bool ConfirmLoeschen(const QString& frage)
{
    // Without the confirmation setting deletion goes ahead; otherwise only Yes confirms, and No,
    // Cancel or the default mrNo refuse.
    if (!WLQDat.LoeschenBestaetigen)
        return true;
    return ShowMessageDlg(frage, mtConfirmation, MsgDlgButtons(mbYes) | mbNo | mbCancel, 0, mrNo) == mrYes;
}

// --- Part grades ------------------------------------------------------------------------

QString GetTeilleistungsartName(int artId)
{
    const int i = FindInList(QString::number(artId), WLQDat.slTLArten, 1, false);
    return i < 0 ? QString() : GetField(2, FeldTrenner, WLQDat.slTLArten[i]);
}

int GetTeilleistungsartID(int position)
{
    // Out of range gives -1, a line whose first field is no number gives 0, so callers can tell
    // the two apart.
    if (position < 0 || position >= WLQDat.slTLArten.size())
        return -1;
    bool ok = false;
    const int id = TrimText(ListLineField1(WLQDat.slTLArten[position])).toInt(&ok);
    return ok ? id : 0;
}

int FindTeilLeistung(int leistungId, int artId)
{
    // Only the record and type IDs are set on the key; the search needs lstTeilLeistungen sorted
    // in cmpTeilLeistung order and returns the position found, else -1.
    tTeilLeistung key;
    key.Leistung_ID = leistungId;
    key.Art_ID = artId;
    qsizetype index = -1;
    if (BinarySearch(WLQDat.lstTeilLeistungen, key, index, WLQDat.cmpTeilLeistung))
        return int(index);
    return -1;
}

} // namespace wlq
