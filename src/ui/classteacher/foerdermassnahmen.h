#pragma once
// The support-measure window ("Fördermaßnahmen", TfFM): the measures of one pupil in a list
// and the selected one in a form. Browse mode shows; "Bearbeiten" or a new measure opens the
// form for editing, "Speichern" writes it ("e"), "Abbrechen" drops the changes. "Anlegen"
// and "Löschen" write at once. Every write goes through the data module and is logged;
// nothing is written while the grade file is read-only.
#include "core/state/records.h"

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSplitter;
class QToolButton;

namespace wlq {

class DatumFeld;
class Grid;

class TfFM : public QDialog {
    Q_OBJECT
public:
    explicit TfFM(QWidget* parent = nullptr);
    ~TfFM() override;

    // Window record (bounds, group heights) and context; the rest is set up once the window
    // runs (WmAfterCreate, posted to the window's own queue).
    void Vorbereiten(const tFMMeta& meta, const tFormular& fenster);
    void WmAfterCreate();
    void Fensterdaten(tFormular& fenster) const;

    // The actions.
    void Anlegen();
    void Bearbeiten();
    void Loeschen();
    void Erneuern();
    void Abbrechen();
    bool Speichern(); // false: the write failed, the form stays in edit mode
    // Whether the caller may go on: asks about unsaved changes in edit mode.
    bool CheckEditModus();
    bool BenutzerDarfFMBearbeiten() const;

    // The form.
    void ZeigeMassnahmeAlsFormular(const QString& guid); // "R": the list's current row
    tFoerderMassnahme GetMassnahme() const;
    void EnableEditControls(bool an);
    void MemoDoppelklick(QPlainTextEdit* memo);
    // The caption while a control's hint is shown: "Fördermaßnahmen - " + pupil, " - " and the
    // hint's long part (after "|"); an empty hint shows the plain caption.
    void DisplayHint(const QString& hinweis);

    tFMMeta FMMeta;
    TDictionary<QString, tFoerderMassnahme> dicFoerderMassnahmen;
    bool EditModus = false;
    tFoerderMassnahme FM_akt;

    // Components.
    QToolButton* agbAnlegen;
    QToolButton* agbBearbeiten;
    QToolButton* agbLoeschen;
    QToolButton* agbErneuern;
    QToolButton* agbAbbrechen;
    QToolButton* agbSpeichern;
    QToolButton* agbSchliessen;
    QSplitter* Teiler;
    QGroupBox* gbListe;
    QGroupBox* gbAllgemein;
    QGroupBox* gbDiagnose;
    QGroupBox* gbMassnahme;
    QGroupBox* gbVerantwortlichkeit;
    QGroupBox* gbWeiteres;
    Grid* asgFoerderMassnahmen;
    QLineEdit* aeSchuljahr;
    QLineEdit* aeKlasse;
    QLineEdit* aeKurs;
    QLineEdit* aeLehrer;
    QLineEdit* aeDatumAnlage;
    QLineEdit* aeFaecher;
    QLineEdit* aeFach;
    QPlainTextEdit* mInhaltl_Prozessbez_Komp;
    QPlainTextEdit* mMethodische_Komp;
    QPlainTextEdit* mLern_Arbeitsverhalten;
    QPlainTextEdit* mMassn_Inhaltl_Prozessbez_Komp;
    QPlainTextEdit* mMassn_Methodische_Komp;
    QPlainTextEdit* mMassn_Lern_Arbeitsverhalten;
    QPlainTextEdit* mVerantwortlichkeit_Eltern;
    QPlainTextEdit* mVerantwortlichkeit_Schueler;
    QCheckBox* aocbEingabeFertig;
    DatumFeld* adpZeitrahmen_von_Datum;
    DatumFeld* adpZeitrahmen_bis_Datum;
    DatumFeld* adpUeberpruefung_Datum;
    DatumFeld* adpNaechstes_Beratungsgespraech;

protected:
    bool event(QEvent* ev) override;
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void reject() override;

private:
    void SetUpasgFoerdermassnahmen();
    void ZeigeasgFoerdermassnahmen();
    void ZeigeasgFoerdermassnahme(int zeile, const tFoerderMassnahme& fm);
    void MarkiereasgFoerdermassnahme(const QString& guid);
    void ClearFormular();
    void ProtFM(const tFoerderMassnahme& fm, QChar modus);
    void zeileGewechselt();
    QList<QPlainTextEdit*> memos() const;
    bool eingerichtet_ = false;
    bool markiert_ = false;   // the program moves the list's current row
    QString zeileGuid_;       // the measure whose row was current last
    QHash<QObject*, QLabel*> labels_; // the labels of the "Allgemeine Angaben" fields
};

// Opens the window modally for the context; the window record keeps bounds and group heights.
// False (and no window) when the file's support measures cannot be read (the reader showed
// why; the caller closes the file).
bool ShowFoerderMassnahmen(const tFMMeta& meta, tFormular& fenster);

using FoerderMassnahmenRunner = std::function<void(TfFM&)>;
FoerderMassnahmenRunner SetFoerderMassnahmenRunner(FoerderMassnahmenRunner runner);

} // namespace wlq
