/*
 * Opens a TCP connection that a cancel flag or a deadline can end at any step. nachschlagen runs
 * getaddrinfo on a detached thread and waits for it on a condition variable in slices of
 * kAbbruchBlickMs. TcpVerbinden then tries each returned address with a non-blocking connect and
 * waits for it through WarteAufSocket, which polls in the same slices. The caller's shared_ptr
 * keeps the addresses alive while it walks them.
 */
#include "exchange/tcpverbindung.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace wlq {

namespace {

// How long a wait goes without looking at the cancel flag.
constexpr qint64 kAbbruchBlickMs = 100;

QString systemText(int err)
{
    // strerror's text comes in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(err));
}

// One look-up, shared by the thread that runs it and the caller that waits for it; the
// last of the two to let go frees the addresses.
struct Suche {
    std::mutex mutex;
    std::condition_variable fertigMeldung;
    bool fertig = false;
    int rc = 0;
    addrinfo* liste = nullptr;
    ~Suche()
    {
        if (liste)
            ::freeaddrinfo(liste);
    }
};

// The addresses of host:port, or null (with *detail) when the look-up failed, the time is
// up or the teacher cancelled.
std::shared_ptr<Suche> nachschlagen(const QByteArray& host, int port, const Frist& frist, QString* detail)
{
    auto suche = std::make_shared<Suche>();
    std::thread([suche, host, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* liste = nullptr;
        // getaddrinfo runs without the lock and only storing its result takes it, so the waiting
        // caller never blocks behind the look-up.
        const int rc = ::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &liste);
        const std::lock_guard<std::mutex> lock(suche->mutex);
        suche->rc = rc;
        suche->liste = liste;
        suche->fertig = true;
        suche->fertigMeldung.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(suche->mutex);
    // This is a loop because wait_for can wake spuriously and each slice must come back to check
    // the cancel flag and the deadline.
    while (!suche->fertig) {
        if (frist.abgebrochen())
            return nullptr;
        if (frist.deadline.hasExpired()) {
            *detail = QStringLiteral("host name look-up timed out");
            return nullptr;
        }
        // Example: with 250 ms left it waits 100 ms, then 100 ms of the remaining 150, then the
        // last 50 ms.
        const qint64 rest = qMax<qint64>(1, frist.deadline.remainingTime());
        suche->fertigMeldung.wait_for(lock, std::chrono::milliseconds(qMin(rest, kAbbruchBlickMs)));
    }
    if (suche->rc != 0) {
        *detail = QString::fromLocal8Bit(::gai_strerror(suche->rc));
        return nullptr;
    }
    return suche;
}

} // namespace

bool WarteAufSocket(int fd, short events, const Frist& frist)
{
    for (;;) {
        if (frist.abgebrochen())
            return false;
        // The value is clamped at 0 because a negative poll timeout would wait without end.
        const qint64 rest = qMax<qint64>(0, frist.deadline.remainingTime());
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, int(qMin(rest, kAbbruchBlickMs)));
        if (n > 0)
            return true;
        if (n < 0 && errno != EINTR)
            return false;
        // An empty poll ends the wait only in the last slice: with 250 ms left, the first empty
        // 100 ms poll loops again.
        if (n == 0 && rest <= kAbbruchBlickMs)
            return false;
    }
}

int TcpVerbinden(const QByteArray& host, int port, const Frist& frist, QString* detail)
{
    QString text;
    const std::shared_ptr<Suche> suche = nachschlagen(host, port, frist, &text);
    int fd = -1;
    if (suche) {
        // The loop stops at the first socket that connected (fd >= 0) or on a cancel; each failure
        // overwrites text, so detail holds the error of the last address tried.
        for (addrinfo* a = suche->liste; a && fd < 0 && !frist.abgebrochen(); a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0) {
                text = systemText(errno);
                continue;
            }
            if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
                int err = errno;
                // On a non-blocking socket EINPROGRESS means the connect goes on; once the socket
                // is writable, SO_ERROR tells whether it succeeded (0) or why it failed.
                if (err == EINPROGRESS && WarteAufSocket(fd, POLLOUT, frist)) {
                    socklen_t len = sizeof err;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                } else if (err == EINPROGRESS) {
                    // A wait that ended without the socket becoming writable counts as cancelled
                    // or timed out.
                    err = frist.abgebrochen() ? ECANCELED : ETIMEDOUT;
                }
                if (err != 0) {
                    text = systemText(err);
                    ::close(fd);
                    fd = -1;
                }
            }
        }
    }
    if (fd < 0 && frist.abgebrochen())
        text.clear();
    if (detail)
        *detail = text;
    return fd;
}

} // namespace wlq
