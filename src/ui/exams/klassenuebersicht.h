#pragma once
// The class overview ("Klassenübersicht", TFKlassenUebersicht): a class-overview file (".kd")
// shown read-only, one row per pupil, one or two columns per subject, grades or points. The
// grid is built from the file again on every change of either radio group (the file is
// decrypted, read, closed and protected again each time, by the data module). The table and
// its colours come from core/exams/klassenuebersicht.h.
#include "core/state/records.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <functional>

class QLabel;
class QRadioButton;
class QSlider;
class QStatusBar;
class QToolButton;

namespace wlq {

class Grid;
class TFWLQ;

class TFKlassenUebersicht : public QDialog {
    Q_OBJECT
public:
    explicit TFKlassenUebersicht(QWidget* parent = nullptr);
    ~TFKlassenUebersicht() override;

    // What ShowKlassenUebersicht does before showing the window (reads the file once).
    void Vorbereiten(const QString& fileName, const TKlassenUebersichtsdaten& kued, const tFormular& fenster);
    // Reads the file and fills the grid as the radio groups say.
    void GridAufbauen();
    void Drucken();
    void Exportieren();
    void Zoomen(int schritt);
    int AnzahlSpalten() const; // radio index: 0 "einspaltig", 1 "zweispaltig"
    int NotenPunkte() const;   // radio index: 0 "Noten", 1 "Punkte"
    QString DruckTitel() const;

    QToolButton* agb_Export;
    QToolButton* agb_Print;
    QToolButton* agb_Close;
    QRadioButton* rbEinspaltig;
    QRadioButton* rbZweispaltig;
    QRadioButton* rbNoten;
    QRadioButton* rbPunkte;
    Grid* asgKlassenUebersicht;
    QStatusBar* StatusBar;
    QLabel* sbPanel0;
    QLabel* sbPanel1;
    QSlider* atb_Zoom;

    QString FensterTitel;
    QSet<int> NotenSpalten;
    QString KFN;
    TKlassenUebersichtsdaten KUeD;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void zoomAnwenden(int zoom);
    void faerben();
};

// Runs one modal round of the window (tests install one that acts on it; empty: exec()).
using KlassenUebersichtRunner = std::function<void(TFKlassenUebersicht&)>;
KlassenUebersichtRunner SetKlassenUebersichtRunner(KlassenUebersichtRunner runner);

// Shows the overview file; `kued` takes the window's data and its two radio settings, `fenster`
// its bounds and zoom. True when the window was left with OK (never in normal use).
bool ShowKlassenUebersicht(const QString& fileName, TKlassenUebersichtsdaten& kued, tFormular& fenster);

// The main window's action "Klassenübersicht": the teacher's overview files of the section
// (a pick list "Klassenübersicht wählen" when there are several), the grade file closed
// without the missing-grades question, the overview, the grade file opened again (whatever
// happened in between).
void Action_KlassenUebersichtZeigenExecute(TFWLQ& w);

// The lines of the pick list: class, FeldTrenner, path.
QStringList KlassenUebersichtAuswahlZeilen(const QStringList& dateien, const QString& kuerzel);

} // namespace wlq
