#include "ui/gradetab/lerngruppen.h"

#include "shared/textutils.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

namespace wlq {

namespace {

QString zeile(const LGFelder& f)
{
    const QString& T = kFeldTrenner;
    return f.klassen + T + f.fach + T + f.art + T + f.kurs + T + f.nr + T + f.sort + T;
}

// Appends an item to a comma list unless it is an item already (any case).
QString listeMit(const QString& liste, const QString& item)
{
    if (item.isEmpty() || IsItemInList(item, liste, false, QStringLiteral(",")))
        return liste;
    return liste.isEmpty() ? item : liste + QLatin1Char(',') + item;
}

bool istAGGToderZUV(const QString& art)
{
    return art == QLatin1String("AGGT") || art == QLatin1String("ZUV");
}

// The group lines by one key, each key with the indexes of the lines that have it (the first
// is what a search in list order finds). Kept current as lines are added and merged: a search
// per grade row over all lines (and their fields parsed again) made building the groups of a
// large file quadratic.
class LinienIndex {
public:
    int erste(const QString& key) const
    {
        if (key.isEmpty())
            return -1;
        const auto it = map_.constFind(key);
        return it == map_.cend() || it->empty() ? -1 : *it->begin();
    }
    void setze(int i, const QString& alt, const QString& neu)
    {
        if (alt == neu)
            return;
        if (const auto it = map_.find(alt); it != map_.end())
            it->erase(i);
        map_[neu].insert(i);
    }

private:
    QHash<QString, std::set<int>> map_;
};

// A line's field as FindInList compares it (field 0: the whole line): trimmed, in any case.
// Empty: never found (FindInList finds no empty value).
QString feldSchluessel(const QString& text)
{
    const QString t = TrimText(text);
    if (t.isEmpty())
        return QString();
    return QString::number(t.size()) + QLatin1Char(':') + LowerCaseText(t);
}

QString feldVon(const QString& line, int feld)
{
    return feldSchluessel(feld == 0 ? line : GetField(feld, kFeldTrenner, line));
}

} // namespace

LGFelder LerngruppenFelder(const QString& line)
{
    const auto f = [&](int n) { return TrimText(GetField(n, kFeldTrenner, line)); };
    return {f(1), f(2), f(3), f(4), f(5), f(6)};
}

QStringList BuildLerngruppen(const QList<LGZeile>& zeilen)
{
    // Subject sort key of the first row of each subject and year group.
    QHash<std::pair<QString, QString>, QString> sortVon;
    for (const LGZeile& z : zeilen) {
        const std::pair<QString, QString> key{z.fach, z.jg};
        if (!sortVon.contains(key))
            sortVon.insert(key, z.sort);
    }

    QStringList lines;
    QList<LGFelder> felder; // parallel to lines
    // Searches by number (field 5), by course (field 4), by the whole line, and by year group
    // and course (exact) of the upper-level courses without number.
    LinienIndex nachNr, nachKurs, nachZeile, nachJgKurs;
    const auto jgKurs = [](const LGFelder& f) { return f.klassen + QChar(0) + f.kurs; };
    const auto merke = [&](int i, const QString& alt, const LGFelder& altF) {
        const QString& neu = lines[i];
        nachNr.setze(i, alt.isNull() ? QString() : feldVon(alt, 5), feldVon(neu, 5));
        nachKurs.setze(i, alt.isNull() ? QString() : feldVon(alt, 4), feldVon(neu, 4));
        nachZeile.setze(i, alt.isNull() ? QString() : feldVon(alt, 0), feldVon(neu, 0));
        nachJgKurs.setze(i, alt.isNull() ? QString() : jgKurs(altF), jgKurs(felder[i]));
    };
    const auto add = [&](const LGFelder& f) {
        lines << zeile(f);
        felder << f;
        merke(int(lines.size()) - 1, QString(), f);
    };
    const auto merge = [&](int i, const LGFelder& f, bool mitKlasse) {
        const LGFelder& jetzt = felder[i];
        // The common case, a further row of a group with the same fields: nothing to merge
        // (a list merged with its own one item stays as it is).
        if ((!mitKlasse || jetzt.klassen == f.klassen) && jetzt.art == f.art && jetzt.fach == f.fach
            && jetzt.kurs == f.kurs && jetzt.nr == f.nr && jetzt.sort == f.sort)
            return;
        const LGFelder altF = felder[i];
        LGFelder& g = felder[i];
        if (mitKlasse)
            g.klassen = listeMit(g.klassen, f.klassen);
        g.art = listeMit(g.art, f.art);
        g.fach = f.fach;
        g.kurs = f.kurs;
        g.nr = f.nr;
        g.sort = f.sort;
        if (g.klassen == altF.klassen && g.fach == altF.fach && g.art == altF.art && g.kurs == altF.kurs
            && g.nr == altF.nr && g.sort == altF.sort)
            return; // a further row of the group: nothing changed
        const QString alt = lines[i];
        lines[i] = zeile(g);
        merke(i, alt, altF);
    };

    // Course numbers repeat in every row of their course: each one's key is made once.
    QHash<QString, QString> nrSchluessel;
    const auto nrKey = [&](const QString& nr) {
        auto it = nrSchluessel.constFind(nr);
        if (it == nrSchluessel.cend())
            it = nrSchluessel.insert(nr, feldSchluessel(nr));
        return *it;
    };
    for (const LGZeile& z : zeilen) {
        LGFelder f{z.klasse, z.fach, z.art, z.kurs, z.nr, sortVon.value({z.fach, z.jg})};
        if (f.sort.isEmpty())
            f.sort = QStringLiteral("-1");
        if (f.nr != QLatin1String("-1")) {
            const int i = nachNr.erste(nrKey(f.nr));
            if (i < 0)
                add(f);
            else
                merge(i, f, true);
        } else if (f.kurs.isEmpty()) {
            if (nachZeile.erste(feldSchluessel(zeile(f))) < 0)
                add(f);
        } else if (istAGGToderZUV(f.art)) {
            const int i = nachKurs.erste(feldSchluessel(f.kurs));
            if (i < 0)
                add(f);
            else
                merge(i, f, true);
        } else {
            // An upper-level course without number: one group per year group and course.
            f.klassen = z.jg;
            const int i = nachJgKurs.erste(jgKurs(f));
            if (i < 0)
                add(f);
            else
                merge(i, f, false);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return lines;
}

NotenverteilungErgebnis CalcNotenverteilung(const QStringList& lerngruppen, const QList<LGZeile>& gezeigt)
{
    QList<int> zeilen(gezeigt.size());
    std::iota(zeilen.begin(), zeilen.end(), 0);
    NotenZaehlung z;
    z.zaehle(lerngruppen, gezeigt, zeilen);
    return z.ergebnis();
}

namespace {

// Adds (d = 1) or takes back (d = -1) one grade code in a group and overall. Codes whose
// first character is no grade 1..6 count as graded but in no grade value.
void zaehleNote(tNotenverteilung& gruppe, tNotenverteilung& gesamt, const QString& note, int d)
{
    if (note.isEmpty())
        return;
    const int n = note.at(0).digitValue();
    if (n >= 1 && n <= 6) {
        gruppe.Verteilung[n] += d;
        gesamt.Verteilung[n] += d;
    }
    gruppe.NAnzahl += d;
    gesamt.NAnzahl += d;
}

} // namespace

void NotenZaehlung::zaehle(const QStringList& lerngruppen, const QList<LGZeile>& gezeigt, const QList<int>& zeilen)
{
    zaehleMit(lerngruppen, gezeigt.size(), [&](qsizetype k) -> const LGZeile& { return gezeigt[k]; }, zeilen);
}

void NotenZaehlung::zaehleZeilen(const QStringList& lerngruppen, const QList<LGZeile>& alle, const QList<int>& zeilen)
{
    zaehleMit(lerngruppen, zeilen.size(), [&](qsizetype k) -> const LGZeile& { return alle[zeilen[k]]; }, zeilen);
}

template <typename Zeile>
void NotenZaehlung::zaehleMit(const QStringList& lerngruppen, qsizetype anzahl, const Zeile& zeile,
                              const QList<int>& zeilen)
{
    r_ = NotenverteilungErgebnis();
    gezaehlt_.clear();
    r_.gruppen.reserve(lerngruppen.size());
    for (const QString& line : lerngruppen) {
        const LGFelder f = LerngruppenFelder(line);
        tNotenverteilung v;
        v.JG = f.klassen;
        v.FA = f.fach;
        v.Art = f.art;
        v.KU = f.kurs;
        v.KI = f.nr;
        r_.gruppen << v;
    }
    // Groups by course number, so a large file does not scan every group per row.
    QHash<QString, int> nachNr;
    for (int i = int(r_.gruppen.size()) - 1; i >= 0; --i)
        nachNr.insert(r_.gruppen[i].KI, i);

    gezaehlt_.reserve(anzahl);
    for (qsizetype k = 0; k < anzahl; ++k) {
        const LGZeile& z = zeile(k);
        int e = -1;
        if (z.nr != QLatin1String("-1")) {
            e = nachNr.value(z.nr, -1);
        } else {
            for (int i = 0; i < r_.gruppen.size() && e < 0; ++i) {
                const tNotenverteilung& g = r_.gruppen[i];
                if (!z.kurs.isEmpty()) {
                    if (g.FA == z.fach && g.KU == z.kurs && (istAGGToderZUV(z.art) || g.JG == z.jg))
                        e = i;
                } else if (g.FA == z.fach && g.JG == z.klasse) {
                    e = i;
                }
            }
        }
        if (e < 0)
            continue; // a row of no group counts nowhere
        ++r_.gruppen[e].GAnzahl;
        zaehleNote(r_.gruppen[e], r_.gesamt, z.note, 1);
        gezaehlt_.insert(zeilen.value(k, int(k)), qMakePair(e, z.note));
    }
    r_.gesamt.Schnitt = NotenSchnitt(r_.gesamt);
    for (tNotenverteilung& g : r_.gruppen)
        g.Schnitt = NotenSchnitt(g);
}

int NotenZaehlung::aendere(int zeile, const QString& note)
{
    const auto it = gezaehlt_.find(zeile);
    if (it == gezaehlt_.end())
        return -1;
    const int e = it->first;
    tNotenverteilung& g = r_.gruppen[e];
    zaehleNote(g, r_.gesamt, it->second, -1);
    zaehleNote(g, r_.gesamt, note, 1);
    it->second = note;
    g.Schnitt = NotenSchnitt(g);
    r_.gesamt.Schnitt = NotenSchnitt(r_.gesamt);
    return e;
}

double NotenSchnitt(const tNotenverteilung& v)
{
    int summe = 0;
    int gewichtet = 0;
    for (int n = 1; n <= 6; ++n) {
        summe += v.Verteilung[n];
        gewichtet += n * v.Verteilung[n];
    }
    return summe > 0 ? double(gewichtet) / summe : 0.0;
}

QString SchnittText(double schnitt)
{
    return FloatToText(schnitt, 3, 2);
}

QString NotenverteilungTitel(const tNotenverteilung& v)
{
    return QStringLiteral("Notenverteilung (Schnitt: ") + SchnittText(v.Schnitt) + QStringLiteral(")");
}

namespace {

// 1, 2, 5 or 10 times the power of ten at or below x: the smallest at or above x (`aufrunden`),
// else the nearest on a rough scale (below 1.5 -> 1, below 3 -> 2, below 7 -> 5, else 10).
double glatteZahl(double x, bool aufrunden)
{
    const double zehner = std::pow(10.0, std::floor(std::log10(x)));
    const double q = x / zehner;
    double f;
    if (aufrunden)
        f = q <= 1.0 ? 1 : q <= 2.0 ? 2 : q <= 5.0 ? 5 : 10;
    else
        f = q < 1.5 ? 1 : q < 3.0 ? 2 : q < 7.0 ? 5 : 10;
    return f * zehner;
}

} // namespace

VerteilungsAchse VerteilungsAchseFuer(int groessteAnzahl, int hoechstensStriche)
{
    const int max = std::max(1, groessteAnzahl);
    const int grenze = std::max(2, hoechstensStriche);
    VerteilungsAchse a;
    double schritt = 1;
    if (max <= 10) {
        a = {max, max + 1};
    } else {
        // Five ticks over 0..max, then the step rounded to a nice number and the top to a whole step.
        schritt = glatteZahl(glatteZahl(max, true) / 4.0, false);
        const double schritte = std::ceil(max / schritt);
        a = {int(std::lround(schritte * schritt)), int(schritte) + 1};
    }
    // Too many for the height: the next nice steps (whole numbers) until the ticks fit.
    while (a.ticks > grenze) {
        schritt = glatteZahl(schritt * 1.5, true);
        const double schritte = std::ceil(max / schritt);
        a = {int(std::lround(schritte * schritt)), int(schritte) + 1};
    }
    return a;
}

int StricheFuerHoehe(double hoehe, int zeilenhoehe)
{
    if (zeilenhoehe <= 0)
        return 2;
    return std::max(2, int(hoehe / (zeilenhoehe * 1.5)) + 1);
}

} // namespace wlq
