/*
 * Expands a remark's phrase abbreviations and fills in the pupil's placeholders, and also serves
 * the phrase catalogue's group filter, group colours and the character counter. ExpandFloskeln
 * gathers the abbreviations with FloskelKuerzel and looks each one up, either by a line's first
 * field or through SelectFloskel. SelectFloskel may call the one choice function that
 * SetFloskelAuswahl stores in a function-local static. ReplaceSchuelerPlaceholders then runs its
 * steps in a fixed order: spacing, first name, the table of pupil words, and the gender groups
 * last. The gender groups come last because the first-name step itself writes groups such as
 * "&er%sie&".
 */
#include "core/remarks/floskeln.h"

#include "shared/textutils.h"
#include "shared/wincolor.h"

namespace wlq {

namespace {

const QString kVorname = QStringLiteral("$Vorname$");

// Built on first use and shared by SetFloskelAuswahl and SelectFloskel; it stays empty until the
// window layer installs a choice.
FloskelAuswahlFn& floskelAuswahl()
{
    static FloskelAuswahlFn fn;
    return fn;
}

// Compared in any case; these two placeholders are word endings, so no blank may be put in front
// of them.
bool istWortendung(const QString& platzhalter)
{
    return SameTextAnyCase(platzhalter, QStringLiteral("$EIn$")) || SameTextAnyCase(platzhalter, QStringLiteral("$weibl$"));
}

// Step 1: a blank before a placeholder that follows a word, a number, a placeholder or
// one of "#,.;" - the word endings stay attached.
QString PlatzhalterAbstand(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    // Toggled by every "$", so each odd "$" opens a placeholder and each even one closes it; only
    // an opening "$" that is not at the start can get a blank.
    bool innen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == u'$') {
            if (!innen && i > 0) {
                const qsizetype ende = text.indexOf(u'$', i + 1);
                const QString platzhalter = ende < 0 ? text.mid(i) : text.mid(i, ende - i + 1);
                const QChar vor = text[i - 1];
                // Example: "Anna$ersie$" becomes "Anna $ersie$", while "Lehrer$EIn$" stays as it
                // is. Because "$" is in the set, "$Name$$ersie$" becomes "$Name$ $ersie$". An
                // unclosed "$" takes the rest of the text as its placeholder.
                if (!istWortendung(platzhalter) && (QStringView(u"#$,.;").contains(vor) || IsAlphaNumChar(vor)))
                    out += u' ';
            }
            innen = !innen;
        }
        out += ch;
    }
    return out;
}

qsizetype findeAnyCase(const QString& sub, const QString& s) { return s.indexOf(sub, 0, Qt::CaseInsensitive); }

// Step 2: the first name, once or every time.
QString VornameEinsetzen(QString t, const QString& vorname, bool mehrfachVermeiden)
{
    if (!mehrfachVermeiden)
        return ReplaceText(kVorname, vorname, t, true, false);
    // The search ignores case, but the replacement uses kVorname's length, which matches because
    // only case can differ.
    qsizetype p = findeAnyCase(kVorname, t);
    if (p < 0)
        return t;
    // An empty first name is never "already written".
    if (vorname.isEmpty() || !t.left(p).contains(vorname, Qt::CaseSensitive))
        t.replace(p, kVorname.size(), vorname);
    // Every remaining mention becomes a gender group, to be resolved later by ResolveGenderGroups.
    // Example: with the first name "Tim", "Tim lernt. $Vorname$ liest." gives "Tim lernt. &Er%Sie&
    // liest.", because "Tim" already stands before the placeholder.
    while ((p = findeAnyCase(kVorname, t)) >= 0) {
        const QString davor = TrimText(t.left(p));
        // The capital form is used at the start of the text or after ".", "!" or "?", with blanks
        // in between ignored.
        const bool satzanfang = davor.isEmpty() || davor.endsWith(u'!') || davor.endsWith(u'.') || davor.endsWith(u'?');
        t.replace(p, kVorname.size(), satzanfang ? QStringLiteral("&Er%Sie&") : QStringLiteral("&er%sie&"));
    }
    return t;
}

