#pragma once
// Network work beside the window. A blocking call into libcurl or libssh (or the reading of
// a large listing it brought) runs on a worker thread while the calling GUI thread waits in
// an event loop of its own: the windows paint and timers run, and the teacher can cancel.
//
// While it waits, the teacher's input is held back from every window, so no second server
// action can start on a connection that is in use: Escape and the close box of any window
// cancel instead (as "Abbrechen" would). Called on another thread, without an application
// object, or from inside such a wait, the work runs inline as before.
//
// Everything the work calls back into the program (log lines, the certificate check, the
// login events) goes through ImAufruferFaden and so runs on the waiting thread, where it
// ran before: the program's state stays single-threaded.
#include <functional>

class QObject;

namespace wlq {

// Runs `arbeit` and returns once it ended. `abbrechen` runs on the calling thread when the
// teacher cancels; it must make `arbeit` end soon (by a flag it reads, a socket shut, ...).
// An application that quits meanwhile cancels too; the call still returns only after
// `arbeit` ended, and when that takes longer than kEndeWartezeitMs the process ends there
// (with the application's exit code), without waiting for it any longer.
void NetzImHintergrund(const std::function<void()>& arbeit, const std::function<void()>& abbrechen);

// As above, with a bound: when `arbeit` still runs after `fristMs`, `beiFrist` runs (on a
// thread of its own) and must make it end soon, as `abbrechen` does, but without
// cancelling what comes after. Also when the work runs inline. For waits on a peer that
// may never answer where the outcome hardly matters: a connection's goodbye.
void NetzImHintergrund(const std::function<void()>& arbeit, const std::function<void()>& abbrechen, int fristMs,
                       const std::function<void()>& beiFrist);

// How long the program's end waits for network work that it cancelled.
inline constexpr int kEndeWartezeitMs = 3000;

// How long the goodbye of a connection (FTP's QUIT, SSH's channel close and disconnect)
// may take before its socket is shut: a server that no longer answers holds nobody.
inline constexpr int kAbschiedMs = 2000;

// Inside `arbeit` of NetzImHintergrund: runs fn on the waiting thread and returns after it
// ran. Elsewhere: runs fn at once.
void ImAufruferFaden(const std::function<void()>& fn);

// Whether the calling thread waits in NetzImHintergrund now (a callback runs inside it).
bool NetzWartet();

// While the input is held back, the mouse reaches the windows and controls marked with
// kDurchEingabesperre (core/services/services.h): a button there may cancel the work.

// Told, on the waiting thread, when the window system asks to close a window while network
// work runs: the close is refused and the work cancelled, as by Escape; whoever owns the
// window may carry the close out once its work is over. `fenster` is the object the close
// was sent to (a window's QWindow, or the widget). Returns the hook it replaces.
using SchliessenWaehrendNetzarbeit = std::function<void(QObject* fenster)>;
SchliessenWaehrendNetzarbeit SetSchliessenWaehrendNetzarbeit(SchliessenWaehrendNetzarbeit hook);

} // namespace wlq
