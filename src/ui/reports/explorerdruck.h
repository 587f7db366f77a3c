#pragma once
// The report explorer ("Report-Explorer"): prints the program's forms. Page "Leistungsdaten"
// chooses learning groups and a learning-group report file (".rLG"), page "Klassenleitung"
// the pupils of the teacher's class and a class-teacher report file (".rKL"); "Drucken"
// runs the report over the choice and opens the preview, "Neu" makes a report file from the
// template of the page. Decisions live in core/report/druckauswahl.h.
#include "core/report/druckdaten.h"
#include "core/report/layout.h"
#include "core/state/records.h"

#include <QDialog>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QSlider;
class QTabWidget;
class QToolButton;

namespace wlq {

class Grid;
class StatusText;
class SvgImageList;

class TfWLQExplorerDruck : public QDialog {
    Q_OBJECT
public:
    explicit TfWLQExplorerDruck(bool showKlassenleitung, QWidget* parent = nullptr);
    ~TfWLQExplorerDruck() override;

    // Columns of the hidden keys.
    static constexpr int LDIDSpalte = 8;
    static constexpr int KLIDSpalte = 11;

    tDruckModus ReportModus = dmLeistungsdaten;

    // Checks the choice and the report file of the page shown and sets the pipelines up;
    // false (after its message) when nothing is to be printed. *file gets the report file.
    bool PreparePrint(QString* file);
    // Prepares and reads the report file into *layout; false (after its message) when it
    // cannot be read.
    bool PrepareLayout(QString* file, report::ReportLayout* layout);
    // "Drucken": prepare, read the report file (a damaged one is reported), run the report
    // and show the preview.
    void Action_StartPrintExecute();
    // "Designer": prepare, read the report file (a damaged one is reported) and open the
    // designer on it; afterwards the page's file field names the file the layout was saved to.
    void Action_ShowDesignerExecute();
    // "Neu": a new report file of the page's kind as a copy of its template; an existing
    // file is chosen, never overwritten.
    void Action_AddReportExecute();
    void ApplyZoom(int zoom);

    QAction* Action_StartPrint;
    QAction* Action_ShowDesigner;
    QAction* Action_AddReport;
    QAction* Action_Close;
    QTabWidget* aopDruckoptionen;
    QWidget* aopLeistungsdaten;
    QWidget* aopKlassenarbeiten;
    QLineEdit* afneLDReportDatei;
    QLineEdit* afneKLReportDatei;
    QToolButton* afneLDButton;
    QToolButton* afneKLButton;
    Grid* asgLG;
    Grid* asgKL;
    QLabel* statusPanel0;
    StatusText* statusPanel1;
    QSlider* zoomSlider;

    report::DruckDaten& daten() { return daten_; }

protected:
    bool event(QEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;
    void done(int result) override;

private:
    void SetupasgLG();
    void SetupasgKD();
    void setupGrid(Grid* grid, const QStringList& titles, const QList<QStringList>& rows, int idColumn);
    void toggleAll(Grid* grid);
    void chooseFile(tDruckModus modus);
    QLineEdit* currentEdit() const;
    QWidget* makePage(tDruckModus modus, QLineEdit** edit, QToolButton** button, Grid** grid);

    report::DruckDaten daten_;
    SvgImageList* images_;
    bool FensterIstAusgerichtet = false;
    bool stored_ = false;
};

// Opens the explorer modally; "Klassenleitung" only when asked. Afterwards LDReportDateiFN
// and KLReportDateiFN hold what the two file fields hold.
void ShowExplorerDruck(bool showKlassenleitung, QWidget* parent = nullptr);

// The file choices of the explorer; tests replace them. Each gets the dialog's title, the
// folder it starts in and the filter, and answers the chosen file ('' cancels).
struct ExplorerDruckDialoge {
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> oeffnen;
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> neu;
};
void SetExplorerDruckDialoge(ExplorerDruckDialoge dialoge);
// Tests drive the window through a runner instead of its modal loop.
using ExplorerDruckRunner = std::function<void(TfWLQExplorerDruck& window)>;
void SetExplorerDruckRunner(ExplorerDruckRunner runner);

} // namespace wlq
