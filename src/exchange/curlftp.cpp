#include "exchange/curlftp.h"

#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"

#include <QDeadlineTimer>
#include <QIODevice>

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wlq {

namespace {

// The lines of one reply that are kept (FEAT lists a few dozen).
constexpr qsizetype kMaxAntwortZeilen = 1000;

// How many turns in a row the transfer's loop gives libcurl at once while it has nothing to
// wait on, before it waits (for libcurl's time-out) all the same.
constexpr int kLeereRunden = 100;

CURL* handle(void* p)
{
    return static_cast<CURL*>(p);
}

// One list for CURLOPT_QUOTE and CURLOPT_POSTQUOTE; freed when the operation ends.
struct SList {
    curl_slist* list = nullptr;
    explicit SList(const QList<QByteArray>& lines)
    {
        for (const QByteArray& l : lines)
            list = curl_slist_append(list, l.constData());
    }
    ~SList() { curl_slist_free_all(list); }
    SList(const SList&) = delete;
    SList& operator=(const SList&) = delete;
};

// A download's target with its bound: at most `grenze` bytes. (In binary mode libcurl
// itself reads no more than the size the server announced.)
struct DownloadZiel {
    QIODevice* dev = nullptr;
    qint64 grenze = 0;
    qint64 geschrieben = 0;
    bool zuGross = false;
};

std::size_t schreibeGeraet(char* data, std::size_t size, std::size_t n, void* target)
{
    auto* z = static_cast<DownloadZiel*>(target);
    const qint64 len = qint64(size * n);
    if (z->geschrieben + len > z->grenze) {
        z->zuGross = true;
        return 0;
    }
    z->geschrieben += len;
    return z->dev->write(data, len) == len ? size * n : 0;
}

// A listing in memory: at most kMaxListenBytes and kMaxListenEintraege lines (besides the
// folder's own "." and ".." lines).
struct ListenPuffer {
    QByteArray* daten = nullptr;
    std::size_t zeilen = 0;
    bool zuGross = false;
};

std::size_t schreibePuffer(char* data, std::size_t size, std::size_t n, void* target)
{
    auto* p = static_cast<ListenPuffer*>(target);
    const std::size_t len = size * n;
    for (const char* c = data; (c = static_cast<const char*>(std::memchr(c, '\n', std::size_t(data + len - c))));
         ++c)
        ++p->zeilen;
    if (std::size_t(p->daten->size()) + len > kMaxListenBytes || p->zeilen > kMaxListenEintraege + 2) {
        p->zuGross = true;
        return 0;
    }
    p->daten->append(data, qsizetype(len));
    return len;
}

std::size_t leseGeraet(char* buffer, std::size_t size, std::size_t n, void* source)
{
    auto* dev = static_cast<QIODevice*>(source);
    const qint64 got = dev->read(buffer, qint64(size * n));
    return got < 0 ? CURL_READFUNC_ABORT : std::size_t(got);
}

long curlTlsVersion(int v)
{
    switch (v) {
    case 11: return CURL_SSLVERSION_TLSv1_1;
    case 13: return CURL_SSLVERSION_TLSv1_3;
    default: return CURL_SSLVERSION_TLSv1_2;
    }
}

long curlTlsMax(int v)
{
    switch (v) {
    case 11: return CURL_SSLVERSION_MAX_TLSv1_1;
    case 12: return CURL_SSLVERSION_MAX_TLSv1_2;
    default: return CURL_SSLVERSION_MAX_TLSv1_3;
    }
}

QList<QByteArray> zeilen(const char* data, std::size_t size)
{
    QList<QByteArray> out;
    for (const QByteArray& l : QByteArray(data, qsizetype(size)).split('\n')) {
        QByteArray line = l;
        while (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            out.append(line);
    }
    return out;
}

// "TLS 1.2" etc. of the connection the transfer runs on; empty without TLS.
QString tlsVersionText(CURL* c)
{
    const curl_tlssessioninfo* info = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_TLS_SSL_PTR, &info) != CURLE_OK || !info
        || info->backend != CURLSSLBACKEND_OPENSSL || !info->internals)
        return {};
    switch (SSL_version(static_cast<const SSL*>(info->internals))) {
    case SSL2_VERSION: return QStringLiteral("SSL 2");
    case SSL3_VERSION: return QStringLiteral("SSL 3");
    case TLS1_VERSION: return QStringLiteral("TLS 1");
    case TLS1_1_VERSION: return QStringLiteral("TLS 1.1");
    case TLS1_2_VERSION: return QStringLiteral("TLS 1.2");
    case TLS1_3_VERSION: return QStringLiteral("TLS 1.3");
    default: return QStringLiteral("unbekannt");
    }
}

// A listening socket (active mode) has nothing to drain.
bool lauscht(int fd)
{
    int an = 0;
    socklen_t len = sizeof an;
    return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &an, &len) == 0 && an != 0;
}

} // namespace

