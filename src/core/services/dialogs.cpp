/*
 * Builds, decodes and routes every message dialog. The Show*Dlg functions fill a TaskDialog
 * through PrepareTaskDialog (and MapDialogButtons or a caption list), then hand it to
 * dialogService(), which picks the silent-end service, the installed one, the standard one or the
 * stderr fallback, in that order. DialogButtons and DefaultDialogResult derive the shown buttons
 * and the Enter answer from the stored dialog, and DialogDisplayText undoes the escaping that
 * EscapeDialogText puts on title and instruction. The scripted responder installs itself as the
 * service for its lifetime, records each dialog in its decoded form and answers from its queue.
 */
#include "core/services/dialogs.h"

#include "core/log/actionlog.h"
#include "core/services/sitzungsende.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcStillesEnde, "wlq.dialog", QtInfoMsg)

DialogService* g_installed = nullptr;
DialogService* g_standard = nullptr;

// The texts of a dialog that nobody sees, as they would read on screen.
QStringList ungezeigteTexte(const TaskDialog& dialog)
{
    // Order is title, instruction, content, detail; empty texts are skipped so the joined message
    // has no empty parts.
    QStringList lines;
    for (const QString& text : {dialog.title, dialog.instruction, dialog.content, dialog.expandedText})
        if (!text.isEmpty())
            lines << DialogDisplayText(text);
    return lines;
}

// Without a window system (the command-line tools, or before the program installed its
// windows' service) a dialog cannot be shown: its texts go to stderr and it answers as if
// closed with Escape, which every caller already handles as "not confirmed".
class UnattendedDialogService : public DialogService {
public:
    // Answers mrCancel whatever buttons the dialog has, even an OK-only one, so the answer may
    // match no shown button.
    int execute(const TaskDialog& dialog) override
    {
        std::fprintf(stderr, "%s\n", qPrintable(ungezeigteTexte(dialog).join(QLatin1Char('\n'))));
        std::fflush(stderr);
        return mrCancel;
    }
};

// Once an end the system asks for has begun, nobody is there to read or answer: the texts go
// to the log (standard error and the action log) instead of the screen, and the answer is
// Escape's.
class StillesEndeDialogService : public DialogService {
public:
    int execute(const TaskDialog& dialog) override
    {
        // Joined with " - " so each dialog becomes one log line.
        const QString meldung = ungezeigteTexte(dialog).join(QStringLiteral(" - "));
        qCWarning(lcStillesEnde).noquote() << "not shown at the end of the program:" << meldung;
        WriteProtokoll(QStringLiteral("Beim Programmende nicht angezeigt: ") + meldung);
        return mrCancel;
    }
};

// Decodes the literal as UTF-8 so "Schließen" keeps its ß.
QString tr8(const char* text) { return QString::fromUtf8(text); }

} // namespace

// Same text form as the silent-end service, with its own prefix, so the log shows whether a dialog
// was never shown or was shown and left unanswered.
void ProtokolliereUnbeantwortet(const TaskDialog& dialog)
{
    const QString meldung = ungezeigteTexte(dialog).join(QStringLiteral(" - "));
    qCWarning(lcStillesEnde).noquote() << "on screen unanswered at the end of the program:" << meldung;
    WriteProtokoll(QStringLiteral("Beim Programmende unbeantwortet: ") + meldung);
}

// mrNone and custom answers (mrCustomBase and up) give an empty caption.
QString StandardButtonCaption(int result)
{
    switch (result) {
    case mrOK: return QStringLiteral("OK");
    case mrCancel: return QStringLiteral("Abbrechen");
    case mrRetry: return QStringLiteral("Wiederholen");
    case mrYes: return QStringLiteral("Ja");
    case mrNo: return QStringLiteral("Nein");
    case mrClose: return tr8("Schließen");
    default: return {};
    }
}