bool wohlgeformteGruppe(const QString& innen)
{
    // A leading or trailing blank rules the text out, so in "Kunst & Musik &er%sie&" the pair "
    // Musik " is not a group.
    return !innen.isEmpty() && innen.count(u'%') == 1 && !innen.front().isSpace() && !innen.back().isSpace();
}

} // namespace

QString ResolveGenderGroups(const QString& text, int geschlecht)
{
    const bool maennlich = geschlecht == kGeschlechtMaennlich;
    QString out;
    qsizetype pos = 0;
    qsizetype start = text.indexOf(u'&');
    while (start >= 0) {
        const qsizetype ende = text.indexOf(u'&', start + 1);
        // An unmatched "&" ends the scan, and the rest of the text is copied unchanged after the
        // loop.
        if (ende < 0)
            break;
        const QString innen = text.mid(start + 1, ende - start - 1);
        if (!wohlgeformteGruppe(innen)) {
            // This "&" is text; the next one may open a group.
            start = ende;
            continue;
        }
        const qsizetype prozent = innen.indexOf(u'%');
        // Copies the text between the previous group and this one unchanged.
        out += QStringView(text).mid(pos, start - pos);
        out += maennlich ? innen.left(prozent) : innen.mid(prozent + 1);
        pos = ende + 1;
        start = text.indexOf(u'&', pos);
    }
    out += QStringView(text).mid(pos);
    return out;
}

QString ReplaceSchuelerPlaceholders(const QString& text, const tKaltorSchueler& schueler,
                                    bool vornameMehrfachVermeiden)
{
    // Spacing has to run before any placeholder is replaced, because it looks at the "$" signs.
    QString t = PlatzhalterAbstand(text);
    t = VornameEinsetzen(t, schueler.Vorname, vornameMehrfachVermeiden);
    // Only sex code 3 takes the male forms, and every other code takes the female ones. For male
    // pupils "$weibl$" becomes empty.
    const bool m = schueler.Geschlecht == kGeschlechtMaennlich;
    struct Ersatz {
        const char16_t* platzhalter;
        QString wert;
        bool exakt;
    };
    const Ersatz tabelle[] = {
        {u"$Name$", schueler.NachName, true},
        {u"$Nachname$", schueler.NachName, true},
        {u"$Klasse$", schueler.Klasse, true},
        {u"$JG$", schueler.ASDJahrgang, true},
        {u"$seinihr$", m ? QStringLiteral("sein") : QStringLiteral("ihr"), true},
        {u"$SeinIhr$", m ? QStringLiteral("Sein") : QStringLiteral("Ihr"), true},
        {u"$seineihre$", m ? QStringLiteral("seine") : QStringLiteral("ihre"), true},
        {u"$SeineIhre$", m ? QStringLiteral("Seine") : QStringLiteral("Ihre"), true},
        {u"$weibl$", m ? QString() : QStringLiteral("in"), false},
        {u"$anrede$", m ? QStringLiteral("seine") : QStringLiteral("ihre"), true},
        {u"$Anrede$", m ? QStringLiteral("Seine") : QStringLiteral("Ihre"), true},
        {u"$ersie$", m ? QStringLiteral("er") : QStringLiteral("sie"), true},
        {u"$ErSie$", m ? QStringLiteral("Er") : QStringLiteral("Sie"), true},
        {u"$EIn$", m ? QStringLiteral("e") : QStringLiteral("in"), false},
    };
    for (const Ersatz& e : tabelle)
        t = ReplaceText(QString::fromUtf16(e.platzhalter), e.wert, t, true, e.exakt);
    return ResolveGenderGroups(t, schueler.Geschlecht);
}

FloskelAuswahlFn SetFloskelAuswahl(FloskelAuswahlFn fn)
{
    // The previous choice is moved out before the new one is installed, so the caller can put it
    // back later.
    FloskelAuswahlFn vorher = std::move(floskelAuswahl());
    floskelAuswahl() = std::move(fn);
    return vorher;
}

