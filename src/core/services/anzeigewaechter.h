#pragma once
// The loss of the display: the X server goes away under the program (it crashed or was
// killed, or a logout ended it before the program). Qt's X11 platform plugin notices on the
// next round of the GUI thread's event dispatcher and calls exit(1) right there
// ("The X11 connection broke"); Qt tells nobody first (no aboutToQuit, no commitDataRequest,
// no close event), so without this guard the grade file would stay plain and the value in
// an open editor would be lost.
//
// While a guard lives, an exit() called on the thread that made it runs `beenden` first.
// The guard is the destructor of a thread_local object: the destructors of the calling
// thread's thread_local objects run first at exit(), before every atexit function and every
// static object's destructor (the C++ rules of termination). So when `beenden` runs, the
// application object, the windows (on main()'s stack, which exit() does not unwind) and
// Qt's own globals are all still there, as in any event handler of that thread.
// `beenden` ends the process itself (_exit); should it return, the guard ends the process
// with exit code 1 without the rest of exit(), whose static destructors would take Qt apart
// under windows still alive. Nothing in `beenden` may run an event loop: the broken
// connection would call exit() again from inside it.
//
// Qt's Wayland client (6.4) ends with _exit(1) on a broken connection: no code of the
// program runs then. AnzeigeplattformVorgabe therefore puts X11 first
// where an X server is named (XWayland under a Wayland compositor), so that the loss of a
// Wayland session's display is met here as well.
#include <QByteArray>

#include <functional>

namespace wlq {

class AnzeigeWaechter {
public:
    // Arms the guard on the calling thread, until it is destroyed; one at a time.
    explicit AnzeigeWaechter(std::function<void()> beenden);
    ~AnzeigeWaechter();
    AnzeigeWaechter(const AnzeigeWaechter&) = delete;
    AnzeigeWaechter& operator=(const AnzeigeWaechter&) = delete;
};

// The platform list to set as QT_QPA_PLATFORM before the application object exists, given
// its value now and DISPLAY's; empty: leave it as it is (set by the user, or no X server
// named). "xcb;wayland": X11 first, Wayland where no X server answers.
QByteArray AnzeigeplattformVorgabe(const QByteArray& qtQpaPlatform, const QByteArray& display);

} // namespace wlq
