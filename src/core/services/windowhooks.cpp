/*
 * Holds one process-wide set of window hooks and forwards each call to its installed member; with
 * that member empty, login and password answer false and a design number changes nothing.
 */
#include "core/services/windowhooks.h"

#include <utility>

namespace wlq {

namespace {
WindowHooks g_hooks;
}

// The previous set comes back by value, so a caller can install it again later.
WindowHooks SetWindowHooks(WindowHooks hooks) { return std::exchange(g_hooks, std::move(hooks)); }

const WindowHooks& CurrentWindowHooks() { return g_hooks; }

bool RunLoginDialog(QWidget* owner, const QString& expectedId, const QString& expectedPassword)
{
    return g_hooks.login && g_hooks.login(owner, expectedId, expectedPassword);
}

bool RunPasswortDialog(QString& newPassword, const QString& expectedOld, const QString& caption, bool policy,
                       const QString& altLabel)
{
    return g_hooks.passwort && g_hooks.passwort(newPassword, expectedOld, caption, policy, altLabel);
}

void ApplyDesign(int design)
{
    if (g_hooks.design)
        g_hooks.design(design);
}

} // namespace wlq