// libcurl's and OpenSSL's callbacks, with exactly the types they are called with.
struct CurlFtpCallbacks {
    static int debug(CURL* handle, curl_infotype type, char* data, std::size_t size, void* selfPtr)
    {
        auto* self = static_cast<CurlFtp*>(selfPtr);
        if (type == CURLINFO_HEADER_OUT) {
            for (const QByteArray& line : zeilen(data, size)) {
                ++self->befehleDiesesLaufs_;
                self->letzterBefehl_ = line;
                self->offeneZeilen_.clear();
                const bool login = line.startsWith("USER ");
                // The TLS session is only reachable while the connection is attached to
                // the transfer: read its version now, when the login starts.
                if (login)
                    self->tlsVersion_ = tlsVersionText(handle);
                ImAufruferFaden([&] {
                    if (login && self->verbunden)
                        self->verbunden();
                    if (self->befehlGesendet)
                        self->befehlGesendet(line);
                });
            }
        } else if (type == CURLINFO_HEADER_IN) {
            for (const QByteArray& line : zeilen(data, size))
                self->zeileEmpfangen(line);
        }
        return 0;
    }

    static CURLcode sslCtx(CURL*, void* sslctx, void* selfPtr)
    {
        auto* ctx = static_cast<SSL_CTX*>(sslctx);
        auto* self = static_cast<CurlFtp*>(selfPtr);
        // The application decides about the certificate (the pinned fingerprint); a refusal
        // must end the handshake, which SSL_VERIFY_PEER makes it do.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_cert_verify_callback(ctx, &CurlFtpCallbacks::verify, self);
        // TLS 1.3 sessions are single-use in OpenSSL's client, and libcurl only learns new
        // ones from connections it reads on: after an upload (its data connection is never
        // read) the next data connection would offer a used session, and vsftpd, which
        // requires every data connection to resume the control connection's session,
        // refuses it. Keep an unused copy of the newest session for that case.
        SSL_CTX_set_app_data(ctx, self);
        self->curlNeueSitzung_ = reinterpret_cast<void*>(SSL_CTX_sess_get_new_cb(ctx));
        SSL_CTX_sess_set_new_cb(ctx, &CurlFtpCallbacks::neueSitzung);
        SSL_CTX_set_info_callback(ctx, &CurlFtpCallbacks::tlsInfo);
        if (self->e_.tlsMin <= 11) {
            // TLS 1.1 needs SHA-1 and MD5, which the default security level forbids.
            SSL_CTX_set_security_level(ctx, 0);
            SSL_CTX_set_cipher_list(ctx, "DEFAULT:@SECLEVEL=0");
        }
        return CURLE_OK;
    }

