// The login and password dialogs as a user works them with the keyboard and the mouse: Enter
// and Escape in the login, the policy check, showing the typed passwords, where the cursor
// starts, and what ShowPasswortEdit hands back.
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "widgets/logindialog.h"
#include "widgets/passwortdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Shows the widget, makes it the active window and waits until the window system reports it
// active. QApplication::focusWidget() and the key clicks below depend on an active window. An
// ASSERT in a void helper returns only from the helper, so the calling test goes on after a
// failure here.
void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

TEST(LoginDialog, EnterConfirmsAndEscapeAsksFirst)
{
    // The responder answers the program's questions with the values queued by answer(), in order,
    // and records each one shown. The final count checks exactly two: one for each Escape.
    ScriptedDialogResponder dialogs;
    TfLoginDlg dlg(nullptr);
    showActive(dlg);
    // Focus checks only work once showActive has made the dialog the active window.
    EXPECT_EQ(QApplication::focusWidget(), dlg.EBN) << "the user id first";
    EXPECT_EQ(dlg.EBN->maxLength(), 20);
    EXPECT_EQ(dlg.EPW->maxLength(), 20);
    EXPECT_EQ(dlg.EPW->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.EBN->toolTip(), QStringLiteral("Eingabe der Benutzerkennung"));
    EXPECT_EQ(dlg.EPW->toolTip(), QStringLiteral("Eingabe des Passwortes"));
    EXPECT_EQ(dlg.btnAbbrechen->toolTip(), QStringLiteral("Verlassen der Zugangskontrolle - Programmende!"));
    EXPECT_TRUE(dlg.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    // Escape asks; No keeps the dialog, Yes cancels.
    dialogs.answer(mrNo);
    // Escape goes to the user id field, not to the dialog, so it must reach the dialog's cancel
    // question from whichever field has focus.
    QTest::keyClick(dlg.EBN, Qt::Key_Escape);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Wollen Sie diesen Dialog wirklich abbrechen?"));
    // With Yes the question lets the dialog close as rejected, the same as pressing "Abbrechen".
    dialogs.answer(mrYes);
    QTest::keyClick(dlg.EBN, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), int(QDialog::Rejected));

    // Enter in either field confirms, also the keypad's Enter.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        TfLoginDlg d(nullptr);
        showActive(d);
        QTest::keyClicks(d.EPW, QStringLiteral("geheim"));
        QTest::keyClick(d.EPW, key);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        // The Enter that closes the dialog must not also be typed into the field or change its
        // text.
        EXPECT_EQ(d.EPW->text(), QStringLiteral("geheim")) << "the key goes no further";
    }
    // Only the two Escapes asked a question; Enter in the login raises none.
    EXPECT_EQ(dialogs.shown().size(), 2);
}

