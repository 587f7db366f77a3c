/*
 * Implements the class-teacher grid's decisions as free functions that read only their arguments
 * and the global edit locks in WLQDat: the column titles, the file field each column writes,
 * whether a cell may be edited, the two-digit quick entry, the checks of absences and
 * learning-area grades, the remark column table and the cell hints. Each check returns a
 * KLPruefung that carries either the value to store or the title and text of a refusal balloon,
 * and the caller acts on it. The quick entry keeps its state in a KLSchnellEingabe: Aenderung
 * starts it and Nimm ends it.
 */
#include "ui/classteacher/klregeln.h"

#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

namespace wlq {

QStringList KLSpaltenTitel()
{
    // The titles must stay in KLSpalte order, twelve of them for klNr..klID, because callers index
    // this list by the enum value.
    return {QStringLiteral("#"),   QStringLiteral("Klasse"), QStringLiteral("Name"), QStringLiteral("FS"),
            QStringLiteral("uFS"), QStringLiteral("AL"),     QStringLiteral("NW"),   QStringLiteral("ASV"),
            QStringLiteral("AuE"), QStringLiteral("ZB"),     QStringLiteral("Jg."),  QStringLiteral("ID")};
}

QString KLKopfnotenFeld(int spalte)
{
    switch (spalte) {
    case klFS: return QStringLiteral("SumFehlstd");
    case klUFS: return QStringLiteral("SumFehlstdU");
    case klAL: return QStringLiteral("Gesamtnote_GS");
    case klNW: return QStringLiteral("Gesamtnote_NW");
    default: return {};
    }
}

bool KLDarfBearbeiten(int spalte, const QString& jahrgang)
{
    // The read-only lock is tested before the column, so it blocks every column, "AL" and "NW"
    // included.
    if (WLQDat.LAPara.NoEdit.RO)
        return false;
    switch (spalte) {
    case klAL:
    case klNW: return true;
    case klFS:
    // Both conditions must hold: absences are not locked, and the row's year level is one whose
    // absences the class teacher keeps.
    case klUFS: return !WLQDat.LAPara.NoEdit.FZ && IsFehlstundenKlassenleitung(jahrgang);
    default: return false;
    }
}

bool KLSchnellEingabe::Aenderung(int z, const QString& text)
{
    // Resetting first means that any text which is not a quick entry also clears a split left over
    // from an earlier change.
    Reset();
    const QString t = TrimText(text).toUpper();
    const auto ziffer = [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('6'); };
    // After trimming, exactly two characters, each from 1 to 6, are needed. For example " 23 "
    // gives v1 "2" and v2 "3", while "27", "2" and "234" return false with the state cleared.
    if (t.size() != 2 || !ziffer(t[0]) || !ziffer(t[1]))
        return false;
    aktiv = true;
    zeile = z;
    v1 = t.left(1);
    v2 = t.mid(1, 1);
    return true;
}

bool KLSchnellEingabe::Nimm(int z, QString& wert)
{
    // The first digit is handed out only to the row that received the quick entry. For any other
    // row the state is dropped as well.
    const bool passt = aktiv && zeile == z;
    if (passt)
        wert = v1;
    Reset(); // used or not, it never outlives this check
    return passt;
}

QString KLBalloonTitel(const QString& wert)
{
    QString w = wert;
    // For example, the value a'b gives the title "Ungültige Eingabe: 'a''b'".
    w.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("Ungültige Eingabe: '") + w + QLatin1Char('\'');
}

namespace {

// A whole number from 0 written with digits only; -1 for anything else.
qint64 ganzeZahl(const QString& s)
{
    // Nine digits at most keeps the number far below the qint64 range. Signs, blanks and decimal
    // points fail the digit test, and an empty string gives -1.
    if (s.isEmpty() || s.size() > 9)
        return -1;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
    return s.toLongLong();
}

} // namespace

KLPruefung PruefeFehlstunden(int spalte, const QString& wert, const QString& fsZelle, const QString& ufsZelle)
{
    KLPruefung p;
    QString v = TrimText(wert);
    // An empty cell counts as 0, so clearing an absence cell stores "0" and not an empty value.
    if (v.isEmpty())
        v = QStringLiteral("0");
    // An unreadable or empty neighbour cell becomes 0, so on its own it can only make FS >= uFS
    // easier to satisfy.
    const auto zelle = [](const QString& s) {
        const qint64 n = ganzeZahl(TrimText(s));
        return n < 0 ? 0 : n;
    };
    const qint64 eigen = ganzeZahl(v);
    // The edited column takes the typed number and the other column comes from the row. For
    // example, typing 5 into "uFS" while "FS" holds 3 gives fs 3 < ufs 5, which is refused; an
    // empty "FS" counts as 0 and refuses it too.
    const qint64 fs = spalte == klFS ? eigen : zelle(fsZelle);
    const qint64 ufs = spalte == klUFS ? eigen : zelle(ufsZelle);
    // eigen < 0 catches text that is not a whole number. uFS needs no bound of its own because it
    // can never exceed FS, which is capped at 9999.
    if (eigen < 0 || fs < ufs || fs > 9999) {
        p.titel = KLBalloonTitel(v);
        p.text = QStringLiteral("Wert wurde nicht gespeichert");
        return p;
    }
    p.ok = true;
    // The value is written back through QString::number, so leading zeros drop: "007" is stored
    // and shown as "7".
    p.wert = QString::number(eigen);
    return p;
}

KLPruefung PruefeBereichsnote(const QString& wert, const QStringList& noten,
                              const std::function<bool(const QString& vorgabe, QString& zeile)>& auswahl)
{
    KLPruefung p;
    const QString v = TrimText(wert);
    QString code = v;
    // CheckListValue may replace `code` with the matching catalogue code, and that code must still
    // be a whole grade from 1 to 6. An empty input skips the catalogue and is accepted.
    if (v.isEmpty() || (CheckListValue(code, noten, false, true) && ganzeZahl(code) >= 1 && ganzeZahl(code) <= 6)) {
        p.ok = true;
        // An empty input stays empty, which clears the grade instead of storing 0.
        p.wert = v.isEmpty() ? QString() : code;
        return p;
    }
    QString zeile;
    // The pick list is offered only after the direct match has failed. A cancelled pick or an
    // empty line falls through to the refusal.
    if (auswahl && auswahl(v, zeile) && !zeile.isEmpty()) {
        // The code is the part of the line before the first FeldTrenner; a line without a
        // separator is taken whole.
        const int i = zeile.indexOf(FeldTrenner);
        p.wert = TrimText(i < 0 ? zeile : zeile.left(i));
        // The learning-area grades are whole numbers in the file: a grade with a tendency
        // ("2+") cannot be stored there.
        p.ok = ganzeZahl(p.wert) >= 1 && ganzeZahl(p.wert) <= 6;
        if (p.ok)
            return p;
    }
    p.titel = KLBalloonTitel(v);
    p.text = QStringLiteral("Note wurde nicht gespeichert");
    return p;
}

QStringList KLBereichsnotenListe(const QStringList& noten)
{
    QStringList out;
    for (const QString& zeile : noten) {
        // A line is kept only when its first field is a whole grade from 1 to 6, so a line such as
        // "2+" is dropped. The catalogue order is kept.
        const qint64 n = ganzeZahl(TrimText(ListLineField1(zeile)));
        if (n >= 1 && n <= 6)
            out << zeile;
    }
    return out;
}

const KLBemerkungSpalte* KLBemerkung(int spalte)
{
    // The entries are in column order ASV, AuE, ZB, and each column is found at spalte - klASV.
    static const KLBemerkungSpalte spalten[] = {
        {QStringLiteral("ASV"), QStringLiteral("Arbeits- und Sozialverhalten: "), QStringLiteral("ASV"),
         QStringLiteral("Arbeits- und Sozialverhalten")},
        {QStringLiteral("AUE"), QStringLiteral("Außerunterrichtliches Engagement: "), QStringLiteral("LELS"),
         QStringLiteral("Außerunterrichtliches Engagement")},
        {QStringLiteral("ZB"), QStringLiteral("Zeugnisbemerkung: "), QStringLiteral("ZeugnisBem"),
         QStringLiteral("Zeugnisbemerkung: ")},
    };
    // This range check keeps the index inside the three-element table.
    if (spalte < klASV || spalte > klZB)
        return nullptr;
    return &spalten[spalte - klASV];
}

QString KLHinweis(int spalte, bool datenzeile, const QString& name, const QString& zelle, const QString& bemerkung)
{
    QString h;
    switch (spalte) {
    case klFS: h = QStringLiteral("Fehlstundensumme: "); break;
    case klUFS: h = QStringLiteral("Summe der unentschuldigten Fehlstunden: "); break;
    case klAL: h = QStringLiteral("Bereichsnote Arbeitslehre: "); break;
    case klNW: h = QStringLiteral("Bereichsnote Naturwissenschaft: "); break;
    case klASV: h = QStringLiteral("Bemerkung zum Arbeits- und Sozialverhalten: \n"); break;
    case klAuE: h = QStringLiteral("Bemerkung zum Außerunterrichtlichen Engagement: \n"); break;
    case klZB: h = QStringLiteral("Zeugnisbemerkung: \n"); break;
    default: return QStringLiteral("Angabe zu Fehlstunden, Lernbereichsnoten, Bemerkungen");
    }
    // Without a data row only the column's label is returned, with no pupil name in front.
    if (!datenzeile)
        return h;
    if (spalte == klFS || spalte == klUFS) {
        if (!zelle.isEmpty())
            h += zelle + QStringLiteral(" Stunde(n)");
    } else if (spalte == klAL || spalte == klNW) {
        // The cell goes through toInt, so an empty or non-numeric cell passes 0 to GetNotenText.
        h += GetNotenText(zelle.toInt());
    } else {
        h += QStringLiteral("\n") + bemerkung + QStringLiteral("\n\nBearbeiten: Taste: F2 o. Enter o. Einfg.\nLöschen: Taste: Entf.");
    }
    // The result has the form "<name>: \n\nFehlstundensumme: 12 Stunde(n)", with the name first
    // and a blank line before the column's text.
    return name + QStringLiteral(": \n\n") + h;
}

} // namespace wlq
