// ui/remarks: the windows of remarks and assessments - the remark editor with its phrase
// catalogue, the competence window and the grade palette.
#pragma once
// The remark editor ("Texteingabe"): one free text of a pupil, with the phrase catalogue of
// the grade file beside it. Phrase abbreviations ("#A1") and placeholders ("$Vorname$") are
// expanded on Enter and on saving; a counter shows the length against an optional maximum.
// The editor writes nothing: it hands the text back (line breaks as CR LF) and the caller
// stores it. The phrase settings (shown groups, filters, sort) are kept in
// WLQDat.FloskelEinstellung when the teacher saves; the window's place in KaltorMemoFenster.
#include "core/remarks/floskeln.h"
#include "core/state/records.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QToolButton;

namespace wlq {

class Grid;
class TokenEdit;

class TFEditKaltorMemo : public QDialog {
    Q_OBJECT
public:
    // How the window was closed.
    enum class Ergebnis { Offen, OK, Abort, Close };

    explicit TFEditKaltorMemo(QWidget* parent = nullptr);
    ~TFEditKaltorMemo() override;

    // Fills the window for one call (what ShowEditKaltorMemo does before showing it).
    void Vorbereiten(const QString& caption, const QString& text, const QStringList& floskelgruppen,
                     const QStringList& floskeln, const tKaltorSchueler& schueler, const QString& extraGruppe,
                     const tLGInfo& kontext, int maxZeichen, int fontSize);

    // The text as it will be handed back: line breaks as CR LF.
    QString Text() const;
    Ergebnis ergebnis() const { return ergebnis_; }

    // Actions as buttons and keys trigger them.
    void Expandieren();    // Enter: phrases and placeholders of the whole text
    void Speichern();      // "Speichern", F11, Ctrl+S: expand, then close with OK
    void Abbrechen();      // "Abbrechen", Escape: asks when the text was changed
    void FloskelEinfuegen(); // the phrase of the grid's current row at the caret
    void GruppenWaehlen();   // "..." or a double click on the group tags
    // Filters the phrase grid by the group tags (without `weg`, with `dazu`), the subject
    // and the year level.
    void asgFloskelFiltern(const QString& weg = QString(), const QString& dazu = QString());
    void ZeigeZeichenZahl();
    bool TextGeaendert() const;
    // Shows the text only: not editable, no saving (what ZeigeKaltorMemo opens).
    void NurLesen();

    // The phrase settings as the check boxes and tags say (stored by ShowEditKaltorMemo on OK).
    void EinstellungenUebernehmen(tFloskelEinstellung& e) const;

    // Components.
    QLabel* alInfoShiftReturn;
    QLabel* lZeichenZahl;
    QToolButton* agbAbort;
    QToolButton* agbSave;
    QCheckBox* aocbFloskelanzeige;
    QCheckBox* aocbVornameMehrfachVermeiden;
    QPlainTextEdit* Memo;
    QSplitter* asFloskeln;
    QGroupBox* agbFloskeln;
    QLabel* lFilter;
    QPushButton* agbInsertFloskel;
    QCheckBox* aocbSuchen;
    TokenEdit* aleFloskelGruppen;
    QToolButton* agb_FloskelGruppenWaehlen;
    QCheckBox* aocbFachFilter;
    QCheckBox* aocbJgFilter;
    Grid* asgFloskeln;

    // Fields of one call.
    QStringList slFloskelgruppen;
    QStringList slFloskeln;
    tKaltorSchueler Schueler;
    QString FGZusatzFilter;
    int MaxZeichen = 0;
    tLGInfo LG;
    // Stores the text when the teacher saves (CR LF line breaks); when it refuses (it has
    // told why), the window stays open with the text. Unset: saving just closes.
    std::function<bool(const QString& text)> Ablage;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void closeEvent(QCloseEvent* ev) override;
    void showEvent(QShowEvent* ev) override;

private:
    void asgFloskelnSetup();
    void zeigeFloskelBereich();
    void beenden(Ergebnis e);
    bool tasteVerarbeiten(QObject* obj, QKeyEvent* ke);
    Ergebnis ergebnis_ = Ergebnis::Offen;
    QString urText_;          // the text as handed in (LF line breaks)
    QString zusatzTag_;       // the group code the caller's group added as a tag
    const QKeyEvent* zeilenTaste_ = nullptr; // an Enter an edit line received first
    bool gridEingerichtet_ = false;
    bool tagsSetzen_ = false; // the program sets the tags: no filter per tag
    bool fachSichtbar_ = false;
    bool jgSichtbar_ = false;
};

// Runs one modal round of the editor. The program uses exec(); tests install a runner that
// types into the window and presses its buttons. The runner's return value is not used:
// what counts is how the window was closed (ergebnis()).
using KaltorMemoRunner = std::function<void(TFEditKaltorMemo&)>;
// Installs a runner (empty: exec()); returns the one installed before.
KaltorMemoRunner SetKaltorMemoRunner(KaltorMemoRunner runner);

// Edits `text` in the remark editor. `floskelgruppen` and `floskeln` are the caller's lists
// (copied, never changed), `schueler` fills the placeholders, `extraGruppe` is a phrase group
// shown besides the stored ones ("ASV", "FACH", ...) or "kF" for no phrase area, `kontext`
// the subject and year level offered as filters, `maxZeichen` the maximum shown by the
// counter (0 or less: none), `fontSize` the font size of text and phrase grid (-1: the
// design's). True when the teacher saved: `text` then holds the new text with CR LF line
// breaks; false leaves it unchanged. With `speichern` the text is stored while the window is
// open: a refused store keeps the window open with the text (true then means stored). At an
// end the system asks for, a changed text goes to `speichern` without a question.
bool ShowEditKaltorMemo(const QString& caption, QString& text, const QStringList& floskelgruppen,
                        const QStringList& floskeln, const tKaltorSchueler& schueler, const QString& extraGruppe,
                        const tLGInfo& kontext, int maxZeichen, int fontSize,
                        const std::function<bool(const QString& text)>& speichern = {});

// The editor read-only: the text is shown with its phrase catalogue, nothing can be saved
// (for texts that may not be changed now). Runs through the same runner.
void ZeigeKaltorMemo(const QString& caption, const QString& text, const QStringList& floskelgruppen,
                     const QStringList& floskeln, const tKaltorSchueler& schueler, const QString& extraGruppe,
                     int fontSize);

// The choice among several phrases through the selection window ("Floskel wählen"); the
// program installs it with SetFloskelAuswahl.
FloskelAuswahlFn FloskelAuswahlDialog();

} // namespace wlq
