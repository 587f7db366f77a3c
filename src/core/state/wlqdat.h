// core/state: the program's state - the one state record WLQDat with the program-wide
// variables, the value records it is made of, and the command line that fills it at start.
#pragma once
// The one program-state record and the program-wide variables beside it.
//
// WLQDat holds the teacher's identity and passwords, every folder and file name, the
// current learning section, the stored geometry of every window, the display and edit
// switches, the grade grid's column map and filter, the catalogue lists of the open grade
// file, the grade data in memory, the grade-server connection data, the grade file's user
// row and the mode flags. Every module reads and writes its fields directly.
//
// Start values: a freshly constructed TWLQDat is all zero/empty except the few fields set
// at program load (OnlineModus, WLQModus, the ZIP parameters of RZTFileModus, KDel, ADel).
// The defaults of the display switches, colours, font and window geometry are the
// settings reader's, applied when the settings file is read (also when it cannot be read,
// see settings.h).

#include "core/state/records.h"

#include <QChar>
#include <QString>
#include <QStringList>

namespace wlq {

using TColor = quint32; // Windows colour number $00BBGGRR (red in the low byte)

struct TWLQDat {
    // Identity and passwords (the settings file's copies).
    QString PGPPassphrase;
    QString DVKPassword;
    QString ALTPassword;
    QString DVKKuerzel; // compared case-insensitively with the connection file's id

    // Teacher.
    tLehrer Lehrer;

    // Files and folders; every folder text ends with a path separator.
    QString NotenDateiFN; // full path of the current grade file, '' while none is chosen
    QString LADatenFN;
    tLAPara LAPara;
    QString PubKeySchuleFN;
    QString ASVBemFN;
    TRangeArray<QString, 5, 10> KompFN;
    QString LProtFN;
    QString WLQPath;
    QString SVPath;
    QString NVPath;
    QString TempPath;
    QString NotenPath;
    QString IniPath;
    QString ProtPath;
    QString KeyPath;
    QString HelpPath;
    QString ArchivPath;
    QString ReportPath;
    QString VorlagenPath;
    QString StartBN;
    QString StartPW;

    // Grid columns.
    QString sBenSichtbareLDSpalten;

    // Window records.
    tFormular Formularfenster;
    tFormular VorschauFenster;
    tFormular KaltorMemoFenster;
    tFormular ASVBemFenster;    // serves no window
    tFormular KlaASVBemFenster; // serves no window
    tFormular KompetenzFenster;
    tFormular AuswahlFenster;
    tFormular LogFenster;
    tFormular LAParaFenster;
    tFormular KlassenArbeitenFenster;
    tFormular ZentralePruefungenFenster;
    tFormular KlassenUebersichtFenster;
    tFormular FoerderMassnahmenFenster;
    tFormular TeilleistungsFenster; // serves no window
    tFormular NotenEingabeHilfeFenster;
    tFormular LDImportFenster;
    tFormular ExplorerdruckFenster;
    tFormular ReportExplorerfenster;
    tFormular LDImpSZFenster;

    // Reports and appearance.
    QString LDReportDateiFN;
    QString KLReportDateiFN;
    int IconSet = 0;
    int HelpModus = 0; // 0 local help file, 1 online help
    int Design = 0;    // -1 = default design (the settings reader's default)
    QString BildschirmFont;
    TColor ZeilenwechselFarbe = 0;
    TColor MarkierungsbalkenFarbe = 0;
    tFloskelEinstellung FloskelEinstellung;

    // Filter and column map.
    tLDFilter LDFilter;
    tSpalten Spalten;

    // Catalogue lists of the open grade file.
    QStringList slFaecher;
    QStringList slFloskeln;
    QStringList slFloskelgruppen;
    TRangeArray<QStringList, 5, 10> slKompetenzen;
    QStringList slASVBem;
    QStringList slNoten;
    QStringList slNoten2;
    QStringList slPunkte;
    QStringList slTLArten;
    QStringList slZuw;
    QStringList slLerngruppen;

    // Grade distribution.
    tNotenverteilung NotenVerteilung;
    tLGVerteilung LGVerteilung;

    // Separators inside competence and remark-catalogue lines.
    QChar KDel = u'|';
    QChar ADel = u'|';

    // Grade data in memory.
    TLeistungComparer cmpLeistung;
    QList<tLeistung> lstLeistungen; // sorted with cmpLeistung after reading
    TTeilLeistungComparer cmpTeilLeistung;
    QList<tTeilLeistung> lstTeilLeistungen; // sorted with cmpTeilLeistung after reading
    TDictionary<int, tZPLeistung> dicZPLeistungen; // by ID
    tFTPVD FTPVD;
    TDictionary<QString, TKSchueler> dicKSchueler; // by S_GUID; a second row is an error
    TDictionary<int, TLSchueler> dicLSchueler;     // by Schueler_ID
    TDictionary<int, tJahrgang> dicJahrgaenge;     // by ID
    TKlassenUebersichtsdaten KUeD;
    TRZTUserDat RZTUserDat;

