/*
 * Turns SIGTERM, SIGHUP and SIGINT into the Qt signal beendenAngefordert through a pipe. The
 * handler writes the signal number into the pipe, and a socket notifier on the read end calls
 * lesen in the event loop. The pipe and the previous handlers are shared across the whole file, so
 * only one guard can be active.
 */
#include "core/services/signalwaechter.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcSignal, "wlq.signal", QtInfoMsg)

constexpr int kSignale[] = {SIGTERM, SIGHUP, SIGINT};
int pipeFds[2] = {-1, -1};
struct sigaction vorher[3];

extern "C" void signalHandler(int nummer)
{
    // write may change errno, and the interrupted code must find its own value again.
    const int gespeichert = errno;
    const unsigned char b = static_cast<unsigned char>(nummer);
    // A full pipe loses the byte: a request is pending already.
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &b, 1);
    errno = gespeichert;
}

} // namespace

SignalWaechter::SignalWaechter(QObject* parent) : QObject(parent)
{
    if (pipeFds[0] >= 0) {
        qCWarning(lcSignal) << "a second signal guard is not installed";
        return;
    }
    // Non-blocking, so the handler never stalls on a full pipe and lesen's loop ends once the pipe
    // is empty. Close-on-exec keeps both ends out of started programs.
    if (::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcSignal) << "no pipe for the signal guard:" << std::strerror(errno);
        pipeFds[0] = pipeFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWaechter::lesen);
    for (int i = 0; i < 3; ++i) {
        struct sigaction sa {};
        sa.sa_handler = signalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        ::sigaction(kSignale[i], &sa, &vorher[i]);
    }
}

SignalWaechter::~SignalWaechter()
{
    if (!m_notifier)
        return;
    // The old handlers go back first, so no signal writes into the pipe after it is closed.
    for (int i = 0; i < 3; ++i)
        ::sigaction(kSignale[i], &vorher[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void SignalWaechter::lesen()
{
    unsigned char b = 0;
    while (::read(pipeFds[0], &b, 1) == 1) {
        qCInfo(lcSignal) << "end requested by signal" << int(b);
        emit beendenAngefordert(int(b));
    }
}

} // namespace wlq
