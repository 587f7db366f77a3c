#pragma once
// The program's run: the application object, Qt's German texts, the widget services, the
// keys of the encrypted files, the data module and the main window with its wiring, the
// end requested by the system (signals, the session's end), the event loop.
#include <functional>

namespace wlq {

class TFWLQ;

// Runs the program; the exit code. `anpassen` is called with the wired main window before
// it is shown (the program passes none; the kill tests install their sign-on answer and
// their markers there).
int RunWLQ(int& argc, char** argv, const std::function<void(TFWLQ&)>& anpassen = {});

} // namespace wlq
