#pragma once
// What the core must show but does not draw: the sign-on dialogs and the program's design.
// The widget layer installs the real ones at start (widgets/widgetservices.h); until then
// the dialogs answer as cancelled and a design changes nothing on screen.
#include <QString>

#include <functional>

class QWidget;

namespace wlq {

struct WindowHooks {
    // The login until the typed id and password match the expected ones; false when the
    // user gave up (widgets/logindialog.h: ShowLogin).
    std::function<bool(QWidget* owner, const QString& expectedId, const QString& expectedPassword)> login;
    // The password entry; newPassword receives the new-password field, true when confirmed
    // (widgets/passwortdialog.h: ShowPasswortEdit).
    std::function<bool(QString& newPassword, const QString& expectedOld, const QString& caption, bool policy,
                       const QString& altLabel)>
        passwort;
    // Styles the whole application after a design number of the settings
    // (widgets/styling.h: ApplyDesignStyle).
    std::function<void(int design)> design;
};

// Installs the hooks (empty members: nothing installed); returns the ones installed before.
WindowHooks SetWindowHooks(WindowHooks hooks);
const WindowHooks& CurrentWindowHooks();

// Calls of the installed hooks; without one: false, false, nothing.
bool RunLoginDialog(QWidget* owner, const QString& expectedId, const QString& expectedPassword);
bool RunPasswortDialog(QString& newPassword, const QString& expectedOld, const QString& caption, bool policy,
                       const QString& altLabel);
void ApplyDesign(int design);

} // namespace wlq
