// widgets: reusable widgets and shared dialogs the windows are built from - grid, task dialog,
// log window, sign-on dialogs, step dialog, token editor, competence grid, styling, icons.
#pragma once
// This header: the program's application object, the please-wait panel, the German texts
// of the grids' search bars, and InstallWidgetServices, which puts the widget versions
// behind the core's dialog service and window hooks.
#include <QApplication>
#include <QString>

class QLabel;
class QWidget;

namespace wlq {

class Grid;
struct SearchFooterTexts;

// Makes the widgets the program's way of showing things: the task dialog widget becomes
// the standard dialog service; the login, password and design hooks of the core call
// ShowLogin, ShowPasswortEdit and ApplyDesignStyle. Escape acts once per press of the key:
// the repeats of a held Escape are dropped before any window sees them, so they never close
// the window beneath a balloon, pick list or preview the first press closed. Once an end the
// system asks for has begun (core/services/sitzungsende.h), a modal dialog that opens (a pick
// list, a file dialog) closes at once, as Escape closes it. Called once at start, before any
// dialog can appear.
void InstallWidgetServices();

// Answers every message open on screen as Escape does (the task dialogs of the dialog service;
// each one's loop returns once control comes back to it), so that work waiting on one goes on.
void SchliesseOffeneMeldungen();

// ---- message panel -------------------------------------------------------------------------

// A framed panel for ShowMessagePanel, a hidden child of form.
QLabel* CreateMessagePanel(QWidget* form);
// Shows text ("… - Bitte warten ...") in the panel, centred on the form (75 pixels high,
// the text's width + 50 wide; at the left/top edge when it does not fit), brings it to the
// front and lets the event loop paint it before the caller's long operation starts.
void ShowMessagePanel(QWidget* form, QLabel* panel, const QString& text);
void HideMessagePanel(QLabel* panel);

// ---- search bars of the grids -----------------------------------------------------------------

// The German texts of a grid's search bar (the grid's own struct, widgets/grid/grid.h).
const SearchFooterTexts& GermanSearchFooterTexts();
// Gives the grid's search bar those texts.
void LocalizeSearchFooter(Grid* grid);

// ---- exceptions that escape an event handler ------------------------------------------------

// Delivers an event the normal way, catching any exception the receiver throws and
// reporting it (ReportEscapedException); false when one was caught.
bool NotifyGuarded(QApplication& app, QObject* receiver, QEvent* event);

// The program's application object: an exception that escapes an event handler is shown
// instead of ending the program.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Runs the main loop, unless the program was stopped before it began.
    static int run();
};

} // namespace wlq