    static int neueSitzung(SSL* ssl, SSL_SESSION* sitzung)
    {
        auto* self = static_cast<CurlFtp*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        if (self) {
            if (self->reserve_)
                SSL_SESSION_free(static_cast<SSL_SESSION*>(self->reserve_));
            self->reserve_ = SSL_SESSION_dup(sitzung);
        }
        auto curl = self ? reinterpret_cast<int (*)(SSL*, SSL_SESSION*)>(self->curlNeueSitzung_) : nullptr;
        return curl ? curl(ssl, sitzung) : 0;
    }

    static void tlsInfo(const SSL* constSsl, int where, int)
    {
        if (!(where & SSL_CB_HANDSHAKE_START))
            return;
        auto* ssl = const_cast<SSL*>(constSsl);
        auto* self = static_cast<CurlFtp*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
        // The control connection's handshake (while connecting) is always a full one.
        if (!self || self->verbindet_ || !self->reserve_)
            return;
        SSL_SESSION* angeboten = SSL_get_session(ssl);
        if (angeboten && SSL_SESSION_is_resumable(angeboten))
            return;
        SSL_SESSION* kopie = SSL_SESSION_dup(static_cast<SSL_SESSION*>(self->reserve_));
        if (kopie) {
            SSL_set_session(ssl, kopie);
            SSL_SESSION_free(kopie);
        }
    }

    static QByteArray derVon(X509* x)
    {
        QByteArray der;
        const int len = x ? i2d_X509(x, nullptr) : 0;
        if (len > 0) {
            der.resize(len);
            auto* p = reinterpret_cast<unsigned char*>(der.data());
            i2d_X509(x, &p);
        }
        return der;
    }

    static int verify(X509_STORE_CTX* store, void* selfPtr)
    {
        auto* self = static_cast<CurlFtp*>(selfPtr);
        X509* leaf = X509_STORE_CTX_get0_cert(store);
        const QByteArray der = derVon(leaf);
        // What the server sent besides its own certificate: the way to an authority the
        // system may trust, for the trust question.
        QList<QByteArray> kette;
        if (STACK_OF(X509)* gesendet = X509_STORE_CTX_get0_untrusted(store)) {
            for (int i = 0; i < sk_X509_num(gesendet) && kette.size() < 16; ++i) {
                X509* x = sk_X509_value(gesendet, i);
                if (x != leaf)
                    kette.append(derVon(x));
            }
        }
        bool ok = false;
        if (!der.isEmpty() && self->zertifikatPruefen)
            ImAufruferFaden([&] { ok = self->zertifikatPruefen(der, kette); });
        if (!ok) {
            X509_STORE_CTX_set_error(store, X509_V_ERR_APPLICATION_VERIFICATION);
            return 0;
        }
        return 1;
    }

    static curl_socket_t openSocket(void* selfPtr, curlsocktype, curl_sockaddr* address)
    {
        auto* self = static_cast<CurlFtp*>(selfPtr);
        // A socket before the first command of an operation is a new control connection;
        // only verbinden() may open one (its login then follows a full, checked handshake).
        if (!self->verbindet_ && self->befehleDiesesLaufs_ == 0)
            return CURL_SOCKET_BAD;
        const int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (self->befehleDiesesLaufs_ == 0)
            self->steuerSocket_ = fd;
        if (fd >= 0) {
            const std::lock_guard<std::mutex> lock(self->socketMutex_);
            self->sockets_.insert(fd);
        }
        return fd;
    }

