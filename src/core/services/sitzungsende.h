#pragma once
// The end the system asks for (SIGTERM at logout or shutdown, SIGHUP, SIGINT, the session's
// end) finds nobody at the screen. From the moment it begins:
//  - no dialog is shown and nothing is asked: the dialog service writes each message to the
//    log (standard error and the action log) and answers it as Escape does (mrCancel), which
//    every caller takes as "not confirmed" (dialogs.h);
//  - each window open at that moment takes the value of its open cell or field editor as
//    closing it would, the question about unsaved changes answered "Ja", before the grade
//    file is closed: the window registers what that means for it (OffeneEingabe) for as long
//    as it runs.
#include <functional>

namespace wlq {

// From here on, for the rest of the process, nothing is shown or asked.
void BeginStillesEnde();
bool StillesEnde();
// Tests: dialogs are shown again.
void ResetStillesEnde();

// What an open window does at such an end; registered while the object lives. A step under
// way that shows something (an opening's error) registers what the end must do in its place.
class OffeneEingabe {
public:
    explicit OffeneEingabe(std::function<void()> uebernehmen);
    ~OffeneEingabe();
    OffeneEingabe(const OffeneEingabe&) = delete;
    OffeneEingabe& operator=(const OffeneEingabe&) = delete;

private:
    friend void OffeneEingabenUebernehmen();
    std::function<void()> m_uebernehmen;
};

// Runs the step of every open window once, the window opened last first: a remark editor
// opened from another window stores its text before the window beneath takes its own value.
// A step that throws is logged; the others still run.
void OffeneEingabenUebernehmen();

} // namespace wlq
