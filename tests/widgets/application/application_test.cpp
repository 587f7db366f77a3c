// Events delivered by the program's application object: an exception escaping a handler is
// shown as an error message and the program goes on; StopProgram ends the loop at once.
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "widgets/widgetservices.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace wlq;

namespace {

// Throws only for QEvent::User, so the posted event in the first test throws from inside the event
// loop, while every other event goes on to QObject::event.
class Thrower : public QObject {
public:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User)
            throw std::runtime_error("Schreibfehler in SchuelerLeistungsDaten");
        return QObject::event(e);
    }
};

class Window : public QWidget {
public:
    // Counts closeEvent calls; the stop test expects 0, which shows that StopProgram ends the loop
    // without asking the window to close.
    int closeQueries = 0;

protected:
    void closeEvent(QCloseEvent* e) override { ++closeQueries; e->accept(); }
};

} // namespace

TEST(Application, ExceptionFromAHandlerIsShownAndTheProgramGoesOn)
{
    ScriptedDialogResponder dialogs;
    // One OK answer for each of the two error messages expected: the posted User event and the
    // throwing timer slot.
    dialogs.answer(mrOK).answer(mrOK);
    Thrower thrower;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    // A slot that throws, called from a timer event.
    QTimer::singleShot(0, &thrower, [] { throw std::logic_error("Spalte fehlt"); });
    bool wentOn = false;
    // Fires 20 ms later, after both throwing events, so run returning 0 with wentOn true shows the
    // loop outlived both exceptions.
    QTimer::singleShot(20, [&] {
        wentOn = true;
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(Application::run(), 0);
    EXPECT_TRUE(wentOn);
    ASSERT_EQ(dialogs.shown().size(), 2);
    QStringList shown;
    for (const auto& s : dialogs.shown()) {
        shown << s.instruction;
        EXPECT_EQ(s.icon, tiError);
    }
    // Sorted because the test does not fix which of the two errors is shown first.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"Fehlermeldung:\nSchreibfehler in SchuelerLeistungsDaten",
                                  "Fehlermeldung:\nSpalte fehlt"}));
}

TEST(Application, StopProgramEndsTheLoopWithoutClosingWindows)
{
    ScriptedDialogResponder dialogs;
    dialogs.answer(mrOK);
    Window window;
    window.show();
    // Queued at 0 ms so StopProgram is called while Application::run is already looping.
    QTimer::singleShot(0, [&] { StopProgram(&window, QStringLiteral("Programm angehalten!")); });
    EXPECT_EQ(Application::run(), kStoppedExitCode);
    EXPECT_EQ(window.closeQueries, 0);
    EXPECT_EQ(dialogs.last().instruction, "Programm angehalten!");
    // Resets the stop request so that it does not outlast this test.
    ResetStopRequest();
}

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so windows can be shown without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
