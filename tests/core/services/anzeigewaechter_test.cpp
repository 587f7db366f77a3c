// The guard of the display's loss: an exit() on the guard's thread while it lives runs the
// end first - before every atexit function (one registered earlier, which runs later, ends
// with another code) - and the process ends with the end's code, or 1 when the end returns;
// once the guard is gone, or on another thread, exit() is left alone. Each case runs in a
// child process (a death test). Which platform list the program sets for Qt.
#include "core/services/anzeigewaechter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

using namespace wlq;

namespace {

[[noreturn]] void endeMit7()
{
    std::fputs("ENDE\n", stderr);
    std::fflush(stderr);
    ::_exit(7);
}

void atexitMit9() { ::_exit(9); }

TEST(AnzeigeWaechterDeathTest, AnExitOnTheGuardsThreadRunsTheEndFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(atexitMit9);
            AnzeigeWaechter w(endeMit7);
            std::exit(5);
        },
        ::testing::ExitedWithCode(7), "ENDE");
    // The end returns: the guard ends the process, code 1, nothing of exit() after it.
    EXPECT_EXIT(
        {
            std::atexit(atexitMit9);
            AnzeigeWaechter w([] { std::fputs("ZURUECK\n", stderr); });
            std::exit(5);
        },
        ::testing::ExitedWithCode(1), "ZURUECK");
}

TEST(AnzeigeWaechterDeathTest, WithoutTheGuardOrOnAnotherThreadExitIsLeftAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            { AnzeigeWaechter w(endeMit7); }
            std::exit(5);
        },
        ::testing::ExitedWithCode(5), "");
    EXPECT_EXIT(
        {
            AnzeigeWaechter w(endeMit7);
            std::thread([] { std::exit(5); }).join();
        },
        ::testing::ExitedWithCode(5), "");
}

TEST(AnzeigeWaechter, X11ComesFirstWhereAnXServerIsNamedAndNothingIsSet)
{
    struct Fall {
        const char* qpa;
        const char* display;
        const char* vorgabe;
    };
    const Fall faelle[] = {
        {"", ":0", "xcb;wayland"},
        {"", "", ""},              // no X server named: Qt chooses (Wayland, or whatever it finds)
        {"wayland", ":0", ""},     // the user's choice stays
        {"offscreen", ":0", ""},
        {"xcb", "", ""},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(std::string(f.qpa) + " / " + f.display);
        EXPECT_EQ(AnzeigeplattformVorgabe(f.qpa, f.display), QByteArray(f.vorgabe));
    }
}

} // namespace