QString SelectFloskel(const QString& kuerzel, const QStringList& floskeln)
{
    QString k = kuerzel;
    // A quoted abbreviation is reduced to the text between its first two double quotes, for
    // example "\"A 1\"" gives "A 1".
    if (k.startsWith(u'"'))
        k = CopyTextBetween(QStringLiteral("\""), QStringLiteral("\""), k, true);
    if (k.isEmpty())
        return {};
    QStringList treffer;
    // The match is a substring search over the whole line in any case, so "A1" also finds the
    // lines of "#A10" and any line whose text contains "a1".
    for (const QString& zeile : floskeln)
        if (zeile.contains(k, Qt::CaseInsensitive))
            treffer << zeile;
    // Field 2 of the phrase line is its text.
    if (treffer.size() == 1)
        return GetField(2, FeldTrenner, treffer.first());
    // No match, or several matches with no choice installed, gives '' and leaves the abbreviation
    // as typed.
    if (treffer.size() < 2 || !floskelAuswahl())
        return {};
    const int i = floskelAuswahl()(treffer, QStringLiteral("Floskel wählen"), k, QStringLiteral("Ken;Text;Grp.;Fach;Niv."));
    // A cancelled choice (-1) or an index outside the matches gives ''.
    if (i < 0 || i >= treffer.size())
        return {};
    return GetField(2, FeldTrenner, treffer[i]);
}

QStringList FloskelKuerzel(const QString& text)
{
    QStringList out;
    QString kuerzel;
    bool sammeln = false;
    bool zitat = false;
    auto beenden = [&] {
        if (!kuerzel.isEmpty())
            out << kuerzel;
        kuerzel.clear();
        zitat = false;
        sammeln = false;
    };
    // Example: "#A1, #\"B 2\" x" gives "A1" and "\"B 2\"". The comma ends the first abbreviation,
    // and the blank after it is skipped because nothing is being collected. In the second one the
    // quotes stay part of the abbreviation, and the closing quote ends it.
    for (const QChar ch : text) {
        if (ch == u'#') {
            beenden();
            sammeln = true;
        } else if (!sammeln) {
            continue;
        } else if (ch == u'"') {
            kuerzel += ch;
            zitat = !zitat;
            if (!zitat)
                beenden();
        } else if (zitat || IsWordChar(ch)) {
            kuerzel += ch;
        } else {
            beenden();
        }
    }
    // Flushes an abbreviation that runs to the end of the text.
    beenden();
    return out;
}

QString ExpandFloskeln(const QString& text, const tKaltorSchueler& schueler, const QStringList& floskeln,
                       bool vornameMehrfachVermeiden)
{
    QString arbeit = text;
    // The abbreviations come from the original text while the replacements go into `arbeit`, so a
    // "#" inside an inserted phrase is never expanded.
    for (const QString& kuerzel : FloskelKuerzel(text)) {
        const QString mitRaute = QLatin1Char('#') + kuerzel;
        const int i = FindInList(mitRaute, floskeln, 1, false);
        // A line keyed by "#abbreviation" wins; only without one does the substring search, and
        // possibly the teacher's choice, run.
        const QString floskel = i >= 0 ? GetField(2, FeldTrenner, floskeln[i]) : SelectFloskel(kuerzel, floskeln);
        if (!floskel.isEmpty())
            arbeit = ReplaceText(mitRaute, floskel, arbeit, false, false);
    }
    return ReplaceSchuelerPlaceholders(arbeit, schueler, vornameMehrfachVermeiden);
}

QStringList FloskelGruppenListe(const QString& fgFilter)
{
    QString t = fgFilter;
    // Brackets are removed wherever they stand. Example: "[ASV], FACH,," gives "ASV" and "FACH".
    t.remove(u'[');
    t.remove(u']');
    QStringList out;
    for (const QString& teil : t.split(u','))
        if (const QString g = TrimText(teil); !g.isEmpty())
            out << g;
    return out;
}

