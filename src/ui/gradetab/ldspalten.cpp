/*
 * Builds and reads the grade grid's column layout from its captions. The fixed column definitions
 * and the part-grade caption pairs make up the caption list, and SetLDSpalten scans it into a
 * tSpalten map of real column indexes. GetLDSpaltenArt sorts any column into a kind through that
 * map. The display-text, colour and hint functions all switch on that kind, so they follow the
 * columns wherever they have been dragged. Look-ups by short key go through
 * LDSpaltenTitelZuSchluessel and then need an exact caption match.
 */
#include "ui/gradetab/ldspalten.h"

#include "shared/textutils.h"

namespace wlq {

namespace {
constexpr Qt::Alignment kLinks = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kRechts = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kMitte = Qt::AlignHCenter | Qt::AlignVCenter;

constexpr TColor kGruen = 0x008000;
constexpr TColor kRot = 0x0000FF;
constexpr TColor kWeiss = 0xFFFFFF;
} // namespace

// Built on the first call as a function-local static and returned by reference. Its order must
// match the LDSpalte enum, because InitLDGrid indexes this list by creation position for the first
// 22 columns.
const QList<LDSpaltenDef>& LDFesteSpalten()
{
    static const QList<LDSpaltenDef> defs = {
        {QStringLiteral("#"), kRechts, SortStyle::Number},
        {QStringLiteral("Klasse"), kLinks, SortStyle::Text},
        {QStringLiteral("Name"), kLinks, SortStyle::Text},
        {QStringLiteral("Fach"), kLinks, SortStyle::Text},
        {QStringLiteral("Art"), kLinks, SortStyle::Text},
        {QStringLiteral("Kurs"), kLinks, SortStyle::Text},
        {QStringLiteral("Nr."), kLinks, SortStyle::Text},
        {QStringLiteral("Note"), kLinks, SortStyle::Number},
        {QStringLiteral("Pkte."), kRechts, SortStyle::Number},
        {QStringLiteral("FS"), kRechts, SortStyle::Number},
        {QStringLiteral("uFS"), kRechts, SortStyle::Number},
        {QStringLiteral("M."), kMitte, SortStyle::Text},
        {QStringLiteral("Zuw."), kLinks, SortStyle::Text},
        {QStringLiteral("Fachbezogene Bemerkung"), kLinks, SortStyle::Text},
        {QStringLiteral("Fx."), kMitte, SortStyle::Text},
        {QStringLiteral("KF"), kMitte, SortStyle::Text},
        {QStringLiteral("Komp."), kLinks, SortStyle::Text},
        {QStringLiteral("ID"), kLinks, SortStyle::Text},
        {QStringLiteral("JG"), kLinks, SortStyle::Text},
        {QStringLiteral("AOSF"), kMitte, SortStyle::Text},
        {QStringLiteral("ZdL"), kMitte, SortStyle::Text},
        {QStringLiteral("Sort."), kRechts, SortStyle::Number},
    };
    return defs;
}

// Each entry maps up to two keys to one caption, and a null second key is skipped. Keys missing
// from the table, such as "FS", "ID", "KF" or "Nr.", come back unchanged and are then compared as
// captions. For example "P" and "Pk" both give "Pkte.".
QString LDSpaltenTitelZuSchluessel(const QString& key)
{
    struct Eintrag {
        const char* keys[2];
        const char* titel;
    };
    static const Eintrag tabelle[] = {
        {{"K", "Kl"}, "Klasse"},   {{"N", nullptr}, "Name"},    {{"F", "Fa"}, "Fach"},
        {{"A", nullptr}, "Art"},   {{"Ku", nullptr}, "Kurs"},   {{"No", nullptr}, "Note"},
        {{"P", "Pk"}, "Pkte."},    {{"uF", nullptr}, "uFS"},    {{"M", "W"}, "M."},
        {{"Zuw", "Z"}, "Zuw."},    {{"FB", nullptr}, "Fachbezogene Bemerkung"},
        {{"Fx", nullptr}, "Fx."},  {{"Kom", "Ko"}, "Komp."},    {{"S", "So"}, "Sort."},
    };
    // A linear scan where the first match wins. No key appears twice in the table, so the entry
    // order changes no result.
    for (const auto& e : tabelle)
        for (const char* k : e.keys)
            if (k && key == QLatin1String(k))
                return QString::fromUtf8(e.titel);
    return key;
}

// Fixed captions come first. For each kind line, field 1 is the id and field 2 the name. A line
// with id 7 and name "Klausur" gives "Klausur~TLN:7" and then "Bem. (Klausur)~TLB:7". So grade and
// remark columns alternate, which InitLDGrid relies on through (c - kLDFesteSpalten) % 2.
QStringList LDSpaltenTitel(const QStringList& slTLArten)
{
    QStringList titel;
    for (const auto& d : LDFesteSpalten())
        titel << d.titel;
    for (const QString& line : slTLArten) {
        const QString id = TrimText(GetField(1, kFeldTrenner, line));
        const QString name = TrimText(GetField(2, kFeldTrenner, line));
        titel << name + kTLNMarke + id;
        titel << QStringLiteral("Bem. (") + name + QStringLiteral(")") + kTLBMarke + id;
    }
    return titel;
}

// indexOf gives -1 when no caption matches, so every unmatched field of the map holds -1.
int GetLDSpalte(const QStringList& titel, const QString& key)
{
    const QString gesucht = LDSpaltenTitelZuSchluessel(key);
    return int(titel.indexOf(gesucht));
}

tSpalten SetLDSpalten(const QStringList& titel)
{
    tSpalten sp;
    sp.Klasse = GetLDSpalte(titel, QStringLiteral("K"));
    sp.VNName = GetLDSpalte(titel, QStringLiteral("N"));
    sp.Fach = GetLDSpalte(titel, QStringLiteral("F"));
    sp.Sort = GetLDSpalte(titel, QStringLiteral("So"));
    sp.Kurs = GetLDSpalte(titel, QStringLiteral("Ku"));
    sp.Art = GetLDSpalte(titel, QStringLiteral("A"));
    sp.Noten = GetLDSpalte(titel, QStringLiteral("No"));
    sp.Punkte = GetLDSpalte(titel, QStringLiteral("Pk"));
    sp.FS = GetLDSpalte(titel, QStringLiteral("FS"));
    sp.uFS = GetLDSpalte(titel, QStringLiteral("uF"));
    sp.M = GetLDSpalte(titel, QStringLiteral("M"));
    sp.Zuw = GetLDSpalte(titel, QStringLiteral("Zuw"));
    sp.FB = GetLDSpalte(titel, QStringLiteral("FB"));
    sp.Fix = GetLDSpalte(titel, QStringLiteral("Fx"));
    sp.KF = GetLDSpalte(titel, QStringLiteral("KF"));
    sp.Komp = GetLDSpalte(titel, QStringLiteral("Ko"));
    sp.ID = GetLDSpalte(titel, QStringLiteral("ID"));
    sp.JG = GetLDSpalte(titel, QStringLiteral("JG"));
    sp.AOSF = GetLDSpalte(titel, QStringLiteral("AOSF"));
    sp.ZdL = GetLDSpalte(titel, QStringLiteral("ZdL"));
    sp.KursID = GetLDSpalte(titel, QStringLiteral("Nr."));
    sp.TLNs.reset();
    sp.TLBs.reset();
    // The scan skips the three fixed leading columns, which are never part-grade columns. The 255
    // cap keeps every index inside the sets' range 0..255. A caption counts when it contains a
    // marker, so the result does not depend on where the pair was dragged.
    for (int c = kLDFixierteSpalten; c < titel.size() && c <= 255; ++c) {
        if (titel[c].contains(kTLNMarke))
            sp.TLNs.set(std::size_t(c));
        if (titel[c].contains(kTLBMarke))
            sp.TLBs.set(std::size_t(c));
    }
    return sp;
}

// The order of the tests sets the priority: part-grade bits first, then the fixed columns. A
// negative col returns early, so a map field of -1 (column not found) can never match.
LDSpaltenArt GetLDSpaltenArt(const tSpalten& sp, int col)
{
    if (col < 0)
        return LDSpaltenArt::Sonstige;
    // The col <= 255 check keeps the index within the sets' range before test() is called.
    if (col <= 255 && sp.TLNs.test(std::size_t(col)))
        return LDSpaltenArt::TLNote;
    if (col <= 255 && sp.TLBs.test(std::size_t(col)))
        return LDSpaltenArt::TLBem;
    if (col == sp.Noten)
        return LDSpaltenArt::Note;
    if (col == sp.Punkte)
        return LDSpaltenArt::Punkte;
    if (col == sp.FS)
        return LDSpaltenArt::FS;
    if (col == sp.uFS)
        return LDSpaltenArt::uFS;
    if (col == sp.M)
        return LDSpaltenArt::M;
    if (col == sp.Zuw)
        return LDSpaltenArt::Zuw;
    if (col == sp.FB)
        return LDSpaltenArt::FB;
    if (col == sp.Komp)
        return LDSpaltenArt::Komp;
    if (col == sp.Fix)
        return LDSpaltenArt::Fix;
    return LDSpaltenArt::Sonstige;
}

// The grade marker is tried before the remark marker, and the first one found decides. The text
// after it is trimmed and parsed. "Klausur~TLN: 7" gives 7, "X~TLB:abc" gives 0, and "Note" gives
// -1.
int GetTLArtID(const QString& titel)
{
    for (const QString& marke : {kTLNMarke, kTLBMarke}) {
        const qsizetype p = titel.indexOf(marke);
        if (p >= 0) {
            bool ok = false;
            const int id = titel.mid(p + marke.size()).trimmed().toInt(&ok);
            return ok ? id : 0;
        }
    }
    return -1;
}

// Cuts the caption at the marker, so "Bem. (Klausur)~TLB:7" shows as "Bem. (Klausur)".
QString LDTitelAnzeige(const QString& titel)
{
    for (const QString& marke : {kTLNMarke, kTLBMarke}) {
        const qsizetype p = titel.indexOf(marke);
        if (p >= 0)
            return titel.left(p);
    }
    return titel;
}

// `spalte` is the creation index, not the real index. ldKursNr, ldID and ldJG are never shown.
// Columns not listed, such as "#", "Klasse", "Name", "Fach", "Note" and any index past the fixed
// ones, are always shown.
bool LDSpalteSichtbar(int spalte, const TWLQDat& dat)
{
    switch (spalte) {
    case ldArt: return dat.KursArtSpalteAnzeigen;
    case ldKurs: return dat.KursSpalteAnzeigen;
    case ldKursNr:
    case ldID:
    case ldJG: return false;
    case ldPunkte: return dat.PunktSpalteAnzeigen;
    case ldFS:
    case lduFS: return dat.FSSpaltenAnzeigen;
    case ldM: return dat.MSpalteAnzeigen;
    case ldZuw: return dat.ZuwSpalteAnzeigen;
    case ldFB: return dat.FachBemSpalteAnzeigen;
    case ldFix: return dat.FixSpalteAnzeigen;
    case ldKF:
    case ldKomp: return dat.KompSpalteAnzeigen;
    case ldAOSF:
    case ldZdL: return dat.AOSFZdLAnzeigen;
    case ldSort: return dat.KaltorSortierungAnzeigen;
    default: return true;
    }
}

// Remark-like columns show only their first line. A part-grade grade is converted only when points
// mode is on, the text is non-empty and not "x", and a converter is set. In every other case the
// text passes through unchanged.
QString LDAnzeigeText(const tSpalten& sp, int col, const QString& text, bool punkteAnzeige,
                      const std::function<QString(const QString&)>& punkteZuNote)
{
    switch (GetLDSpaltenArt(sp, col)) {
    case LDSpaltenArt::Komp:
    case LDSpaltenArt::FB:
    case LDSpaltenArt::TLBem: return GetFirstLine(text);
    case LDSpaltenArt::TLNote:
        if (punkteAnzeige && !text.isEmpty() && text != QLatin1String("x") && punkteZuNote)
            return punkteZuNote(text);
        return text;
    default: return text;
    }
}

LDZellAussehen GetLDZellAussehen(const tSpalten& sp, int col, const QString& text, TColor notenHGFarbe,
                                 TColor tlSperrFarbe,
                                 const std::function<QString(const QString&)>& noteZuPunkte)
{
    // Starts with no colours and no bold, so columns that match none of the cases below keep the
    // row's alternating look.
    LDZellAussehen a;
    const LDSpaltenArt art = GetLDSpaltenArt(sp, col);
    QString note;
    bool notenZelle = false;
    if (art == LDSpaltenArt::Note || art == LDSpaltenArt::TLNote) {
        note = text;
        notenZelle = true;
    } else if (art == LDSpaltenArt::Punkte) {
        // Empty points stand for no grade (the catalogue may hold codes without points).
        note = noteZuPunkte && !text.isEmpty() ? noteZuPunkte(text) : QString();
        notenZelle = true;
    }
    // The colour follows the grade code's first character: '1' or '2' green, '5' or '6' red, and
    // anything else gets only the background and bold. If noteZuPunkte returns "5+" for a points
    // value, that cell is red. An "x" skips all of this styling.
    if (notenZelle && !note.isEmpty() && note != QLatin1String("x")) {
        const QChar c = note.at(0);
        if (c == u'1' || c == u'2')
            a.schrift = kGruen;
        else if (c == u'5' || c == u'6')
            a.schrift = kRot;
        a.hintergrund = notenHGFarbe;
        a.fett = true;
    }
    // A "+" in the M column replaces the look completely: white text on red, bold.
    if (art == LDSpaltenArt::M && text == QLatin1String("+")) {
        a.schrift = kWeiss;
        a.hintergrund = kRot;
        a.fett = true;
    }
    // An "x" in a part-grade grade or remark cell changes only the background, to tlSperrFarbe.
    if ((art == LDSpaltenArt::TLNote || art == LDSpaltenArt::TLBem) && text == QLatin1String("x"))
        a.hintergrund = tlSperrFarbe;
    return a;
}

// The Fach column has no LDSpaltenArt, so it is checked by index before the switch. Remark hints
// append the full stored text after "\r", and the part-grade grade hint uses the caption's visible
// part.
QString LDHinweis(const tSpalten& sp, int col, const QString& titel, const QString& text,
                  const QString& fachName)
{
    if (col < 0)
        return {};
    if (col == sp.Fach)
        return QStringLiteral("Unterrichtsfach: ") + fachName;
    switch (GetLDSpaltenArt(sp, col)) {
    case LDSpaltenArt::Note:
        return QStringLiteral("Leistungsnote (Auswahl: Doppelklicken od. Taste: Einfg) im Fach: ") + fachName;
    case LDSpaltenArt::Punkte:
        return QStringLiteral("Leistungsnote in Punkten (Auswahl: Doppelklicken od. Taste: Einfg) im Fach: ")
            + fachName;
    case LDSpaltenArt::Zuw:
        return QStringLiteral("Zuweisung (\"E\", \"G\", \"FFU\", \"FUF\") im Fach: ") + fachName;
    case LDSpaltenArt::M:
        return QStringLiteral("Mahnung (Note wird gemahnt - Taste \"+\" oder \"-\") im Fach: ") + fachName;
    case LDSpaltenArt::FS: return QStringLiteral("Fehlstundensumme im Fach: ") + fachName;
    case LDSpaltenArt::uFS: return QStringLiteral("Summe der unentschuldigten Fehlstunden im Fach: ") + fachName;
    case LDSpaltenArt::Komp:
        return QStringLiteral("Erreichte Fachkompetenzen (Auswahl: Doppelklicken od. Taste: Einfg) im Fach: ")
            + fachName;
    case LDSpaltenArt::Fix: return QStringLiteral("Datensatz ist fixiert (J/N)");
    case LDSpaltenArt::FB:
        return QStringLiteral("Bemerkungen zum Fach (Auswahl: Doppelklicken od. Taste: Einfg / Löschen: Taste: Entf): \r")
            + text;
    case LDSpaltenArt::TLBem:
        return QStringLiteral("Bemerkungen zur Teilleistung (Auswahl: Doppelklicken od. Taste: Einfg): \r") + text;
    case LDSpaltenArt::TLNote: return LDTitelAnzeige(titel) + QStringLiteral(": Teilleistungsnote");
    default: return {};
    }
}

} // namespace wlq
