// The message dialogs: the text rules, the standard and installed services, and the
// scripted responder the other tests rely on. The real task dialog widget is tested in
// tests/widgets/taskdialogwidget_test.cpp.
#include "core/services/dialogs.h"

#include <gtest/gtest.h>

using namespace wlq;

// The short form puts the whole text into the instruction: neither "~" nor a literal backslash-n
// splits it into title or content.
TEST(TaskDialog, ShortFormNeverShowsTitleOrContent)
{
    // While it lives, the responder takes the place of the dialog service; each queued answer is
    // used by the next dialog shown.
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    ShowMessageDlg(QStringLiteral("Datei~fehlt \\n hier"), mtWarning, mbOK, 0);
    const auto& s = dialogs.last();
    EXPECT_EQ(s.title, "");
    EXPECT_EQ(s.content, "");
    EXPECT_FALSE(s.expandable);
    EXPECT_EQ(s.instruction, "Datei~fehlt \\n hier");
}

// ---- text rules ----------------------------------------------------------------------------

TEST(DialogText, EscapeAndSplitHelpers)
{
    // A backslash is doubled only before n or N. In "\x\" the backslash before x and the trailing
    // one stay single.
    const struct { QString in, out; } escapes[] = {
        {"C:\\neu\\Noten", "C:\\\\neu\\\\Noten"},
        {"\\n\\N\\n", "\\\\n\\\\N\\\\n"},
        {"ohne", "ohne"},
        {"\\x\\", "\\x\\"},
        {"", ""},
    };
    for (const auto& c : escapes)
        EXPECT_EQ(EscapeDialogText(c.in), c.out) << c.in.toStdString();

    // Both helpers split at the first separator only, so "a~b~c" gives "a" and "b~c". Text without
    // the separator, or an empty separator, gives two empty parts.
    const struct { QString sep, text, before, after; } splits[] = {
        {"~", "a~b~c", "a", "b~c"},
        {"~", "abc", "", ""},
        {"~", "~x", "", "x"},
        {"~", "x~", "x", ""},
        {"--", "eins--zwei", "eins", "zwei"},
        {"", "abc", "", ""},
    };
    for (const auto& c : splits) {
        EXPECT_EQ(GetTextBefore(c.sep, c.text), c.before) << c.text.toStdString();
        EXPECT_EQ(GetTextAfter(c.sep, c.text), c.after) << c.text.toStdString();
    }
}

TEST(DialogText, BackslashNInInstructionIsLiteralInContentALineBreak)
{
    // As a C++ literal this is C:\neu\Noten\x.dat, which holds a backslash-n pair after "C:".
    const QString path = QStringLiteral("C:\\neu\\Noten\\x.dat");
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    ShowTaskMessageDlg(path, path, path, mtError, mbOK);
    const auto& s = dialogs.last();
    EXPECT_EQ(s.title, path);
    EXPECT_EQ(s.instruction, path);
    // Title and instruction keep the pair as typed, while the content turns the lower-case pair
    // into a line break. So "C:\neu" becomes "C:", a break, "eu", and "\N" and "\x" stay.
    EXPECT_EQ(s.content, QStringLiteral("C:\neu\\Noten\\x.dat")); // only the lower-case pair breaks

    // DialogDisplayText makes CR and CRLF into LF and collapses an escaped pair: stored a\\nb
    // shows as a\nb with a literal backslash. This undoes what EscapeDialogText does.
    const struct { QString stored, shown; } lines[] = {
        {"eins\rzwei", "eins\nzwei"},       // a lone carriage return breaks the line
        {"eins\r\nzwei", "eins\nzwei"},
        {"eins\r\rzwei", "eins\n\nzwei"},
        {"eins\nzwei", "eins\nzwei"},
        {"a\\\\nb", "a\\nb"},
    };
    for (const auto& c : lines)
        EXPECT_EQ(DialogDisplayText(c.stored), c.shown) << c.stored.toStdString();
}

