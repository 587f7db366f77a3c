// ui/gradetab: the grade tab - its grids and chart, columns, cell editing and validation,
// learning groups, grid keys and the write-back of edits.
#pragma once
// The grade tab: the grade grid, the learning-group grid and the grade-distribution chart.
//
// The widget shows WLQDat.lstLeistungen (one grid row per record; the hidden "ID" column
// holds the record's index, so sorting, filtering, hidden rows and moved columns never
// break the link between a row and its record), lets the teacher edit the editable
// columns, checks every value when its cell is left and hands accepted values to the
// write-back functions at once. A refused or failed write leaves the stored value in the
// cell.
//
// Grid rows here are the grid component's real rows (0-based, no title row).
//
// What the widget needs from the rest of the program (level tests, grade <-> points, the
// pick list, the writes) comes in through LDUmgebung, so the main window wires the real
// services and tests wire their own.
#include "core/state/records.h"
#include "ui/gradetab/celledit.h"
#include "ui/gradetab/ldfilter.h"
#include "ui/gradetab/lerngruppen.h"
#include "ui/gradetab/spaltenops.h"
#include "widgets/grid/grid.h"

#include <QHash>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QBarCategoryAxis;
class QChart;
class QValueAxis;
class QChartView;
class QBarSeries;
class QPieSeries;
class QStackedBarSeries;
class QGroupBox;
class QPlainTextEdit;
class QSplitter;
class QPushButton;

namespace wlq {

class LDDatensatzZugriff;
class TdmWLQ;
struct GridKeyOps;
struct GridKeyZelle;

// How a key ends an edit in the grade grid, which advances down the column: +1 the next
// shown row (Tab; Enter when `enterGleichTab`), -1 the one above (Shift+Tab), 0 stay
// (Enter otherwise); nothing for every other key.
std::optional<int> LDWeiterSchritt(int key, Qt::KeyboardModifiers mods, bool enterGleichTab);

struct LDUmgebung {
    std::function<QString(const QString&)> punkteZuNote;  // points of a grade code
    std::function<QString(const QString&)> noteZuPunkte;  // grade code of points
    std::function<bool(const QString& jg)> isSekI;
    std::function<bool(const QString& jg)> isOberstufe;
    std::function<bool(const QString& jg)> isQPhase;
    std::function<bool(const QString& jg)> fehlstundenFachbezogen;
    // "x" when the row is fixed by the learning section's filter lists.
    std::function<QString(const tLeistung&)> fixMarke;
    std::function<bool(int jahrgang, const QString& fach)> hasFachKompetenzen;
    std::function<QString(const QString& fach)> fachBezeichnung;
    // The pick list; '' when nothing was chosen. Default: the program's selection dialog.
    std::function<QString(const AuswahlListe&, const QString& vorgabe)> auswahl;
    std::function<void()> beep; // default: QApplication::beep
    // Writes one field of the row's grade record; on success `gegenwert` is the counterpart
    // (points for a grade, grade for points) as the record now holds it.
    std::function<bool(const QString& feld, const QString& wert, int zeile, QString& gegenwert)> speichereLD;
    // Writes one field of the row's part grade of the column's kind.
    std::function<bool(const QString& feld, const QString& wert, int zeile, int spalte)> speichereTL;
    // After a file's lists are loaded: which of the file-dependent ribbon buttons to show
    // (class teacher: the head-grade table has rows; support measures: the file has that
    // table; central exams: the file has such grades). Unset: nothing to show or hide.
    std::function<void(bool klassenLeitung, bool foerdern, bool zentralePruefungen)> knoepfeZeigen;

    // Filter and column choice (defaults: the filter dialog and the selection window).
    std::function<bool(tLDFilter& filter)> filterDialog;
    // The learning group to filter by: its index in `lerngruppen`, -1 when none is chosen.
    std::function<int(const QStringList& lerngruppen)> lerngruppeWaehlen;
    // Multiple choice of columns by their shown names with `vorgabe` ticked; the ticked
    // indexes into `namen`. False when cancelled.
    std::function<bool(const QStringList& namen, const QList<int>& vorgabe, QList<int>& gewaehlt)> spaltenWaehlen;
    // Where the print preview opens (parent of the window).
    std::function<QWidget*()> druckFenster;
    // A filter was set (true) or removed: the window's own filter-delete button follows.
    std::function<void(bool gesetzt)> filterGesetzt;
    // The editors of other windows. Unset: their operations are off (the keys stay with the
    // grid). The remark editor: `text` in and out, true on OK.
    std::function<bool(const KaltorMemoAufruf& aufruf, QString& text)> editKaltorMemo;
    // The competence editor: caption, the lines in and out (fields separated by KDel), read
    // only; true on OK. `speichern` writes lines the editor saves at an end the system asks for.
    std::function<bool(const QString& caption, QStringList& liste, bool nurLesen,
                       const std::function<bool(const QStringList& liste)>& speichern)>
        showKompetenzen;
    // The grade palette: the row's pupil name and grade (points with `punkte`); close it.
    std::function<void(const QString& name, const QString& note, bool punkte)> showNotenEingabeHilfe;
    std::function<void()> closeNotenEingabeHilfe;
};

class LeistungsdatenWidget : public QWidget {
    Q_OBJECT
public:
    explicit LeistungsdatenWidget(QWidget* parent = nullptr);
    ~LeistungsdatenWidget() override;