    // Called at every turn of the transfer's loop (and so at a cancel's wake-up): the cancel
    // flag ends the operation.
    static int fortschritt(void* selfPtr, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
    {
        return static_cast<CurlFtp*>(selfPtr)->abgebrochen() ? 1 : 0;
    }

    // After an upload over TLS 1.3 the server's session tickets sit unread on the data
    // connection; closing a socket with unread data sends a reset, which can destroy the
    // last data still on their way (the server answers "426" and keeps a truncated file).
    // So the data connection of an upload ends with our FIN, then waits for the server's
    // end, reading whatever comes, and only then closes. While it waits the socket stays
    // among the ones abbrechen() shuts: a server that never ends the connection cannot hold
    // a cancel for the wait's 30 s.
    static int closeSocket(void* selfPtr, curl_socket_t fd)
    {
        auto* self = static_cast<CurlFtp*>(selfPtr);
        if (fd == self->aktiverSocket_)
            self->aktiverSocket_ = -1;
        if (fd == self->steuerSocket_) {
            self->steuerSocket_ = -1;
        } else if (self->upload_ && !lauscht(fd) && !self->abgebrochen()) {
            ::shutdown(fd, SHUT_WR);
            const QDeadlineTimer deadline(self->e_.timeoutSeconds * 1000);
            char buf[4096];
            while (!deadline.hasExpired() && !self->abgebrochen()) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                    break;
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        {
            const std::lock_guard<std::mutex> lock(self->socketMutex_);
            self->sockets_.erase(fd);
        }
        return ::close(fd);
    }
};

struct CurlFtp::Lauf {
    QByteArray url;
    bool nobody = false;
    QList<QByteArray> quote;
    QList<QByteArray> postquote;
    QByteArray customRequest;
    bool upload = false;
    bool append = false;
    bool text = false;
    qint64 grenze = 0; // a download's CURLOPT_MAXFILESIZE_LARGE; 0: none
    int fristMs = 0;   // CURLOPT_TIMEOUT_MS of the run; 0: none
    QIODevice* quelle = nullptr;
    DownloadZiel* ziel = nullptr;
    ListenPuffer* puffer = nullptr;
};

CurlFtp::CurlFtp(const FtpEinstellungen& e) : e_(e)
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlFtp::~CurlFtp()
{
    aufraeumen();
}

void CurlFtp::aufraeumen()
{
    // The QUIT (sent when the multi handle closes its connections) waits for the server's
    // answer (libcurl: up to 30 s): beside the window, cancellable, and kAbschiedMs at most,
    // after which the sockets are shut. A cancelled connection's sockets are shut already:
    // it goes at once.
    CURL* c = handle(curl_);
    CURLM* m = nullptr;
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        m = static_cast<CURLM*>(multi_);
        multi_ = nullptr;
    }
    if (c || m)
        NetzImHintergrund(
            [c, m] {
                if (c)
                    curl_easy_cleanup(c);
                if (m)
                    curl_multi_cleanup(m);
            },
            [this] { abbrechen(); }, kAbschiedMs, [this] { socketsSchliessen(); });
    curl_ = nullptr;
    aktiverSocket_ = -1;
    if (reserve_)
        SSL_SESSION_free(static_cast<SSL_SESSION*>(reserve_));
    reserve_ = nullptr;
}

bool FtpErgebnis::abgebrochen() const
{
    return curlCode == CURLE_ABORTED_BY_CALLBACK;
}

void CurlFtp::abbrechen()
{
    if (e_.abbruch)
        *e_.abbruch = true;
    socketsSchliessen();
}

void CurlFtp::socketsSchliessen()
{
    const std::lock_guard<std::mutex> lock(socketMutex_);
    for (const int fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
    // A transfer waiting in its loop looks at the cancel flag at once.
    if (multi_)
        curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

QByteArray CurlFtp::url(const FtpEinstellungen& e, const QByteArray& ordner, const QByteArray& name)
{
    QByteArray u = e.security == 2 ? "ftps://" : "ftp://";
    u += e.host.contains(':') ? "[" + e.host + "]" : e.host;
    u += ':' + QByteArray::number(e.port) + '/';
    QList<QByteArray> segmente;
    for (const QByteArray& seg : ordner.split('/'))
        if (!seg.isEmpty())
            segmente.append(seg.toPercentEncoding());
    if (!name.isEmpty())
        segmente.append(name.toPercentEncoding());
    // An absolute path starts with an encoded "/", else libcurl takes it as relative to the
    // login folder: "ftp://h/%2Fa/b.dat" is the file "/a/b.dat", "ftp://h/%2Fa/" and
    // "ftp://h/%2F/" the folders "/a" and "/". A folder ends with "/".
    if (ordner.startsWith('/'))
        u += "%2F";
    u += segmente.join('/');
    if (name.isEmpty() && (!segmente.isEmpty() || ordner.startsWith('/')))
        u += '/';
    return u;
}

void CurlFtp::neuerHandle()
{
    aufraeumen();
    CURL* c = curl_easy_init();
    curl_ = c;
    CURLM* m = curl_multi_init();
    curl_multi_setopt(m, CURLMOPT_MAXCONNECTS, 1L);
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        multi_ = m;
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A cancelled transfer does not wait for a host name's look-up that may never return
    // (libcurl's resolver thread is left to end by itself).
    curl_easy_setopt(c, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, fehlerPuffer_);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &CurlFtpCallbacks::debug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, &CurlFtpCallbacks::openSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, &CurlFtpCallbacks::closeSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &CurlFtpCallbacks::fortschritt);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_USERNAME, e_.user.constData());
    curl_easy_setopt(c, CURLOPT_PASSWORD, e_.password.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(e_.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(e_.timeoutSeconds));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    // A PASV reply's address is never followed: the data connection goes to the host of the
    // control connection (FTP bounce to an internal host and port is not possible).
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // libcurl 7.88 starts no TLS on a data connection it accepted (active mode), so FTPS
    // always uses passive mode; plain FTP follows the setting.
    curl_easy_setopt(c, CURLOPT_FTPPORT, e_.passive || e_.security != 0 ? nullptr : "-");
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, 1L);
    if (e_.security == 1 || e_.security == 2) {
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(e_.protP ? CURLUSESSL_ALL : CURLUSESSL_CONTROL));
        curl_easy_setopt(c, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        curl_easy_setopt(c, CURLOPT_SSLVERSION, curlTlsVersion(e_.tlsMin) | curlTlsMax(e_.tlsMax));
        // Trust comes from the pinned fingerprint, checked in the handshake (CurlFtpCallbacks::sslCtx).
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(c, CURLOPT_SSL_SESSIONID_CACHE, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &CurlFtpCallbacks::sslCtx);
        curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, this);
    }
}

