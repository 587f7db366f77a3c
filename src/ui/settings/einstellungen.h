#pragma once
// The settings dialog "WLQ - Einstellungen": extra columns of the grade grid, part grades,
// the look of the program (font, design, icon set, colours), help mode, learning groups and
// chart, entry switches and - when the program works online - the action log and the TLS
// versions allowed for the grade server. It changes the program-state record only on OK;
// a design chosen while it is open is shown at once and taken back on cancel.
#include "core/state/wlqdat.h"

#include <QDialog>

#include <array>
#include <functional>
#include <utility>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QSpinBox;
class QToolButton;

namespace wlq {

class FarbWahl;
class SvgImageList;

class TFWLQPara : public QDialog {
    Q_OBJECT
public:
    explicit TFWLQPara(QWidget* parent = nullptr);

    // Opening: every control from its field of dat; a Design of -1 becomes "Standard" (24)
    // in dat at once.
    void Vorbereiten(TWLQDat& dat);
    // OK: every field takes its control's value (TLSAuswahl also in FTPVD).
    void Uebernehmen(TWLQDat& dat) const;

    void Speichern(); // "Speichern", Ctrl+S
    void Abbrechen(); // "abbrechen", Esc, the close box: a previewed design is taken back
    bool gespeichert() const { return gespeichert_; }

    // Leistungsdaten: Zusatzspalten
    QGroupBox* gbZusatzspalten;
    QCheckBox *cbPunkte, *cbFehlzeiten, *cbMahnungen, *cbKompetenzen, *cbFachBem, *cbZuweisungen, *cbFixiert,
        *cbAOSF, *cbKaltorSortierung, *cbLBNoten, *cbKurs, *cbKursArt;
    // Teilleistungen (checkable group)
    QGroupBox* gbTeilleistungen;
    QCheckBox *cbTLBem, *cbTLS2Punkte, *cbTLAusblenden;
    FarbWahl* cpTLSperrFarbe;
    // Darstellung
    QGroupBox* gbDarstellung;
    QFontComboBox* cbFont;
    QComboBox* cbDesign;
    QButtonGroup* rgHilfe;   // 0 Windows, 1 Browser
    QButtonGroup* rgSymbole; // 0 Farbig, 1 Office, 2 Monochrom
    QSpinBox* seFontSize;
    FarbWahl *cpMarkierungsbalken, *cpNotenHG, *cpZeilenwechsel;
    // Zeige Lerngruppen (checkable group)
    QGroupBox* gbLerngruppen;
    QCheckBox* cbNotenDiagramm;
    QButtonGroup* rgDiagrammart; // 0 Balken, 1 Torten
    // Sonstige Einstellungen
    QGroupBox* gbSonstige;
    QCheckBox *cbEnterTab, *cbFixierteVerbergen, *cbLoeschenBestaetigen, *cbNotenCheck, *cbEingabehilfe,
        *cbSchnelleingabe, *cbSuchdialoge, *cbAktionslog;
    QGroupBox* gbTLS;
    std::array<QCheckBox*, 3> cbTLS{};

    QToolButton *agbSave, *agbAbort, *agbHelp;
    SvgImageList* bilder = nullptr;

    int DesignBak = 0;
    bool DesignWechsel = false;
    QString Fenstertitel;

protected:
    bool event(QEvent* e) override;
    void reject() override;

private:
    void designGewaehlt(int index);
    void symboleGewaehlt(int set);
    void spaltenKlick(int klick);
    // The check boxes and the switches they show.
    std::vector<std::pair<QCheckBox*, bool TWLQDat::*>> schalter() const;
    TWLQDat* dat_ = nullptr;
    bool gespeichert_ = false;
    bool fertig_ = false;
};

// Runs one modal round of the dialog (tests install one that acts on it; empty: exec()).
using EinstellungenRunner = std::function<void(TFWLQPara&)>;
EinstellungenRunner SetEinstellungenRunner(EinstellungenRunner runner);

// Shows the dialog modally; true when the user saved (dat then holds the new values).
bool ShowEinstellungen(TWLQDat& dat);

} // namespace wlq
