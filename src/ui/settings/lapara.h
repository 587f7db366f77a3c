#pragma once
// The window "Lernabschnittswerte": the values of the current learning section (school year,
// section, entry time window, absence models, entry locks, lock lists, notes) as the school
// sent them. The program opens it read-only: every change is undone at once, the save and
// file buttons are hidden with their shortcuts, and the record is never changed - a time
// window of 0 shows the moment of opening in its picker only.
#include "core/state/records.h"

#include <QDialog>

#include <array>
#include <functional>

class QAction;
class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QGroupBox;
class QPlainTextEdit;
class QSpinBox;
class QToolButton;

namespace wlq {

class SvgImageList;
class TokenEdit;

class TfLAPara : public QDialog {
    Q_OBJECT
public:
    explicit TfLAPara(QWidget* parent = nullptr);

    // Fills the window for one call (what ShowLAPara does before showing it).
    void Vorbereiten(const tLAPara& para, const QString& iniPath, const QString& key, const tFormular& formular,
                     bool nurLesen);
    // The values as the controls show them (the models back as 0 and 2).
    tLAPara Werte() const;
    // Shows the window's copy in the controls again (read-only: any change undone).
    void adtBDExit();

    QSpinBox* seSchuljahr;
    QSpinBox* seAbschnitt;
    QDateTimeEdit* dtBeginn;
    QDateTimeEdit* dtEnde;
    QButtonGroup* rgFZS1; // 0 Fach, 1 Summe
    QButtonGroup* rgFZS2;
    QGroupBox* gbSperren;
    std::array<QCheckBox*, 6> cbSperren{}; // FZ, ZW, M, FK, RO, TL
    std::array<TokenEdit*, 4> leSperrlisten{}; // Jahrgänge, Klassen, Fächer, Kurse
    QPlainTextEdit* mHinweise;
    QToolButton *agbClose, *agbHelp, *agbSave, *agbLoad, *agbStore;
    QAction *Action_Abort, *Action_Help, *Action_Save, *Action_Load, *Action_Store;
    SvgImageList* bilder = nullptr;

    // Private fields of the window, in the order of its record.
    bool FensterIstAusgerichtet = false;
    QString Fenstertitel;
    tFormular Formular;
    QString IniPath;
    tLAPara LAPara; // the window's copy, models as radio indexes
    bool NurLesen = true;
    QString PW;

    bool gespeichert() const { return gespeichert_; }

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void done(int r) override;

private:
    void zeigeWerte();
    bool gespeichert_ = false;
    bool zeigt_ = false; // the program is filling the controls
};

// Runs one modal round of the window (tests install one that acts on it; empty: exec()).
using LAParaRunner = std::function<void(TfLAPara&)>;
LAParaRunner SetLAParaRunner(LAParaRunner runner);

// Shows the section values; in the read-only view the result is false and para stays as it
// was. Otherwise true when the user saved, with para holding the values shown. The window
// record gets the window's bounds.
bool ShowLAPara(tLAPara& para, const QString& iniPath, const QString& key, tFormular& formular, bool nurLesen);

} // namespace wlq
