#pragma once
// The class-teacher window ("Klassenleitung", TFKL): one row per pupil of the teacher's own
// classes with the absence totals, the two learning-area grades and marks for the three
// remarks, whose texts show below the grid. Values are checked when a cell is left and
// written into the grade file at once (core/data/kopfnoten.h); the remarks go through the
// remark editor. Nothing is written while the grade file is read-only.
#include "core/state/records.h"
#include "ui/classteacher/klregeln.h"

#include <QDialog>
#include <QString>

#include <functional>

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QSlider;
class QStatusBar;
class QToolButton;

namespace wlq {

class Grid;

class TFKL : public QDialog {
    Q_OBJECT
public:
    explicit TFKL(QWidget* parent = nullptr);
    ~TFKL() override;

    // What ShowKlassenLeitung does before showing the window: window record, pupils read
    // from the grade file, grid filled, zoom, status bar. False when the pupils could not be
    // read (the reader showed why).
    bool Vorbereiten(const tFormular& fenster);
    bool FillGrid();

    // The pupil of a real row ('' when none) and the real row of a pupil.
    QString GuidVonZeile(int zeile) const;
    int ZeileVon(const QString& sGuid) const;

    // Remarks of a row (real index; -1: the current row): editor, deletion.
    void EditKLBemerkung(int spalte, int zeile = -1);
    void DeleteKLBemerkung(int spalte, int zeile = -1);
    // "Bearbeiten": cell editor in 3..6, remark editor in 7..9.
    void Bearbeiten();
    void Drucken();
    void Exportieren();
    // The copy that printing and export use: remark texts in place of the marks, neither
    // the pupil id nor the year level.
    void FillDruckKopie();
    void Zoomen(int schritt);
    void ZeigeMemos();

    bool Geaendert = false;
    QString FensterTitel = QStringLiteral("Angaben zur Klasse - ");
    KLSchnellEingabe nse;

    // Components.
    QToolButton* agb_Edit;
    QToolButton* agb_Abort;
    QToolButton* agb_Print;
    QToolButton* agb_Export;
    Grid* asgKL;
    Grid* asgKL2;
    QGroupBox* gbASV;
    QGroupBox* gbAuE;
    QGroupBox* gbZB;
    QPlainTextEdit* mASV;
    QPlainTextEdit* mAuE;
    QPlainTextEdit* mZB;
    QStatusBar* StatusBar;
    QLabel* sbPanel0;
    QLabel* sbPanel1;
    QSlider* atb_Zoom;

    // Called by the grid's editor on every change of its text (quick entry).
    void EditChange(int zeile, int spalte, const QString& text);
    bool pruefe(int zeile, int spalte, QString& wert);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void moveQuickEntry(int zeile, int spalte);
    void zeigeHinweis(const QString& hinweis);
    QString zellHinweis(int zeile, int spalte) const;
    void setzeMarke(int zeile, int spalte, const QString& text);
    void zeileAussehen(int zeile);
    void zoomAnwenden(int zoom);
    void statusZeile();
    TKSchueler* schuelerVon(int zeile);
    bool pruefungAktiv_ = false;
    friend class KLDelegate;
};

// Opens the window modally on the open grade file; true when something was written. When
// the file's class-teacher rows cannot be read, no window opens and *lesefehler is set (the
// caller closes the file).
bool ShowKlassenLeitung(bool* lesefehler = nullptr);

// Runs one modal round; tests install a runner that works the window (empty: exec()).
using KlassenLeitungRunner = std::function<void(TFKL&)>;
KlassenLeitungRunner SetKlassenLeitungRunner(KlassenLeitungRunner runner);

// The remark mark shown in the grid for a remark that holds text.
QString KLBemerkungsMarke();

} // namespace wlq
