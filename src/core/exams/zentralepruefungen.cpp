/*
 * Holds the rules the central-exam grid applies to the texts of one row. SelectZPArt fixes the
 * kind once from the loaded rows; ZPZelleEditierbar then gates each edit, ParseZPSchnellEingabe
 * splits a two-digit entry, and CalcAbschlussnote recomputes the final grade and the oral-exam
 * flags through a writer the caller supplies, so each cell changes only when its write succeeds.
 * ZPWert turns every grade text into a whole number before any comparison or count. ZPSummenZeilen
 * and ZPProtokollZeile only format what the window passes in; nothing keeps state between calls.
 */
#include "core/exams/zentralepruefungen.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <array>
#include <cstdlib>

namespace wlq {

QString ZPArtTitel(tZPArt art)
{
    switch (art) {
    case zaZP10: return QStringLiteral("Zentrale Prüfungen Jg. 10");
    case zaZKEF: return QStringLiteral("Zentrale Klausuren Jg. EF");
    default: return {};
    }
}

QString ZPAenderungsText(tZPArt art)
{
    // Any kind other than zaZKEF, zaND included, gets the ZP10 label.
    return art == zaZKEF ? QStringLiteral(": Ergebnisse ZKEF ändern") : QStringLiteral(": Ergebnisse ZP10 ändern");
}

QString ZPJahrgang(tZPArt art)
{
    switch (art) {
    case zaZP10: return QStringLiteral("10");
    case zaZKEF: return QStringLiteral("EF");
    default: return {};
    }
}

std::pair<int, int> ZaehleZPArten(const TDictionary<int, tZPLeistung>& dic)
{
    int zp10 = 0, ef = 0;
    for (const auto& [id, z] : dic) {
        // Rows of any other year group count toward neither kind.
        if (z.ASDJG == QLatin1String("10"))
            ++zp10;
        else if (z.ASDJG == QLatin1String("EF"))
            ++ef;
    }
    return {zp10, ef};
}

tZPArt SelectZPArt(const TDictionary<int, tZPLeistung>& dic)
{
    const auto [zp10, ef] = ZaehleZPArten(dic);
    if (zp10 == 0 && ef == 0) {
        ShowMessageDlg(QStringLiteral("Keine Datensätze für den Bereich \"Zentrale Prüfungen Jg. 10\" bzw. "
                                      "\"Zentrale Klausuren Jg. EF\" gefunden."),
                       mtError, mbCancel);
        return zaND;
    }
    // With only one kind present the teacher is not asked.
    if (ef == 0)
        return zaZP10;
    if (zp10 == 0)
        return zaZKEF;
    // The result is compared with mrCustomBase and mrCustomBase + 1, matching the first two
    // entries of the button list; any other result, such as "Abbrechen", gives zaND.
    const int a = ShowCustomButtonDlg(QStringLiteral("Ergebnisse zentrale Prüfungen"), QStringLiteral("Bitte auswählen"),
                                      QStringLiteral("Prüfungsart"), mtConfirmation,
                                      QStringLiteral("Zentrale Prüfungen Jg. 10,Zentrale Klausuren Jg. EF,Abbrechen"),
                                      doCommandLinks, mrCustomBase);
    if (a == mrCustomBase)
        return zaZP10;
    if (a == mrCustomBase + 1)
        return zaZKEF;
    return zaND;
}

QString ZPFeldName(ZPSpalte s)
{
    switch (s) {
    case ZPSpalte::Vornote: return QStringLiteral("Vornote");
    case ZPSpalte::NoteSchriftlich: return QStringLiteral("NoteSchriftlich");
    case ZPSpalte::MdlPruefung: return QStringLiteral("MdlPruefung");
    case ZPSpalte::MdlPruefungFW: return QStringLiteral("MdlPruefungFW");
    case ZPSpalte::NoteMuendlich: return QStringLiteral("NoteMuendlich");
    case ZPSpalte::NoteAbschluss: return QStringLiteral("NoteAbschluss");
    case ZPSpalte::Keine: break;
    }
    return {};
}

bool IstZPNotenSpalte(tZPArt art, ZPSpalte s)
{
    if (art == zaZKEF)
        return s == ZPSpalte::NoteSchriftlich;
    if (art == zaZP10)
        return s == ZPSpalte::Vornote || s == ZPSpalte::NoteSchriftlich || s == ZPSpalte::NoteMuendlich
               || s == ZPSpalte::NoteAbschluss;
    return false;
}

namespace {

// The whole grade of a grade with a tendency ("3-", "2+"); 0 for any other text.
int tendenzNote(const QString& text)
{
    const QString t = TrimText(text);
    // Examples: "3-" and " 2+ " give 3 and 2; "3", "7+" and "3--" give 0 here.
    if (t.size() == 2 && t[0] >= QLatin1Char('1') && t[0] <= QLatin1Char('6')
        && (t[1] == QLatin1Char('+') || t[1] == QLatin1Char('-')))
        return t[0].digitValue();
    return 0;
}

} // namespace

int ZPWert(const QString& text)
{
    const int ganz = tendenzNote(text);
    // Without a tendency the text is read as a number, so "4" is 4, while "", "-" and "x" are 0.
    return ganz > 0 ? ganz : int(TextToInt64Def(text, 0));
}

bool ZPZelleEditierbar(tZPArt art, ZPSpalte s, const ZPZeile& z, bool berechnen, bool nurLesen)
{
    if (nurLesen)
        return false;
    if (art == zaZKEF)
        return s == ZPSpalte::NoteSchriftlich;
    if (art != zaZP10)
        return false;
    // A written grade counts as present only when it reads as a positive value, so an empty or "-"
    // cell keeps the oral and final cells locked.
    const bool schriftlichDa = ZPWert(z.schriftlich) > 0;
    switch (s) {
    case ZPSpalte::Vornote: return true;
    // Any non-empty pre-grade text unlocks the written grade; its value is not checked.
    case ZPSpalte::NoteSchriftlich: return !z.vornote.isEmpty();
    case ZPSpalte::MdlPruefung:
    case ZPSpalte::MdlPruefungFW: return schriftlichDa;
    case ZPSpalte::NoteMuendlich: return schriftlichDa && (z.mdl || z.mdlFW);
    // With "Berechnen" ticked the final grade comes from CalcAbschlussnote, so the cell stays
    // locked.
    case ZPSpalte::NoteAbschluss: return schriftlichDa && !berechnen;
    case ZPSpalte::Keine: break;
    }
    return false;
}

std::optional<std::pair<QString, QString>> ParseZPSchnellEingabe(const QString& text)
{
    const QString t = TrimText(text).toUpper();
    auto note = [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('6'); };
    // Example: " 23 " gives ("2", "3"); "27", "2-" and "234" are no quick entry.
    if (t.size() != 2 || !note(t[0]) || !note(t[1]))
        return std::nullopt;
    return std::make_pair(QString(t[0]), QString(t[1]));
}

int ZPGewichteteNote(int vornote, int schriftlich, int muendlich)
{
    // Example: pre-grade 2, written 3, oral 4 give 10 + 9 + 8 = 27, remainder 7, so 3; oral 3
    // instead gives 25, remainder exactly 5, so 2.
    const int s = 5 * vornote + 3 * schriftlich + 2 * muendlich;
    return s / 10 + (s % 10 > 5 ? 1 : 0);
}

void CalcAbschlussnote(ZPZeile& z, const ZPSchreiber& schreibe)
{
    if (z.vornote.isEmpty())
        return;
    const int vn = ZPWert(z.vornote);
    const int ns = ZPWert(z.schriftlich);
    const int mp = ZPWert(z.muendlich);
    const int an = ZPWert(z.abschluss);
    bool mdl = z.mdl;
    bool mdlFW = z.mdlFW;
    // The final grade is written under this name; the file's column is matched without case.
    const QString abschluss = QStringLiteral("Noteabschluss");
    // A final grade is a whole grade: a pre-grade with a tendency is copied as its whole grade.
    const QString kopie = tendenzNote(z.vornote) > 0 ? QString::number(vn) : z.vornote;
    // Written equal to pre-grade settles the final grade as the pre-grade (e.g. "3-" with written
    // "3" writes "3"). Only when that write succeeds are both oral exams cleared; the local flags
    // are cleared either way, so the next step still sees no oral exam.
    if (ns == vn && ns != an && schreibe(abschluss, kopie)) {
        z.abschluss = kopie;
        mdl = false;
        mdlFW = false;
        if (schreibe(QStringLiteral("MdlPruefung"), QStringLiteral("-")))
            z.mdl = false;
        if (schreibe(QStringLiteral("MdlPruefungFW"), QStringLiteral("-")))
            z.mdlFW = false;
    }
    // A gap of more than one whole grade with no oral exam set demands one ("+"); a voluntary oral
    // exam is then cleared, as the demanded one takes its place.
    if (std::abs(vn - ns) > 1 && !mdl) {
        if (schreibe(QStringLiteral("MdlPruefung"), QStringLiteral("+")))
            z.mdl = true;
        if (mdlFW && schreibe(QStringLiteral("MdlPruefungFW"), QStringLiteral("-")))
            z.mdlFW = false;
    }
    // Once an oral grade exists and the written grade differs from the pre-grade, the weighted
    // grade replaces the final grade, written only when its text differs.
    if (ns != vn && mp > 0) {
        const QString note = QString::number(ZPGewichteteNote(vn, ns, mp));
        if (note != z.abschluss && schreibe(abschluss, note))
            z.abschluss = note;
    }
}

QStringList ZPSummenZeilen(const QList<std::pair<QString, ZPZeile>>& zeilen)
{
    struct Fach {
        QChar buchstabe;
        const char16_t* name;
        std::array<int, 10> n{};
    };
    // Only the first letter of a subject code is compared, so "D" and "DE" both count as German;
    // codes starting with other letters are not counted.
    std::array<Fach, 3> faecher{{{u'D', u"Deutsch", {}}, {u'E', u"Englisch", {}}, {u'M', u"Mathematik", {}}}};
    for (const auto& [fachKrz, z] : zeilen) {
        for (Fach& f : faecher) {
            if (fachKrz.isEmpty() || fachKrz[0] != f.buchstabe)
                continue;
            const int vn = ZPWert(z.vornote), ns = ZPWert(z.schriftlich), an = ZPWert(z.abschluss);
            auto& n = f.n;
            ++n[0];
            n[1] += ns > 0;
            n[2] += z.mdl;
            n[3] += z.mdlFW;
            // Lower is better, so vn - an == 1 means a final grade one better than the pre-grade
            // (pre-grade 3, final 2 counts in n[6]); only rows with a final grade enter counters 4
            // to 9.
            if (an > 0) {
                ++n[4];
                n[5] += an == vn;
                n[6] += vn - an == 1;
                n[7] += vn - an > 1;
                n[8] += an - vn == 1;
                n[9] += an - vn > 1;
            }
        }
    }
    // Each label belongs to the counter of the same index in Fach::n.
    static const char16_t* const labels[10] = {u"Datensätze",
                                               u"Noten schriftliche Prüfungen",
                                               u"Mündliche Prüfungen",
                                               u"Mündliche Prüfungen freiwillig",
                                               u"Abschlussnoten",
                                               u"Abschlussnote gleich Vornote",
                                               u"Abschlussnote besser als Vornote ( 1NS)",
                                               u"Abschlussnote besser als Vornote (>1NS)",
                                               u"Vornote besser als Abschlussnote ( 1NS)",
                                               u"Vornote besser als Abschlussnote (>1NS)"};
    QStringList out;
    for (const Fach& f : faecher) {
        // A subject without rows gives no lines at all, not ten zero lines.
        if (f.n[0] == 0)
            continue;
        for (int i = 0; i < 10; ++i)
            out << QString::fromUtf16(f.name) + FeldTrenner + QString::fromUtf16(labels[i]) + FeldTrenner
                       + QString::number(f.n[i]);
    }
    return out;
}

QString ZPProtokollZeile(const QString& klasse, const QString& name, const QString& aenderung,
                         const QString& feld, const QString& alt, const QString& neu)
{
    auto zeige = [](const QString& v) { return TrimText(v).isEmpty() ? QStringLiteral("x") : v; };
    return klasse + QStringLiteral(": ") + name + aenderung + QStringLiteral(": ") + feld + QStringLiteral(": ")
           + zeige(alt) + QStringLiteral(" -> ") + zeige(neu);
}

} // namespace wlq
