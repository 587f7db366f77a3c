#include "core/services/anzeigewaechter.h"

#include <QLoggingCategory>

#include <cstdio>
#include <exception>
#include <unistd.h>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcAnzeige, "wlq.anzeige", QtInfoMsg)

// One per thread; armed on the thread of a guard only. Its destructor runs when that thread
// calls exit() (or, for a thread other than the main one, when the thread ends).
struct Ausgang {
    std::function<void()> beenden;
    ~Ausgang()
    {
        if (!beenden)
            return;
        const std::function<void()> f = std::move(beenden);
        beenden = nullptr;
        qCWarning(lcAnzeige) << "the program is being ended from within the event loop (the display's connection"
                                " broke): the session ends first";
        try {
            f();
        } catch (const std::exception& e) {
            qCWarning(lcAnzeige) << "the end failed:" << e.what();
        } catch (...) {
            qCWarning(lcAnzeige) << "the end failed";
        }
        std::fflush(nullptr);
        ::_exit(1);
    }
};

Ausgang& ausgang()
{
    thread_local Ausgang a;
    return a;
}

} // namespace

AnzeigeWaechter::AnzeigeWaechter(std::function<void()> beenden)
{
    if (ausgang().beenden)
        qCWarning(lcAnzeige) << "a second display guard replaces the first";
    ausgang().beenden = std::move(beenden);
}

AnzeigeWaechter::~AnzeigeWaechter() { ausgang().beenden = nullptr; }

QByteArray AnzeigeplattformVorgabe(const QByteArray& qtQpaPlatform, const QByteArray& display)
{
    if (!qtQpaPlatform.isEmpty() || display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

} // namespace wlq
