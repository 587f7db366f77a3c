#pragma once
// The report explorer's decisions, free of widgets: the rows of its two grids, the
// selection a print runs on, the checks before printing and the name of a new report file.
#include "core/state/records.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace wlq::report {

// Learning-group grid: columns 1..8 of each row ("#" from 1, the line's fields 1 to 6, the
// line's index in slLerngruppen); column 0 is the check box. No lines give one blank row.
QList<QStringList> LGGridZeilen(const QStringList& slLerngruppen);

// Class-teacher grid: columns 1..11 ("#", Klasse, Name, FS, uFS, AL, NW, ASV, AuE, ZB, ID =
// S_GUID), numbers empty when 0, "X" for a remark that is there; sorted by Klasse, then Name,
// "#" counted after sorting.
QList<QStringList> KLGridZeilen(const TDictionary<QString, TKSchueler>& schueler);

// One grid row as the print sees it: ticked or not, and its key ("ID" column).
struct AuswahlZeile {
    bool markiert = false;
    QString id;
};

// The lines of the ticked rows, top to bottom, whose ID is an index of slLerngruppen.
QStringList LDAuswahl(const QList<AuswahlZeile>& zeilen, const QStringList& slLerngruppen);

// The ticked pupils under keys counted over the ticked rows (a ticked row whose pupil is
// unknown, e.g. the blank row, uses up its number and adds nothing).
TDictionary<int, TKSchueler> KLAuswahl(const QList<AuswahlZeile>& zeilen,
                                       const TDictionary<QString, TKSchueler>& schueler);

// Messages of a print that cannot go ahead ('' when it can).
QString AuswahlFehler(tDruckModus modus, bool nichtsGewaehlt);       // information
QString ReportdateiFehler(const QString& fileName, bool* isError);    // empty name / missing file

// Template and extension of a mode.
QString VorlageName(tDruckModus modus);  // "Lerngruppen_Rpt.Vorlage" / "Klassenleitung_Rpt.Vorlage"
QString ReportEndung(tDruckModus modus); // ".rLG" / ".rKL"
// The chosen name with the mode's extension in place of any other.
QString ReportdateiMitEndung(const QString& chosen, tDruckModus modus);
// The report designer's own settings file: IniPath + program short name + "_RB.INI".
QString DesignerEinstellungenDatei();

// "Vorlagendatei <path> nicht gefunden. ..." for a missing template.
QString VorlageFehltText(const QString& vorlage);

} // namespace wlq::report