    // Display and edit switches (settings section "Allgemein").
    bool PunktSpalteAnzeigen = false;
    bool FSSpaltenAnzeigen = false;
    bool ZuwSpalteAnzeigen = false;
    bool FixSpalteAnzeigen = false;
    bool MSpalteAnzeigen = false;
    bool KompSpalteAnzeigen = false;
    bool ASVBemSpalteAnZeigen = false; // carries no behaviour
    bool FachBemSpalteAnzeigen = false;
    bool KursArtSpalteAnzeigen = false;
    bool KursSpalteAnzeigen = false;
    int FontSize = 0;
    TColor NotenHGFarbe = 0;
    bool TLSpaltenAnzeigen = false;
    bool TLBemSpaltenAnzeigen = false;
    bool TLS2PunkteModus = false;
    bool TLSpaltenAusblenden = false;
    TColor TLSperrFarbe = 0;
    bool AOSFZdLAnzeigen = false;
    bool KaltorSortierungAnzeigen = false;
    bool LBNotenAnzeigen = false;
    bool FixierteNichtAnzeigen = false;
    bool LoeschenBestaetigen = false;
    bool NotenSchnellEingeben = false;
    bool NotenEingabeHilfe = false;
    bool NotenEingabeHilfePkte = false;
    bool AktionsLogZeigen = false;
    bool EnterGleichTab = false;
    bool NotenCheck = false;
    bool RZT_LD_Open = false;
    QString TLSAuswahl;
    bool ZeigeSuchdialoge = false;
    bool ZeigeLerngruppen = false;
    bool ZeigeNotenDiagramm = false;
    int NotenDiagrammArt = 0;
    bool FTPCanAppend = false;

    // Modes and state.
    bool OnlineModus = true;
    bool WLQModus = true;  // grade files protected with OpenPGP at rest
    bool RZTModus = false;
    QString RZT_StartFN;   // carries no behaviour
    tRZTFileModus RZTFileModus{QString(), QString(), false, tZipWriterPara{QString(), 8, 6, false}};
    bool IsOpenDBRZT = false;
    TLDImportPara LDImportPara;
};

// The one program-state record.
extern TWLQDat WLQDat;

// Program-wide variables. They are initialised with the other globals of this library:
// do not read them from static initialisers of other files.
// The separators FeldTrenner and ListenTrenner are declared with the records (records.h).
extern tFormular TempFormular;     // scratch copy of a window record while a window applies it
extern bool VerarbeitungAktiv;     // busy flag: data are being processed
extern QString LetzteAuswahl;      // value last chosen in a main-window pick list
extern QString ServerDateiDatum;   // date-time texts of remote files (remote file checks)
extern QString ServerDateiDatum2;
extern int GespeicherterCursor;    // cursor saved by the hourglass routines
extern tExportFormat ExportFormat; // last export format and file
extern QStringList TabellenListe;  // table names of the open grade database
extern tKaltorSchueler AktuellerSchueler; // pupil whose data fill remark placeholders
extern tIconDat IconDat;           // state of the icon database
extern tModulStartParameter ModulStartParameter; // never filled: every field empty

// Keys of the encrypted ini files and of the update package. Both start empty; the key
// configuration fills them once at program start, before any encrypted file is read.
// Every reader and writer of the encrypted ini files uses IniSchluessel.
extern QString IniSchluessel;
extern QString UpdateSchluessel;

// The process's arguments as the program took them at its start (UebernimmArgumente,
// commandline.h), before the password among them was overwritten; empty until then.
extern QStringList Programmargumente;

// WLQDat and every program-wide variable above that can change, as one value. Tests take
// one before their first case and put it back after each (tests/support/programstate.h),
// so no case sees what an earlier one left. A new program-wide variable belongs in here too.
struct ProgramWideState {
    TWLQDat dat;
    tFormular tempFormular;
    bool verarbeitungAktiv = false;
    QString letzteAuswahl;
    QString serverDateiDatum;
    QString serverDateiDatum2;
    int gespeicherterCursor = 0;
    tExportFormat exportFormat;
    QStringList tabellenListe;
    tKaltorSchueler aktuellerSchueler;
    tIconDat iconDat;
    tModulStartParameter modulStartParameter;
    QString iniSchluessel;
    QString updateSchluessel;
    QStringList programmargumente;
};
ProgramWideState SaveProgramWideState();
void RestoreProgramWideState(const ProgramWideState& state);

} // namespace wlq
