#pragma once
// Lets the main loop start and end once, which clears the "quit now" state that an exit()
// outside a running loop leaves behind (it would end every later modal loop at once), and
// forgets a stop request.
#include "core/services/services.h"

#include <QCoreApplication>
#include <QTimer>

namespace wlqtest {

inline void settleMainLoop()
{
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    wlq::ResetStopRequest();
}

} // namespace wlqtest
