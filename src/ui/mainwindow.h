#pragma once
// The main window: ribbon with the action list, the page control whose tab holds the grade
// grids, and the status bar with the zoom slider. The start-up runs after the window is on
// screen (startup.h); closing asks the busy question, closes the grade file and writes the
// window record and the settings.
#include <QMainWindow>
#include <QString>

#include <functional>

class QLabel;
class QSlider;
class QTabWidget;
class QTimer;

namespace wlq {

class Ribbon;
class WLQActions;

// The grade-file operations the frame calls. The data module and the grade grids connect
// them; an unconnected operation behaves as "nothing open, nothing chosen".
struct NotendateiOps {
    std::function<bool(QString& fileName)> select;             // choose a grade file (with messages)
    std::function<bool(bool fehlendeNotenPruefen)> close;      // close the open grade file
    std::function<bool(const QString& fileName)> openDb;       // open the file (no grids)
    std::function<void(const QString& fileName, bool schliessenZuerst)> open; // open into the grids
    std::function<void()> clearGrids;
    std::function<QString()> lernabschnittText;
    std::function<QString()> notendateiInfo;
};

class TFWLQ : public QMainWindow {
    Q_OBJECT
public:
    // autoStart: queue the start-up for when the event loop delivers it (the program);
    // tests pass false and run the start-up themselves.
    explicit TFWLQ(bool autoStart = true, QWidget* parent = nullptr);
    ~TFWLQ() override;

    // ---- frame ----
    WLQActions* actions() const { return m_actions; }
    Ribbon* atpSteuerung = nullptr;
    QTabWidget* pcWLQ = nullptr;
    QWidget* tsLeistungsdaten = nullptr;
    QWidget* LeistungsdatenBereich = nullptr; // slot for the grade grids
    QWidget* agbStatusbar = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QSlider* atb_Zoom = nullptr;

    QString FensterTitel;
    bool ControlsDisabled = false;
    bool LD_Gelesen = false;
    bool NDAufServerGesichert = true;
    bool NotenSchnellEingabe = false;
    bool NeuInst = false;
    bool ColumnMoved = false;
    bool SchluesselPaarErzeugt = false;
    QString sColStates;
    QString sSortInit;
    int KompSpaltenBreite = 0;

    NotendateiOps notendatei;
    // Save dialog of "Entschlüsseln" ('' = cancelled); tests replace it.
    std::function<QString()> entschluesselnZiel;
    // Grade-grid key commands (the grade grid connects them): true when consumed.
    std::function<bool(int key, Qt::KeyboardModifiers mods)> gridKeyHandler;
    // Applies the zoom position to the grids (the grade grid connects it).
    std::function<void(int position)> zoomAnwenden;

    void SetActionsEnabled(bool enabled);
    void UpdateStatusBar();
    void DisplayHintInCaption(const QString& hint);
    // The program-wide keys; true when the key was consumed.
    bool FormKeyDown(int key, Qt::KeyboardModifiers mods);

    void Action_CloseExecute();
    void Action_RZTDateiOpenExecute();
    void Action_RZTDateiCloseExecute();
    void Action_KennwortEditExecute();
    void Action_ManualShowExecute();
    void Action_NotendateiDecryptExecute();

    // ---- start-up and shut-down ----
    // Runs the start-up; false when it stopped the program.
    bool Startup();
    // A close asked for while data were being processed, answered Yes: the window closes
    // when the busy flag clears.
    bool closePending() const { return m_closePending; }
    // Checked by long work at its yields: a pending close is carried out once not busy.
    void closeWhenIdle();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool FormCloseQuery();
    void FormClose();
    void buildRibbon();
    void connectFrameActions();

    WLQActions* m_actions = nullptr;
    bool m_closePending = false;
    bool m_closing = false;
    QTimer* m_idleTimer = nullptr;
};

// Event type of the queued start-up.
constexpr int kStartupEvent = 1325;

} // namespace wlq
