/*
 * Turns the teacher's filter texts into column conditions and tests grid rows against them. It
 * also builds the filter display lines, derives a filter from a learning-group line, picks sort
 * keys and matches column headers against "header;" lists. The functions keep no state.
 * LDFilterBedingungen is built once per filter, and its result goes to LDFilterPasst for each row,
 * together with a callback that reads that row's cells.
 */
#include "ui/gradetab/ldfilter.h"

#include "shared/textutils.h"

namespace wlq {

namespace {

// The alternatives of a comma list, trimmed; empty items dropped.
QStringList alternativen(const QString& text)
{
    // Items are trimmed before the duplicate check, so " 5a, 5a ,5b" yields "5a" and "5b"; ",,"
    // yields nothing and so adds no condition.
    QStringList out;
    for (const QString& s : text.split(QLatin1Char(','))) {
        const QString t = TrimText(s);
        if (!t.isEmpty() && !out.contains(t))
            out << t;
    }
    return out;
}

bool istAGGToderZUV(const QString& art)
{
    return art == QLatin1String("AGGT") || art == QLatin1String("ZUV");
}

} // namespace

bool LDFilterLeer(const tLDFilter& f)
{
    for (const QString* s : {&f.JG, &f.Klasse, &f.Fach, &f.Kurs, &f.KursID, &f.Art})
        if (!TrimText(*s).isEmpty())
            return false;
    return !f.OhneNote;
}

QList<LDFilterBedingung> LDFilterBedingungen(const tLDFilter& f, const tSpalten& sp)
{
    QList<LDFilterBedingung> out;
    const QString kursId = TrimText(f.KursID);
    // A course number overrides the other texts: they add no condition even when set.
    if (!kursId.isEmpty()) {
        out << LDFilterBedingung{sp.KursID, {kursId}};
    } else {
        const auto einzeln = [&](int spalte, const QString& text) {
            const QString t = TrimText(text);
            if (!t.isEmpty())
                out << LDFilterBedingung{spalte, {t}};
        };
        const auto liste = [&](int spalte, const QString& text) {
            const QStringList a = alternativen(text);
            if (!a.isEmpty())
                out << LDFilterBedingung{spalte, a};
        };
        // Year group, subject and course are taken whole, so a comma in them stays part of the one
        // allowed text; only class and course type are split into alternatives.
        einzeln(sp.JG, f.JG);
        liste(sp.Klasse, f.Klasse);
        einzeln(sp.Fach, f.Fach);
        einzeln(sp.Kurs, f.Kurs);
        liste(sp.Art, f.Art);
    }
    if (f.OhneNote)
        out << LDFilterBedingung{sp.Noten, {QString()}};
    return out;
}

bool LDFilterPasst(const QList<LDFilterBedingung>& bedingungen, const std::function<QString(int)>& zelle)
{
    for (const LDFilterBedingung& b : bedingungen)
        if (!b.werte.contains(TrimText(b.spalte >= 0 ? zelle(b.spalte) : QString())))
            return false;
    return true;
}

QStringList LDFilterAnzeige(const tLDFilter& f)
{
    QStringList out;
    const auto zeile = [&](const char* vor, const QString& wert) {
        if (!TrimText(wert).isEmpty())
            out << QString::fromUtf8(vor) + wert;
    };
    zeile("Jahrg.= ", f.JG);
    zeile("Klasse= ", f.Klasse);
    zeile("Fach  = ", f.Fach);
    zeile("Kurs  = ", f.Kurs);
    zeile("Art   = ", f.Art);
    if (f.OhneNote)
        out << QStringLiteral("Ohne Noteneintrag");
    return out;
}

QStringList LDFilterAnzeigeLeer() { return {QString(), QString(), QStringLiteral("-- kein Filter gesetzt --")}; }

tLDFilter LDFilterAusLerngruppe(const QString& zeile, const tLDFilter& bisher)
{
    tLDFilter f = bisher;
    const auto feld = [&](int n) { return TrimText(GetField(n, kFeldTrenner, zeile)); };
    f.Klasse = feld(1);
    f.Fach = feld(2);
    f.Art = feld(3);
    f.Kurs = feld(4);
    f.KursID = feld(5);
    f.JG.clear();
    // A course without number of an ordinary type is grouped by year group: field 1 holds it.
    if (f.KursID == QLatin1String("-1") && !f.Kurs.isEmpty() && !istAGGToderZUV(f.Art)) {
        f.JG = f.Klasse;
        f.Klasse.clear();
    }
    if (f.KursID == QLatin1String("-1"))
        f.KursID.clear();
    return f;
}

QList<SortKey> LDSortSchluessel(LDSortierung s, const tSpalten& sp)
{
    QList<int> spalten;
    switch (s) {
    case LDSortierung::NameFach: spalten = {sp.VNName, sp.Sort}; break;
    case LDSortierung::FachName: spalten = {sp.Sort, sp.VNName}; break;
    case LDSortierung::KlasseName: spalten = {sp.Klasse, sp.VNName}; break;
    case LDSortierung::KlasseFach: spalten = {sp.Klasse, sp.Sort, sp.VNName}; break;
    }
    QList<SortKey> out;
    for (int c : spalten)
        if (c >= 0)
            out << SortKey{c, Qt::AscendingOrder};
    return out;
}

bool LDSpaltenListeEnthaelt(const QString& liste, const QString& header)
{
    // The leading ';' lets the first entry match too. Example: "Note;Punkte;" becomes
    // ";Note;Punkte;", which holds ";Punkte;" but not ";unkte;". An entry matches only when a ';'
    // follows it.
    return (QLatin1Char(';') + liste).contains(QLatin1Char(';') + header + QLatin1Char(';'));
}

QString SichtbareLDSpalten(const QList<LDSpaltenStand>& spalten)
{
    QString out;
    for (const LDSpaltenStand& s : spalten)
        if (!s.fest && !s.hidden)
            out += s.header + QLatin1Char(';');
    return out;
}

QList<int> LDSpaltenAngebot(const QList<LDSpaltenStand>& spalten, const QString& sichtbare)
{
    QList<int> out;
    for (int i = 0; i < spalten.size(); ++i)
        if (!spalten[i].fest && LDSpaltenListeEnthaelt(sichtbare, spalten[i].header))
            out << i;
    return out;
}

QList<LDSpaltenSichtbarkeit> LDSpaltenWahlAnwenden(const QList<LDSpaltenStand>& spalten, const QString& sichtbare,
                                                 const QString& gewaehlt)
{
    QList<LDSpaltenSichtbarkeit> out;
    if (gewaehlt.isEmpty())
        return out;
    for (int i : LDSpaltenAngebot(spalten, sichtbare))
        out << LDSpaltenSichtbarkeit{i, LDSpaltenListeEnthaelt(gewaehlt, spalten[i].header)};
    return out;
}

} // namespace wlq