    LDUmgebung& umgebung() { return env_; }
    // Routes the writes (speichereLD, speichereTL) to the open grade file through `zugriff`
    // (not owned; nullptr: nothing can be written).
    void setDatenzugriff(LDDatensatzZugriff* zugriff);
    // "Schüler: <class> <name>, Fach: <subject>[, Kurs: <course>]: " of a row.
    QString GetZeilenText(int zeile, bool mitFach, bool mitKurs) const;
    // The part grade of a part-grade column's kind for the row's record; false when none.
    bool GetTeilLeistung(int spalte, int zeile, tTeilLeistung& out) const;

    // Opens the grade file `fn` through the data module (the choice among the teacher's
    // files when `fn` is empty; missing and empty files are reported, an empty one deleted)
    // and fills the grids; writes then go to that file. The path is used as found.
    // A failed ".mdb" open offers the repair. False when nothing was opened.
    bool OpenNotendatei(TdmWLQ& dm, QString& fn);
    // Loads the lists of the open file into WLQDat and fills the grids.
    bool LadeNotendatei(TdmWLQ& dm);
    // Before the data module closes the file: no more writes, empty grids.
    void SchliesseNotendatei();

    // Builds the columns (22 fixed, then one pair per part-grade kind of WLQDat.slTLArten).
    void InitLDGrid();
    // Fills the grids from WLQDat (lstLeistungen, lstTeilLeistungen, slTLArten, settings).
    void FillLDGrid();
    void FillTLZellen(int zeile, const tLeistung& l, const QHash<qint64, int>& teilLeistungen, const QList<int>& arten);
    void ClearLDGrid();
    // The column map from the current captions; also stored in WLQDat.Spalten.
    // Both work on the grid's own captions by real column (a moved column keeps its real
    // index; only where it is shown changes).
    void SetLDSpalten();
    int GetLDSpalte(const QString& key) const;

    // Edit permission and validation (also used by the grade palette and the key handling).
    bool CanEditCell(int zeile, int spalte) const;
    // Validates and writes `value` for the cell as if typed; `value` becomes what the cell
    // holds afterwards. False when refused or not written.
    bool ValidateCell(int zeile, int spalte, QString& value);

    // `alle`: the rows as lgZeilen(false) reads them, when the caller has them already.
    void FillLerngruppen(const QList<LGZeile>* alle = nullptr);
    // Recomputes the distribution, the chart and the group counts. With `autoSize` the grade
    // grid's columns are fitted as well (measuring every cell: done after a fill, not after a
    // single edit, which only widens its own column when needed).
    void UpdateNotenverteilung(bool autoSize = true, const QList<LGZeile>* alle = nullptr);
    // Fits the grade grid's columns to what they show (after a fill and a zoom); a hidden
    // column is fitted when it is shown. `nurSpalte` >= 0: that column alone.
    void FitLDSpalten(int nurSpalte = -1);
    // Visibility of the panels and search bars by the settings, the zoom again, then the
    // design number of the settings through the program's data module.
    void SetFormDesign();
    // Font size of both grids := the settings' font size + `position` points (the zoom
    // slider's position); the columns are fitted. Kept for SetFormDesign.
    void ApplyZoom(int position);
    int zoom() const { return zoom_; }

    // Column states and sort settings as stored in the window record.
    QString GetColumnStates(bool unhideFirst);
    void SetColumnStates(const QString& states);
    // In the stored format of core/sortsettings.h ("n#c0:o0,...").
    QString sortSettings() const;
    void setSortSettings(const QString& text); // used by the next fill

    // The record index of a grid row (the "ID" cell), -1 when none.
    int GetLeistungIndex(int zeile) const;
    bool GetLeistung(int zeile, tLeistung& out) const;

