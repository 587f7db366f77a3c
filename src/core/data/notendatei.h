#pragma once
// The grade file of the current learning section: names and patterns, the search in the
// grade folder with the choice "Notendatei wählen", status and section texts, pupil
// look-ups in the grade data, list intersection, the filter record, row colours and the
// busy flag.
//
// File names: grade files "<teacher id>_<year>_<section>*.rzt" and class-overview files
// "<teacher id>*_<year>_<section>*.kd" in NotenPath. Names are matched without regard to
// case but kept exactly as found on disk (the file system is case-sensitive).
#include "core/state/wlqdat.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// "_<year>_<section>"; as mask "*_<year>_<section>*.rzt".
QString GetLernabschnittsKennung(bool alsMaske);

// Full paths of the class-overview files of the current section; true when any.
bool FindKlassenUebersichten(QStringList& list, const QString& kuerzel);
bool HasKlassenUebersichten(const QString& kuerzel);

// Names (without folder) of the teacher's grade files of the current section. With
// `melden`, no file at all is reported in a task dialog.
bool FindNotendateien(QStringList& list, bool melden);
bool HasNotendateien(bool melden);

// Picks a grade file: none -> false; one -> taken without asking; several -> the teacher
// chooses in "Notendatei wählen". `fileName` gets NotenPath + the name as found on disk.
bool SelectNotendatei(QString& fileName, bool melden);

// The selection dialog used for several grade files: title, column titles ("a;b;c"),
// rows; true with `chosen` set when the teacher picked one. The window layer installs
// the real dialog; tests install a scripted one. Without one, nothing can be chosen.
using AuswahlListeFn = std::function<bool(const QString& title, const QString& spalten,
                                          const QStringList& zeilen, QString& chosen)>;
// Returns the one installed before.
AuswahlListeFn SetAuswahlListeDialog(AuswahlListeFn fn);

QString GetNotendateiInfo();
// Part of the file name (without folder) before the first "_"; '' without "_".
QString GetLehrkraftkennung(const QString& fileName);
bool MatchesLernabschnitt(const QString& fileName);

QString GetSchuljahrText();
QString GetAbschnittText();
QString GetLernabschnittText();
QString GetZeitfensterBeginnText(const tZeitFenster& zf);
QString GetZeitfensterEndeText(const tZeitFenster& zf);

// Pupil look-ups; each clears `out` first and answers false when not found.
bool GetKSchueler(const QString& sGuid, tKaltorSchueler& out);
bool GetLSchueler(int schuelerId, TLSchueler& out);
bool GetLeistungSchueler(int index, tKaltorSchueler& out);

// The items of `ordnung` (in its order) that are also items of `liste` (any case), each
// followed by `sep`. Both texts follow the list convention: a missing final separator
// counts as present. An empty `ordnung` returns `liste` unchanged.
QString IntersectListe(const QString& ordnung, const QString& liste, QChar sep);

void InitLDFilter(tLDFilter& filter);
void FreeLDFilter(tLDFilter& filter);
void ClearLDFilter(tLDFilter& filter);

// Background of a grid cell: data rows (row > 0) neither fixed nor focused alternate
// white and ZeilenwechselFarbe; every other cell keeps `farbe`.
TColor GetZeilenFarbe(int row, bool fixedOrFocused, TColor farbe);

void BeginDatenverarbeitung();
void EndDatenverarbeitung();
void ResetDatenverarbeitung();

} // namespace wlq
