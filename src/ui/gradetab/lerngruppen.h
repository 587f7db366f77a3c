#pragma once
// Learning groups and the grade distribution, free of widgets.
//
// A learning group is a course (by course number), a course without number of the types
// "AGGT"/"ZUV" (by course name), another course without number (by year group and course
// name), or a class-and-subject without course. Each group is one line of slLerngruppen:
//   classes — subject — course types — course — course number — subject sort key —
// every field followed by FeldTrenner; classes and course types are comma lists.
// There is no limit on the number of groups: every row of every group counts.
#include "core/state/records.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace wlq {

// The cells of one grade-grid row that decide its group (trimmed texts).
struct LGZeile {
    QString klasse;
    QString fach;
    QString art;
    QString kurs;
    QString nr;   // course number, "-1" = none
    QString jg;   // year group
    QString sort; // subject sort key
    QString note; // grade code (only for the distribution)
};

// Builds the sorted lines of slLerngruppen from all rows (hidden ones too).
QStringList BuildLerngruppen(const QList<LGZeile>& zeilen);

// The fields 1..6 of a line (trimmed).
struct LGFelder {
    QString klassen, fach, art, kurs, nr, sort;
};
LGFelder LerngruppenFelder(const QString& line);

// Distribution of the shown rows over the groups (one entry per line, in order) and overall.
// A row counts in the first group it matches; rows of no group count nowhere. Codes whose
// first character is no grade 1..6 (e.g. "E1") count as graded but in no grade value.
struct NotenverteilungErgebnis {
    tNotenverteilung gesamt;            // GAnzahl stays 0
    QList<tNotenverteilung> gruppen;    // JG, FA, Art, KU, KI from the line
};
NotenverteilungErgebnis CalcNotenverteilung(const QStringList& lerngruppen, const QList<LGZeile>& gezeigt);

// The same distribution kept current row by row: counted once from the shown rows, then a
// new grade of one row moves only that row's contribution, so a grade write does not look
// at every row again.
class NotenZaehlung {
public:
    // Counts `gezeigt`; zeilen[i] names the row of gezeigt[i] (the grid's real row).
    void zaehle(const QStringList& lerngruppen, const QList<LGZeile>& gezeigt, const QList<int>& zeilen);
    // The same for the rows `zeilen` (real rows, in shown order) of `alle` (by real row).
    void zaehleZeilen(const QStringList& lerngruppen, const QList<LGZeile>& alle, const QList<int>& zeilen);
    // The grade code of a counted row is now `note`. Returns the index of the group that
    // changed; -1 when the row counts in no group or was not counted (not shown).
    int aendere(int zeile, const QString& note);
    const NotenverteilungErgebnis& ergebnis() const { return r_; }

private:
    template <typename Zeile>
    void zaehleMit(const QStringList& lerngruppen, qsizetype anzahl, const Zeile& zeile, const QList<int>& zeilen);
    NotenverteilungErgebnis r_;
    QHash<int, QPair<int, QString>> gezaehlt_; // row -> its group and the grade code counted
};
double NotenSchnitt(const tNotenverteilung& v); // 0 without grades
// The average as shown: two decimals, decimal comma ("2,50"); "0,00" for 0.
QString SchnittText(double schnitt);
QString NotenverteilungTitel(const tNotenverteilung& v); // "Notenverteilung (Schnitt: x,xx)"

// The count axis of the distribution chart for the largest count: whole numbers from 0, one
// tick per count up to 10, above that about five ticks on "nice" steps (1, 2 or 5 times a power
// of ten), the range widened to the next step. Computed here so the chart sets its axis once:
// each range change of a chart axis lays out the whole chart again.
// `hoechstensStriche` is how many labelled ticks the axis' height holds (at least 2): where
// fewer fit, the step grows to the next nice whole number that needs no more.
struct VerteilungsAchse {
    int max = 1;
    int ticks = 2;
    bool operator==(const VerteilungsAchse&) const = default;
};
VerteilungsAchse VerteilungsAchseFuer(int groessteAnzahl, int hoechstensStriche = 1 << 20);
// How many labelled ticks an axis of that height holds with labels of that line height
// (each label with half a line of room around it); at least 2.
int StricheFuerHoehe(double hoehe, int zeilenhoehe);

} // namespace wlq