TEST(PasswortDialog, CheckButtonTellsThePolicyAndShowTogglesTheMask)
{
    ScriptedDialogResponder dialogs;
    TfPasswortEdit dlg(nullptr);
    // With an empty third argument, the old password's label and tooltip keep the default text
    // checked below.
    dlg.setup(QStringLiteral("alt"), true, QString());
    showActive(dlg);
    EXPECT_EQ(QApplication::focusWidget(), dlg.aePWalt) << "the old password first";
    EXPECT_EQ(dlg.lPWalt->text(), QStringLiteral("Altes Passwort eingeben"));
    EXPECT_EQ(dlg.aePWalt->toolTip(), QStringLiteral("Altes Passwort eingeben"));

    struct Case {
        QString pw;
        QString title, instruction;
        QStringList lines; // the policy's messages, one a line
    };
    // The first password meets the policy. "abcdefgh" misses capitals, digits and special
    // characters. "Äb1" fails only on length and capitals, so the expected lines show that "Ä" is
    // not counted as a capital here.
    const Case cases[] = {
        {QStringLiteral("Abc#1234"), QString(), QStringLiteral("Die Sicherheitsrichtlinie für das Passwort wird eingehalten!"),
         {}},
        {QStringLiteral("abcdefgh"), QStringLiteral("Passwortprüfung"), QStringLiteral("Sicherheitsrichtlinie nicht eingehalten!"),
         {QStringLiteral("Passwort unterschreitet die Mindestzahl für Großbuchstaben (1)"),
          QStringLiteral("Passwort unterschreitet die Mindestzahl für Ziffern (1)"),
          QStringLiteral("Passwort unterschreitet die Mindestzahl für Sonderzeichen (1)")}},
        {QStringLiteral("Äb1"), QStringLiteral("Passwortprüfung"), QStringLiteral("Sicherheitsrichtlinie nicht eingehalten!"),
         {QStringLiteral("Passwort unterschreitet die Mindestlänge (8 Zeichen)"),
          QStringLiteral("Passwort unterschreitet die Mindestzahl für Großbuchstaben (1)")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pw.toStdString());
        dlg.aePWneu->setText(c.pw);
        // Focus is moved away first. The check after a refusal can then prove that the message put
        // the cursor back into the new password.
        dlg.aePWalt->setFocus();
        dialogs.answer(mrOK);
        dlg.btnPruefen->click();
        // Only a refusal sets a title and content; for an accepted password just the instruction
        // is compared.
        EXPECT_EQ(dialogs.last().instruction, c.instruction);
        if (!c.lines.isEmpty()) {
            EXPECT_EQ(dialogs.last().title, c.title);
            // Splitting on any line-break style keeps the comparison independent of whether the
            // message uses CRLF or LF.
            EXPECT_EQ(dialogs.last().content.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))), c.lines);
            EXPECT_EQ(QApplication::focusWidget(), dlg.aePWneu) << "back to the new password";
        }
        EXPECT_TRUE(dlg.isVisible()) << "checking never closes the dialog";
    }

    // Showing the passwords unmasks the new one and its confirmation, never the old one.
    dlg.cbZeigen->click();
    EXPECT_EQ(dlg.aePWneu->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg.aePWneuCheck->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(dlg.aePWalt->echoMode(), QLineEdit::Password);
    dlg.cbZeigen->click();
    EXPECT_EQ(dlg.aePWneu->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dlg.aePWneuCheck->echoMode(), QLineEdit::Password);
}

TEST(PasswortDialog, ShowPasswortEditHandsBackTheTypedTextAndTheAnswer)
{
    ScriptedDialogResponder dialogs;
    struct Case {
        QString caption, expectedTitle;
        QString expectedOld;
        bool speichern;
        bool result;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Passworteingabe"), QStringLiteral("alt#Pass1"), true, true},
        {QStringLiteral("Notendatei verschlüsseln"), QStringLiteral("Notendatei verschlüsseln"), QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedTitle.toStdString());
        QString title;
        bool altAktiv = true;
        // The runner replaces the dialog's modal run. It fills the fields, presses a button and
        // hands back result() as a modal run would.
        SetPasswortDialogRunner([&](TfPasswortEdit& dlg) {
            title = dlg.windowTitle();
            altAktiv = dlg.aePWalt->isEnabled();
            // When no old password is expected this field is disabled; setText still fills it, and
            // the runner records the enabled state before that.
            dlg.aePWalt->setText(c.expectedOld);
            dlg.aePWneu->setText(QStringLiteral("Neu#Pass22"));
            dlg.aePWneuCheck->setText(QStringLiteral("Neu#Pass22"));
            (c.speichern ? dlg.btnSpeichern : dlg.btnAbbrechen)->click();
            return dlg.result();
        });
        QString neu = QStringLiteral("vorher");
        // The first argument is an out parameter that receives the new password. The return value
        // reflects whether the dialog was saved or cancelled.
        EXPECT_EQ(ShowPasswortEdit(neu, c.expectedOld, c.caption, true, QString()), c.result);
        EXPECT_EQ(neu, QStringLiteral("Neu#Pass22")) << "the typed text, whatever the outcome";
        EXPECT_EQ(title, c.expectedTitle);
        EXPECT_EQ(altAktiv, !c.expectedOld.isEmpty()) << "no old password expected: its field is off";
    }
    // The runner captures locals of this test by reference, so it is cleared before they go out of
    // scope.
    SetPasswortDialogRunner({});
    // Matching new passwords and a plain cancel raise no message from ShowPasswortEdit.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

} // namespace
