#pragma once
// A TCP tunnel through an HTTP proxy (CONNECT, RFC 9110 9.3.6), for SFTP behind a school's
// web proxy: libssh then runs its connection over the socket.
//
// The "Proxy-Authorization" header carries the proxy password (Basic: Base64, not
// encrypted); it goes to the proxy only and never into a log.
#include <QByteArray>
#include <QString>

#include <atomic>

namespace wlq {

struct TunnelErgebnis {
    int fd = -1;        // the open socket, owned by the caller; -1 on failure
    int httpStatus = 0; // the proxy's answer; 0 when none came
    QString fehler;     // German text of the failure
    QString detail;     // what the system said (English), for the log
};

// Connects to the proxy, asks for a tunnel to host:port with Basic authentication when
// `user` is not empty, and returns the socket once the proxy answered 2xx. Nothing the
// server sends through the tunnel is read here: the answer's header is taken off the
// socket exactly. The whole takes timeoutMs at most (the name's look-up included), and ends
// within a tenth of a second once *abbruch is set (fehler "abgebrochen").
TunnelErgebnis OpenHttpTunnel(const QByteArray& proxyHost, int proxyPort, const QString& user,
                              const QString& password, const QByteArray& host, int port, int timeoutMs,
                              const std::atomic<bool>* abbruch = nullptr);

} // namespace wlq
