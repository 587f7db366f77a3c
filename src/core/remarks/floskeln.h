// core/remarks: the texts a teacher writes about a pupil - phrase abbreviations and
// placeholders, the phrase catalogue's filter and settings, the remark counter, the
// competence lines with their levels and the grade palette's allowed grades.
#pragma once
// Phrases and placeholders of remarks.
//
// A remark is typed with phrase abbreviations ("#A1", or "#"A 1"" with blanks inside
// double quotes) and placeholders between two "$" ("$Vorname$", "$ersie$", ...).
// ExpandFloskeln replaces each abbreviation by its phrase text (asking the teacher when
// several phrases fit), then ReplaceSchuelerPlaceholders fills in the pupil's data and
// the words that depend on the pupil's sex. Gender groups "&male%female&" pick one form.
//
// Phrase lines (WLQDat.slFloskeln) hold the fields abbreviation, text, group, subject,
// level and year level joined by FeldTrenner; group lines (slFloskelgruppen) code,
// name, main group and colour number.
#include "core/state/records.h"
#include "core/state/wlqdat.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// ---- Placeholders ------------------------------------------------------------------------

// Sex code of a male pupil; every other code takes the female forms.
constexpr int kGeschlechtMaennlich = 3;

// Fills in the placeholders: a blank before a placeholder that sticks to the word before
// it (not before the word endings "$EIn$" and "$weibl$"), the first name (with
// `vornameMehrfachVermeiden` only its first mention, later ones become "er"/"Er" or
// "sie"/"Sie"), the table of pupil fields and gendered words, then the gender groups.
QString ReplaceSchuelerPlaceholders(const QString& text, const tKaltorSchueler& schueler,
                                    bool vornameMehrfachVermeiden);

// Resolves every well-formed gender group "&male%female&" (no blank just inside an "&",
// exactly one "%"): the male form for sex code 3, the female form for every other code.
// Other "&" stay as typed ("Kunst & Musik").
QString ResolveGenderGroups(const QString& text, int geschlecht);

// ---- Phrases -----------------------------------------------------------------------------

// How the teacher picks among several phrase lines: the lines, the caption "Floskel wählen",
// the abbreviation as preset and the column titles; the index of the chosen line, -1 when
// cancelled. The window layer installs the selection window; without one nothing is chosen.
using FloskelAuswahlFn = std::function<int(const QStringList& zeilen, const QString& caption,
                                           const QString& vorgabe, const QString& spaltenTitel)>;
// Installs the choice; returns the one installed before.
FloskelAuswahlFn SetFloskelAuswahl(FloskelAuswahlFn fn);

// The phrase text for an abbreviation (without "#"; a leading double quote means the text
// between the first two double quotes): the lines containing it anywhere (any case); one
// line gives its text, several are offered for choice, none gives ''.
QString SelectFloskel(const QString& kuerzel, const QStringList& floskeln);

// The abbreviations of a text in the order they are written: each "#" starts one; word
// characters follow, or anything inside double quotes (a closing quote ends it).
QStringList FloskelKuerzel(const QString& text);

// Replaces each "#abbreviation" by its phrase (the line whose first field is
// "#abbreviation", any case, else SelectFloskel), then the placeholders.
QString ExpandFloskeln(const QString& text, const tKaltorSchueler& schueler, const QStringList& floskeln,
                       bool vornameMehrfachVermeiden);

// ---- Phrase groups and the phrase filter ---------------------------------------------------

// The group codes of a stored group filter ("ASV,FACH,"), without "[" and "]", trimmed,
// empty items left out.
QStringList FloskelGruppenListe(const QString& fgFilter);
// The stored form: each code followed by ",".
QString FloskelGruppenText(const QStringList& gruppen);
// True when `gruppe` is one of the items (any case, whole items only).
bool EnthaeltGruppe(const QStringList& gruppen, const QString& gruppe);
// The group filter to store after the editor: the tags, without the caller's extra group
// (any case, whole items only, so "ASV" never touches "BASV").
QString FloskelGruppenSpeichern(const QStringList& tags, const QString& extraGruppe);

// The alternatives of the group condition: the tags without `weg` (any case), then `dazu`
// unless it already is one of them.
QStringList FloskelGruppenBedingung(const QStringList& tags, const QString& weg, const QString& dazu);

// What the phrase grid shows.
struct FloskelFilter {
    QStringList gruppen; // empty: every group
    QString fach;        // empty: every subject
    QString jahrgang;    // empty: every year level
};
// A phrase line passes: its group is one of the alternatives, its subject and year level
// equal the filter's where set (all without regard to case).
bool FloskelPasst(const QString& floskelZeile, const FloskelFilter& filter);

// Colour of a group (field 4 of its line as a Windows colour number); white when the
// group is unknown or the number is below 1.
QColor GetFloskelGruppeFarbe(const QString& gruppe, const QStringList& floskelgruppen);

// ---- Character counter -------------------------------------------------------------------

// A text's length as stored: every line break counts as two characters (CR LF).
int ZeichenZahl(const QString& text);

struct ZeichenAnzeige {
    QString text;
    QColor hintergrund; // invalid: none
    QColor schrift;
};
// "n Zeichen (max. m)" on light green while n < m, on red with white text from m on;
// without a maximum (m <= 0) "n Zeichen" in black.
ZeichenAnzeige ZeichenZahlAnzeige(int n, int maxZeichen);

// Line breaks in the stored form (CR LF), whatever the text holds (LF, CR or CR LF).
QString MitCRLF(const QString& text);
// Line breaks as LF for editing.
QString MitLF(const QString& text);

} // namespace wlq