// The fixed table sets the order of the standard buttons, whatever their bits. Example: custom
// buttons "Speichern","Verwerfen" with cbCancel give Speichern→100, Verwerfen→101, Abbrechen→2;
// only custom buttons can become command links.
QList<DialogButton> DialogButtons(const TaskDialog& dialog)
{
    QList<DialogButton> buttons;
    const bool links = dialog.options.testFlag(doCommandLinks);
    for (int i = 0; i < dialog.customButtons.size(); ++i)
        buttons.append({dialog.customButtons.at(i), mrCustomBase + i, links});
    const std::pair<TaskDialogCommonButton, int> common[] = {
        {cbOK, mrOK}, {cbYes, mrYes}, {cbNo, mrNo}, {cbRetry, mrRetry}, {cbCancel, mrCancel}, {cbClose, mrClose},
    };
    for (const auto& [flag, result] : common)
        if (dialog.commonButtons.testFlag(flag))
            buttons.append({StandardButtonCaption(result), result, false});
    // A dialog must be answerable: with no button at all it shows OK.
    if (buttons.isEmpty())
        buttons.append({StandardButtonCaption(mrOK), mrOK, false});
    return buttons;
}

// defaultButton 0 (mrNone) matches nothing, and a named answer the dialog does not show is
// ignored. Example: defaultButton mrNo on an OK-only dialog gives 1.
int DefaultDialogResult(const TaskDialog& dialog)
{
    const QList<DialogButton> buttons = DialogButtons(dialog);
    for (const DialogButton& b : buttons)
        if (dialog.defaultButton != mrNone && b.result == dialog.defaultButton)
            return b.result;
    return buttons.first().result; // never empty: a dialog without buttons shows OK
}