FtpErgebnis CurlFtp::verbinden()
{
    neuerHandle();
    merkmale_.clear();
    startOrdner_.clear();
    tlsVersion_.clear();
    QList<FtpAntwort> antworten;
    Lauf l;
    l.url = url(e_, QByteArray(), QByteArray());
    l.nobody = true;
    l.quote = {"*FEAT", "PWD"};
    antworten_ = &antworten;
    verbindet_ = true;
    const FtpErgebnis r = ausfuehren(l);
    verbindet_ = false;
    antworten_ = nullptr;
    if (!r.ok())
        return r;
    for (const FtpAntwort& a : antworten) {
        if (a.befehl == "FEAT" && a.code == 211) {
            std::vector<std::string> lines;
            for (const QByteArray& z : a.zeilen)
                lines.push_back(z.toStdString());
            merkmale_ = ParseFeatReply(lines);
        } else if (a.befehl == "PWD" && !a.zeilen.isEmpty()) {
            if (const auto dir = ParsePwdReply(a.zeilen.last().toStdString()))
                startOrdner_ = QByteArray::fromStdString(*dir);
        }
    }
    return r;
}

bool CurlFtp::selbstBeendet() const
{
    // libcurl closes the control connection when it stops a transfer for a reason of ours:
    // the target could not be written or took no more (a full disk, a bound reached), the
    // source could not be read, the operation's time ran out, or a cancel.
    switch (letzterCode_) {
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR:
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: return true;
    default: return false;
    }
}

bool CurlFtp::lebt() const
{
    if (!curl_ || aktiverSocket_ < 0)
        return false;
    pollfd p{aktiverSocket_, POLLIN, 0};
    const int n = ::poll(&p, 1, 0);
    if (n < 0)
        return false;
    if (n == 0)
        return true;
    // Readable without a command of ours: the server closed the connection or announced
    // it ("421 timeout"). Either way this connection is over.
    return false;
}

