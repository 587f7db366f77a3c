/*
 * Checks and writes rows of a grade import against the in-memory grade records
 * (WLQDat.lstLeistungen and lstTeilLeistungen). PruefeZeile matches an import row to exactly one
 * pupil's record and marks each value that differs from what is stored. SaveImportZeile writes the
 * row field by field through a Schreiber. The Schreiber uses the context's LDDatensatzZugriff,
 * reads each written value back into the record and gathers errors and hints into a protocol and a
 * result text. LDImportUebertragung runs SaveImportZeile over many rows in committed batches; when
 * a database call fails inside a batch, the batch is discarded, the records are restored and the
 * rows are replayed with that call reported instead of made.
 */
#include "core/data/ldimport.h"

#include "core/data/eingabewerte.h"
#include "core/data/kaltordb.h"
#include "core/data/lookups.h"
#include "core/data/notendatei.h"
#include "core/remarks/floskeln.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/textutils.h"
#include "shared/windate.h"

#include <QPair>
#include <QVariant>

#include <exception>
#include <limits>
#include <utility>

namespace wlq {

namespace {

// Table and key column names handed to the LDDatensatzZugriff for reading and writing grade
// records and part grades.
const QString kTabelleLD = QStringLiteral("SchuelerLeistungsDaten");
const QString kIdLD = QStringLiteral("Leistung_ID");
const QString kTabelleTL = QStringLiteral("Teilleistungen");
const QString kIdTL = QStringLiteral("ID");

bool istQPhase(const tLeistung& l) { return IsQPhase(l.ASDJahrgang); }

// Part grades of a qualification-phase pupil are typed and shown as points.
bool tlAlsPunkte(const tLeistung& l) { return WLQDat.TLS2PunkteModus && istQPhase(l); }

// An empty stored value is shown as "-", as the check header's fifth note says.
QString zeigeGespeichert(const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; }

// Compares one value cell with what is stored.
void vergleiche(LDImportWert& w, const QString& gespeichert, bool& importierbar)
{
    w.Verglichen = true;
    w.Neu = w.Import != gespeichert;
    w.Gespeichert = zeigeGespeichert(gespeichert);
    importierbar = importierbar || w.Neu;
}

// Clears the result of an earlier check so PruefeZeile can run again on the same row.
void zuruecksetzen(LDImportWert& w)
{
    w.Verglichen = false;
    w.Neu = false;
    w.Gespeichert.clear();
}

// Remarks are stored with CR LF; an imported remark may come with LF.
bool gleicheBemerkung(const QString& a, const QString& b) { return MitCRLF(a) == MitCRLF(b); }

// Gathers the facts IsLDFeldEditierbar decides from; a fixZelle of "x" refuses the whole record in
// SaveImportZeile.
LDEditFakten editFakten(const tLeistung& l)
{
    LDEditFakten f;
    f.ldGelesen = true;
    f.noEdit = WLQDat.LAPara.NoEdit;
    f.wlqModus = WLQDat.WLQModus;
    f.fixZelle = CheckLAParaFilter(l.ASDJahrgang, l.Klasse, l.FachBez, l.KurzBez, WLQDat.LAPara);
    f.fehlstundenFachbezogen = IsFehlstundenFachbezogen(l.ASDJahrgang);
    f.qPhase = istQPhase(l);
    return f;
}

// A year level that is not a number is passed on as 0.
bool hatFachKompetenzen(const tLeistung& l)
{
    bool ok = false;
    const int jg = l.ASDJahrgang.toInt(&ok);
    return HasFachKompetenzen(ok ? jg : 0, l.FachBez);
}

// When the record's pupil is not found, every field but schuelerGefunden keeps its default.
NotenKontext notenKontext(int index, const QString& kursart)
{
    NotenKontext k;
    // The current pupil is the record's (placeholders and look-ups follow it).
    k.schuelerGefunden = GetLeistungSchueler(index, AktuellerSchueler);
    if (!k.schuelerGefunden)
        return k;
    const tLeistung& l = WLQDat.lstLeistungen[index];
    // The AG/GT flag is set only for an exact match with kAGGT.
    k.aggt = kursart == kAGGT;
    k.sekI = IsSekI(l.ASDJahrgang);
    k.oberstufe = IsOberstufe(l.ASDJahrgang);
    k.katalog = WaehleNotenKatalog(k.sekI, WLQDat.RZTUserDat.ZeigeErwNotenSI, WLQDat.slNoten, WLQDat.slNoten2);
    k.punkte = WLQDat.slPunkte;
    return k;
}

// The items of a row's result: errors and the fields skipped (each once, in order).
struct Ergebnis {
    QStringList fehler;
    QStringList hinweise;
    bool geschrieben = false;
    void fehlerDazu(const QString& s)
    {
        if (!fehler.contains(s))
            fehler << s;
    }
    void hinweisDazu(const QString& s)
    {
        if (!hinweise.contains(s))
            hinweise << s;
    }
    QString text() const
    {
        QString t;
        if (!fehler.isEmpty())
            t = QStringLiteral("Fehler: ") + fehler.join(QStringLiteral(", "));
        else if (geschrieben || hinweise.isEmpty())
            t = QStringLiteral("Gespeichert!");
        else
            t = QStringLiteral("Nicht übernommen!");
        if (!hinweise.isEmpty())
            t += QStringLiteral(" Hinweis: ") + hinweise.join(QStringLiteral(", "));
        return t;
    }
};

// Binds one import row to its record by index, together with the context, the protocol, the row's
// result and the caller's saved flag, which it can only set.
struct Schreiber {
    const LDImportKontext& k;
    QStringList& protokoll;
    Ergebnis& e;
    bool& gespeichert;
    int index;

    // The record is looked up again on each call, so later steps see the values read back by
    // earlier writes.
    tLeistung& l() const { return WLQDat.lstLeistungen[index]; }