TEST(TaskDialog, IconFollowsDialogType)
{
    // A custom dialog type shows a blank icon and sets the customIcon flag. The standard types map
    // to their own icons.
    const struct { MsgDlgType type; TaskDialogIcon icon; bool custom; } cases[] = {
        {mtWarning, tiWarning, false},     {mtError, tiError, false},    {mtInformation, tiInformation, false},
        {mtConfirmation, tiQuestion, false}, {mtCustom, tiBlank, true},
    };
    for (const auto& c : cases) {
        // A fresh responder for each case keeps last() on this case's dialog and uses up its
        // single answer; a leftover answer would end the process, as a later test shows.
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrOK);
        ShowTaskMessageDlg(QStringLiteral("T"), QStringLiteral("I"), QStringLiteral("C"), c.type, mbOK);
        EXPECT_EQ(dialogs.last().icon, c.icon) << c.type;
        EXPECT_EQ(dialogs.last().customIcon, c.custom) << c.type;
    }
}

TEST(TaskDialog, CustomButtonOptionsReplaceSizeToContent)
{
    ScriptedDialogResponder dialogs;
    // Answers chain and are used in order: 101 for the first dialog, 100 for the second. The
    // responder rejects answers that match no button, so both are accepted as button ids.
    dialogs.answer(101).answer(100);
    EXPECT_EQ(ShowCustomButtonDlg(QStringLiteral("Konferenzmodul"), QString::fromUtf8("Fördermaßnahme anlegen"),
                                  QString::fromUtf8("Allgemein oder Fachbezogen?"), mtConfirmation,
                                  QStringLiteral("Allgemein,Fachbezogen,abbrechen"), {}, 0),
              101);
    // With no options given, the custom-button form passes none, not even doSizeToContent, unlike
    // ShowMessageDlg below.
    EXPECT_EQ(dialogs.last().options, TaskDialogOptions());
    EXPECT_EQ(dialogs.last().captions(), QStringList({"Allgemein", "Fachbezogen", "abbrechen"}));
    EXPECT_EQ(ShowCustomButtonDlg(QStringLiteral("T"), QStringLiteral("I"), QString(), mtConfirmation,
                                  QStringLiteral(" mit Blank , zwei"), doCommandLinks, 100),
              100);
    EXPECT_EQ(dialogs.last().options, TaskDialogOptions(doCommandLinks));
    // Captions are split at commas, and the spaces around them are kept.
    EXPECT_EQ(dialogs.last().captions(), QStringList({" mit Blank ", " zwei"}));
    EXPECT_TRUE(dialogs.last().buttons.at(0).commandLink);
    // The last argument becomes the default button id.
    EXPECT_EQ(dialogs.last().defaultButton, 100);

    // The short and the task form size to their content.
    dialogs.answer(mrOK);
    ShowMessageDlg(QStringLiteral("x"), mtInformation, mbOK, 0);
    EXPECT_TRUE(dialogs.last().options.testFlag(doSizeToContent));
}

// ---- scripted responder ----------------------------------------------------------------------

TEST(ScriptedDialogResponder, AnswersInQueueOrderAndRecordsEveryDialog)
{
    ScriptedDialogResponder dialogs;
    // press picks a button by caption, answer by result, and escape cancels. The three are used by
    // the next three dialogs in queue order.
    dialogs.press(QStringLiteral("Nein")).answer(mrYes).escape();
    // In the task form, "~" splits the content into the shown text and the expanded text.
    EXPECT_EQ(ShowTaskMessageDlg(QStringLiteral("Titel"), QStringLiteral("Anweisung"), QStringLiteral("Inhalt~Mehr"),
                                 mtConfirmation, mbYes | mbNo),
              mrNo);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("Zweite"), mtWarning, mbYes | mbNo, 0), mrYes);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("Dritte"), mtError, mbOK, 0), mrCancel);
    ASSERT_EQ(dialogs.shown().size(), 3);
    const auto& first = dialogs.shown().at(0);
    EXPECT_EQ(first.title, "Titel");
    EXPECT_EQ(first.instruction, "Anweisung");
    EXPECT_EQ(first.content, "Inhalt");
    EXPECT_EQ(first.expandedText, "Mehr");
    EXPECT_EQ(first.icon, tiQuestion);
    // Yes and No buttons get German captions in the order Ja, Nein.
    EXPECT_EQ(first.captions(), QStringList({"Ja", "Nein"}));
    EXPECT_EQ(first.result, mrNo);
    EXPECT_EQ(dialogs.shown().at(2).instruction, "Dritte");
    // All three queued answers were used.
    EXPECT_EQ(dialogs.pending(), 0);
}