QString FloskelGruppenText(const QStringList& gruppen)
{
    QString out;
    for (const QString& g : gruppen)
        out += g + QLatin1Char(',');
    return out;
}

bool EnthaeltGruppe(const QStringList& gruppen, const QString& gruppe)
{
    const QString g = TrimText(gruppe);
    for (const QString& item : gruppen)
        if (SameTextAnyCase(TrimText(item), g))
            return true;
    return false;
}

QString FloskelGruppenSpeichern(const QStringList& tags, const QString& extraGruppe)
{
    QStringList bleiben;
    for (const QString& t : tags)
        if (TrimText(extraGruppe).isEmpty() || !SameTextAnyCase(TrimText(t), TrimText(extraGruppe)))
            bleiben << t;
    return FloskelGruppenText(bleiben);
}

QStringList FloskelGruppenBedingung(const QStringList& tags, const QString& weg, const QString& dazu)
{
    QStringList out;
    for (const QString& t : tags)
        if (weg.isEmpty() || !SameTextAnyCase(TrimText(t), TrimText(weg)))
            out << TrimText(t);
    if (!TrimText(dazu).isEmpty() && !EnthaeltGruppe(out, dazu))
        out << TrimText(dazu);
    return out;
}

bool FloskelPasst(const QString& floskelZeile, const FloskelFilter& filter)
{
    // The fields are 3 for the group, 4 for the subject and 6 for the year level; field 5, the
    // level, is not filtered.
    auto feld = [&](int n) { return TrimText(GetField(n, FeldTrenner, floskelZeile)); };
    if (!filter.gruppen.isEmpty() && !EnthaeltGruppe(filter.gruppen, feld(3)))
        return false;
    if (!filter.fach.isEmpty() && !SameTextAnyCase(feld(4), TrimText(filter.fach)))
        return false;
    if (!filter.jahrgang.isEmpty() && !SameTextAnyCase(feld(6), TrimText(filter.jahrgang)))
        return false;
    return true;
}

QColor GetFloskelGruppeFarbe(const QString& gruppe, const QStringList& floskelgruppen)
{
    const QString g = TrimText(gruppe);
    for (const QString& zeile : floskelgruppen) {
        if (!SameTextAnyCase(TrimText(ListLineField1(zeile)), g))
            continue;
        const qint64 farbe = TextToInt64Def(TrimText(GetField(4, FeldTrenner, zeile)), 0);
        // Only the first line whose field 1 matches counts. A field that is not a number reads as
        // 0 and gives white.
        return farbe < 1 ? QColor(Qt::white) : colorFromWin(quint32(farbe));
    }
    return QColor(Qt::white);
}

// Example: "a\nb" counts as 4.
int ZeichenZahl(const QString& text) { return int(MitCRLF(text).size()); }

ZeichenAnzeige ZeichenZahlAnzeige(int n, int maxZeichen)
{
    if (maxZeichen <= 0)
        return {QStringLiteral("%1 Zeichen").arg(n), QColor(), QColor(Qt::black)};
    const QString text = QStringLiteral("%1 Zeichen (max. %2)").arg(n).arg(maxZeichen);
    // Reaching the maximum already turns the counter red, so 500 of 500 is red.
    if (n < maxZeichen)
        return {text, QColor(192, 220, 192), QColor(Qt::black)};
    return {text, QColor(255, 0, 0), QColor(Qt::white)};
}

QString MitLF(const QString& text)
{
    QString t = text;
    // CR LF has to be replaced before a lone CR, or it would become two line breaks. Example:
    // "a\r\nb\rc" gives "a\nb\nc".
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(u'\r', u'\n');
    return t;
}

QString MitCRLF(const QString& text)
{
    // Normalising to LF first keeps an existing CR LF from becoming CR CR LF.
    QString t = MitLF(text);
    t.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return t;
}

} // namespace wlq