    // Inside a batch of the transfer a failed database call breaks the batch: it is noted by
    // its place, and the row is tried again with that call reported as failed without being
    // made. True when the call at `stelle` is not to be made: it failed in an earlier try
    // (`meldung` is its message) or the batch is broken already (the row is tried again).
    bool auslassen(const QString& stelle, QString& meldung) const
    {
        // Once the batch is broken, every later call of the row is skipped, so the broken try
        // writes nothing more.
        if (k.StapelGebrochen && *k.StapelGebrochen)
            return true;
        if (k.Fehlschlaege && k.Fehlschlaege->contains(stelle)) {
            meldung = k.Fehlschlaege->value(stelle);
            return true;
        }
        return false;
    }
    void ausnahme(const QString& stelle, const QString& meldung) const
    {
        // Outside a batch no failure is noted; the error is only reported by the caller.
        if (!k.StapelGebrochen)
            return;
        *k.StapelGebrochen = true;
        if (k.Fehlschlaege)
            k.Fehlschlaege->insert(stelle, meldung);
    }

    void fehler(const QString& item, const QString& meldung = QString())
    {
        e.fehlerDazu(item);
        // Protocol line form: "Fehler: <item>:<message>", with the message part left out when it
        // is empty.
        protokoll << QStringLiteral("Fehler: ") + item + (meldung.isEmpty() ? QString() : QStringLiteral(":") + meldung);
    }
    void hinweis(const QString& item)
    {
        e.hinweisDazu(item);
        protokoll << QStringLiteral("Hinweis: ") + item;
    }

    // One atomic write of grade-record fields with the modified flag, read back into the
    // record. False (item and protocol) when the database refused it.
    bool schreibeLD(const QList<QPair<QString, QVariant>>& felder, const QString& label, const QString& import)
    {
        // Modifiziert is added to every write, so the flag changes with the values in one step.
        QList<QPair<QString, QVariant>> w = felder;
        w << qMakePair(QStringLiteral("Modifiziert"), QVariant(true));
        // The place is keyed by label, so a failed "LD:Fachnote" does not block "LD:FS/uFS" on the
        // next try.
        const QString stelle = QStringLiteral("LD:") + label;
        const QString item = QStringLiteral("Speichern ") + label + QStringLiteral(": ") + import;
        QString meldung;
        if (auslassen(stelle, meldung)) {
            fehler(item, meldung);
            return false;
        }
        try {
            k.Zugriff->schreibe(kTabelleLD, kIdLD, l().Leistung_ID, w);
        } catch (const std::exception& ex) {
            ausnahme(stelle, ExceptionText(ex));
            fehler(item, ExceptionText(ex));
            return false;
        }
        // A write counts as saved even when the read-back below fails.
        gespeichert = true;
        e.geschrieben = true;
        QStringList namen;
        for (const auto& f : w)
            namen << f.first;
        QStringList werte;
        // Every written column is read back, so the record holds what the database stored. If the
        // read fails, the record keeps its old values; names not listed below are ignored.
        if (k.Zugriff->lese(kTabelleLD, kIdLD, l().Leistung_ID, namen, werte)) {
            tLeistung& r = l();
            for (int i = 0; i < namen.size(); ++i) {
                const QString& n = namen[i];
                const QString& v = werte.value(i);
                if (n == QLatin1String("NotenKrz")) r.NotenKrz = v;
                else if (n == QLatin1String("Punkte")) r.Punkte = v;
                else if (n == QLatin1String("Fehlstd")) r.FehlStd = v;
                else if (n == QLatin1String("uFehlstd")) r.uFehlStd = v;
                else if (n == QLatin1String("Zuweisung")) r.Zuweisung = v;
                else if (n == QLatin1String("Warnung")) r.Warnung = v;
                else if (n == QLatin1String("Lernentw")) r.Lernentw = v;
                else if (n == QLatin1String("Modifiziert")) r.Modifiziert = v == QLatin1String("1") || v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            }
        }
        return true;
    }

    // When both are given, the grade code wins over points.
    void note(const LDImportDatensatz& d, const LDEditFakten& f)
    {
        const bool alsNote = !d.Werte[lifNote].Import.isEmpty();
        const QString import = alsNote ? d.Werte[lifNote].Import : d.Werte[lifPunkte].Import;
        if (import.isEmpty())
            return;
        const QString alt = alsNote ? l().NotenKrz : l().Punkte;
        if (import == alt)
            return;
        // Points are refused outside the editable cases with a hint; a grade code is not checked
        // here.
        if (!alsNote && !IsLDFeldEditierbar(LDFeld::Punkte, f)) {
            hinweis(QStringLiteral("Pkte. gesperrt (nur Qualifikationsphase)"));
            return;
        }
        QString wert = import;
        // Passes `wert` by reference, so validation may rewrite it; the second comparison below
        // uses the result.
        if (!IsNoteGueltig(index, alsNote ? QStringLiteral("NotenKrz") : QStringLiteral("Punkte"), wert, d.Art)) {
            fehler(QStringLiteral("Wert Fachnote: ") + import);
            return;
        }
        if (wert == alt)
            return;
        // The value on the other scale is derived and written in the same call, so NotenKrz and
        // Punkte stay consistent.
        const QString gegen = alsNote ? GetPunkteZuNote(wert) : GetNoteZuPunkte(wert);
        const QList<QPair<QString, QVariant>> w = alsNote
            ? QList<QPair<QString, QVariant>>{{QStringLiteral("NotenKrz"), wert}, {QStringLiteral("Punkte"), gegen}}
            : QList<QPair<QString, QVariant>>{{QStringLiteral("Punkte"), wert}, {QStringLiteral("NotenKrz"), gegen}};
        if (schreibeLD(w, QStringLiteral("Fachnote"), import))
            protokoll << QStringLiteral("Fachnote gespeichert: ") + alt + QStringLiteral(" -> ") + wert;
    }