TEST(ScriptedDialogResponder, UnexpectedDialogsFailLoudly)
{
    ScriptedDialogResponder dialogs;
    // With nothing queued the dialog throws, and the failure is also recorded.
    EXPECT_THROW(ShowMessageDlg(QStringLiteral("Niemand erwartet mich"), mtError, mbOK, 0), UnexpectedDialogError);
    dialogs.answer(mrYes); // there is no Yes button on an OK dialog
    EXPECT_THROW(ShowMessageDlg(QStringLiteral("Nur OK"), mtError, mbOK, 0), UnexpectedDialogError);
    dialogs.press(QStringLiteral("Vielleicht"));
    EXPECT_THROW(ShowMessageDlg(QStringLiteral("Ja oder nein"), mtError, mbYes | mbNo, 0), UnexpectedDialogError);
    // Taking the failures leaves none behind; the next test shows that leftover failures end the
    // process when the responder goes away.
    const QStringList failures = dialogs.takeFailures();
    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures.at(0).contains("Niemand erwartet mich"));
    // The failure text names the rejected answer by its number.
    EXPECT_TRUE(failures.at(1).contains("answer 6"));
    EXPECT_TRUE(failures.at(2).contains("Vielleicht"));
    EXPECT_EQ(dialogs.shown().size(), 3); // recorded even so
}

TEST(ScriptedDialogResponder, LeftoverFailuresEndTheProcess)
{
    // A caller that swallows the exception must not hide the unexpected dialog.
    EXPECT_DEATH(
        {
            ScriptedDialogResponder dialogs;
            try {
                // The exception is swallowed here, yet the responder's end still reports the
                // dialog's text and ends the process.
                ShowMessageDlg(QStringLiteral("verschluckt"), mtError, mbOK, 0);
            } catch (...) {
            }
        },
        "verschluckt");
    // An answer that was queued but never used is also fatal.
    EXPECT_DEATH(
        {
            ScriptedDialogResponder dialogs;
            dialogs.answer(mrOK);
        },
        "never used");
}

TEST(ScriptedDialogResponder, NestsAndRestoresThePreviousService)
{
    // Responders nest: the inner one shadows the outer while it lives and hands the service back
    // when it goes.
    ScriptedDialogResponder outer;
    outer.answer(mrOK);
    {
        ScriptedDialogResponder inner;
        inner.answer(mrNo);
        EXPECT_EQ(&dialogService(), &inner);
        EXPECT_EQ(ShowMessageDlg(QStringLiteral("innen"), mtConfirmation, mbYes | mbNo, 0), mrNo);
    }
    EXPECT_EQ(&dialogService(), &outer);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("außen"), mtInformation, mbOK, 0), mrOK);
    // The inner dialog is recorded only by the inner responder.
    EXPECT_EQ(outer.shown().size(), 1);
}

// ---- standard service ----------------------------------------------------------------------

namespace {
// A standard service that counts its calls and always answers Yes, so the test can tell which
// service handled each dialog.
struct CountingService : DialogService {
    int calls = 0;
    // The comma operator raises the count, then returns mrYes.
    int execute(const TaskDialog&) override { return ++calls, mrYes; }
};
} // namespace

// Without a window system nothing can be confirmed: the dialog answers as Escape would. A
// standard service set by the program takes the dialogs, and an installed one (a test's
// responder) goes before it.
TEST(DialogService, StandardServiceElseUnattendedCancel)
{
    // setStandardDialogService returns the previous service, which the end of the test puts back.
    // With none set, the confirmation ends as Cancel.
    DialogService* before = setStandardDialogService(nullptr);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("Datei löschen?"), mtConfirmation, mbYes | mbNo, 0), mrCancel);

    CountingService standard;
    setStandardDialogService(&standard);
    EXPECT_EQ(ShowMessageDlg(QStringLiteral("Datei löschen?"), mtConfirmation, mbYes | mbNo, 0), mrYes);
    {
        ScriptedDialogResponder dialogs;
        dialogs.answer(mrNo);
        // The installed responder takes this dialog, so the standard service's count stays at one.
        EXPECT_EQ(ShowMessageDlg(QStringLiteral("Datei löschen?"), mtConfirmation, mbYes | mbNo, 0), mrNo);
    }
    EXPECT_EQ(&dialogService(), &standard);
    EXPECT_EQ(standard.calls, 1);
    // Putting the earlier standard service back keeps it from leaking into other tests; the call
    // returns the counting service it replaces.
    EXPECT_EQ(setStandardDialogService(before), &standard);
}
