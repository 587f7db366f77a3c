// The real task dialog widget, the program's standard dialog service: driven by clicks
// and keys while it runs modally, and photographed.
#include "core/services/dialogs.h"
#include "core/services/sitzungsende.h"
#include "core/state/wlqdat.h"
#include "support/png.h"
#include "support/testdir.h"
#include "widgets/taskdialogwidget.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

// Finds the dialog that the real service has put up. The active modal widget is checked first; if
// it isn't one, any visible top-level TaskDialogWidget is used instead, which covers the case
// where no modal widget is reported as active. Returns null when neither exists, and runReal turns
// that into a test failure.
TaskDialogWidget* openDialog()
{
    if (auto* w = qobject_cast<TaskDialogWidget*>(QApplication::activeModalWidget()))
        return w;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<TaskDialogWidget*>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// Shows a dialog through the real service and, once it runs modally, lets `act` press
// something. Returns the answer the Show* function gave.
int runReal(const std::function<int()>& show, const std::function<void(TaskDialogWidget*)>& act)
{
    bool acted = false;
    // The zero-delay timer is queued before show(), which blocks until the dialog closes, so the
    // callback runs inside the dialog's own modal loop with the dialog already on screen. `acted`
    // separates a timer that never fired from one that found no dialog.
    QTimer::singleShot(0, [&] {
        TaskDialogWidget* w = openDialog();
        acted = true;
        if (!w) {
            ADD_FAILURE() << "no task dialog is open";
            return;
        }
        act(w);
        // If `act` left the dialog open, reject() ends its modal loop so that show() returns and
        // the test cannot hang waiting for an answer.
        if (w->isVisible()) {
            ADD_FAILURE() << "the action did not close the dialog";
            w->reject();
        }
    });
    const int result = show();
    // `acted` stays false only if show() returned without ever running the queued timer, that is,
    // without entering an event loop.
    EXPECT_TRUE(acted);
    return result;
}

void clickCaption(TaskDialogWidget* w, const QString& caption)
{
    // Compares captions exactly and clicks the first button that matches. If nothing matches, it
    // records a failure and rejects the dialog so that the modal loop still ends.
    for (int r : w->buttonResults()) {
        if (w->button(r)->text() == caption) {
            QTest::mouseClick(w->button(r), Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
    w->reject();
}

// Collects captions in the order buttonResults() yields them, and ButtonCase.captions compares
// against that order as the shown order.
QStringList shownCaptions(TaskDialogWidget* w)
{
    QStringList out;
    for (int r : w->buttonResults())
        out << w->button(r)->text();
    return out;
}

} // namespace

// ---- button sets and answers on the real dialog -----------------------------------------

struct ButtonCase {
    const char* name;
    MsgDlgButtons buttons;
    QStringList captions; // shown, in order
    QString press;
    // The answer ShowMessageDlg returns. The table pairs each caption with a fixed code: Ja 6,
    // Nein 7, Abbrechen 2, OK 1, Wiederholen 4, Schließen 8.
    int expected;
};

TEST(TaskDialogWidget, ButtonSetsShowGermanCaptionsAndAnswerTheClassicCodes)
{
    const QString schliessen = QString::fromUtf8("Schließen");
    // The rules the table pins down: mbAbort alone shows "Abbrechen" and answers 2, just as cancel
    // does; abort together with cancel gives a single button; ignore, all, no-to-all, yes-to-all
    // and help add no button; and a set left with no button at all still shows OK.
    const ButtonCase cases[] = {
        {"yes/no/cancel: yes", mbYes | mbNo | mbCancel, {"Ja", "Nein", "Abbrechen"}, "Ja", 6},
        {"yes/no/cancel: no", mbYes | mbNo | mbCancel, {"Ja", "Nein", "Abbrechen"}, "Nein", 7},
        {"yes/no/cancel: cancel", mbYes | mbNo | mbCancel, {"Ja", "Nein", "Abbrechen"}, "Abbrechen", 2},
        {"ok/cancel: ok", mbOK | mbCancel, {"OK", "Abbrechen"}, "OK", 1},
        {"ok/cancel: cancel", mbOK | mbCancel, {"OK", "Abbrechen"}, "Abbrechen", 2},
        {"abort alone shows cancel, answers 2", MsgDlgButtons(mbAbort), {"Abbrechen"}, "Abbrechen", 2},
        {"abort and cancel are one button", mbAbort | mbCancel | mbRetry, {"Wiederholen", "Abbrechen"}, "Abbrechen", 2},
        {"retry", mbRetry | mbCancel, {"Wiederholen", "Abbrechen"}, "Wiederholen", 4},
        {"close", MsgDlgButtons(mbClose), {schliessen}, schliessen, 8},
        {"ignored buttons add nothing", mbOK | mbIgnore | mbAll | mbNoToAll | mbYesToAll | mbHelp, {"OK"}, "OK", 1},
        {"only ignored buttons: OK remains", mbIgnore | mbHelp, {"OK"}, "OK", 1},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList seen;
        // The captions are read inside the running dialog, before the click closes it and the
        // widget goes away.
        const int result = runReal([&] { return ShowMessageDlg(QStringLiteral("Frage?"), mtConfirmation, c.buttons, 0); },
                                   [&](TaskDialogWidget* w) {
                                       seen = shownCaptions(w);
                                       clickCaption(w, c.press);
                                   });
        EXPECT_EQ(seen, c.captions);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(TaskDialogWidget, EscapeAndCloseBoxAnswerCancel)
{
    // Escape on a yes/no set, which has no cancel button, still answers mrCancel.
    const int common = runReal([] { return ShowMessageDlg(QStringLiteral("Weiter?"), mtConfirmation, mbYes | mbNo, 0); },
                               [](TaskDialogWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(common, mrCancel);

    // Even though one custom caption reads "abbrechen", Escape does not press that button; it
    // yields mrCancel instead of a custom number.
    const int custom = runReal(
        [] { return ShowCustomButtonDlg(QStringLiteral("T"), QStringLiteral("I"), QString(), mtConfirmation,
                                        QStringLiteral("Allgemein,Fachbezogen,abbrechen"), {}, 0); },
        [](TaskDialogWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(custom, mrCancel); // not a custom answer: callers treat it as "no"

    // Closing the window directly, as the close box does, answers mrCancel just as Escape does.
    const int closed = runReal([] { return ShowMessageDlg(QStringLiteral("x"), mtInformation, mbOK, 0); },
                               [](TaskDialogWidget* w) { w->close(); });
    EXPECT_EQ(closed, mrCancel);
}

TEST(TaskDialogWidget, CustomButtonsAnswerFromOneHundredInCaptionOrder)
{
    // The captions contain blanks and dots; only the comma separates them.
    const QString captions = QString::fromUtf8("Zentrale Prüfungen Jg. 10,Zentrale Klausuren Jg. EF,Abbrechen");
    const QStringList expected = captions.split(u',');
    // Pressing button 100+i returns 100+i, so each answer is 100 plus the caption's position in
    // the list: "Zentrale Klausuren Jg. EF" is 101.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QStringList seen;
        bool firstIsDefault = false;
        const int result = runReal(
            [&] { return ShowCustomButtonDlg(QStringLiteral("Ergebnisse zentrale Prüfungen"), QStringLiteral("Bitte auswählen"),
                                             QString(), mtConfirmation, captions, doCommandLinks, 100); },
            [&](TaskDialogWidget* w) {
                seen = shownCaptions(w);
                // The last argument, 100, names the first custom button as the default.
                // qobject_cast gives null if the button isn't a QPushButton, and then
                // firstIsDefault stays false.
                auto* first = qobject_cast<QPushButton*>(w->button(100));
                firstIsDefault = first && first->isDefault();
                QTest::mouseClick(w->button(100 + i), Qt::LeftButton);
            });
        EXPECT_EQ(seen, expected); // a caption with blanks stays one button
        EXPECT_TRUE(firstIsDefault);
        EXPECT_EQ(result, 100 + i);
    }
    // Enter presses the default button.
    const int entered = runReal(
        [&] { return ShowCustomButtonDlg(QStringLiteral("T"), QStringLiteral("I"), QString(), mtConfirmation,
                                         QStringLiteral("Erster,Zweiter"), {}, 101); },
        [](TaskDialogWidget* w) { QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return); });
    // Here 101 is the named default, so Return on the focused widget presses "Zweiter" rather than
    // the first button.
    EXPECT_EQ(entered, 101);
}

// A question whose "Ja" destroys names "Nein" (or "Abbrechen") as its default: that button
// holds the focus and is what Enter presses; the others answer as before.
TEST(TaskDialogWidget, NamedDefaultButtonHasTheFocusAndTakesEnter)
{
    struct Fall {
        const char* name;
        MsgDlgButtons buttons;
        // Passed as the last argument of ShowMessageDlg; 0 names no default.
        int standard;
        int enter; // what Enter answers
    };
    // The fallback: when `standard` is 0, or names a button that isn't in the set (mrCancel with
    // yes/no), the first button, "Ja", becomes the default and Enter answers mrYes.
    const Fall faelle[] = {
        {"yes/no/cancel, default no", mbYes | mbNo | mbCancel, mrNo, mrNo},
        {"yes/no, default no", mbYes | mbNo, mrNo, mrNo},
        {"ok/cancel, default cancel", mbOK | mbCancel, mrCancel, mrCancel},
        {"no default named: the first button", mbYes | mbNo, 0, mrYes},
        {"a default that is not shown: the first button", mbYes | mbNo, mrCancel, mrYes},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        int fokus = mrNone;
        const int antwort = runReal(
            [&] { return ShowMessageDlg(QStringLiteral("Alle Leistungsdaten LÖSCHEN?"), mtConfirmation, f.buttons, 0, f.standard); },
            [&](TaskDialogWidget* w) {
                // Records which button owns keyboard focus. `fokus` stays mrNone if focus sits on
                // none of them.
                for (int r : w->buttonResults())
                    if (w->button(r) == w->focusWidget())
                        fokus = r;
                auto* def = qobject_cast<QPushButton*>(w->button(f.enter));
                EXPECT_TRUE(def && def->isDefault());
                // Return goes to the focused widget, so Qt's own key routing decides which button
                // fires. The dialog itself is the fallback if nothing has focus.
                QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_Return);
            });
        EXPECT_EQ(fokus, f.enter);
        EXPECT_EQ(antwort, f.enter);
        // The scripted responder sees the same default.
        ScriptedDialogResponder dialogs;
        dialogs.enter();
        EXPECT_EQ(ShowMessageDlg(QStringLiteral("Frage?"), mtConfirmation, f.buttons, 0, f.standard), f.enter);
        EXPECT_EQ(dialogs.last().defaultResult, f.enter);
    }
}

// ---- the "~" detail ------------------------------------------------------------------------

struct DetailCase {
    const char* name;
    QString content;
    // What PrepareTaskDialog leaves in TaskDialog.content once everything from the first tilde on
    // has been removed.
    QString shownContent;
    bool expandable;
    QString detail;
};

TEST(TaskDialog, TildeSplitsContentAndDetail)
{
    // Only the first tilde splits. "Kurz~Lang ~ mit Tilde" becomes content "Kurz" and detail "Lang
    // ~ mit Tilde". A trailing tilde still makes the dialog expandable, with an empty detail.
    const DetailCase cases[] = {
        {"no tilde: no detail", "Alles gut.", "Alles gut.", false, ""},
        {"two tildes: second stays in the detail", "Kurz~Lang ~ mit Tilde", "Kurz", true, "Lang ~ mit Tilde"},
        {"leading tilde: empty content", "~Nur Detail", "", true, "Nur Detail"},
        {"trailing tilde: empty detail, control stays", "Nur Inhalt~", "Nur Inhalt", true, ""},
    };
    for (const DetailCase& c : cases) {
        SCOPED_TRACE(c.name);
        TaskDialog d;
        PrepareTaskDialog(d, QStringLiteral("T"), QStringLiteral("I"), c.content, mtInformation);
        EXPECT_EQ(d.content, c.shownContent);
        EXPECT_EQ(d.expandable, c.expandable);
        EXPECT_EQ(d.expandedText, c.detail);

        TaskDialogWidget w(d);
        // The widget has an expand control exactly when the prepared dialog is expandable.
        ASSERT_EQ(w.expandControl() != nullptr, c.expandable);
        if (c.expandable) {
            // The detail starts hidden, and each click toggles both its visibility and the caption
            // between "mehr ..." and "weniger ...".
            w.show();
            EXPECT_FALSE(w.detailShown());
            EXPECT_EQ(w.expandControl()->text(), "mehr ...");
            QTest::mouseClick(w.expandControl(), Qt::LeftButton);
            EXPECT_TRUE(w.detailShown());
            EXPECT_EQ(w.detailLabel()->text(), c.detail);
            EXPECT_EQ(w.expandControl()->text(), "weniger ...");
            QTest::mouseClick(w.expandControl(), Qt::LeftButton);
            EXPECT_FALSE(w.detailShown());
            EXPECT_EQ(w.expandControl()->text(), "mehr ...");
        }
    }
}

TEST(TaskDialogWidget, TextsAreShownAsPlainTextNeverHtml)
{
    TaskDialog d;
    // Every text carries tags. The content is split at its tilde into "<b>y</b> &amp;" and the
    // detail "<u>z</u>", with the entity kept literally.
    PrepareTaskDialog(d, QStringLiteral("<i>T</i>"), QStringLiteral("<b>x</b>"), QStringLiteral("<b>y</b> &amp;~<u>z</u>"),
                      mtWarning);
    TaskDialogWidget w(d);
    // The detail is shown before show() so that its label is laid out and has a real size hint.
    w.setDetailShown(true);
    w.show();
    for (QLabel* label : {w.instructionLabel(), w.contentLabel(), w.detailLabel()}) {
        ASSERT_NE(label, nullptr);
        // Rendered as typed: the tags take their own width on screen.
        const QFontMetrics fm(label->font());
        // If the text were rendered as rich text, the tags would vanish and the hint would be
        // narrower than the raw text's advance. The +1 allows for rounding.
        EXPECT_GE(label->sizeHint().width() + 1, fm.horizontalAdvance(label->text())) << label->text().toStdString();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(w.instructionLabel()->text(), "<b>x</b>");
    EXPECT_EQ(w.contentLabel()->text(), "<b>y</b> &amp;");
    EXPECT_EQ(w.detailLabel()->text(), "<u>z</u>");
    EXPECT_EQ(w.windowTitle(), "<i>T</i>");
}

// ---- pictures --------------------------------------------------------------------------------

TEST(TaskDialogWidget, PicturesOfTheThreeKinds)
{
    TaskDialog shortMessage;
    // No title and no content: a one-line message with no tilde, so it has no expand control.
    PrepareTaskDialog(shortMessage, QString(), QString::fromUtf8("Die Notendatei wurde erfolgreich gespeichert."), QString(),
                      mtInformation);
    shortMessage.commonButtons = MapDialogButtons(mbOK);
    TaskDialogWidget a(shortMessage);
    EXPECT_FALSE(wlqtest::savePng(&a, "dialog-message").isEmpty());

    TaskDialog task;
    // The content uses \r line breaks and one tilde, so the detail holds the file, server and
    // time-window lines. setDetailShown(true) captures the expanded layout.
    PrepareTaskDialog(task, QStringLiteral("Upload"), QString::fromUtf8("Notendatei hochladen?"),
                      QString::fromUtf8("Die Notendatei wird verschlüsselt an den Notenserver übertragen.\r"
                                        "Bitte warten Sie, bis der Vorgang abgeschlossen ist.~"
                                        "Datei: /home/lehrer/Noten/2026_1_Mustermann.wlq\rServer: noten.schule.example\r"
                                        "Zeitfenster: 01.12.2026 bis 18.12.2026"),
                      mtConfirmation);
    task.commonButtons = MapDialogButtons(mbYes | mbNo | mbCancel);
    TaskDialogWidget b(task);
    b.setDetailShown(true);
    EXPECT_FALSE(wlqtest::savePng(&b, "dialog-task-detail").isEmpty());

    TaskDialog custom;
    PrepareTaskDialog(custom, QString::fromUtf8("Ergebnisse zentrale Prüfungen"), QString::fromUtf8("Bitte auswählen"),
                      QString::fromUtf8("Prüfungsart"), mtConfirmation);
    // The custom buttons, command-link style and default 100 are set on the TaskDialog directly,
    // not through the Show* functions.
    custom.customButtons = QString::fromUtf8("Zentrale Prüfungen Jg. 10,Zentrale Klausuren Jg. EF,Abbrechen").split(u',');
    custom.options = doCommandLinks;
    custom.defaultButton = 100;
    TaskDialogWidget c(custom);
    EXPECT_FALSE(wlqtest::savePng(&c, "dialog-custom-buttons").isEmpty());
}

// A message stands centred on the window it belongs to, wherever that window is, also when
// nothing is active (no window manager) - and stays whole on the screen.
TEST(TaskDialogWidget, MessagesAreCentredOnTheirOwner)
{
    struct Fall {
        const char* name;
        QRect fenster;
        bool aktivieren;
    };
    // In the second case no window is active, so the dialog must find its owner some other way
    // than through the active window.
    const Fall faelle[] = {
        {"active main window", QRect(40, 30, 600, 420), true},
        {"nothing active", QRect(150, 120, 500, 380), false},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        QMainWindow haupt;
        haupt.setGeometry(f.fenster);
        haupt.show();
        if (f.aktivieren) {
            haupt.activateWindow();
            QApplication::setActiveWindow(&haupt);
        } else {
            QApplication::setActiveWindow(nullptr);
        }
        // Lets the show and activation requests take effect before the dialog reads the owner's
        // position.
        QApplication::processEvents();
        QRect gezeigt;
        runReal([] { return ShowMessageDlg(QStringLiteral("Die Notendatei wurde gesichert!"), mtInformation, mbOK); },
                [&](TaskDialogWidget* w) {
                    gezeigt = w->frameGeometry();
                    clickCaption(w, QStringLiteral("OK"));
                });
        const QPoint mitte = haupt.frameGeometry().center();
        // A tolerance of 2 pixels allows for integer rounding of centres when the two frames
        // differ in size by an odd amount.
        EXPECT_LE(std::abs(gezeigt.center().x() - mitte.x()), 2) << gezeigt.x();
        EXPECT_LE(std::abs(gezeigt.center().y() - mitte.y()), 2) << gezeigt.y();
    }
}

// ---- an end the system asks for while a message waits -----------------------------------

// The end either finishes the program while the message is on screen (the open windows'
// steps run, then the process ends inside the dialog's loop) or closes it as Escape does:
// either way its texts go to the action log, once. A message answered by the teacher is not
// logged.
TEST(TaskDialogWidget, AMessageLeftUnansweredByTheEndGoesToTheActionLog)
{
    // The action log goes to a per-case folder, and WLQDat.LProtFN points the program at it.
    const QString log = wlqtest::caseDir() + QStringLiteral("/LProt.Dat");
    WLQDat.LProtFN = log;
    // Reads the whole log as Latin-1. A missing file yields an empty string, so its count is 0.
    const auto zeilen = [&] {
        QFile f(log);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    };
    struct Fall {
        const char* name;
        std::function<void(TaskDialogWidget*)> act;
        int logged;
    };
    const Fall faelle[] = {
        {"the program ends inside the dialog's loop",
         [](TaskDialogWidget* w) {
             // Starts the silent end and runs the open windows' steps while the message is still
             // up, and only then rejects the dialog.
             BeginStillesEnde();
             OffeneEingabenUebernehmen();
             w->reject(); // here the process would end
         },
         1},
        {"the end closes the message", [](TaskDialogWidget* w) {
             BeginStillesEnde();
             w->reject();
         },
         1},
        {"answered before any end", [](TaskDialogWidget* w) { clickCaption(w, QStringLiteral("OK")); }, 0},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Removing the log before each case keeps the counts from adding up across cases.
        QFile::remove(log);
        runReal([] { return ShowTaskMessageDlg(QStringLiteral("Fehler beim Entschlüsseln der Datei"), QStringLiteral("'x.rzt'"),
                                               QStringLiteral("Fehlermeldung: kaputt"), mtError, mbOK); },
                f.act);
        // Clears the end state so that the next case, which is answered normally, doesn't start
        // inside an end.
        ResetStillesEnde();
        // A count of exactly 1 checks that the message is logged once. The expected line joins
        // title, instruction and content with " - ".
        EXPECT_EQ(zeilen().count(QStringLiteral("Beim Programmende unbeantwortet: ")), f.logged) << qPrintable(zeilen());
        if (f.logged) {
            EXPECT_TRUE(zeilen().contains(QStringLiteral("Beim Programmende unbeantwortet: Fehler beim Entschlüsseln der "
                                                         "Datei - 'x.rzt' - Fehlermeldung: kaputt")))
                << qPrintable(zeilen());
        }
    }
}
