// ui/main: the main window and what makes it the program - ribbon, actions, start-up order
// and the wiring of the program's parts.
#pragma once
// The main window: ribbon with the action list, the page control whose tab holds the grade
// grids, and the status bar with the zoom slider. The start-up runs after the window is on
// screen (startup.h); closing asks the busy question, closes the grade file and writes the
// window record and the settings.
#include "core/state/records.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QTabWidget;
class QTimer;

namespace wlq {

class LeistungsdatenWidget;
class Ribbon;
class tFTPConnection;
class WLQActions;

// The grade-file operations the frame calls. The data module and the grade grids connect
// them; an unconnected operation behaves as "nothing open, nothing chosen".
struct NotendateiOps {
    std::function<bool(QString& fileName)> select;             // choose a grade file (with messages)
    std::function<bool(bool fehlendeNotenPruefen)> close;      // close the open grade file
    std::function<bool(const QString& fileName)> openDb;       // open the file (no grids)
    std::function<void(const QString& fileName, bool schliessenZuerst)> open; // open into the grids
    std::function<void()> clearGrids;
    // Beneath the grids (a backup): the file closed and opened again while the grids keep
    // their rows, order, filter and numbers, and their writes reach the reopened file.
    std::function<void()> closeBeneathGrids;
    std::function<bool(const QString& fileName)> reopenBeneathGrids;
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
    LeistungsdatenWidget* Leistungsdaten = nullptr; // the grade grids, in that slot
    QWidget* agbStatusbar = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QSlider* atb_Zoom = nullptr;

    QString FensterTitel;
    bool ControlsDisabled = false;
    bool LD_Gelesen = false;
    bool LDGefuellt = false; // the grade grid was filled from a file in this run
    bool NDAufServerGesichert = true;
    bool NeuInst = false;
    bool SchluesselPaarErzeugt = false;
    // The connection to the grade server (ui/transfer makes it when the start-up has not).
    std::unique_ptr<tFTPConnection> FTPCon;
    // Server actions under way, from their start to their return (ServerArbeit,
    // ui/transfer/serveraktionen.h).
    int ServerArbeiten = 0;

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
    // The window's panes in the order F6 and Ctrl+Tab visit them (shown ones only), and the
    // step to the next (previous) one from the pane that holds the focus.
    QList<QWidget*> Bereiche() const;
    bool NaechsterBereich(bool forward);

    void Action_CloseExecute();
    void Action_RZTDateiOpenExecute();
    void Action_RZTDateiCloseExecute();
    void Action_KennwortEditExecute();
    void Action_ManualShowExecute();
    void Action_NotendateiDecryptExecute();
    // After a reader of the open file failed (and showed why): the grade file is closed
    // (no question) and protected, the grids emptied; nothing is left open in the clear.
    void NotendateiNachLesefehlerSchliessen();

    // ---- start-up and shut-down ----
    // Runs the start-up (ProgrammStart, startup.h; defined there); false when it stopped the
    // program.
    bool Startup();
    // A close asked for while data were being processed, answered Yes: the window closes
    // when the busy flag clears.
    bool closePending() const { return m_closePending || m_beendenWartet; }
    // The window's close box while a server action runs: the action is cancelled (as by
    // Escape; the connection's Abbrechen) and the window closes once it returned, as a close
    // then would (the grade file closed and protected, the settings written).
    void SchliessenNachServerArbeit();
    // A server action returned (ServerArbeit): a close asked for meanwhile follows now.
    void ServerArbeitBeendet();
    // Checked by long work at its yields: a pending close is carried out once not busy.
    void closeWhenIdle();
    // Looks every 100 ms whether the busy flag cleared (closeWhenIdle).
    void warteBisFrei();
    // The end the system asks for (SIGTERM, SIGHUP, SIGINT, the session's end), taken as
    // "Beenden" without a question: from the request on nothing is shown or asked (the
    // messages go to the log; core/services/sitzungsende.h), the value in every open window's
    // cell or field editor is checked and stored as on closing, the grade file closed (no
    // missing-grades question) and protected - when that fails, its marker stays for the
    // next start - and, once the teacher has signed on, the window record and the settings
    // written; then programmEnde ends the program, also from within an open dialog. A
    // transfer or listing on the grade server is cancelled at once (the connection's
    // Abbrechen: every further operation fails quietly), so that its action unwinds - its
    // partial files removed - before the grade file is closed. Running work that holds the
    // busy flag, and a server action, is let finish first (the messages it waits on
    // answered as Escape), but for kSitzungsEndeWartezeitMs at most.
    void SitzungBeenden();
    // The display is gone and no event loop will run again: the same end at once - work
    // under way cancelled where it can be, nothing waited for - and the process ends.
    void AnzeigeVerloren();
    // How the program ends after SitzungBeenden; the default ends the process at once
    // (exit code 0). Tests replace it.
    std::function<void()> programmEnde;
    // Set by the start-up once the sign-on has passed: only then are settings written at an
    // end the system asks for.
    bool Angemeldet = false;

    // The window record's grade-page part: panel splits and the competence grid's column
    // width (LeistungsdatenWidget::ApplyAufteilung), column states and sort of the grade grid
    // (used when the grid is next filled).
    void ApplyLDFormular(const tFormular& f);
    // The reverse, at close. Column states and sort are taken only from a grid that was
    // filled in this run; otherwise the stored ones stay (an empty default grid would
    // overwrite the teacher's layout).
    void StoreLDFormular(tFormular& f);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Work that an end the system asks for waits for: the busy flag, or a server action.
    bool arbeitLaeuft() const;
    bool FormCloseQuery();
    void FormClose();
    void buildRibbon();
    void buildGridMenu();
    void connectFrameActions();

    WLQActions* m_actions = nullptr;
    bool m_closePending = false;
    bool m_schliessenNachServer = false; // closed during a server action: close once it returned
    bool m_closing = false;
    bool m_beendenWartet = false; // SitzungBeenden waits for the busy flag to clear
    QElapsedTimer m_beendenSeit;  // since when
    bool m_beendenWarZuLang = false; // it waited its time out: the end goes on all the same
    bool m_beendet = false;       // SitzungBeenden ran
    bool m_anzeigeVerloren = false; // the end comes from the loss of the display
    QTimer* m_idleTimer = nullptr;
};

// Closing the window with a value in the grade grid's cell editor that could not be stored:
// why the program stays open, and how to leave without the value.
inline const QString kBleibtWegenZellwert = QStringLiteral(
    "Das Programm bleibt geöffnet: Der Wert in der bearbeiteten Zelle konnte nicht gespeichert werden.");
inline const QString kBleibtWegenZellwertEsc =
    QStringLiteral("Mit Esc verwerfen Sie die Eingabe in der Zelle; danach können Sie das Programm beenden.");

// How long an end the system asks for waits for running work to clear the busy flag.
constexpr qint64 kSitzungsEndeWartezeitMs = 5000;

// Event type of the queued start-up.
constexpr int kStartupEvent = 1325;

// The title while the start-up runs. An empty title would show the application's name,
// which is the title the finished start-up sets: the two must differ, so that the end of
// the start-up can be seen from outside (scripts/measure-startup.py waits for it).
inline const QString kStartTitel = QStringLiteral("WLQ-Zensurwerker - Programmstart ...");

} // namespace wlq
