// The end the system asks for reaches the event loop as a Qt signal: SIGTERM, SIGHUP and
// SIGINT each arrive once with their number; the handlers before the guard come back when
// it goes.
#include "core/services/signalwaechter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace wlq;

namespace {

void (*handlerVon(int nummer))(int)
{
    struct sigaction sa {};
    ::sigaction(nummer, nullptr, &sa);
    return sa.sa_handler;
}

TEST(SignalWaechter, EachSignalArrivesOnceInTheEventLoopAndTheOldHandlersReturn)
{
    for (int nummer : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(nummer);
        ASSERT_EQ(handlerVon(nummer), SIG_DFL);
        QList<int> empfangen;
        {
            SignalWaechter w;
            ASSERT_TRUE(w.aktiv());
            SignalWaechter zweiter; // one guard at a time
            EXPECT_FALSE(zweiter.aktiv());
            QObject::connect(&w, &SignalWaechter::beendenAngefordert, [&](int n) { empfangen << n; });
            ASSERT_EQ(::raise(nummer), 0); // the process goes on: the guard took it
            EXPECT_TRUE(empfangen.isEmpty()) << "not inside the handler";
            QElapsedTimer t;
            t.start();
            while (empfangen.isEmpty() && t.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(empfangen, QList<int>{nummer});
        EXPECT_EQ(handlerVon(nummer), SIG_DFL);
    }
}

} // namespace
