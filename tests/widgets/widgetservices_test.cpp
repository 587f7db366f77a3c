// Widget services: the application object's run() after a stop, the please-wait panel and
// the guard against exceptions that escape an event handler.
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "support/mainloop.h"
#include "support/png.h"
#include "widgets/widgetservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace wlq;

// ---- stopping before the main loop ------------------------------------------------------------

TEST(StopProgram, BeforeTheLoopRunsTheLoopIsNeverEntered)
{
    ScriptedDialogResponder dialogs; // an empty message shows nothing: no answer queued
    // Stops with no window and an empty message before any main loop exists, so no dialog is
    // shown.
    StopProgram(nullptr, QString());
    EXPECT_TRUE(StopRequested());
    QElapsedTimer t;
    t.start();
    // run() sees the stop request and returns kStoppedExitCode at once, well under a second,
    // without entering the loop.
    EXPECT_EQ(Application::run(), kStoppedExitCode);
    EXPECT_LT(t.elapsed(), 1000);
    EXPECT_TRUE(dialogs.shown().isEmpty());
    // A loop started afterwards (a dialog's, say) still runs until it is ended itself.
    bool ran = false;
    QEventLoop loop;
    // The stop request does not end later loops: only the timer's exit(7) ends this one, so exec()
    // returns 7.
    QTimer::singleShot(20, [&] {
        ran = true;
        loop.exit(7);
    });
    EXPECT_EQ(loop.exec(), 7);
    EXPECT_TRUE(ran);
    wlqtest::settleMainLoop();
}

// ---- message panel ---------------------------------------------------------------------------

TEST(MessagePanel, CentredOnTheFormOrAtItsEdge)
{
    QWidget form;
    form.resize(500, 300);
    form.show();
    QLabel* panel = CreateMessagePanel(&form);
    const QFontMetrics fm(panel->font());
    const struct { const char* name; QSize formSize; QString text; } cases[] = {
        {"fits", {500, 300}, "Notendatei wird hochgeladen - Bitte warten ..."},
        {"wider than the form", {200, 300}, "Notendatei wird hochgeladen - Bitte warten ..."},
        {"lower than the panel", {500, 60}, "kurz - Bitte warten ..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.resize(c.formSize);
        ShowMessagePanel(&form, panel, c.text);
        // The panel's width is the text's advance plus 50 and its height is 75. It is centred
        // where it fits and otherwise placed at 0 on that axis: a width of 350 on a form 500 wide
        // gives x = 75, and a form 60 high gives y = 0.
        const int w = fm.horizontalAdvance(c.text) + 50;
        const QRect expected(w < c.formSize.width() ? (c.formSize.width() - w) / 2 : 0,
                             75 < c.formSize.height() ? (c.formSize.height() - 75) / 2 : 0, w, 75);
        EXPECT_EQ(panel->geometry(), expected);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->text(), c.text);
        HideMessagePanel(panel);
        EXPECT_FALSE(panel->isVisible());
    }
    form.resize(500, 300);
    ShowMessagePanel(&form, panel, QStringLiteral("Download der Notendatei - Bitte warten ..."));
    wlqtest::savePng(&form, "message-panel");
}

// ---- exceptions escaping an event handler -------------------------------------------------------

namespace {

class Thrower : public QObject {
public:
    std::function<void()> action;
    // Runs `action` only for QEvent::User and then hands the event on as usual, so a throw escapes
    // straight out of event().
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            action();
        return QObject::event(e);
    }
};

} // namespace

TEST(EscapedException, ShownAsErrorMessageInsteadOfEndingTheProgram)
{
    const struct {
        const char* name;
        std::function<void()> action;
        QString shown;
    } cases[] = {
        {"standard exception", [] { throw std::runtime_error("Die Datenbank ist nicht erreichbar"); },
         "Fehlermeldung:\nDie Datenbank ist nicht erreichbar"},
        {"anything else", [] { throw 42; }, "Fehlermeldung:\nUnbekannter Fehler"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedDialogResponder dialogs;
        // Queues the answer for the error message that the guard is expected to show.
        dialogs.answer(mrOK);
        Thrower t;
        t.action = c.action;
        QEvent e(QEvent::User);
        // NotifyGuarded catches the throw and returns false. It shows exactly one error dialog:
        // "Fehlermeldung:\n" followed by what() for standard exceptions, or "Unbekannter Fehler"
        // for anything else.
        EXPECT_FALSE(NotifyGuarded(*qApp, &t, &e));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().instruction, c.shown);
        EXPECT_EQ(dialogs.last().icon, tiError);
    }
    // A normal event is delivered as usual.
    ScriptedDialogResponder dialogs;
    Thrower quiet;
    bool ran = false;
    quiet.action = [&] { ran = true; };
    QEvent e(QEvent::User);
    // Without a throw the action runs normally; the return value isn't checked here.
    NotifyGuarded(*qApp, &quiet, &e);
    EXPECT_TRUE(ran);
}
