#pragma once
// The data of the program's forms: seven pipelines that answer every field of a learning-
// group or class-teacher layout from the grade rows, part grades and class-teacher pupils
// in memory (never from the database), for the learning groups or pupils chosen for one
// print. Their names and fields are what every layout a school designs refers to.
//
//   pipeline                      learning-group mode     class-teacher mode     master
//   ppPLLDLerngruppen             Lerngruppen             LDLerngruppen          -
//   ppPLLDLerngruppenSchueler     LerngruppenSchueler     LDLerngruppenSchueler  ppPLLDLerngruppen
//   ppPLLDSchuelerLeistungen      SchuelerLeistungen      (invisible)            ppPLLDLerngruppenSchueler
//   ppPLLeistungenTeilLeistungen  LeistungenTeilLeistungen (invisible)           ppPLLDSchuelerLeistungen
//   ppPLKLLerngruppen             KLLerngruppen (invis.)  Lerngruppen            -
//   ppPLKLLerngruppenSchueler     KLLerngruppenSchueler   LerngruppenSchueler    ppPLKLLerngruppen
//   ppPLKLSchuelerAbschnittsdaten SchuelerAbschnittsdaten SchuelerAbschnittsdaten ppPLKLLerngruppenSchueler
// The pipelines of the mode not printed are invisible and carry the second names.
#include "core/state/records.h"
#include "core/report/pipeline.h"

#include <QList>
#include <QStringList>

namespace wlq::report {

struct ReportLayout;

// Does a grade row belong to a learning group (fields 1, 2, 4 and 5 of its line)? With a
// course number (not -1) exactly the rows of that course; else by subject and course name
// and, for a course of the types "AGGT"/"ZUV" (whose first field lists its classes), a class
// of that list; for another course its year group; without a course its class.
bool IsLeistungInLerngruppe(const QString& klassen, const QString& fach, const QString& kurs, qint64 kursNr,
                            const tLeistung& row);

// The grade distribution of a group's rows: GAnzahl rows, NAnzahl rows with a grade, the
// count per grade 1..6 from the first character (after an "E" the second: "E3" counts as 3),
// Schnitt the average over the grades 1..6 (0 without any).
tNotenverteilung BestimmeNotenverteilung(const QList<tLeistung>& rows);

// "2021/22" for 2021: the year, "/", year - 1999.
QString SchuljahrText(int jahr);

class DruckDaten {
public:
    DruckDaten();
    DruckDaten(const DruckDaten&) = delete;
    DruckDaten& operator=(const DruckDaten&) = delete;

    // The selection of one print (the explorer fills these from its grids).
    QStringList slLDLerngruppenAuswahl;                  // lines of slLerngruppen
    TDictionary<int, TKSchueler> dicKLSchuelerLeistung;  // chosen pupils, keys 1, 2, 3 ...

    // Filled while printing, on record changes.
    TDictionary<int, tLeistung> dicLDSchuelerLeistung;        // rows of the current group
    TDictionary<int, tTeilLeistung> dicLDSchuelerTeilLeistung; // part grades of the current row
    tNotenverteilung NV;

    tDruckModus ReportModus = dmLeistungsdaten;
    bool MitSubReports = false;

    // Names, masters, visibility and first record counts for a mode.
    void PipeLineSetup(tDruckModus modus);
    // MitSubReports := a sub-report of the layout is listed as "...: LerngruppenSchueler".
    void DataPipeLinesUsage(const ReportLayout& layout);

    PipelineSet& pipelines() { return set_; }
    // The pipeline a layout of the current mode runs over ("Lerngruppen" of the mode).
    DataPipeline* mainPipeline() const;

    DataPipeline* ppPLLDLerngruppen;
    DataPipeline* ppPLLDLerngruppenSchueler;
    DataPipeline* ppPLLDSchuelerLeistungen;
    DataPipeline* ppPLLeistungenTeilLeistungen;
    DataPipeline* ppPLKLLerngruppen;
    DataPipeline* ppPLKLLerngruppenSchueler;
    DataPipeline* ppPLKLSchuelerAbschnittsdaten;

private:
    PipelineSet set_;

    void ldLerngruppenRecord(int record);
    void ldSchuelerLeistungenRecord(int record);
    void klLerngruppenRecord(int record);
};

} // namespace wlq::report
