// ui/classteacher: the class teacher's windows - the class data ("Klassenleitung": absences,
// learning-area grades, remarks) and the support measures ("Fördermaßnahmen").
#pragma once
// The decisions of the class-teacher window as plain functions: which cell may be edited,
// the two-digit quick entry, the checks of typed values, the remark columns and the hints.
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// Real columns of the class-teacher grid.
enum KLSpalte { klNr = 0, klKlasse, klName, klFS, klUFS, klAL, klNW, klASV, klAuE, klZB, klJg, klID, klSpaltenZahl };

QStringList KLSpaltenTitel();
// The Kopfnoten column a grid column writes ('' for the others).
QString KLKopfnotenFeld(int spalte);

// Whether a cell may be edited in the grid: never while the grade file is read-only
// (NoEdit.RO); "AL" and "NW" always else; "FS" and "uFS" only when absences are not locked
// (NoEdit.FZ) and the class teacher keeps the absences of the row's year level.
bool KLDarfBearbeiten(int spalte, const QString& jahrgang);

// Two-digit quick entry in "AL"/"NW" ("23": 2 here, 3 one row down). Every edit change
// starts it afresh, so a state from an earlier edit never reaches another one.
struct KLSchnellEingabe {
    bool aktiv = false; // a quick entry is being split
    int zeile = -1;     // real row that received it
    QString v1, v2;
    // The editor text changed: true when it is a quick entry (then v1/v2/zeile are set).
    bool Aenderung(int zeile, const QString& text);
    // The first digit, once, when `zeile` is the row of the quick entry (the state ends).
    bool Nimm(int zeile, QString& wert);
    void Reset() { *this = KLSchnellEingabe(); }
};

// The result of checking a typed value: accepted (with the value to store and show) or
// refused with the balloon's title and text.
struct KLPruefung {
    bool ok = false;
    QString wert;
    QString titel;
    QString text;
};

// "Ungültige Eingabe: '<value>'" (single quotes inside doubled).
QString KLBalloonTitel(const QString& wert);

// "FS"/"uFS": whole numbers from 0 only ('' counts as 0), FS >= uFS, FS at most 9999; the
// other absence number comes from the row (its empty cell counts as 0).
KLPruefung PruefeFehlstunden(int spalte, const QString& wert, const QString& fsZelle, const QString& ufsZelle);

// "AL"/"NW": '' passes; a grade of the catalogue `noten` (lines "code<FeldTrenner>..."),
// exactly or as the beginning of a code, any case, becomes that code; else `auswahl` (the
// pick list, preset with the value) may choose a line, whose code is taken; no choice
// refuses. Only the whole grades 1 to 6 can be stored (the file keeps numbers), so a code
// with a tendency ("2+") is refused as well.
KLPruefung PruefeBereichsnote(const QString& wert, const QStringList& noten,
                              const std::function<bool(const QString& vorgabe, QString& zeile)>& auswahl);

// The lines of the catalogue `noten` that "AL"/"NW" can store: the whole grades 1 to 6 (the
// pick list of these cells offers nothing it would then refuse).
QStringList KLBereichsnotenListe(const QStringList& noten);

// The remark columns: text field of the pupil, phrase group, label of the editor, field
// written and the label of the deletion's log line.
struct KLBemerkungSpalte {
    QString gruppe;
    QString label;
    QString feld;
    QString loeschLabel;
};
// nullptr for a column that is no remark column.
const KLBemerkungSpalte* KLBemerkung(int spalte);

// The hint of a cell: `datenzeile` false for no row (the whole grid's hint then).
QString KLHinweis(int spalte, bool datenzeile, const QString& name, const QString& zelle, const QString& bemerkung);

} // namespace wlq
