#pragma once
// Message dialogs: every message, question and error the program shows goes through the
// three Show*Dlg functions below, and they all go through ONE dialog service.
//
// The application uses the real service (a modal task dialog widget). Tests install a
// ScriptedDialogResponder, which answers from a queue and records every dialog it was
// asked to show; a dialog with no answer queued is a test failure (it throws
// UnexpectedDialogError and stays recorded).
//
// Texts are always plain text, never HTML. In title and instruction a backslash followed
// by n or N is shown as typed; in content and detail text the two characters "\n" break
// the line (a folder path belongs in the instruction). A lone carriage return, CR LF and LF
// all break the line. In the content, everything after the first "~" is the detail text,
// hidden behind "mehr ..." until the user opens it.
#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>

#include <deque>
#include <stdexcept>
#include <variant>

class QWidget;

namespace wlq {

// Kind of message; selects the icon.
enum MsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons a caller may ask for. mbAbort shows a Cancel button (answer 2); mbIgnore, mbAll,
// mbNoToAll, mbYesToAll and mbHelp show nothing.
enum MsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
Q_DECLARE_FLAGS(MsgDlgButtons, MsgDlgBtn)
Q_DECLARE_OPERATORS_FOR_FLAGS(MsgDlgButtons)

// Answers (the classic modal results). A custom button answers mrCustomBase + its
// position from 0. Closing a dialog with Escape or its close box answers mrCancel.
constexpr int mrNone = 0;
constexpr int mrOK = 1;
constexpr int mrCancel = 2;
constexpr int mrRetry = 4;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrCustomBase = 100;

// Icons of the task dialog.
enum TaskDialogIcon { tiBlank, tiWarning, tiQuestion, tiError, tiInformation, tiNotUsed, tiShield };

// Standard buttons of the task dialog (the button set after mapping).
enum TaskDialogCommonButton : unsigned {
    cbOK = 1u << 0,
    cbYes = 1u << 1,
    cbNo = 1u << 2,
    cbCancel = 1u << 3,
    cbRetry = 1u << 4,
    cbClose = 1u << 5,
};
Q_DECLARE_FLAGS(TaskDialogCommonButtons, TaskDialogCommonButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(TaskDialogCommonButtons)

enum TaskDialogOption : unsigned {
    doSizeToContent = 1u << 0, // width follows the longest line instead of a fixed width
    doCommandLinks = 1u << 1,  // custom buttons become large command links in the body
};
Q_DECLARE_FLAGS(TaskDialogOptions, TaskDialogOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TaskDialogOptions)

// Everything that describes one task dialog. Texts are stored as the caller prepared them
// (title and instruction escaped, see EscapeDialogText); the widget decodes them on display.
struct TaskDialog {
    QString title;
    QString instruction;
    QString content;
    bool expandable = false;           // a detail text exists (it may be empty)
    QString expandedText;
    QString collapsControlText;         // shown while the detail is hidden ("mehr ...")
    QString expandControlText;          // shown while the detail is open ("weniger ...")
    TaskDialogIcon icon = tiBlank;
    bool customIcon = false;            // use the application's icon
    TaskDialogCommonButtons commonButtons;
    QStringList customButtons;
    int defaultButton = 0;              // answer of the default button; 0: the first button
    TaskDialogOptions options;
    bool alwaysOnTop = false;
    bool centreOnOwner = false;

    void clear() { *this = TaskDialog(); }
};

// One button as it is shown: its caption and the answer it gives.
struct DialogButton {
    QString caption;
    int result = mrNone;
    bool commandLink = false;
    bool operator==(const DialogButton&) const = default;
};

// The buttons of a dialog in the order they are shown: custom buttons first, then the
// standard ones in the order OK, Ja, Nein, Wiederholen, Abbrechen, Schließen. A dialog
// without any button shows OK.
QList<DialogButton> DialogButtons(const TaskDialog& dialog);

// German caption of a standard answer ("OK", "Abbrechen", "Wiederholen", "Ja", "Nein",
// "Schließen"); empty for others.
QString StandardButtonCaption(int result);

// How a stored dialog text reads on screen: "\\n"/"\\N" become the two characters "\n"/"\N",
// "\n" (backslash, n) becomes a line break, and CR LF, a lone CR and LF become one line break.
QString DialogDisplayText(const QString& text);

// Every "\N" becomes "\\N", then every "\n" becomes "\\n" (case-sensitive).
QString EscapeDialogText(const QString& text);
// Text before / after the first occurrence of the separator; empty when it does not occur.
QString GetTextBefore(const QString& separator, const QString& text);
QString GetTextAfter(const QString& separator, const QString& text);

// Clears the dialog and fills title, instruction, content (with its "~" detail) and icon.
void PrepareTaskDialog(TaskDialog& dialog, const QString& title, const QString& instruction,
                       const QString& content, MsgDlgType type);

// The common buttons a button set shows.
TaskDialogCommonButtons MapDialogButtons(MsgDlgButtons buttons);

// The answer Enter gives: the button named by defaultButton when the dialog shows it, else
// the first button shown.
int DefaultDialogResult(const TaskDialog& dialog);

// Short form: the instruction alone (no title, no content).
// defaultButton: the answer of the button that Enter presses and that has the focus when the
// dialog opens (0: the first button). A question whose "Ja" deletes, overwrites or trusts
// names mrNo (or mrCancel) here, so a hasty Enter never destroys anything.
int ShowMessageDlg(const QString& instruction, MsgDlgType type, MsgDlgButtons buttons,
                   int helpContext = 0, int defaultButton = 0);
int ShowTaskMessageDlg(const QString& title, const QString& instruction, const QString& content,
                       MsgDlgType type, MsgDlgButtons buttons, int helpContext = 0,
                       int defaultButton = 0);
// captions: one text, split at every comma only (blanks stay inside a caption).
// Answers mrCustomBase + position of the button pressed, anything else when closed without.
int ShowCustomButtonDlg(const QString& title, const QString& instruction, const QString& content,
                        MsgDlgType type, const QString& captions, TaskDialogOptions options = {},
                        int defaultButton = 0);

// ---- the one dialog service --------------------------------------------------------------

class DialogService {
public:
    virtual ~DialogService() = default;
    // Shows the dialog modally and returns the answer.
    virtual int execute(const TaskDialog& dialog) = 0;
};

// The service in use: the installed one, else the standard one. The program makes the
// task dialog widget its standard service at start (widgets/widgetservices.h); without a
// standard service (command-line tools) a dialog prints its texts to stderr and answers
// mrCancel, as Escape would. Once an end the system asks for has begun (sitzungsende.h),
// before every other service: nothing is shown, the texts go to standard error and the
// action log, and the answer is mrCancel.
DialogService& dialogService();
// A dialog on screen when such an end began, left unanswered: its texts go to standard
// error and the action log, as those of a dialog not shown at all.
void ProtokolliereUnbeantwortet(const TaskDialog& dialog);
// Installs a service (nullptr: back to the standard one). Returns the one installed before.
DialogService* installDialogService(DialogService* service);
// Sets the standard service (nullptr: none). Returns the one set before.
DialogService* setStandardDialogService(DialogService* service);

// Thrown by the scripted responder when a dialog appears that the test did not expect.
class UnexpectedDialogError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Test responder: installs itself for its lifetime and restores the previous service after.
//
//   wlq::ScriptedDialogResponder dialogs;
//   dialogs.answer(wlq::mrYes);            // answer the next dialog with 6
//   dialogs.press(QStringLiteral("Nein")); // press the button captioned "Nein"
//   ... code under test ...
//   ASSERT_EQ(dialogs.shown().size(), 2);
//   EXPECT_EQ(dialogs.shown()[0].instruction, ...);
//
// press() and answer() check that the dialog really has such a button (escape() always
// works, like the Escape key). A dialog without a queued answer, or whose queued button
// does not exist, is recorded in failures() and throws UnexpectedDialogError. Unless the
// test cleared them with takeFailures(), failures end the process loudly when the responder
// goes away, so a caller that swallows the exception cannot hide the fault.
class ScriptedDialogResponder : public DialogService {
public:
    struct Shown {
        QString title;            // as displayed (decoded)
        QString instruction;      // as displayed
        QString content;          // as displayed
        bool expandable = false;
        QString expandedText;     // as displayed
        TaskDialogIcon icon = tiBlank;
        bool customIcon = false;
        QList<DialogButton> buttons;
        int defaultButton = 0;    // as the caller named it (0: left to the dialog)
        int defaultResult = mrNone; // the answer Enter gives (DefaultDialogResult)
        TaskDialogOptions options;
        TaskDialog raw;           // the dialog as the caller prepared it
        int result = mrNone;
        QStringList captions() const;
    };

    ScriptedDialogResponder();
    ~ScriptedDialogResponder() override;
    ScriptedDialogResponder(const ScriptedDialogResponder&) = delete;
    ScriptedDialogResponder& operator=(const ScriptedDialogResponder&) = delete;

    // Queue the answer of the next dialog: the button with this answer code must exist.
    ScriptedDialogResponder& answer(int result);
    // Queue pressing the button with this caption (must exist).
    ScriptedDialogResponder& press(const QString& caption);
    // Queue closing the next dialog with Escape (answers mrCancel).
    ScriptedDialogResponder& escape();
    // Queue pressing Enter: the next dialog answers with its default button.
    ScriptedDialogResponder& enter();

    int execute(const TaskDialog& dialog) override;

    const QList<Shown>& shown() const { return m_shown; }
    const Shown& last() const;
    qsizetype pending() const { return qsizetype(m_queue.size()); }
    // Clears the recorded list (the queue stays).
    void clearShown() { m_shown.clear(); }
    // Failures seen so far; clears them so the destructor does not complain.
    QStringList takeFailures();
    const QStringList& failures() const { return m_failures; }

private:
    struct Escape {};
    struct Enter {};
    using Answer = std::variant<int, QString, Escape, Enter>;
    std::deque<Answer> m_queue;
    QList<Shown> m_shown;
    QStringList m_failures;
    DialogService* m_previous = nullptr;
};

} // namespace wlq