FtpErgebnis CurlFtp::befehle(const QList<QByteArray>& befehle, QList<FtpAntwort>* antworten, int fristMs)
{
    // libcurl closes the control connection when a command fails; sent with "*" it goes on,
    // and the replies decide here: the first refused command (4xx, 5xx) fails the whole.
    Lauf l;
    l.url = url(e_, QByteArray(), QByteArray());
    l.nobody = true;
    l.fristMs = fristMs;
    QList<bool> pflicht;
    for (const QByteArray& b : befehle) {
        pflicht << !b.startsWith('*');
        l.quote << (b.startsWith('*') ? b : '*' + b);
    }
    QList<FtpAntwort> eigene;
    antworten_ = &eigene;
    FtpErgebnis r = ausfuehren(l);
    antworten_ = nullptr;
    if (r.ok()) {
        // The replies to our commands are the last ones (a login may come first).
        const qsizetype erste = eigene.size() - befehle.size();
        for (qsizetype i = 0; i < befehle.size(); ++i) {
            const FtpAntwort* a = erste + i >= 0 ? &eigene[erste + i] : nullptr;
            if (pflicht[i] && (!a || a->code >= 400)) {
                r.curlCode = CURLE_QUOTE_ERROR;
                r.detail = a && !a->zeilen.isEmpty() ? QString::fromUtf8(a->zeilen.last()) : QStringLiteral("keine Antwort");
                break;
            }
        }
    }
    if (antworten)
        *antworten = eigene;
    return r;
}

FtpErgebnis CurlFtp::liste(const QByteArray& ordner, const QByteArray& befehl, QByteArray& daten)
{
    Lauf l;
    l.url = url(e_, ordner, QByteArray());
    if (befehl != "LIST")
        l.customRequest = befehl;
    ListenPuffer puffer;
    puffer.daten = &daten;
    l.puffer = &puffer;
    FtpErgebnis r = ausfuehren(l);
    if (puffer.zuGross && !r.abgebrochen()) {
        r.zuGross = true;
        r.grenze = qint64(kMaxListenEintraege);
    }
    return r;
}

