/*
 * Builds a tunnel through an HTTP proxy and hands back the open socket. It connects to the proxy
 * with TcpVerbinden, sends one CONNECT request, takes exactly the proxy's answer header off the
 * socket and switches the socket to blocking mode. One Frist, made from the timeout and the abort
 * flag, bounds every wait from the connect to the last header read. Any failure closes the socket
 * and leaves fd at -1 with a German text in fehler. Success leaves fehler empty, with the proxy's
 * status line in detail.
 */
#include "exchange/httptunnel.h"

#include "exchange/serverreplies.h"
#include "exchange/tcpverbindung.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wlq {

namespace {

QString systemText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// Sends until every byte is out, waiting in WarteAufSocket whenever the non-blocking socket is
// full or the call was interrupted. MSG_NOSIGNAL turns a closed peer into an error return instead
// of SIGPIPE. A zero return, any other error or a failed wait ends with false and leaves errno for
// the caller.
bool sendeAlles(int fd, const QByteArray& data, const Frist& frist)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!WarteAufSocket(fd, POLLOUT, frist))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

TunnelErgebnis OpenHttpTunnel(const QByteArray& proxyHost, int proxyPort, const QString& user,
                              const QString& password, const QByteArray& host, int port, int timeoutMs,
                              const std::atomic<bool>* abbruch)
{
    TunnelErgebnis r;
    const Frist frist{QDeadlineTimer(timeoutMs), abbruch};
    const int fd = TcpVerbinden(proxyHost, proxyPort, frist, &r.detail);
    if (fd < 0) {
        r.fehler = frist.abgebrochen() ? QStringLiteral("abgebrochen")
                                       : QStringLiteral("Keine Verbindung zum Proxy-Server möglich");
        return r;
    }
    // A host that contains a colon is an IPv6 literal and gets brackets: "::1" with port 22 gives
    // "[::1]:22", while a name gives "name:22".
    const QByteArray ziel = (host.contains(':') ? "[" + host + "]" : host) + ':' + QByteArray::number(port);
    QByteArray anfrage = "CONNECT " + ziel + " HTTP/1.1\r\nHost: " + ziel + "\r\n";
    if (!user.isEmpty()) {
        QByteArray zugang = (user + QLatin1Char(':') + password).toUtf8();
        anfrage += "Proxy-Authorization: Basic " + zugang.toBase64() + "\r\n";
        // The plain user:password bytes, and later the whole request, are overwritten with zeros
        // after use.
        zugang.fill('\0');
    }
    anfrage += "\r\n";
    const bool gesendet = sendeAlles(fd, anfrage, frist);
    anfrage.fill('\0');
    if (!gesendet) {
        r.fehler = frist.abgebrochen() ? QStringLiteral("abgebrochen")
                                       : QStringLiteral("Der Proxy-Server nimmt die Anfrage nicht an");
        r.detail = systemText(errno);
        ::close(fd);
        return r;
    }

    // Peek at what arrived and take off exactly the answer's header: bytes after it are
    // the SSH server's and belong to libssh.
    std::string kopf;
    for (;;) {
        if (!WarteAufSocket(fd, POLLIN, frist)) {
            r.fehler = frist.abgebrochen() ? QStringLiteral("abgebrochen") : QStringLiteral("Der Proxy-Server antwortet nicht");
            break;
        }
        char buf[4096];
        // MSG_PEEK looks at the data without consuming it, and only the part up to the header end
        // is then received. For example, with 100 header bytes already taken and a peek of 50
        // whose header end HttpHeaderEnd puts at 120, 20 bytes are taken and the rest stays for
        // libssh.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_PEEK);
        if (n <= 0) {
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            r.fehler = QStringLiteral("Der Proxy-Server hat die Verbindung geschlossen");
            break;
        }
        const std::string sicht = kopf + std::string(buf, std::size_t(n));
        const auto ende = HttpHeaderEnd(sicht);
        const std::size_t nehmen = ende ? *ende - kopf.size() : std::size_t(n);
        std::string genommen(nehmen, '\0');
        if (::recv(fd, genommen.data(), nehmen, 0) != ssize_t(nehmen)) {
            r.fehler = QStringLiteral("Der Proxy-Server hat die Verbindung geschlossen");
            break;
        }
        kopf += genommen;
        if (ende)
            break;
        // Stops waiting for a header end once the header passes 16384 bytes.
        if (kopf.size() > 16384) {
            r.fehler = QStringLiteral("Ungültige Antwort des Proxy-Servers");
            break;
        }
    }
    if (r.fehler.isEmpty()) {
        const auto status = ParseHttpStatusLine(kopf);
        r.httpStatus = status.value_or(0);
        r.detail = QString::fromLatin1(QByteArray::fromStdString(kopf.substr(0, kopf.find('\n'))).trimmed());
        if (!status)
            r.fehler = QStringLiteral("Ungültige Antwort des Proxy-Servers");
        else if (*status == 407 || *status == 401)
            r.fehler = QStringLiteral("Anmeldung am Proxy-Server abgelehnt (HTTP %1)").arg(*status);
        else if (*status < 200 || *status > 299)
            r.fehler = QStringLiteral("Der Proxy-Server lehnt die Verbindung zum Notenserver ab (HTTP %1)").arg(*status);
    }
    if (!r.fehler.isEmpty()) {
        ::close(fd);
        return r;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    r.fd = fd;
    return r;
}

} // namespace wlq
