#pragma once
#include <QPointer>
#include <QWidget>

#include <functional>

class QPushButton;
class QTableWidget;

namespace wlq {

class SvgImageList;

// Status images of a step.
enum SchrittStatus { SchrittLaeuft = 0, SchrittOk = 1, SchrittFehler = 2, SchrittWarnung = 3 };

// The step-progress window "Initialisierung": one row per step with its number, its text
// and a status image; it grows to fit its rows and columns. Not modal: the caller's work
// runs on and reports each step twice, first as running, then with its outcome.
// With a cancel set (setAbbrechen), the window shows an "Abbrechen" button below the steps,
// and the button, Escape and the close box cancel the work alike (also while network work
// holds the input back): the window stays and shows how the steps end until the work
// closes it (beenden). The steps keep their size rule; the button's bar adds its height.
class TFInitProcess : public QWidget {
    Q_OBJECT
public:
    explicit TFInitProcess(QWidget* owner = nullptr);

    void asgSchritteSetup(int maxSchritte);
    // Sets row n: its number, its text and the status image (the last call for a row wins).
    void DoSchritt(int n, const QString& bezeichnung, int status);
    // Client size := (height of row 1 + 1) x rows by the sum of (column width + 1).
    void SetFensterGroesse();

    QTableWidget* asgSchritte() const { return grid_; }
    SvgImageList* imgInit() const { return img_; }
    // Status shown in row n (-1 when none).
    int status(int n) const;

    // What "Abbrechen", Escape and the close box do while the work runs (empty: no button,
    // the close box closes).
    void setAbbrechen(std::function<void()> abbrechen);
    // The button "Abbrechen" (shown while a cancel is set).
    QPushButton* agbAbbrechen() const { return abbrechenKnopf_; }
    // The work is over: closes the window.
    void beenden();

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void autoSize();
    // Cancels the work once (the button then shows that the cancel was taken).
    void abbrechen();
    QTableWidget* grid_;
    SvgImageList* img_;
    QWidget* leiste_;
    QPushButton* abbrechenKnopf_;
    std::function<void()> abbrechen_;
    bool beendet_ = false;
};

// Opens a new step window centred on the owner, shows it and sets the hourglass.
TFInitProcess* ShowInitProcess(int maxSchritte, const QString& titel, QWidget* owner = nullptr);
// The step window opened last (null once freed).
TFInitProcess* CurrentInitProcess();

} // namespace wlq