FtpErgebnis CurlFtp::holen(const QByteArray& ordner, const QByteArray& name, QIODevice& ziel, bool text, qint64 grenze)
{
    Lauf l;
    l.url = url(e_, ordner, name);
    DownloadZiel z;
    z.dev = &ziel;
    z.grenze = grenze;
    l.ziel = &z;
    l.text = text;
    l.grenze = grenze;
    FtpErgebnis r = ausfuehren(l);
    // libcurl itself stops reading at the size SIZE announced; the server, which had more
    // to send, then ends with "426": that is more than announced, not a transfer cut short.
    curl_off_t angekuendigt = -1;
    if (r.curlCode == CURLE_PARTIAL_FILE && !text
        && curl_easy_getinfo(handle(curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &angekuendigt) == CURLE_OK
        && angekuendigt >= 0 && z.geschrieben >= angekuendigt) {
        z.zuGross = true;
        z.grenze = angekuendigt;
    }
    if ((z.zuGross || r.curlCode == CURLE_FILESIZE_EXCEEDED) && !r.abgebrochen()) {
        r.zuGross = true;
        r.grenze = z.grenze;
    }
    return r;
}

FtpErgebnis CurlFtp::senden(const QByteArray& ordner, const QByteArray& name, QIODevice& quelle, bool anhaengen,
                            bool text, const QList<QByteArray>& danach, QList<FtpAntwort>* antworten)
{
    Lauf l;
    l.url = url(e_, ordner, name);
    l.upload = true;
    l.append = anhaengen;
    l.text = text;
    l.quelle = &quelle;
    l.postquote = danach;
    antworten_ = antworten;
    const FtpErgebnis r = ausfuehren(l);
    antworten_ = nullptr;
    return r;
}

FtpErgebnis CurlFtp::ausfuehren(Lauf& l)
{
    if (abgebrochen())
        return FtpErgebnis{CURLE_ABORTED_BY_CALLBACK, QStringLiteral("abgebrochen")};
    if (!curl_)
        neuerHandle();
    CURL* c = handle(curl_);
    // Active mode opens its listening socket before it sends a command; a NOOP first keeps
    // the rule "no new socket before the first command" (see CurlFtpCallbacks::openSocket).
    if (!e_.passive && e_.security == 0 && !l.nobody && !verbindet_)
        l.quote.prepend("NOOP");
    SList quote(l.quote);
    SList postquote(l.postquote);
    curl_easy_setopt(c, CURLOPT_URL, l.url.constData());
    curl_easy_setopt(c, CURLOPT_NOBODY, l.nobody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_QUOTE, quote.list);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, postquote.list);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, l.customRequest.isEmpty() ? nullptr : l.customRequest.constData());
    curl_easy_setopt(c, CURLOPT_UPLOAD, l.upload ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_APPEND, l.append ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, l.text ? 1L : 0L);
    // libcurl refuses a download whose announced size (SIZE) is larger before it starts.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(l.text ? 0 : l.grenze));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(l.fristMs));
    if (l.quelle) {
        curl_easy_setopt(c, CURLOPT_READFUNCTION, &leseGeraet);
        curl_easy_setopt(c, CURLOPT_READDATA, l.quelle);
    }
    if (l.ziel) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &schreibeGeraet);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, l.ziel);
    } else if (l.puffer) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &schreibePuffer);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, l.puffer);
    } else {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    }
    befehleDiesesLaufs_ = 0;
    upload_ = l.upload;
    offeneZeilen_.clear();
    fehlerPuffer_[0] = 0;
    CURLcode rc = CURLE_OK;
    NetzImHintergrund([&] { rc = CURLcode(uebertragen()); }, [this] { abbrechen(); });
    upload_ = false;
    // The lists die with this frame: libcurl must not keep pointers to them.
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
    FtpErgebnis r;
    r.curlCode = int(rc);
    letzterCode_ = int(rc);
    if (rc != CURLE_OK)
        r.detail = QString::fromUtf8(fehlerPuffer_[0] ? fehlerPuffer_ : curl_easy_strerror(rc));
    // A cancel shuts the sockets: whatever libcurl made of that, the operation was cancelled.
    if (rc != CURLE_OK && abgebrochen()) {
        r.curlCode = CURLE_ABORTED_BY_CALLBACK;
        r.detail = QStringLiteral("abgebrochen");
    }
    return r;
}

CurlFtp::Warten CurlFtp::worauf()
{
    fd_set lesen, schreiben, fehler;
    FD_ZERO(&lesen);
    FD_ZERO(&schreiben);
    FD_ZERO(&fehler);
    int hoechstes = -1;
    Warten w;
    if (curl_multi_fdset(static_cast<CURLM*>(multi_), &lesen, &schreiben, &fehler, &hoechstes) != CURLM_OK)
        return w;
    // curl_multi_fdset leaves out sockets at FD_SETSIZE and above: with one of those among
    // ours nothing can be said (as if libcurl waited on every one).
    bool grosse = false;
    {
        const std::lock_guard<std::mutex> lock(socketMutex_);
        grosse = !sockets_.empty() && *sockets_.rbegin() >= FD_SETSIZE;
    }
    w.nichts = hoechstes < 0 && !grosse;
    w.steuerung = grosse || (steuerSocket_ >= 0 && steuerSocket_ < FD_SETSIZE && FD_ISSET(steuerSocket_, &lesen));
    return w;
}