    // Absences: whole numbers from 0, and the pair as it would stand afterwards must keep
    // FS >= uFS; both are written in one step so the file never holds a broken pair.
    void fehlstunden(const LDImportDatensatz& d, const LDEditFakten& f)
    {
        const QString fsImport = d.Werte[lifFS].Import;
        const QString ufsImport = d.Werte[lifuFS].Import;
        if (fsImport.isEmpty() && ufsImport.isEmpty())
            return;
        QString fs = l().FehlStd, ufs = l().uFehlStd;
        bool ok = true;
        // Compares the import with the value as it stands. A locked field gives a hint and keeps
        // its value; a bad value sets `ok` false, which drops both fields.
        const auto nimm = [&](const QString& import, const QString& label, LDFeld feld, QString& neu) {
            if (import.isEmpty() || import == neu)
                return;
            if (!IsLDFeldEditierbar(feld, f)) {
                hinweis(label + QStringLiteral(" gesperrt"));
                return;
            }
            QString gespeichert;
            if (!IsFehlstundenWert(import, gespeichert)) {
                fehler(QStringLiteral("Wert ") + label + QStringLiteral(": ") + import);
                ok = false;
                return;
            }
            neu = gespeichert;
        };
        nimm(ufsImport, QStringLiteral("uFS"), LDFeld::uFS, ufs);
        nimm(fsImport, QStringLiteral("FS"), LDFeld::FS, fs);
        if (!ok)
            return;
        const bool fsNeu = fs != l().FehlStd, ufsNeu = ufs != l().uFehlStd;
        if (!fsNeu && !ufsNeu)
            return;
        // toInt on an empty text gives 0, so an empty FS with a uFS of "3" fails too. FS "4" with
        // uFS "6" reports "Wert FS < uFS: 4 < 6".
        if (ufs.toInt() > fs.toInt()) {
            fehler(QStringLiteral("Wert FS < uFS: ") + fs + QStringLiteral(" < ") + ufs);
            return;
        }
        // Old values are kept for the protocol, because schreibeLD overwrites the record with what
        // it reads back.
        const QString altFS = l().FehlStd, altuFS = l().uFehlStd;
        QList<QPair<QString, QVariant>> w;
        if (ufsNeu)
            w << qMakePair(QStringLiteral("uFehlstd"), QVariant(ufs));
        if (fsNeu)
            w << qMakePair(QStringLiteral("Fehlstd"), QVariant(fs));
        // The label also names the failure place, so "LD:FS/uFS", "LD:uFS" and "LD:FS" are tracked
        // apart.
        const QString label = ufsNeu && fsNeu ? QStringLiteral("FS/uFS") : ufsNeu ? QStringLiteral("uFS") : QStringLiteral("FS");
        if (!schreibeLD(w, label, ufsNeu && fsNeu ? fs + QStringLiteral("/") + ufs : ufsNeu ? ufs : fs))
            return;
        if (ufsNeu)
            protokoll << QStringLiteral("uFS gespeichert: ") + altuFS + QStringLiteral(" -> ") + ufs;
        if (fsNeu)
            protokoll << QStringLiteral("FS gespeichert: ") + altFS + QStringLiteral(" -> ") + fs;
    }

    // A single column with a fixed set of allowed texts, checked in this order: empty or unchanged
    // (nothing), locked (hint), not allowed (error), then written.
    void einfach(const QString& import, const QString& alt, const QString& label, const QString& spalte,
                 const QStringList& erlaubt, const QString& erlaubtText, bool editierbar)
    {
        if (import.isEmpty() || import == alt)
            return;
        if (!editierbar) {
            hinweis(label + QStringLiteral(" gesperrt"));
            return;
        }
        if (!erlaubt.contains(import)) {
            fehler(QStringLiteral("Wert ") + label + QStringLiteral(" (") + erlaubtText + QStringLiteral("): ") + import);
            return;
        }
        if (schreibeLD({{spalte, import}}, label, import))
            protokoll << label + QStringLiteral(" gespeichert: ") + alt + QStringLiteral(" -> ") + import;
    }

    // A blank imported remark never clears a stored one; an equal one, after line-end adjustment,
    // is skipped.
    void bemerkung(const LDImportDatensatz& d, const LDEditFakten& f)
    {
        const QString import = d.Werte[lifFB].Import;
        if (TrimText(import).isEmpty() || gleicheBemerkung(import, l().Lernentw))
            return;
        // A subject with competence lines keeps them in the remark field: an imported
        // remark would overwrite them.
        if (hatFachKompetenzen(l())) {
            hinweis(QStringLiteral("FB nicht übernommen (Fachkompetenzen)"));
            return;
        }
        if (!IsLDFeldEditierbar(LDFeld::FB, f)) {
            hinweis(QStringLiteral("FB gesperrt"));
            return;
        }
        const QString text = MitCRLF(import);
        const int n = ZeichenZahl(text);
        // Too long a remark gives only a hint; it is still written.
        if (WLQDat.RZTUserDat.MaxZB > 0 && n > WLQDat.RZTUserDat.MaxZB)
            hinweis(QStringLiteral("FB: ") + ZeichenZahlAnzeige(n, WLQDat.RZTUserDat.MaxZB).text);
        if (schreibeLD({{QStringLiteral("Lernentw"), text}}, QStringLiteral("FB"), import))
            protokoll << QStringLiteral("FB gespeichert: ") + import;
    }