QString DialogDisplayText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\') {
            // "\\n" and "\\N": the two characters themselves.
            if (i + 2 < text.size() && text.at(i + 1) == u'\\' && (text.at(i + 2) == u'n' || text.at(i + 2) == u'N')) {
                out += u'\\';
                out += text.at(i + 2);
                i += 2;
                continue;
            }
            // "\n": a line break ("\N" stays as typed).
            if (i + 1 < text.size() && text.at(i + 1) == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            out += c;
        } else if (c == u'\r') {
            // CR LF consumes both characters, so it gives one line break, not two.
            out += u'\n';
            if (i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Round trip with DialogDisplayText: a title "C:\neu" is stored as "C:\\neu" and shown again as
// "C:\neu", not split after "C:".
QString EscapeDialogText(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\\N"), QStringLiteral("\\\\N"));
    out.replace(QStringLiteral("\\n"), QStringLiteral("\\\\n"));
    return out;
}

QString GetTextBefore(const QString& separator, const QString& text)
{
    // An empty separator gives an empty result instead of the whole text.
    if (separator.isEmpty())
        return {};
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.left(at);
}

QString GetTextAfter(const QString& separator, const QString& text)
{
    if (separator.isEmpty())
        return {};
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? QString() : text.mid(at + separator.size());
}

// clear() first, so a reused TaskDialog keeps nothing (buttons, options, default) from an earlier
// use.
void PrepareTaskDialog(TaskDialog& dialog, const QString& title, const QString& instruction,
                       const QString& content, MsgDlgType type)
{
    dialog.clear();
    dialog.centreOnOwner = true;
    dialog.alwaysOnTop = true;
    dialog.options |= doSizeToContent;
    dialog.title = EscapeDialogText(title);
    dialog.instruction = EscapeDialogText(instruction);
    // Content is not escaped, so its "\n" breaks lines. Only the first "~" splits: "Kurz~Lang~X"
    // gives content "Kurz" and detail "Lang~X".
    if (content.contains(u'~')) {
        dialog.content = GetTextBefore(QStringLiteral("~"), content);
        dialog.expandedText = GetTextAfter(QStringLiteral("~"), content);
        dialog.expandable = true;
        dialog.collapsControlText = QStringLiteral("mehr ...");
        dialog.expandControlText = QStringLiteral("weniger ...");
    } else {
        dialog.content = content;
    }
    switch (type) {
    case mtWarning: dialog.icon = tiWarning; break;
    case mtError: dialog.icon = tiError; break;
    case mtInformation: dialog.icon = tiInformation; break;
    case mtConfirmation: dialog.icon = tiQuestion; break;
    // mtCustom leaves icon at tiBlank and flags the application icon instead.
    case mtCustom: dialog.customIcon = true; break;
    }
}

// Requested buttons are ORed in, so mbAbort together with mbCancel still shows one Cancel button;
// mbIgnore, mbAll, mbNoToAll, mbYesToAll and mbHelp add nothing.
TaskDialogCommonButtons MapDialogButtons(MsgDlgButtons buttons)
{
    TaskDialogCommonButtons common;
    if (buttons.testFlag(mbOK)) common |= cbOK;
    if (buttons.testFlag(mbYes)) common |= cbYes;
    if (buttons.testFlag(mbNo)) common |= cbNo;
    if (buttons.testFlag(mbCancel)) common |= cbCancel;
    if (buttons.testFlag(mbRetry)) common |= cbRetry;
    if (buttons.testFlag(mbClose)) common |= cbClose;
    // Abort has no button of its own: it shows Cancel and answers 2.
    if (buttons.testFlag(mbAbort)) common |= cbCancel;
    return common;
}

// A button set that maps to nothing (e.g. mbIgnore alone) ends up as a dialog showing OK,
// answering 1.
int ShowTaskMessageDlg(const QString& title, const QString& instruction, const QString& content,
                       MsgDlgType type, MsgDlgButtons buttons, int /*helpContext: not used*/,
                       int defaultButton)
{
    TaskDialog dialog;
    PrepareTaskDialog(dialog, title, instruction, content, type);
    dialog.commonButtons = MapDialogButtons(buttons);
    dialog.defaultButton = defaultButton;
    return dialogService().execute(dialog);
}

int ShowMessageDlg(const QString& instruction, MsgDlgType type, MsgDlgButtons buttons, int helpContext,
                   int defaultButton)
{
    return ShowTaskMessageDlg(QString(), instruction, QString(), type, buttons, helpContext, defaultButton);
}

// commonButtons stays empty after clear(), so only the custom buttons show. Example: "Ja,
// bitte,Nein" gives "Ja"→100, " bitte"→101, "Nein"→102; with no captions the dialog falls back to
// OK (1).
int ShowCustomButtonDlg(const QString& title, const QString& instruction, const QString& content,
                        MsgDlgType type, const QString& captions, TaskDialogOptions options,
                        int defaultButton)
{
    TaskDialog dialog;
    PrepareTaskDialog(dialog, title, instruction, content, type);
    // Only commas split; blanks stay inside a caption, and an empty text gives no button.
    if (!captions.isEmpty())
        dialog.customButtons = captions.split(u',');
    // The caller's options replace the whole set, the size-to-content flag included.
    dialog.options = options;
    dialog.defaultButton = defaultButton;
    return dialogService().execute(dialog);
}

// ---- service -----------------------------------------------------------------------------

DialogService& dialogService()
{
    // Both fallbacks are built on first use; StillesEnde() is asked on every call, so the service
    // can change mid-run.
    static UnattendedDialogService unattended;
    static StillesEndeDialogService still;
    // Ahead of every other service, a test's too: what the program does at such an end.
    if (StillesEnde())
        return still;
    if (g_installed)
        return *g_installed;
    return g_standard ? *g_standard : unattended;
}

DialogService* setStandardDialogService(DialogService* service)
{
    // Returning the previous value lets a caller restore it afterwards.
    DialogService* before = g_standard;
    g_standard = service;
    return before;
}

DialogService* installDialogService(DialogService* service)
{
    DialogService* before = g_installed;
    g_installed = service;
    return before;
}

// ---- scripted responder ------------------------------------------------------------------

QStringList ScriptedDialogResponder::Shown::captions() const
{
    QStringList out;
    for (const DialogButton& b : buttons)
        out.append(b.caption);
    return out;
}

ScriptedDialogResponder::ScriptedDialogResponder()
{
    // The previous service is kept so nested responders restore one another in reverse order of
    // creation.
    m_previous = installDialogService(this);
}

ScriptedDialogResponder::~ScriptedDialogResponder()
{
    // The previous service is restored before any abort, so no dangling pointer to this object
    // stays installed.
    installDialogService(m_previous);
    QStringList problems = m_failures;
    if (!m_queue.empty())
        problems.append(QStringLiteral("%1 queued dialog answer(s) never used: an expected dialog did not appear")
                            .arg(m_queue.size()));
    if (!problems.isEmpty()) {
        std::fprintf(stderr, "ScriptedDialogResponder: %s\n", qPrintable(problems.join(QStringLiteral("\n  "))));
        std::fflush(stderr);
        std::abort();
    }
}

// The queue is not checked here; whether a matching button exists is decided only when the dialog
// is executed.
ScriptedDialogResponder& ScriptedDialogResponder::answer(int result)
{
    m_queue.emplace_back(result);
    return *this;
}

ScriptedDialogResponder& ScriptedDialogResponder::press(const QString& caption)
{
    m_queue.emplace_back(caption);
    return *this;
}

ScriptedDialogResponder& ScriptedDialogResponder::escape()
{
    m_queue.emplace_back(Escape{});
    return *this;
}

ScriptedDialogResponder& ScriptedDialogResponder::enter()
{
    m_queue.emplace_back(Enter{});
    return *this;
}

const ScriptedDialogResponder::Shown& ScriptedDialogResponder::last() const
{
    // Throws std::logic_error rather than returning an empty record.
    if (m_shown.isEmpty())
        throw std::logic_error("ScriptedDialogResponder::last(): no dialog was shown");
    return m_shown.constLast();
}

QStringList ScriptedDialogResponder::takeFailures()
{
    QStringList out;
    // Swapping leaves m_failures empty, so the destructor no longer aborts for them.
    out.swap(m_failures);
    return out;
}

int ScriptedDialogResponder::execute(const TaskDialog& dialog)
{
    // Texts are stored decoded, as on screen; raw keeps the escaped form the caller prepared.
    Shown s;
    s.title = DialogDisplayText(dialog.title);
    s.instruction = DialogDisplayText(dialog.instruction);
    s.content = DialogDisplayText(dialog.content);
    s.expandable = dialog.expandable;
    s.expandedText = DialogDisplayText(dialog.expandedText);
    s.icon = dialog.icon;
    s.customIcon = dialog.customIcon;
    s.buttons = DialogButtons(dialog);
    s.defaultButton = dialog.defaultButton;
    s.defaultResult = DefaultDialogResult(dialog);
    s.options = dialog.options;
    s.raw = dialog;

    // Records the failure and the dialog, then always throws; the int return type only lets
    // callers write "return fail(...)".
    auto fail = [&](const QString& why) -> int {
        const QString text = QStringLiteral("%1 (title \"%2\", instruction \"%3\", content \"%4\", buttons %5)")
                                 .arg(why, s.title, s.instruction, s.content, s.captions().join(u'|'));
        m_failures.append(text);
        m_shown.append(s);
        throw UnexpectedDialogError(text.toStdString());
    };

    if (m_queue.empty())
        return fail(QStringLiteral("dialog shown with no answer queued"));
    // Copied before pop_front, which would invalidate a reference to the front element.
    const Answer next = m_queue.front();
    m_queue.pop_front();

    if (std::holds_alternative<Escape>(next)) {
        // Escape answers mrCancel even when no Cancel button is shown.
        s.result = mrCancel;
    } else if (std::holds_alternative<Enter>(next)) {
        s.result = s.defaultResult;
    } else if (const int* code = std::get_if<int>(&next)) {
        // Several buttons may share an answer; any one of them is enough.
        bool found = false;
        for (const DialogButton& b : s.buttons)
            found = found || b.result == *code;
        if (!found)
            return fail(QStringLiteral("queued answer %1 has no button").arg(*code));
        s.result = *code;
    } else {
        const QString& caption = std::get<QString>(next);
        bool found = false;
        // The first button with that caption supplies the answer.
        for (const DialogButton& b : s.buttons) {
            if (b.caption == caption) {
                s.result = b.result;
                found = true;
                break;
            }
        }
        if (!found)
            return fail(QStringLiteral("queued button \"%1\" is not shown").arg(caption));
    }
    m_shown.append(s);
    return s.result;
}

} // namespace wlq
