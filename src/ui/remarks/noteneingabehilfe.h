#pragma once
// The grade palette ("Noten - Eingabehilfe"): a small window beside the main window with one
// button per grade code. A click enters the grade into the grade cell of the grade grid's
// current row through the grid's own edit test and validation (which write it into the
// grade file) and moves the grid one row down. Only the grades allowed for the row are
// enabled; the grade buttons can be labelled with points (15 to 0) instead.
//
// There is at most one palette. Closing it (by the teacher or the program) stores its place
// in NotenEingabeHilfeFenster and switches the setting NotenEingabeHilfe off.
#include "core/remarks/notenpalette.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QMenu;
class QPushButton;

namespace wlq {

class LeistungsdatenWidget;

// What the palette needs of the grade grid.
struct NotenPaletteZiel {
    // The grid's current row as a grade row; nullopt when it is none (it also makes the
    // row's pupil the current pupil, AktuellerSchueler).
    std::function<std::optional<NotenPaletteZeile>()> aktuelleZeile;
    // The grade cell of the row may be edited.
    std::function<bool(int zeile)> darfBearbeiten;
    // The grid's validation of the grade cell as if `wert` had been typed (writes on
    // success); `wert` becomes what the cell holds. False when refused or not written.
    std::function<bool(int zeile, QString& wert)> eintragen;
    // Fits the row and makes the next shown row current (nothing after the last).
    std::function<void(int zeile)> weiter;
};
// The grade tab's grid as the palette's target.
NotenPaletteZiel NotenPaletteZielFuer(LeistungsdatenWidget& ld);
// The target every palette uses (the wiring installs the grade tab); returns the one before.
NotenPaletteZiel SetNotenPaletteZiel(NotenPaletteZiel ziel);

class TfNotenEingabeHilfe : public QWidget {
    Q_OBJECT
public:
    explicit TfNotenEingabeHilfe(QWidget* parent = nullptr);
    ~TfNotenEingabeHilfe() override;

    void InitNotenAuswahl();
    void SetupAsgNoten();
    void SetPktModus(bool on);
    bool PktModus() const { return pktModus_; }
    // Enables the buttons of the grades allowed for the current row; without `erzwingen`
    // nothing is done when the allowed set did not change.
    void UpdateNotenButtons(bool erzwingen);
    // What a click on the button does.
    void Klick(QPushButton* knopf);

    QPushButton* Knopf(const QString& code) const; // by grade code; nullptr when none
    const QList<QPushButton*>& Knoepfe() const { return knoepfe_; }
    QString AuswahlNoten() const { return auswahlNoten_; }
    bool FensterIstAusgerichtet() const { return ausgerichtet_; }

    QWidget* asgNoten;
    QMenu* pmNoten;
    QAction* miNoten;
    QAction* miPunkte;

protected:
    void resizeEvent(QResizeEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    bool event(QEvent* ev) override;

private:
    int zeilenHoehe() const;
    QList<QPushButton*> knoepfe_; // in the order of NotenKnoepfe()
    NotenAuswahlSets sets_;
    QString auswahlNoten_;
    bool pktModus_ = false;
    bool ausgerichtet_ = false;
    bool geschlossen_ = false;
};

// Shows the palette for a row: creates it the first time (labels from `punkte`, the setting
// NotenEingabeHilfePkte), then caption "name: grade" and the buttons of the current row.
void ShowNotenEingabeHilfe(const QString& name, const QString& note, bool punkte);
// Closes the palette when there is one.
void CloseNotenEingabeHilfe();
// The palette there is now (nullptr when none).
TfNotenEingabeHilfe* NotenEingabeHilfe();

} // namespace wlq
