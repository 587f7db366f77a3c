#pragma once
// Look-ups shared by the main window, the import and several dialogs: school level of a
// year-level code, the absence model, grade <-> points, subject names, the pattern lists
// of the learning section, the remark and competence list files, the grade-grid column
// predicates, the delete confirmation and the part-grade look-ups.
//
// Everything reads the program state (WLQDat) and keeps no state of its own.
#include "core/state/wlqdat.h"

#include <QString>

namespace wlq {

// --- School level of a year-level code ("5".."10", "EF", "Q1", "Q2", "SII-1", ...) -------
// With year levels loaded (a grade file is open) the year-level table decides; without,
// the code itself does (compared case-sensitively; its number as a whole number, 0 if none).
bool IsOberstufe(const QString& jahrgang);
bool IsQPhase(const QString& jahrgang);
bool IsSekI(const QString& jahrgang);
// Absences of this level are kept by the class teacher: the absence model of the level
// (FZS2Modell for upper secondary, else FZS1Modell) is 2.
bool IsFehlstundenKlassenleitung(const QString& jahrgang);
bool IsFehlstundenFachbezogen(const QString& jahrgang);

// Year-level tests on a dictionary (the grade file's EigeneSchule_Jahrgaenge).
// ID of the first level whose ASDJahrgang equals the code without regard to case; -1 when
// none or no dictionary.
int GetJahrgangID(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic);
QString GetSekStufe(int id, const TDictionary<int, tJahrgang>* dic); // '' when unknown
bool IsJahrgangSI(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic);  // SekStufe exactly "SI"
bool IsJahrgangSII(const QString& asdJahrgang, const TDictionary<int, tJahrgang>* dic); // SekStufe contains "SII"

// --- Grades, points, subjects -----------------------------------------------------------
QString GetPunkteZuNote(const QString& notenKrz);  // field 4 of the slNoten line; '' when unknown
QString GetNoteZuPunkte(const QString& punkte);    // grade code of the first line with these points; '' for "--"
QString GetFachBezeichnung(const QString& fachKrz); // field 2 of the slFaecher line
QString QuoteText(const QString& text);            // "text"; '' stays ''

// --- Patterns of the learning section ---------------------------------------------------
// Equal texts match; otherwise a pattern with * or ? matches by wildcard (case-sensitive).
bool MatchesMuster(const QString& text, const QString& muster);
// One pattern of the separated list matches; an empty list never matches.
bool MatchesMusterListe(const QString& text, const QString& musterListe, const QString& sep);
// "x" when the row is fixed by one of the four filter lists of the learning section.
QString CheckLAParaFilter(const QString& jahrgang, const QString& klasse, const QString& fach,
                          const QString& kurs, const tLAPara& para);

// --- List files from the grade server ---------------------------------------------------
// Lines of a list file without empty lines and comment lines (first character ';'), each
// ';' replaced by `del`. The file is read by BOM, else as Windows-1252.
QStringList LoadListeDatei(const QString& fileName, QChar del);
void LoadASVBemListe();                                   // WLQDat.ASVBemFN -> slASVBem
void LoadKompetenzListe(const QString& fileName, int jahrgang); // levels 5..10 only
// The competence list of the level names the subject in its second field (case-sensitive).
bool HasFachKompetenzen(int jahrgang, const QString& fach);

// --- Grade-grid column predicates (indexes of WLQDat.Spalten; -1 = no such column) -------
bool IsFachSpalte(int col);
bool IsNotenSpalte(int col);
bool IsPunkteSpalte(int col);
bool IsFSSpalte(int col);
bool IsuFSSpalte(int col);
bool IsFehlstundenSpalte(int col);
bool IsMSpalte(int col);
bool IsZuwSpalte(int col);
bool IsKompSpalte(int col);
bool IsFBSpalte(int col);
bool IsFixSpalte(int col);
bool IsSortSpalte(int col);
bool IsTLNotenSpalte(int col);
bool IsTLBemSpalte(int col);
bool IsTLSpalte(int col);

// True when deleting may go ahead: at once with LoeschenBestaetigen off, else only for Yes.
bool ConfirmLoeschen(const QString& frage);

// --- Part grades ------------------------------------------------------------------------
QString GetTeilleistungsartName(int artId); // '' when unknown
int GetTeilleistungsartID(int position);    // -1 outside slTLArten
int FindTeilLeistung(int leistungId, int artId); // position in lstTeilLeistungen, -1 when none

} // namespace wlq
