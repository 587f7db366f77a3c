#pragma once
// The competence window ("Kompetenzen"): the competences of one grade row in a grid with one
// column per step ("sicher", "recht gut", "unsicher", "noch nicht"). A step cell takes "X",
// "1", "2" or "3"; one step per competence. The window hands the lines back with their
// levels ("|KN:<step>:<value>") in the order they came in, whatever the grid's sort; the
// caller writes them.
#include "core/state/records.h"

#include <QChar>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QSlider;
class QStatusBar;
class QToolButton;

namespace wlq {

class Grid;

class TFKompetenzen : public QDialog {
    Q_OBJECT
public:
    enum class Ergebnis { Offen, OK, Abort };

    explicit TFKompetenzen(QWidget* parent = nullptr);
    ~TFKompetenzen() override;

    // Fills the window for one call (what ShowKompetenzen does before showing it).
    void Vorbereiten(const QString& caption, const QStringList& zeilen, QChar kDel, bool nurLesen,
                     const tFormular& fenster);

    // The lines as they are saved: in the order handed in, each with the level of its row.
    // In read-only mode the lines exactly as handed in.
    QStringList Zeilen() const;
    Ergebnis ergebnis() const { return ergebnis_; }
    bool Geaendert() const { return geaendert_; }

    // Buttons and keys.
    void Speichern();   // "Speichern": OK
    void Abbrechen();   // "Abbrechen": Abort through the close question
    void TasteF11();    // OK when changed, else Abort
    void TasteEscape(); // the close question when changed, else nothing
    void Drucken();
    void Exportieren();
    // Double click on a cell: a step cell of a data row toggles "X" (not in read-only mode).
    void Umschalten(int zeile, int spalte);
    // Zoom one step up (+1) or down (-1) within the slider's range.
    void Zoomen(int schritt);

    // Components.
    QToolButton* agb_Save;
    QToolButton* agb_Abort;
    QToolButton* agb_Print;
    QToolButton* agb_Export;
    Grid* asgKompetenzen;
    QStatusBar* StatusBar;
    QLabel* sbPanel0;
    QLabel* sbPanel1;
    QSlider* atb_Zoom;

    // Fields of one call.
    bool NoEdit = false;
    QString CellBak;
    QStringList slKompetenzen; // the bare lines in grid order (real rows)
    QChar KDel = u'|';
    QStringList slKErlaubt;
    QString FensterTitel;
    int KompSpaltenBreite = 0;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    // The close question on a changed grid: Yes OK, No Abort, Cancel stays open (false).
    bool schliessFrage();
    void beenden(Ergebnis e);
    bool pruefe(int zeile, int spalte, QString& wert);
    void nachEingabe(int zeile, int spalte, const QString& alt, const QString& neu);
    void andereStufenLeeren(int zeile, int spalte);
    QString zellHinweis(int zeile, int spalte) const;
    void zeigeHinweis(const QString& hinweis);
    void zoomAnwenden(int zoom);
    Ergebnis ergebnis_ = Ergebnis::Offen;
    QStringList urZeilen_; // as handed in
    bool geaendert_ = false;
    bool auswahlOffen_ = false;   // the pick list of a typed value is open
    bool programmBreite_ = false; // the program sizes the columns: no width of the teacher's
};

// Runs one modal round of the window (tests install one that acts on it; empty: exec()).
using KompetenzenRunner = std::function<void(TFKompetenzen&)>;
KompetenzenRunner SetKompetenzenRunner(KompetenzenRunner runner);

// Shows the competences of a grade row. `caption` describes the row, `zeilen` are its lines
// with their levels (replaced by the result on OK), `kDel` their separator, `nurLesen` locks
// every cell, `fenster` the window record (bounds, zoom, and in SB1 the width of the
// competence column; updated on every close). True when the teacher saved. At an end the
// system asks for, changed lines go to `speichern` (the caller's write) without a question.
bool ShowKompetenzen(const QString& caption, QStringList& zeilen, QChar kDel, bool nurLesen, tFormular& fenster,
                     const std::function<bool(const QStringList& zeilen)>& speichern = {});

} // namespace wlq