    // What the last check of a cell value gave: refused, with the balloon's title and text
    // (both empty when the refusal was a failed write, which reported itself).
    struct PruefErgebnis {
        bool abgelehnt = false;
        QString titel, text;
    };
    const PruefErgebnis& letztePruefung() const { return letztePruefung_; }

    bool LD_Gelesen() const { return gelesen_; }
    bool columnMoved() const { return columnMoved_; }
    const SchnellEingabeZustand& schnellEingabe() const { return nse_; }

    // The panels of the tab (ldbereiche.cpp):
    //   SplittergbLerngruppen (left | right)
    //     gbLeistungsdaten: SplitterZusatzInfo (grade grid over the competence grid of the
    //                       current row), below it the remark-list grid (hidden)
    //     gbLerngruppen:    SplitterLerngruppenChart (learning-group grid, chart box
    //                       gbLDVerteilung, filter box gbLerngruppenFilter)
    // The parts of the page a key moves between (F6, Ctrl+Tab), in order; hidden ones too.
    QList<QWidget*> Bereiche() const;

    Grid* asgLeistungsdaten;
    Grid* asgLerngruppen;
    Grid* asgFachKompetenzen = nullptr; // competences of the current row (shown with KompSpalteAnzeigen)
    Grid* asgASVBem;          // the remark list of asv.csv; no window shows it here
    QWidget* gbLeistungsdaten;
    QGroupBox* gbLerngruppen;
    QGroupBox* gbLDVerteilung;
    QGroupBox* gbLerngruppenFilter = nullptr;
    QPlainTextEdit* mLDFilter = nullptr; // the active filter, one line per condition
    QPushButton* agb_LDFilterDo = nullptr;   // learning-group filter
    QPushButton* agb_LDFilterDel2 = nullptr; // delete the filter
    QChartView* ChartLDVerteilung;
    QPieSeries* Series1;        // pie
    QStackedBarSeries* Series2; // bars, one coloured bar per grade
    QSplitter* SplittergbLerngruppen;
    QSplitter* SplitterZusatzInfo;
    QSplitter* SplitterLerngruppenChart;
    // User width of the competence grid's text column (0 = fitted to its texts); only that
    // column can be resized by the user.
    int KompSpaltenBreite = 0;

    // Splits of the window record: Aufteilung 1 width of the learning-group box, 2 height
    // of the chart box, 3 height of the filter box, 4 height of the competence grid; SB1
    // the competence grid's text column. Only positive values are applied; a panel not yet
    // laid out takes its size when it first is.
    void ApplyAufteilung(const tFormular& f);
    // The reverse at close: sizes of the panels as they stand; a panel never laid out or
    // hidden keeps what was stored.
    void StoreAufteilung(tFormular& f) const;
    // Shows or hides the competence grid with its splitter.
    void ZeigeKompetenzen(bool zeigen);

    // Quick entry: called by the cell editor on every change of its text.
    void EditChange(int zeile, int spalte, const QString& text);

    // Puts the key operations of the grade grid this tab runs into `ops`: the grade and
    // points pick lists, the writes (with counterpart, looks and distribution), deleting a
    // grade, part grade, assignment, absences or warning, and setting the warning. The
    // remark and competence editors are not the tab's. The last widget to install them
    // takes them out again when it goes.
    void InstallGridKeyOps(GridKeyOps& ops);

    // Makes the cell `schritt` shown rows below (above when negative) the current one
    // current, in the same column; nothing at the ends.
    void ZelleWeiter(int schritt);

    // ---- Filter, sort, column choice and grid actions (leistungsdaten_filter.cpp) ----
    // Shows the rows the filter lets through (all when it is empty), the filter display and
    // the delete buttons; says so when no row is left.
    void LDFiltern(const tLDFilter& f);
    // Every row shown again, "-- kein Filter gesetzt --"; the texts of WLQDat.LDFilter stay.
    void LDFilterLoeschen();
    void Action_LDFilterCreateExecute();
    // From the learning-group grid's double click (its current row) or the pick list.
    void Action_LDFilterLerngruppeExecute(bool vonLerngruppenGrid = false);
    void Action_LDFilterDeleteExecute();
    void Action_LDSortExecute(LDSortierung s);
    void Action_LDSpaltenWaehlenExecute();
    void SetSichtbareLDSpalten();
    void ApplyBenSichtbareLDSpalten();
    void HideLeereTLSpalten();
    QString sichtbareLDSpalten() const { return sSichtbareLDSpalten_; }
    // The grade of the current row into every other shown row (or every grade deleted).
    void Action_NoteCopyExecute();
    void Action_LDPrintExecute();
    void Action_LDExportExecute();
    // The texts of the filter display as shown.
    QStringList filterAnzeige() const { return filterAnzeige_; }