int CurlFtp::uebertragen()
{
    CURL* c = handle(curl_);
    auto* m = static_cast<CURLM*>(multi_);
    if (curl_multi_add_handle(m, c) != CURLM_OK)
        return CURLE_FAILED_INIT;
    int rc = CURLE_OK;
    bool fertig = false;
    int leer = 0;
    int steuerRunden = 0; // turns in a row that only the control connection woke
    for (;;) {
        int laufend = 0;
        const CURLMcode mc = curl_multi_perform(m, &laufend);
        int rest = 0;
        while (CURLMsg* msg = curl_multi_info_read(m, &rest)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == c) {
                rc = msg->data.result;
                fertig = true;
            }
        }
        if (mc != CURLM_OK && !fertig) {
            rc = mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
            fertig = true;
        }
        if (fertig || laufend == 0)
            break;
        // libcurl 7.88 leaves a transfer whose passive-mode reply it read within the
        // command's first step without anything to wait on (the data connection is set up
        // but not started until its next turn); curl_easy_perform would give it that turn
        // only after a second. Here it gets it at once (a few times at most in a row).
        const Warten w = worauf();
        if (w.nichts && ++leer <= kLeereRunden)
            continue;
        leer = 0;
        long ms = -1;
        curl_multi_timeout(m, &ms);
        // With TLS on the data connection, libcurl 7.88 waits for the server's side of that
        // handshake on the data socket alone, while the commands that make the server begin
        // it (TYPE, SIZE, RETR or STOR) still go over the control connection one reply at a
        // time: it reads each reply only when its timer (the 200 ms of "happy eyeballs", then
        // a second) runs out. So the control connection is watched too while libcurl does
        // not: a reply there gives libcurl its next turn at once. A reply libcurl leaves
        // unread (a server's early word during a transfer) would wake the loop at every turn:
        // after kLeereRunden such turns in a row it waits for libcurl's own sockets again.
        curl_waitfd steuerung{};
        unsigned int extra = 0;
        if (!w.steuerung && steuerSocket_ >= 0 && steuerRunden <= kLeereRunden) {
            steuerung.fd = steuerSocket_;
            steuerung.events = CURL_WAIT_POLLIN;
            extra = 1;
        }
        curl_multi_poll(m, extra ? &steuerung : nullptr, extra, ms < 0 || ms > 1000 ? 1000 : int(ms), nullptr);
        if (extra && (steuerung.revents & CURL_WAIT_POLLIN))
            ++steuerRunden;
        else
            steuerRunden = 0;
    }
    // The connection stays in the multi handle's cache for the next operation; its socket
    // tells lebt() whether the server closed it meanwhile.
    curl_socket_t s = CURL_SOCKET_BAD;
    aktiverSocket_ = curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &s) == CURLE_OK ? int(s) : -1;
    curl_multi_remove_handle(m, c);
    return rc;
}

void CurlFtp::zeileEmpfangen(const QByteArray& line)
{
    const std::string first = offeneZeilen_.isEmpty() ? line.toStdString() : offeneZeilen_.first().toStdString();
    const std::string last = line.toStdString();
    const auto code = FtpReplyCode(first);
    const bool ende = IsFinalReplyLine(last) && (offeneZeilen_.isEmpty() || FtpReplyCode(last) == code);
    // A reply that does not end keeps its first lines only (and shows no more in the log).
    if (!ende && offeneZeilen_.size() >= kMaxAntwortZeilen)
        return;
    if (antwortEmpfangen)
        ImAufruferFaden([&] { antwortEmpfangen(line); });
    offeneZeilen_.append(line);
    if (!ende)
        return;
    FtpAntwort a;
    QByteArray befehl = letzterBefehl_;
    if (befehl.startsWith('*'))
        befehl.remove(0, 1);
    // A command's name without its argument decides how callers read the reply; keep both.
    a.befehl = befehl;
    a.code = code.value_or(0);
    a.zeilen = offeneZeilen_;
    offeneZeilen_.clear();
    if (a.code == 230 && angemeldet)
        ImAufruferFaden([&] { angemeldet(); });
    if (antworten_)
        antworten_->append(a);
}

} // namespace wlq
