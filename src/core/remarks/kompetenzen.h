#pragma once
// Competence lines and their levels.
//
// A competence line holds the fields of one line of a competence list joined by the
// separator KDel ("|"): field 2 the subject, field 3 the competence. An assessed line ends
// with KDel, "KN:", the step (1 "sicher", 2 "recht gut", 3 "unsicher", 4 "noch nicht"),
// ":" and the value ("X", "1", "2" or "3"). The grade file keeps a row's lines joined by
// CR LF in the column Lernentw.
#include <QChar>
#include <QString>
#include <QStringList>

namespace wlq {

// The four values a step cell takes, each "value — meaning" (the pick list "Kompetenzangaben").
QStringList KompetenzWerte();
// The meaning of step 1..4 ("Kompetenzstufe: ..."), '' for others.
QString KompetenzStufeHinweis(int stufe);

// A line without any level suffix: cut before the first KDel + "KN:" (a broken suffix
// without ":" goes too, so a new level never makes a second suffix).
QString KompetenzOhneStufe(const QString& zeile, QChar kDel);
// The bare line with the level: step 1..4 and a non-empty value add the suffix; otherwise
// the bare line alone.
QString KompetenzZeile(const QString& zeile, int stufe, const QString& wert, QChar kDel);

// One competence as the editor holds it.
struct KompetenzEintrag {
    QString zeile;       // the line without its level suffix
    QStringList stufen;  // four cells: the value under "sicher" .. "noch nicht"
    bool operator==(const KompetenzEintrag&) const = default;
};
// The lines as the competence window saves them, in the order of `eintraege` (the order
// in which the lines were handed in): each bare line with the suffix of its last filled
// step cell.
QStringList KompetenzZeilenBauen(const QList<KompetenzEintrag>& eintraege, QChar kDel);

// Checks a typed step value: trimmed and upper-cased; true for '', "1", "2", "3" and "X"
// (the value then is what is stored), false when it must be chosen from the pick list.
bool KompetenzWertGueltig(QString& wert);

} // namespace wlq