    // ---- Column operations and the competence grid (leistungsdaten_ops.cpp) ----
    bool EditFachBemerkung(int zeile);
    void DeleteFachBemerkung(int zeile);
    bool SaveFachBemerkung(int zeile, const QString& text);
    bool EditFachKompetenzen(int zeile);
    bool DeleteFachKompetenzen(int zeile);
    bool SaveFachKompetenzen(int zeile, const QStringList& liste);
    QStringList GetFachKompetenzen(int zeile) const;
    void ShowFachKompetenzen();
    bool EditTLBemerkung(int spalte, int zeile);
    void DeleteTLBemerkung(int spalte, int zeile);
    bool SaveTLBemerkung(int spalte, int zeile, const QString& text);
    // The grade palette follows row `zeile` (-1: the current row); closed when switched off.
    void UpdateNotenEingabeHilfe(int zeile);
    // A double click on a cell: its pick list or editor. False when the cell has none.
    bool LDDoppelklick(int zeile, int spalte);
    // A cell as the key commands see it (text, the row's KF mark, CanEditCell).
    GridKeyZelle keyZelle(int zeile, int spalte) const;

signals:
    void verteilungChanged();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void baueBereiche(); // the panels and splitters (ldbereiche.cpp)
    // Alignments and resize modes of the competence grid's columns; a fill resets the
    // grid's columns, so each fill sets them again (ldbereiche.cpp).
    void richteKompetenzSpaltenEin();
    void wendeAufteilungAn(); // the splits still waiting for a laid-out panel
    bool isQPhaseZeile(int zeile) const;
    bool tlPunkteEingabe(int zeile) const; // part grades of the row are typed and shown as points
    NotenKontext notenKontext(int zeile) const;
    void applyLooks(int zeile);
    // Without change notice; `zuPunkte`: the grade of given points (else the environment's).
    void applyLooksStill(int zeile, const QList<int>& cols, const QFont& bold,
                         const std::function<QString(const QString&)>* zuPunkte = nullptr);
    QList<int> looksSpalten() const; // the columns applyLooks colours
    QFont fettSchrift() const;
    void InitLGGrid();
    void ShowNotenverteilung();
    void passeAchseAn();
    // `anzeigeSpalten`: the columns whose cells `anzeige` is asked about (none given: all).
    // Shown columns are fitted and then the row heights; hidden ones wait for their showing
    // when the grid has a column fitter (else they are fitted too). `nurSpalte` >= 0: that
    // column alone, shown or not, without the row heights.
    static void FitSpalten(Grid* g, const std::function<QString(int, int, const QString&)>& anzeige,
                           const QList<bool>& anzeigeSpalten = {}, int nurSpalte = -1);
    // After one row of `g` changed: widens the columns its texts no longer fit.
    static void WeiteSpalten(Grid* g, int zeile);
    // The group cells of all rows, or of the shown rows (their real rows into `zeilen`).
    QList<LGZeile> lgZeilen(bool nurGezeigte, QList<int>* zeilen = nullptr) const;
    // After a new grade of one row: only that row's contribution to the distribution moves.
    void NoteGeaendert(int zeile, bool autoSize);
    void zeigeVerteilung(int nurGruppe, bool autoSize); // -1: every group row
    QString zelle(int zeile, int spalte) const;
    // The cell on the screen (global coordinates); empty when it is not shown.
    QRect zellRechteck(int zeile, int spalte) const;
    QStringList gridTitel() const;
    bool validator(int zeile, int spalte, QString& value);
    bool pruefe(int zeile, int spalte, QString& value);
    void moveQuickEntry(int zeile, int spalte);
    void nachAenderung(int zeile, int spalte, bool verteilung);
    // One field of the row's grade record written as by typing; the grade/points
    // counterpart cell follows. False when refused or failed (already reported).
    bool schreibeLD(int zeile, const QString& feld, const QString& wert);
    void zeigeGegenwert(int zeile, const QString& feld, const QString& gegen); // counterpart cell of a written field
    // The cell := text, then looks, width and (for grade and points) the distribution.
    void zeigeWert(int zeile, int spalte, const QString& text);
    // Deletes by key: writes `wert` into `feld` and shows it in `spalte` unless the cell
    // already holds `bleibt` (trimmed) or the teacher declines `frage` (none: no question).
    bool loescheLDWert(int zeile, int spalte, const QString& bleibt, const QString& frage, const QString& feld,
                       const QString& wert);
    // Takes this tab's operations out of the key table again, when it put them there last.
    void GibGridKeyOpsFrei();

