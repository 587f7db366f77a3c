#pragma once
// The import window "Leistungsdatenimport": reads performance data from a CSV file, a table
// on the clipboard or the rows of the main grid into its grid, checks them against the open
// grade file and transfers the ticked rows. Reading lives in core/import, check and
// transfer in core/data/ldimport; the window shows rows and protocol and keeps its record.
#include "core/data/ldimport.h"
#include "core/state/records.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QSlider;
class QSplitter;
class QLabel;
class QPushButton;

namespace wlq {

class Grid;
class LDDatensatzZugriff;

class TfLDImport : public QDialog {
    Q_OBJECT
public:
    explicit TfLDImport(QWidget* parent = nullptr);

    // Opening: place, size, zoom, split and column states from the record, the rows of the
    // main grid and the import parameters; the notice about part-grade remarks.
    void Vorbereiten(const QStringList& zeilen, const TLDImportPara& para, const tFormular& fenster);
    // Closing: the record takes place, size, zoom, column states and split; the parameters
    // what was chosen.
    void Abschliessen(TLDImportPara& para, tFormular& fenster);

    void SetupAsgLD();
    void Einlesen();    // F5
    void Pruefen();     // F6
    void Uebernehmen(); // F7
    void Spalten();
    enum Markierung { AlleAn, AlleAus, Umkehren };
    void Markieren(Markierung m); // the check boxes of the rows shown
    void FilterAnzeigen(bool an);
    void Loeschen();
    void Exportieren();
    // Pastes a table (TAB between cells, lines between rows) from a cell on, in the order
    // the columns are shown; the "Hinweis" column is skipped. Every row it touched is
    // checked again, as after typing.
    void Einfuegen(int realRow, int realCol, const QString& text);
    // Empties the selected cells outside column 0 (the grid has the focus, no editor open).
    void AuswahlLeeren();

    // The first column, hidden ones too, whose title is the one the key names; -1 when none.
    int GetColIndex(const QString& key) const;
    LDImportDatensatz Datensatz(int realRow) const;
    void ZeigeDatensatz(int realRow, const LDImportDatensatz& d);
    void PruefeZeile(int realRow);

    Grid* asgLD = nullptr;
    QComboBox* acbLDImportFormat = nullptr;
    QLineEdit* afneLDImportFN = nullptr;
    QPlainTextEdit* memProtokoll = nullptr;
    QGroupBox* gbProtokoll = nullptr;
    QSplitter* splitter = nullptr;
    QSlider* zoomBar = nullptr;
    QLabel* statusText = nullptr;

    TLDImportPara LDImportPara;
    QStringList slLD;
    bool EsWurdeGespeichert = false;
    bool TLModus = false;
    LDDatensatzZugriff* zugriff = nullptr; // the open grade file (set by ShowLDImport)

    // Esc and the close box: while a step runs under its progress dialog, they cancel the
    // step (as its "Abbrechen" does) and the window stays.
    void reject() override;

    // Milliseconds of work between two paints of the check and the transfer (tests make it
    // 0: one row a slice). Returns the value before.
    static int setScheibeMs(int ms);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The paste itself, without the check; the real rows it touched.
    QList<int> einfuegen(int realRow, int realCol, const QString& text);
    void protokoll(const QStringList& zeilen);
    void protokoll(const QString& zeile) { protokoll(QStringList{zeile}); }
    void zeigeZeilen(const QList<ImportZeile>& zeilen);
    // A row's cells written straight into the grid's store, without a change notice per cell
    // (for many rows those cost far more than the work); meldeZeilen tells the view.
    void schreibeDatensatz(int realRow, const LDImportDatensatz& d);
    void meldeZeilen(int vonRealRow, int bisRealRow);
    // Checks the rows again (after typing, pasting or emptying cells).
    void pruefeZeilen(const QList<int>& realRows);
    // The progress dialog of a step: "Abbrechen", Esc and its close box cancel the step.
    std::unique_ptr<QProgressDialog> fortschrittsDialog(const QString& titel, const QString& text, int maximum);
    // The CSV file read on a thread of its own under a progress dialog; the window answers
    // meanwhile.
    CsvImport leseCsv(const QString& fileName);
    void abschlussEinlesen(int format);
    void faerbeZeile(int realRow, const LDImportDatensatz& d);
    LDImportKontext kontext() const;
    void kontextMenue(const QPoint& pos);

    QStringList titel_;     // full column titles ("name~TLN:id" for part grades)
    QList<TLSpalte> tlSpalten_;
    int spHinweis_ = -1; // the columns "Hinweis" and "ID"
    int spID_ = -1;
    QPointer<QProgressDialog> fortschritt_; // of the step running
    QString sColStates_;
    bool columnMoved_ = false;
    bool beschaeftigt_ = false;
};

// Opens the import window modally. True when anything was written to the grade file.
bool ShowLDImport(const QStringList& zeilen, TLDImportPara& para, tFormular& fenster, LDDatensatzZugriff* zugriff,
                  QWidget* parent = nullptr);

} // namespace wlq
