/*
 * Defines the one program-state record WLQDat and the program-wide variables declared beside it,
 * and copies all of them into or out of one ProgramWideState value. The save list and the restore
 * body name the same fifteen values in the struct's field order, so a new variable must go into
 * the struct, the save list and the restore body alike.
 */
#include "core/state/wlqdat.h"

namespace wlq {

TWLQDat WLQDat;

tFormular TempFormular;
bool VerarbeitungAktiv = false;
QString LetzteAuswahl;
QString ServerDateiDatum;
QString ServerDateiDatum2;
int GespeicherterCursor = 0;
tExportFormat ExportFormat;
QStringList TabellenListe;
tKaltorSchueler AktuellerSchueler;
tIconDat IconDat;
tModulStartParameter ModulStartParameter;
QString IniSchluessel;
QString UpdateSchluessel;
QStringList Programmargumente;

ProgramWideState SaveProgramWideState()
{
    // The braces fill ProgramWideState's fields in declaration order, so this order must match the
    // struct exactly; swapping two entries of the same type, such as the two date texts, would
    // still compile and silently exchange them.
    return {WLQDat,           TempFormular, VerarbeitungAktiv,  LetzteAuswahl,
            ServerDateiDatum, ServerDateiDatum2, GespeicherterCursor, ExportFormat,
            TabellenListe,    AktuellerSchueler, IconDat,           ModulStartParameter,
            IniSchluessel,    UpdateSchluessel,  Programmargumente};
}

void RestoreProgramWideState(const ProgramWideState& state)
{
    // Plain member-wise assignment of every value taken by SaveProgramWideState, so a restore
    // undoes all changes made to these globals since the save.
    WLQDat = state.dat;
    TempFormular = state.tempFormular;
    VerarbeitungAktiv = state.verarbeitungAktiv;
    LetzteAuswahl = state.letzteAuswahl;
    ServerDateiDatum = state.serverDateiDatum;
    ServerDateiDatum2 = state.serverDateiDatum2;
    GespeicherterCursor = state.gespeicherterCursor;
    ExportFormat = state.exportFormat;
    TabellenListe = state.tabellenListe;
    AktuellerSchueler = state.aktuellerSchueler;
    IconDat = state.iconDat;
    ModulStartParameter = state.modulStartParameter;
    IniSchluessel = state.iniSchluessel;
    UpdateSchluessel = state.updateSchluessel;
    Programmargumente = state.programmargumente;
}

} // namespace wlq