    // Import cells are matched to the context's part-grade columns by position. Only titles marked
    // as grade columns are considered.
    void teilLeistungen(const LDImportDatensatz& d, const LDEditFakten& f)
    {
        for (int i = 0; i < k.TLSpalten.size() && i < d.TL.size(); ++i) {
            const QString& titel = k.TLSpalten[i].Titel;
            const QString import = d.TL[i].Import;
            if (import.isEmpty() || !IstTLNotenTitel(titel))
                continue;
            const QString name = TLAnzeigeTitel(titel);
            const int idx = FindTeilLeistung(l().Leistung_ID, TLArtIDAusTitel(titel));
            LDEditFakten tf = f;
            // "x" in the cell fact tells the editability check that this pupil has no part grade
            // of this kind.
            tf.zelle = idx < 0 ? QStringLiteral("x") : QString();
            if (!IsLDFeldEditierbar(LDFeld::TLNote, tf)) {
                hinweis(idx < 0 ? name + QStringLiteral(": keine Teilleistung") : name + QStringLiteral(" gesperrt"));
                continue;
            }
            tTeilLeistung& t = WLQDat.lstTeilLeistungen[idx];
            const bool punkte = tlAlsPunkte(l());
            // In points mode the stored code is turned into points, so the import is compared on
            // its own scale.
            const QString alt = punkte ? GetPunkteZuNote(t.NotenKrz) : t.NotenKrz;
            if (import == alt)
                continue;
            // Validated as a typed part grade: points first made a grade code.
            const NotenKontext nk = notenKontext(index, l().Kursartkrz);
            QString code = import;
            bool gueltig = true;
            // Points are validated first and then turned into a grade code, e.g. a valid "11"
            // becomes its code before the code is checked too.
            if (punkte) {
                gueltig = IsPunkteGueltig(import, nk);
                code = gueltig ? GetNoteZuPunkte(import) : QString();
            }
            if (gueltig)
                gueltig = IsNoteGueltig(code, nk);
            if (!gueltig) {
                fehler(QStringLiteral("Wert Teilleistung ") + name + QStringLiteral(": ") + import);
                continue;
            }
            if (code == t.NotenKrz)
                continue;
            const QDateTime jetzt = Clock::now();
            // Each part-grade write also stamps the time and the current teacher.
            QList<QPair<QString, QVariant>> w = {{QStringLiteral("NotenKrz"), code},
                                                 {QStringLiteral("Datum"), QVariant(jetzt)},
                                                 {QStringLiteral("Lehrer_ID"), QVariant(WLQDat.Lehrer.ID)}};
            const QString stelle = QStringLiteral("TL:") + titel;
            QString meldung;
            if (auslassen(stelle, meldung)) {
                fehler(QStringLiteral("Speichern Teilleistung: ") + titel, meldung);
                continue;
            }
            try {
                QStringList da;
                // Checks that the part-grade row still exists before writing; a missing row is an
                // error item, not an exception.
                if (!k.Zugriff->lese(kTabelleTL, kIdTL, t.ID, {kIdTL}, da)) {
                    fehler(QStringLiteral("Teilleistung nicht gefunden: ") + titel);
                    continue;
                }
                // Older files have no such column in this table: the flag is set where it exists.
                const bool mitMod = k.Zugriff->hatSpalte(kTabelleTL, QStringLiteral("Modifiziert"));
                if (mitMod)
                    w << qMakePair(QStringLiteral("Modifiziert"), QVariant(true));
                k.Zugriff->schreibe(kTabelleTL, kIdTL, t.ID, w);
                gespeichert = true;
                e.geschrieben = true;
                QStringList werte;
                // Only NotenKrz and Lehrer_ID are read back; Datum is set from the same `jetzt`
                // that was written.
                if (k.Zugriff->lese(kTabelleTL, kIdTL, t.ID, {QStringLiteral("NotenKrz"), QStringLiteral("Lehrer_ID")}, werte)) {
                    t.NotenKrz = werte.value(0);
                    t.Lehrer_ID = werte.value(1).toInt();
                }
                t.Datum = toWinDate(jetzt);
                // The in-memory flag can only turn on here.
                t.Modifiziert = t.Modifiziert || mitMod;
                protokoll << QStringLiteral("Teilleistung gespeichert: ") + titel + QStringLiteral(": ") + alt
                        + QStringLiteral(" -> ") + import;
            } catch (const std::exception& ex) {
                ausnahme(stelle, ExceptionText(ex));
                fehler(QStringLiteral("Speichern Teilleistung: ") + titel, ExceptionText(ex));
            }
        }
    }
};

} // namespace

// Each part-grade cell goes to every column whose GridColumn matches; cells for columns the
// context does not list are dropped.
LDImportDatensatz LDImportDatensatzAus(const ImportZeile& z, const QList<TLSpalte>& tlSpalten)
{
    LDImportDatensatz d;
    d.Klasse = z.Klasse;
    d.Name = z.Name;
    d.Fach = z.Fach;
    d.Kurs = z.Kurs;
    d.Art = z.Art;
    d.Werte[lifNote].Import = z.Note;
    d.Werte[lifPunkte].Import = z.Punkte;
    d.Werte[lifFS].Import = z.FS;
    d.Werte[lifuFS].Import = z.uFS;
    d.Werte[lifZuw].Import = z.Zuw;
    d.Werte[lifM].Import = z.Warn;
    d.Werte[lifFB].Import = z.FB;
    d.TL.resize(tlSpalten.size());
    for (const auto& [spalte, wert] : z.TL)
        for (int i = 0; i < tlSpalten.size(); ++i)
            if (tlSpalten[i].GridColumn == spalte)
                d.TL[i].Import = wert;
    return d;
}

// "Klausur~TLN:17" gives 17, and "~TLN:" is looked for before "~TLB:". The 5 is the length of
// either marker. Text after the marker that is not a whole number, e.g. "17x", gives -1.
int TLArtIDAusTitel(const QString& titel)
{
    qsizetype p = titel.indexOf(QLatin1String("~TLN:"));
    if (p < 0)
        p = titel.indexOf(QLatin1String("~TLB:"));
    if (p < 0)
        return -1;
    bool ok = false;
    const int id = titel.mid(p + 5).toInt(&ok);
    return ok ? id : -1;
}

// Part-grade columns marked "~TLB:" are found by their kind but never compared or written as
// grades.
bool IstTLNotenTitel(const QString& titel) { return titel.contains(QLatin1String("~TLN:")); }

// "Klausur~TLN:17" shows as "Klausur"; a title without a marker stays whole.
QString TLAnzeigeTitel(const QString& titel)
{
    const qsizetype p = titel.indexOf(QLatin1String("~TL"));
    return p < 0 ? titel : titel.left(p);
}

QString ImportZeilenText(const LDImportDatensatz& d)
{
    return d.Klasse + QStringLiteral(": ") + d.Name + QStringLiteral(": Fach: ") + d.Fach + QStringLiteral(": Kurs: ")
        + d.Kurs + QStringLiteral(": Art: ") + d.Art;
}

// Returns the first match only; an empty course or kind matches any.
bool FindLeistung(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                  const QString& art, int& index)
{
    index = -1;
    const QList<tLeistung>& lst = WLQDat.lstLeistungen;
    for (int i = 0; i < lst.size(); ++i) {
        const tLeistung& l = lst[i];
        if (l.Klasse == klasse && l.NachVorName == name && l.FachBez == fach && (kurs.isEmpty() || l.KurzBez == kurs)
            && (art.isEmpty() || l.Kursartkrz == art)) {
            index = i;
            return true;
        }
    }
    return false;
}

namespace {

bool passt(const tLeistung& l, const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
           const QString& art)
{
    return l.Klasse == klasse && l.NachVorName == name && l.FachBez == fach && (kurs.isEmpty() || l.KurzBez == kurs)
        && (art.isEmpty() || l.Kursartkrz == art);
}

// Class, name and subject as one key. The unit separator keeps the parts apart; a part
// that holds one itself may share its key with another, which the full comparison sorts out.
QString indexSchluessel(const QString& klasse, const QString& name, const QString& fach)
{
    return klasse + QChar(0x1F) + name + QChar(0x1F) + fach;
}

} // namespace

// Returns every match in list order; PruefeZeile uses this to detect ambiguity.
QList<int> FindLeistungen(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                          const QString& art)
{
    QList<int> out;
    const QList<tLeistung>& lst = WLQDat.lstLeistungen;
    for (int i = 0; i < lst.size(); ++i)
        if (passt(lst[i], klasse, name, fach, kurs, art))
            out << i;
    return out;
}

// Built from the list as it is now. finde checks each candidate again in full and skips indices
// past the end of the list.
LeistungsIndex::LeistungsIndex()
{
    const QList<tLeistung>& lst = WLQDat.lstLeistungen;
    eintraege_.reserve(lst.size());
    for (int i = 0; i < lst.size(); ++i)
        eintraege_[indexSchluessel(lst[i].Klasse, lst[i].NachVorName, lst[i].FachBez)] << i;
}

QList<int> LeistungsIndex::finde(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                                 const QString& art) const
{
    QList<int> out;
    const auto it = eintraege_.constFind(indexSchluessel(klasse, name, fach));
    if (it == eintraege_.cend())
        return out;
    const QList<tLeistung>& lst = WLQDat.lstLeistungen;
    for (int i : *it)
        if (i < lst.size() && passt(lst[i], klasse, name, fach, kurs, art))
            out << i;
    return out;
}

// Several records of the same pupil, sharing a GUID, are not ambiguous; this returns empty and
// PruefeZeile takes the first. Two GUIDs that differ only in course give e.g. "Nicht eindeutig: 2
// Schüler passen (Kurs A, GUID g1; Kurs B, GUID g2)".
QString MehrdeutigHinweis(const QList<int>& treffer)
{
    const QList<tLeistung>& lst = WLQDat.lstLeistungen;
    QStringList guids;
    for (int i : treffer)
        if (!guids.contains(lst[i].S_GUID))
            guids << lst[i].S_GUID;
    if (guids.size() < 2)
        return {};
    // The fields that tell the records apart; the pupil's GUID always does.
    const auto verschieden = [&](auto feld) {
        for (int i : treffer)
            if (feld(lst[i]) != feld(lst[treffer.first()]))
                return true;
        return false;
    };
    const bool kurs = verschieden([](const tLeistung& l) { return l.KurzBez; });
    const bool art = verschieden([](const tLeistung& l) { return l.Kursartkrz; });
    const bool jg = verschieden([](const tLeistung& l) { return l.ASDJahrgang; });
    QStringList saetze;
    for (int i : treffer) {
        const tLeistung& l = lst[i];
        QStringList teile;
        if (kurs)
            teile << QStringLiteral("Kurs ") + l.KurzBez;
        if (art)
            teile << QStringLiteral("Art ") + l.Kursartkrz;
        if (jg)
            teile << QStringLiteral("Jg. ") + l.ASDJahrgang;
        teile << QStringLiteral("GUID ") + l.S_GUID;
        saetze << teile.join(QStringLiteral(", "));
    }
    return QStringLiteral("Nicht eindeutig: %1 Schüler passen (").arg(guids.size()) + saetze.join(QStringLiteral("; "))
        + QLatin1Char(')');
}

// Fixed head lines of the check protocol, explaining the marks PruefeZeile sets.
QStringList PruefungsKopf()
{
    return {QStringLiteral("Starte Überprüfung:"),
            QStringLiteral("=================="),
            QStringLiteral("Hinweise:"),
            QStringLiteral("--------"),
            QStringLiteral("1. Kann der Importdatensatz in der Notendatei identifiziert werden, so wird in der "
                           "Hinweisspalte \"Gefunden\" ausgegeben, andernfalls \"Nicht gefunden\"."),
            QStringLiteral("2. Daten die importiert werden können, werden gelb unterlegt und der Datensatz wird in "
                           "der 1. Spalte markiert."),
            QStringLiteral("3. Die Darstellung der Daten wird erweitert auf \"Importwert / Bereits gespeicherter Wert\""),
            QStringLiteral("4. Sind Fachbemerkungen gleich, so wird \"*\" als bereits gespeicherter Wert ausgegeben."),
            QStringLiteral("5. Wurde noch kein Wert gespeichert, so wird \"-\" ausgegeben.")};
}

// Each check starts from cleared compare results, so a row can be checked again after its record
// changed.
void PruefeZeile(LDImportDatensatz& d, const LDImportKontext& k, QStringList& protokoll)
{
    for (LDImportWert& w : d.Werte)
        zuruecksetzen(w);
    for (LDImportWert& w : d.TL)
        zuruecksetzen(w);
    bool importierbar = false;
    // The prebuilt index is used when the context has one; the linear scan gives the same matches.
    const QList<int> treffer = k.Index ? k.Index->finde(d.Klasse, d.Name, d.Fach, d.Kurs, d.Art)
                                       : FindLeistungen(d.Klasse, d.Name, d.Fach, d.Kurs, d.Art);
    if (treffer.isEmpty()) {
        d.ID = -1;
        d.Hinweis = QStringLiteral("Nicht gefunden");
        protokoll << QStringLiteral("Fehler: Schüler nicht gefunden: ") + ImportZeilenText(d);
        d.Markiert = false;
        return;
    }
    // Same-named pupils: the row could belong to any of them, so it goes to none.
    if (const QString mehrdeutig = MehrdeutigHinweis(treffer); !mehrdeutig.isEmpty()) {
        d.ID = -1;
        d.Hinweis = mehrdeutig;
        protokoll << QStringLiteral("Fehler: Schüler nicht eindeutig: ") + ImportZeilenText(d) + QStringLiteral(": ")
                + mehrdeutig;
        d.Markiert = false;
        return;
    }
    // The row takes the record's course and kind, so it now names exactly that record.
    const int i = treffer.first();
    const tLeistung& l = WLQDat.lstLeistungen[i];
    d.Kurs = l.KurzBez;
    d.Art = l.Kursartkrz;
    d.ID = i;
    d.Hinweis = QStringLiteral("Gefunden");

    auto& W = d.Werte;
    // The grade code takes precedence over points, as it does when writing.
    if (!W[lifNote].Import.isEmpty())
        vergleiche(W[lifNote], l.NotenKrz, importierbar);
    else if (!W[lifPunkte].Import.isEmpty())
        vergleiche(W[lifPunkte], l.Punkte, importierbar);
    if (!W[lifFS].Import.isEmpty())
        vergleiche(W[lifFS], l.FehlStd, importierbar);
    if (!W[lifuFS].Import.isEmpty())
        vergleiche(W[lifuFS], l.uFehlStd, importierbar);
    // Only "E"/"G" and "+"/"-" are compared; other texts are not marked, and einfach reports them
    // as errors when saving.
    if (W[lifZuw].Import == QLatin1String("E") || W[lifZuw].Import == QLatin1String("G"))
        vergleiche(W[lifZuw], l.Zuweisung, importierbar);
    if (W[lifM].Import == QLatin1String("+") || W[lifM].Import == QLatin1String("-"))
        vergleiche(W[lifM], l.Warnung, importierbar);
    if (!W[lifFB].Import.isEmpty()) {
        LDImportWert& fb = W[lifFB];
        fb.Verglichen = true;
        fb.Neu = !gleicheBemerkung(fb.Import, l.Lernentw);
        // "*" stands for an equal remark.
        fb.Gespeichert = fb.Neu ? zeigeGespeichert(l.Lernentw) : QStringLiteral("*");
        importierbar = importierbar || fb.Neu;
    }

    if (k.TLModus) {
        d.TL.resize(k.TLSpalten.size());
        for (int c = 0; c < k.TLSpalten.size(); ++c) {
            LDImportWert& w = d.TL[c];
            const QString& titel = k.TLSpalten[c].Titel;
            const int art = TLArtIDAusTitel(titel);
            if (w.Import.isEmpty() || art < 0)
                continue;
            const int idx = FindTeilLeistung(l.Leistung_ID, art);
            // "x" marks a part grade this pupil does not have; it is compared but never
            // importable.
            if (idx < 0) {
                w.Verglichen = true;
                w.Gespeichert = QStringLiteral("x");
                continue;
            }
            if (!IstTLNotenTitel(titel))
                continue;
            const QString code = WLQDat.lstTeilLeistungen[idx].NotenKrz;
            vergleiche(w, tlAlsPunkte(l) ? GetPunkteZuNote(code) : code, importierbar);
        }
    }
    d.Markiert = importierbar;
}

bool IsNoteGueltig(int index, const QString& feld, QString& wert, const QString& kursart)
{
    if (wert.isEmpty())
        return true;
    const NotenKontext k = notenKontext(index, kursart);
    if (feld == QLatin1String("Punkte"))
        return IsPunkteGueltig(wert, k);
    return IsNoteGueltig(wert, k);
}

// Record and connection checks, then read-only and fixed-record refusals, then the grade-record
// fields and, in part-grade mode, the part grades. Each field step reports on its own, so one
// failed field does not stop the others unless the batch broke.
QString SaveImportZeile(LDImportDatensatz& d, const LDImportKontext& k, QStringList& protokoll, bool& gespeichert)
{
    const QString zeile = ImportZeilenText(d);
    // A line of dashes as long as the row's heading.
    protokoll << zeile << QString(zeile.size(), QLatin1Char('-'));
    Ergebnis e;
    Schreiber s{k, protokoll, e, gespeichert, d.ID};
    // -1 comes from PruefeZeile for rows not found or ambiguous.
    if (d.ID < 0 || d.ID >= WLQDat.lstLeistungen.size()) {
        s.fehler(QStringLiteral("Datensatz (ID) nicht gefunden"));
        return e.text();
    }
    if (!k.Zugriff || !k.Zugriff->verbunden()) {
        s.fehler(QStringLiteral("Keine Verbindung zur Datenbank"));
        return e.text();
    }
    const tLeistung& l = WLQDat.lstLeistungen[d.ID];
    const LDEditFakten f = editFakten(l);
    // A read-only file refuses the row only in WLQ mode.
    if (f.noEdit.RO && f.wlqModus) {
        s.hinweis(QStringLiteral("Notendatei schreibgeschützt"));
        return e.text();
    }
    if (f.fixZelle == QLatin1String("x")) {
        s.hinweis(QStringLiteral("Datensatz fixiert"));
        return e.text();
    }
    QString meldung;
    // "LD" names access to the whole record; a failure noted in an earlier try is reported without
    // trying again.
    if (s.auslassen(QStringLiteral("LD"), meldung)) {
        s.fehler(QStringLiteral("Kein Zugriff auf Leistungsdaten"), meldung);
    } else try {
        QStringList da;
        if (!k.Zugriff->lese(kTabelleLD, kIdLD, l.Leistung_ID, {kIdLD}, da)) {
            s.fehler(QStringLiteral("Datensatz nicht gefunden"));
        } else {
            s.note(d, f);
            s.fehlstunden(d, f);
            s.einfach(d.Werte[lifZuw].Import, s.l().Zuweisung, QStringLiteral("Zuw."), QStringLiteral("Zuweisung"),
                      {QStringLiteral("E"), QStringLiteral("G")}, QStringLiteral("\"E\" oder \"G\""),
                      IsLDFeldEditierbar(LDFeld::Zuw, f));
            s.einfach(d.Werte[lifM].Import, s.l().Warnung, QStringLiteral("M."), QStringLiteral("Warnung"),
                      {QStringLiteral("+"), QStringLiteral("-")}, QStringLiteral("\"+\" oder \"-\""),
                      IsLDFeldEditierbar(LDFeld::M, f));
            s.bemerkung(d, f);
        }
    } catch (const std::exception& ex) {
        s.ausnahme(QStringLiteral("LD"), ExceptionText(ex));
        s.fehler(QStringLiteral("Kein Zugriff auf Leistungsdaten"), ExceptionText(ex));
    }
    // Part grades are still tried when the grade-record part failed.
    if (k.TLModus) {
        if (s.auslassen(QStringLiteral("TL"), meldung)) {
            s.fehler(QStringLiteral("Kein Zugriff auf Teilleistungsdaten"), meldung);
        } else try {
            s.teilLeistungen(d, f);
        } catch (const std::exception& ex) {
            s.ausnahme(QStringLiteral("TL"), ExceptionText(ex));
            s.fehler(QStringLiteral("Kein Zugriff auf Teilleistungsdaten"), ExceptionText(ex));
        }
    }
    return e.text();
}

// ---- The transfer in batches -------------------------------------------------------------

namespace {

// Rows per batch; setStapelZeilen swaps in a new count and returns the old one.
int stapelZeilen = 200;
// A batch keeps its changed pages in memory until its commit: it ends early beyond this
// many (8 MiB).
constexpr std::size_t kStapelSeitenMax = 2048;

} // namespace

int LDImportUebertragung::setStapelZeilen(int n) { return std::exchange(stapelZeilen, n); }

// A snapshot of one record and its part grades, taken before a row's writes, so a discarded batch
// can undo them in memory.
struct LDImportUebertragung::Stand {
    int index = -1;
    tLeistung leistung;
    QList<QPair<int, tTeilLeistung>> teile;
};

namespace {

// Puts back the records a batch's rows changed in memory, the last row's first.
template <class Staende>
void zuruecksetzen(const Staende& staende)
{
    for (auto it = staende.crbegin(); it != staende.crend(); ++it) {
        if (it->index < 0 || it->index >= WLQDat.lstLeistungen.size())
            continue;
        WLQDat.lstLeistungen[it->index] = it->leistung;
        for (const auto& [t, teil] : it->teile)
            if (t < WLQDat.lstTeilLeistungen.size())
                WLQDat.lstTeilLeistungen[t] = teil;
    }
}

} // namespace

LDImportUebertragung::LDImportUebertragung(QList<LDImportDatensatz> zeilen, const LDImportKontext& k)
    : zeilen_(std::move(zeilen)), k_(k)
{
    // The stored context never holds batch pointers; schreibe sets them for each call.
    k_.Fehlschlaege = nullptr;
    k_.StapelGebrochen = nullptr;
}

// An out-of-range ID yields a snapshot with index -1, which restoring skips.
LDImportUebertragung::Stand LDImportUebertragung::sichere(qsizetype i) const
{
    Stand st;
    const int id = zeilen_[i].ID;
    if (id < 0 || id >= WLQDat.lstLeistungen.size())
        return st;
    st.index = id;
    st.leistung = WLQDat.lstLeistungen[id];
    if (k_.TLModus)
        for (const TLSpalte& sp : k_.TLSpalten) {
            const int art = TLArtIDAusTitel(sp.Titel);
            const int t = art < 0 ? -1 : FindTeilLeistung(st.leistung.Leistung_ID, art);
            if (t >= 0)
                st.teile << qMakePair(t, WLQDat.lstTeilLeistungen[t]);
        }
    return st;
}

// Works on a copy of the row, so zeilen_ keeps the checked data for any replay.
LDImportUebertragung::Zeile LDImportUebertragung::schreibe(qsizetype i, QHash<QString, QString>* fehlschlaege,
                                                         bool* gebrochen, bool& gespeichert)
{
    LDImportKontext k = k_;
    k.Fehlschlaege = fehlschlaege;
    k.StapelGebrochen = gebrochen;
    Zeile z{zeilen_[i], QString(), {}};
    z.Ergebnis = SaveImportZeile(z.Datensatz, k, z.Protokoll, gespeichert);
    return z;
}

// Every row from `von` to before `bis` gets "Fehler: Speichern". abgebrochen_ is set, and the
// replay below checks it to stop.
void LDImportUebertragung::commitFehlgeschlagen(qsizetype von, qsizetype bis, const QString& meldung)
{
    for (qsizetype j = von; j < bis; ++j) {
        Zeile z{zeilen_[j], QStringLiteral("Fehler: Speichern"), {}};
        const QString text = ImportZeilenText(z.Datensatz);
        z.Protokoll << text << QString(text.size(), QLatin1Char('-'))
                    << QStringLiteral("Fehler: Speichern:") + meldung;
        ergebnisse_ << z;
    }
    commitFehler_ = meldung;
    abgebrochen_ = true;
}

// Returns the index of the next row to write. Rows are added to one batch until a call breaks it,
// the changed pages reach the limit or the time is up. Then the batch is committed, or replayed
// after a break.
qsizetype LDImportUebertragung::stapel(qsizetype von, qsizetype bis, const QElapsedTimer& uhr, qint64 ms)
{
    LDDatensatzZugriff* zugriff = k_.Zugriff;
    if (!zugriff || !zugriff->beginneStapel()) {
        // Without batches each write commits on its own, as typed values do.
        bool gespeichert = false;
        ergebnisse_ << schreibe(von, nullptr, nullptr, gespeichert);
        gespeichert_ = gespeichert_ || gespeichert;
        return von + 1;
    }
    QList<Stand> staende;
    QList<Zeile> fertig;
    QHash<QString, QString> fehlschlaege;
    bool gebrochen = false, gespeichert = false;
    qsizetype ende = von;
    while (ende < bis) {
        staende << sichere(ende);
        Zeile z = schreibe(ende, &fehlschlaege, &gebrochen, gespeichert);
        // The breaking row is neither kept nor counted: `ende` stays on it.
        if (gebrochen)
            break;
        fertig << z;
        ++ende;
        // A batch always holds at least one row, even when the time was already spent.
        if (zugriff->stapelSeiten() >= kStapelSeitenMax || uhr.elapsed() >= ms)
            break;
    }
    // A break discards the batch, restores memory and writes the earlier rows again in fresh
    // batches, then the failing row alone. A batch of rows 0 to 199 breaking at row 57 replays
    // rows 0 to 56, then runs einzeln(57) and returns 58.
    if (gebrochen) {
        zugriff->stapelVerwerfen();
        zuruecksetzen(staende);
        // The rows before the failing one went in before: again, without it.
        for (qsizetype j = von; j < ende && !abgebrochen_;)
            j = stapel(j, ende, uhr, std::numeric_limits<qint64>::max());
        if (!abgebrochen_)
            einzeln(ende);
        return ende + 1;
    }
    try {
        zugriff->stapelAbschliessen();
    } catch (const std::exception& ex) {
        // A failed commit restores memory, marks all rows of the batch as failed and stops the
        // transfer.
        zuruecksetzen(staende);
        commitFehlgeschlagen(von, ende, ExceptionText(ex));
        return ende;
    }
    // Results are added only after the commit, so they describe what is in the file.
    ergebnisse_ += fertig;
    gespeichert_ = gespeichert_ || gespeichert;
    return ende;
}

// Retries one row in its own batch. Each break that notes a new failure place leads to another
// try, with that call reported as failed; a break with no new place ends the row as failed.
void LDImportUebertragung::einzeln(qsizetype i)
{
    // Each try notes at least one more failed place, of which a row has few: this ends.
    QHash<QString, QString> fehlschlaege;
    for (;;) {
        if (!k_.Zugriff->beginneStapel()) {
            bool gespeichert = false;
            ergebnisse_ << schreibe(i, nullptr, nullptr, gespeichert);
            gespeichert_ = gespeichert_ || gespeichert;
            return;
        }
        const QList<Stand> stand{sichere(i)};
        const qsizetype bekannt = fehlschlaege.size();
        bool gebrochen = false, gespeichert = false;
        Zeile z = schreibe(i, &fehlschlaege, &gebrochen, gespeichert);
        if (gebrochen) {
            k_.Zugriff->stapelVerwerfen();
            zuruecksetzen(stand);
            if (fehlschlaege.size() > bekannt)
                continue;
            commitFehlgeschlagen(i, i + 1, QStringLiteral("Schreiben abgebrochen"));
            return;
        }
        try {
            k_.Zugriff->stapelAbschliessen();
        } catch (const std::exception& ex) {
            zuruecksetzen(stand);
            commitFehlgeschlagen(i, i + 1, ExceptionText(ex));
            return;
        }
        ergebnisse_ << z;
        gespeichert_ = gespeichert_ || gespeichert;
        return;
    }
}

// Runs batches until all rows are done or `ms` has passed, with each batch ending at the next
// multiple of stapelZeilen from the current row. Returns true while rows remain.
bool LDImportUebertragung::weiter(int ms)
{
    QElapsedTimer uhr;
    uhr.start();
    while (!fertig()) {
        naechste_ = stapel(naechste_, std::min<qsizetype>(zeilen_.size(), naechste_ + stapelZeilen), uhr, ms);
        if (uhr.elapsed() >= ms)
            break;
    }
    return !fertig();
}

} // namespace wlq
