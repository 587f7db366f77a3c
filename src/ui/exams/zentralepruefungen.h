#pragma once
// The central-exam window ("Zentrale Prüfungen", TFZP): the central-exam rows of one kind
// (year 10 or EF) in a grid; every accepted value goes to the grade file at once, with its
// log line, and in year-10 mode the final-grade rule runs after each grade. The decisions
// live in core/exams/zentralepruefungen.h, the writes in core/data/zpleistungen.h.
#include "core/exams/zentralepruefungen.h"
#include "core/state/records.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QSlider;
class QStatusBar;
class QToolButton;

namespace wlq {

class Grid;
class TdmWLQ;

class TFZP : public QDialog {
    Q_OBJECT
public:
    // Grid columns.
    enum Spalte { NrSpalte = 0, KLSpalte, NSpalte, FKSpalte, LKSpalte, VNSpalte, NSSpalte, MPSpalte, MFPSpalte,
                  NMSpalte, ANSpalte, JGSpalte, IDSpalte, SpaltenAnzahl };

    explicit TFZP(QWidget* parent = nullptr);
    ~TFZP() override;

    // Fills the window for one kind from the rows (what ShowZentralePruefungen does once the
    // kind is chosen); `dm` is the data module the values are written through.
    void Vorbereiten(tZPArt art, const TDictionary<int, tZPLeistung>& rows, const tFormular& fenster, TdmWLQ* dm);

    // Toolbar and keys.
    void Bearbeiten();  // opens the editor of the current cell when it is a grade column
    void Summen();      // year 10: the sums list
    void Drucken();
    void Exportieren();
    void Zoomen(int schritt);

    // The value column of a grid column (Keine for the others).
    static ZPSpalte SpalteVon(int col);
    // A grid row as the rule and the edit checks read it.
    ZPZeile Zeile(int realRow) const;
    // The lines of the sums list as the window would show them.
    QStringList SummenZeilen() const;

    // Components.
    QToolButton* agb_Edit;
    QToolButton* agb_Summen;
    QToolButton* agb_Print;
    QToolButton* agb_Export;
    QToolButton* agb_Close;
    QCheckBox* cbBerechnen;
    Grid* asgZP;
    QStatusBar* StatusBar;
    QLabel* sbPanel0;
    QLabel* sbPanel1;
    QSlider* atb_Zoom;

    // Fields of one call.
    tZPArt ZPArt = zaND;
    bool Geaendert = false;
    QString FensterTitel;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    friend class ZPDelegate;
    bool pruefe(int zeile, int spalte, QString& wert);
    void haekchen(int zeile, int spalte, bool an);
    bool schreibe(int zeile, const QString& feld, const QString& wert);
    void faerbe(int zeile);
    void EditChange(int zeile, int spalte, const QString& text);
    void schnellWeiter(int zeile, int spalte);
    QString zellHinweis(int zeile, int spalte) const;
    void zoomAnwenden(int zoom);
    bool nurLesen() const;

    TdmWLQ* dm_ = nullptr;
    bool auswahlOffen_ = false; // the pick list of a refused value is open
    // Quick entry being split: the first digit for `zeile`, the second for the next row.
    struct Schnell {
        QString v1, v2;
        int zeile = -1;
    };
    std::optional<Schnell> nse_;
};

// Runs one modal round of the window (tests install one that acts on it; empty: exec()).
using ZPRunner = std::function<void(TFZP&)>;
ZPRunner SetZPRunner(ZPRunner runner);

// Chooses the kind from WLQDat.dicZPLeistungen and shows the window; true when anything was
// written. No kind chosen: the window is not shown and its record is not touched.
bool ShowZentralePruefungen();

} // namespace wlq