    friend class LDDelegate;
    LDUmgebung env_;
    QStringList titel_;
    QString colStates_;
    QString sortInit_;
    bool gelesen_ = false;
    bool columnMoved_ = false;
    int zoom_ = 0;
    bool pruefungAktiv_ = false; // a cell value is being checked and written
    bool letzteGueltig_ = true;
    PruefErgebnis letztePruefung_;
    std::pair<int, int> auswahlZelle_{-1, -1}; // the cell a pick list is opened for (row, column)
    bool letzteVerteilung_ = false;
    // The distribution as counted, and the row counts (all, shown) it was counted on: any
    // other count means rows came, went or were filtered since, so it is counted again.
    NotenZaehlung zaehlung_;
    std::pair<int, int> gezaehltBei_{-1, -1};
    SchnellEingabeZustand nse_;
    QChart* chart_ = nullptr;
    QBarCategoryAxis* achseX_ = nullptr;
    QValueAxis* achseY_ = nullptr;
    GridKeyOps* keyOps_ = nullptr; // where InstallGridKeyOps put this tab's operations

    // The teacher's view of the rows: the filter set, the sort (by column caption) and the
    // current cell, kept when the rows are dropped (closing, a fill) and applied again when
    // the same grade file fills the grid next (a backup, "Bearbeiten", the settings, the
    // re-read after an import); another file starts with the stored sort and no filter.
    struct LDAnsicht {
        QString datei;
        std::optional<tLDFilter> filter;
        QList<std::pair<QString, Qt::SortOrder>> sortierung;
        int leistungId = -1;
        QString spalte;
    };
    void merkeAnsicht();
    // The kept view's sort, when it belongs to the file being filled (else none).
    QList<SortKey> ansichtSortierung() const;
    // At the end of a fill: the view kept for this file, if any (a filter that no row
    // passes any more is dropped without a word).
    void stelleAnsichtWiederHer();
    std::optional<LDAnsicht> ansicht_;
    QString datei_; // the grade file the rows were read from ('' for rows given in memory)
    std::optional<tLDFilter> gesetzterFilter_; // the filter the rows are narrowed by now
    // Narrows the rows by `f`; false (and no filter) when no row passes, which is said when
    // `meldenWennLeer`.
    bool filterSetzen(const tLDFilter& f, bool meldenWennLeer);

    // Filter and column choice.
    void filterZuruecksetzen(); // no filter, the display of none, delete buttons hidden
    void zeigeFilterAnzeige(const QStringList& zeilen, bool gesetzt);
    void nummeriereZeilen();    // "#" := 1.. over the shown rows
    void klickBehandlung();     // competence grid and grade palette follow the current row
    QList<LDSpaltenStand> spaltenStand() const; // in shown order
    QList<int> spaltenReihenfolge() const;      // real columns in shown order
    QString sSichtbareLDSpalten_;
    QStringList filterAnzeige_;
    bool filterWechsel_ = false; // the filter is being replaced: no recount on each step
    bool filterEreignis(QObject* obj, QEvent* ev); // clicks that filter or remove filters
    void verbindeBereiche(); // the filter box's and the competence grid's events
    void zeigeFilterKnoepfe(bool gesetzt);
    void zeigeLernentw(int zeile, const QString& text); // remark and competence cells
    // The remark editor on the cell's text, its maximum capped by the size of the column
    // `tabelle`.`feld` in the open file; `speichern` stores a saved text (a refused store keeps
    // the editor open). True when the text was stored.
    bool bemerkungBearbeiten(int zeile, int spalte, const QString& gruppe, const QString& tabelle,
                             const QString& feld, const std::function<bool(const QString&)>& speichern);
    LDDatensatzZugriff* zugriff_ = nullptr; // the open file's record access (not owned)
    // Stored splits not yet applied (-1: none): Aufteilung 1 to 4 as in ApplyAufteilung.
    int aufteilungOffen_[5] = {-1, -1, -1, -1, -1};
    bool aufteilungLaeuft_ = false; // the splits are being applied (their own resizes wait)
    bool kompSpalteZiehen_ = false; // the teacher is dragging a title of the competence grid
};

} // namespace wlq
