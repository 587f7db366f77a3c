#pragma once
// A TCP connection that a cancel ends at every step, the host name's look-up included.
//
// The look-up (getaddrinfo) cannot be interrupted: it runs on a thread of its own, and a
// caller that is cancelled or out of time goes on without it; the thread ends by itself
// whenever the look-up returns, and frees what it found.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <atomic>

namespace wlq {

// The end of a connection's set-up: its time is up, or the teacher cancelled.
struct Frist {
    QDeadlineTimer deadline;
    const std::atomic<bool>* abbruch = nullptr;
    bool abgebrochen() const { return abbruch && abbruch->load(); }
};

// Waits for `events` on fd until the deadline or a cancel (looked at every tenth of a
// second); false then, or on an error.
bool WarteAufSocket(int fd, short events, const Frist& frist);

// Connects to host:port (each address the look-up gives, in turn) within the Frist. The
// socket (close-on-exec, non-blocking) or -1, with the system's text in *detail (English;
// empty when cancelled).
int TcpVerbinden(const QByteArray& host, int port, const Frist& frist, QString* detail);

} // namespace wlq
