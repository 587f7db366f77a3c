#include "exchange/sshsftp.h"

#include "exchange/httptunnel.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/tcpverbindung.h"
#include "exchange/x509certutils.h"

#include <QDeadlineTimer>
#include <QIODevice>
#include <QSet>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>

namespace wlq {

namespace {

void initLibssh()
{
    static std::once_flag once;
    std::call_once(once, [] { ssh_init(); });
}

QByteArray fingerprint(ssh_key key, ssh_publickey_hash_type type)
{
    unsigned char* hash = nullptr;
    size_t len = 0;
    if (ssh_get_publickey_hash(key, type, &hash, &len) != SSH_OK)
        return {};
    QByteArray bytes(reinterpret_cast<const char*>(hash), qsizetype(len));
    ssh_clean_pubkey_hash(&hash);
    return bytes;
}

// MACs from the strongest to HMAC SHA-1, which is offered last.
const char* const kMacs = "hmac-sha2-256-etm@openssh.com,hmac-sha2-512-etm@openssh.com,"
                          "hmac-sha2-256,hmac-sha2-512,hmac-sha1-etm@openssh.com,hmac-sha1";

constexpr int kBlock = 32768;
// Requests of a transfer in flight at once (as OpenSSH's sftp client keeps them): on a
// round trip of d, one request at a time moves kBlock / d at most.
constexpr int kInFlight = 64;

// SFTP version 3 packet types and status codes (draft-ietf-secsh-filexfer-02).
constexpr std::uint8_t kFxpWrite = 6;
constexpr std::uint8_t kFxpExtended = 200;
constexpr std::uint32_t kFxOk = 0;

void putU32(QByteArray& b, std::uint32_t v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    b.append(bytes, 4);
}

void putU64(QByteArray& b, std::uint64_t v)
{
    putU32(b, std::uint32_t(v >> 32));
    putU32(b, std::uint32_t(v));
}

void putString(QByteArray& b, const char* data, std::size_t len)
{
    putU32(b, std::uint32_t(len));
    b.append(data, qsizetype(len));
}

} // namespace

// Requests that libssh 0.10 cannot send or cannot keep in flight (pipelined writes, the
// OpenSSH rename extension), sent straight on the SFTP channel. Only while no request of
// libssh's own is open: every reply on the channel is then one of ours.
class SftpRoh {
public:
    SftpRoh(sftp_session sftp, int timeoutMs) : sftp_(sftp), timeoutMs_(timeoutMs) {}

    // A request packet with a fresh id; false when the channel refused it.
    bool senden(std::uint8_t typ, const QByteArray& nutzlast, std::uint32_t& id)
    {
        id = ++sftp_->id_counter;
        QByteArray p;
        p.reserve(nutzlast.size() + 9);
        putU32(p, std::uint32_t(nutzlast.size() + 5));
        p.append(char(typ));
        putU32(p, id);
        p.append(nutzlast);
        return ssh_channel_write(sftp_->channel, p.constData(), std::uint32_t(p.size())) == int(p.size());
    }

    // The next reply: its type, id and the rest; false when the channel broke or stalled.
    bool empfangen(std::uint8_t& typ, std::uint32_t& id, QByteArray& rest)
    {
        QByteArray kopf;
        if (!lesen(kopf, 9))
            return false;
        const auto k = ParseSftpKopf(reinterpret_cast<const std::uint8_t*>(kopf.constData()), std::size_t(kopf.size()));
        if (!k)
            return false;
        typ = k->typ;
        id = k->id;
        return lesen(rest, qsizetype(k->rest));
    }

    // A STATUS reply's code; SSH_FX_FAILURE for anything else.
    static std::uint32_t status(std::uint8_t typ, const QByteArray& rest)
    {
        return ParseSftpStatus(typ, reinterpret_cast<const std::uint8_t*>(rest.constData()), std::size_t(rest.size()))
            .value_or(4);
    }

private:
    bool lesen(QByteArray& ziel, qsizetype n)
    {
        ziel.resize(n);
        qsizetype da = 0;
        while (da < n) {
            const int r = ssh_channel_read_timeout(sftp_->channel, ziel.data() + da, std::uint32_t(n - da), 0, timeoutMs_);
            if (r <= 0)
                return false; // error, end of the channel, or nothing within the time-out
            da += r;
        }
        return true;
    }

    sftp_session sftp_;
    int timeoutMs_;
};

SshSchluessel LadeSshSchluessel(const QString& datei, const QString& passphrase, int* fehlercode)
{
    initLibssh();
    ssh_key key = nullptr;
    const QByteArray pfad = datei.toLocal8Bit();
    QByteArray pp = passphrase.toUtf8();
    const int rc = ssh_pki_import_privkey_file(pfad.constData(), pp.isEmpty() ? nullptr : pp.constData(), nullptr,
                                               nullptr, &key);
    pp.fill('\0');
    if (fehlercode)
        *fehlercode = rc == SSH_OK ? 0 : rc;
    if (rc != SSH_OK || !key)
        return {};
    return SshSchluessel(key, &ssh_key_free);
}

SshSftp::SshSftp(const SftpEinstellungen& e) : e_(e)
{
    initLibssh();
}

SshSftp::~SshSftp()
{
    trennen();
}

void SshSftp::trennen()
{
    // The goodbye (the SFTP channel's EOF and close, the disconnect) writes to the server
    // and waits while the socket takes nothing: a server that stopped reading would hold
    // it for the session's whole time-out. So it runs beside the window, cancellable, and
    // kAbschiedMs at most: then the socket is shut and the writes fail at once. Our own
    // descriptor of the socket stays open for that until libssh let go of its own; a
    // cancelled session says no goodbye.
    sftp_session sftp = nullptr;
    ssh_session session = nullptr;
    int eigenes = -1;
    {
        const std::lock_guard<std::mutex> lock(sitzungMutex_);
        std::swap(sftp, sftp_);
        std::swap(session, session_);
        eigenes = socketFd_;
    }
    const auto zu = [eigenes] {
        if (eigenes >= 0)
            ::shutdown(eigenes, SHUT_RDWR);
    };
    if (abgebrochen())
        zu();
    if (sftp || session) {
        NetzImHintergrund(
            [&] {
                if (sftp)
                    sftp_free(sftp);
                if (session) {
                    if (ssh_is_connected(session))
                        ssh_disconnect(session);
                    ssh_free(session);
                }
            },
            [this] { abbrechen(); }, kAbschiedMs, zu);
    }
    {
        const std::lock_guard<std::mutex> lock(sitzungMutex_);
        socketFd_ = -1;
    }
    // libssh may leave the descriptor it was given open: it is closed here, unless it no
    // longer is that socket (then whoever holds it now keeps it). Our own one is still open
    // while we look, so no other socket can have the same inode.
    if (libsshFd_ >= 0) {
        struct stat st {};
        if (::fstat(libsshFd_, &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode_)
            ::close(libsshFd_);
        libsshFd_ = -1;
    }
    if (eigenes >= 0)
        ::close(eigenes);
}

void SshSftp::abbrechen()
{
    if (e_.abbruch)
        *e_.abbruch = true;
    // Only our own descriptor is touched here: libssh's session belongs to the worker
    // (which may be inside ssh_connect), and libssh's descriptor may be closed and its
    // number taken by another file at any moment. Before the socket exists, the flag ends
    // the connection's set-up (TcpVerbinden, OpenHttpTunnel look at it).
    const std::lock_guard<std::mutex> lock(sitzungMutex_);
    if (socketFd_ >= 0)
        ::shutdown(socketFd_, SHUT_RDWR);
}

SshErgebnis SshSftp::abbruchErgebnis()
{
    SshErgebnis r;
    r.ok = false;
    r.abgebrochen = true;
    r.art = SshFehlerArt::VerbindungGeschlossen;
    r.fehler = QStringLiteral("Übertragung abgebrochen");
    return r;
}

SshErgebnis SshSftp::neben(const std::function<SshErgebnis()>& arbeit)
{
    if (abgebrochen())
        return abbruchErgebnis();
    SshErgebnis r;
    NetzImHintergrund([&] { r = arbeit(); }, [this] { abbrechen(); });
    // A cancel shuts the socket: whatever libssh made of that, the operation was cancelled.
    if (!r.ok && abgebrochen())
        r = abbruchErgebnis();
    return r;
}

bool SshSftp::verbunden() const
{
    return session_ && sftp_ && !kanalZu_ && ssh_is_connected(session_);
}

bool SshSftp::kanalOffen()
{
    // The server's end of the SFTP channel: its process ended (or the server closed the
    // channel) while the SSH connection stays. Every request after that goes nowhere.
    if (!sftp_ || !sftp_->channel || !ssh_channel_is_open(sftp_->channel) || ssh_channel_is_eof(sftp_->channel))
        kanalZu_ = true;
    return !kanalZu_;
}

std::optional<SshErgebnis> SshSftp::nichtBereit()
{
    if (!verbunden() || !kanalOffen())
        return sitzungsFehler(SshFehlerArt::VerbindungGeschlossen);
    // libssh keeps the status of the last refused request until the next one: a failure
    // without a status of its own (a broken channel) must not show an older one.
    sftp_->errnum = SSH_FX_OK;
    return std::nullopt;
}

void SshSftp::pruefen()
{
    if (!verbunden())
        return;
    neben([this]() -> SshErgebnis {
        // Takes in what the server sent since the last request (without waiting): a channel
        // the server closed meanwhile shows as closed now.
        if (verbunden())
            ssh_channel_poll(sftp_->channel, 0);
        if (verbunden())
            kanalOffen();
        return {};
    });
}

SshErgebnis SshSftp::sitzungsFehler(SshFehlerArt art)
{
    SshErgebnis r;
    r.ok = false;
    r.art = art;
    r.detail = session_ ? QString::fromUtf8(ssh_get_error(session_)) : QString();
    switch (art) {
    case SshFehlerArt::TcpVerbindung: r.fehler = QStringLiteral("Keine Verbindung zum Server möglich"); break;
    case SshFehlerArt::KeineGemeinsameChiffre:
        r.fehler = QStringLiteral("Kein gemeinsames Verschlüsselungsverfahren mit dem Server");
        break;
    case SshFehlerArt::Schluesselaustausch: r.fehler = QStringLiteral("Schlüsselaustausch mit dem Server fehlgeschlagen"); break;
    case SshFehlerArt::HostKeyAbgelehnt:
        r.fehler = QStringLiteral("Der Schlüssel des Servers stimmt nicht mit dem gespeicherten Fingerprint überein");
        r.hostKeyAbgelehnt = true;
        break;
    case SshFehlerArt::Authentifizierung:
        r.fehler = QStringLiteral("Anmeldung am Server abgelehnt (Benutzername, Passwort oder Schlüssel)");
        break;
    case SshFehlerArt::VerbindungGeschlossen: r.fehler = QStringLiteral("Der Server hat die Verbindung geschlossen"); break;
    case SshFehlerArt::Protokoll: r.fehler = QStringLiteral("Fehler im SSH-Protokoll"); break;
    }
    return r;
}

SshErgebnis SshSftp::sftpFehler(const QString& fallback)
{
    SshErgebnis r;
    r.ok = false;
    // A request that failed because the channel or the connection went away has no status
    // of the server: it is a lost connection, whatever libssh last kept.
    if (!session_ || !ssh_is_connected(session_) || !kanalOffen()) {
        r = sitzungsFehler(SshFehlerArt::VerbindungGeschlossen);
        return r;
    }
    r.sftpStatus = sftp_ ? sftp_get_error(sftp_) : -1;
    r.fehler = r.sftpStatus > 0 ? SftpStatusText(r.sftpStatus) : fallback;
    r.detail = QString::fromUtf8(ssh_get_error(session_));
    return r;
}

SshErgebnis SshSftp::verbinden(const QByteArray& hostKeyAlgorithmen)
{
    return neben([&]() -> SshErgebnis {
        trennen();
        kanalZu_ = false;
        {
            const std::lock_guard<std::mutex> lock(sitzungMutex_);
            session_ = ssh_new();
        }
        if (!session_)
            return sitzungsFehler(SshFehlerArt::Protokoll);
        const long timeout = e_.timeoutSeconds;
        const int port = e_.port;
        const int nein = 0;
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &nein);
        ssh_options_set(session_, SSH_OPTIONS_HOST, e_.host.constData());
        ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
        ssh_options_set(session_, SSH_OPTIONS_USER, e_.user.constData());
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
        // Small requests (a write's answer, the next read) go out at once, not after the
        // peer's delayed acknowledgement.
        const int ja = 1;
        ssh_options_set(session_, SSH_OPTIONS_NODELAY, &ja);
        ssh_options_set(session_, SSH_OPTIONS_HMAC_C_S, kMacs);
        ssh_options_set(session_, SSH_OPTIONS_HMAC_S_C, kMacs);
        // zlib is offered after "none": what goes over this connection is mostly OpenPGP
        // messages, already compressed and encrypted, where zlib only costs time (a quarter of
        // an upload's on loopback). A server that insists on zlib still gets it.
        const char* kompression = e_.kompression ? "none,zlib@openssh.com,zlib" : "none";
        ssh_options_set(session_, SSH_OPTIONS_COMPRESSION_C_S, kompression);
        ssh_options_set(session_, SSH_OPTIONS_COMPRESSION_S_C, kompression);
        if (!hostKeyAlgorithmen.isEmpty())
            ssh_options_set(session_, SSH_OPTIONS_HOSTKEYS, hostKeyAlgorithmen.constData());
        // The TCP connection is ours, directly or through the proxy's tunnel, made by code
        // that a cancel ends at every step (the host name's look-up included); libssh runs
        // the session over a descriptor of its own for the socket.
        int fd = -1;
        if (e_.proxy) {
            const TunnelErgebnis t = OpenHttpTunnel(e_.proxyHost, e_.proxyPort, e_.proxyUser, e_.proxyPassword, e_.host,
                                                    e_.port, e_.timeoutSeconds * 1000, e_.abbruch.get());
            if (t.fd < 0) {
                SshErgebnis r = sitzungsFehler(SshFehlerArt::TcpVerbindung);
                r.fehler = t.fehler;
                r.detail = t.detail;
                trennen();
                return r;
            }
            fd = t.fd;
        } else {
            QString detail;
            fd = TcpVerbinden(e_.host, e_.port, Frist{QDeadlineTimer(e_.timeoutSeconds * 1000), e_.abbruch.get()},
                              &detail);
            if (fd < 0) {
                SshErgebnis r = sitzungsFehler(SshFehlerArt::TcpVerbindung);
                r.detail = detail;
                trennen();
                return r;
            }
            // libssh waits on its sockets itself and expects them blocking.
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &ja, sizeof(ja));
        socket_t libssh = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        {
            const std::lock_guard<std::mutex> lock(sitzungMutex_);
            socketFd_ = fd;
            libsshFd_ = libssh;
            struct stat st {};
            socketInode_ = ::fstat(fd, &st) == 0 ? st.st_ino : 0;
        }
        // A cancel that came before the socket was ours to shut.
        if (libssh < 0 || abgebrochen()) {
            SshErgebnis r = sitzungsFehler(SshFehlerArt::TcpVerbindung);
            trennen();
            return r;
        }
        ssh_options_set(session_, SSH_OPTIONS_FD, &libssh);

        if (ssh_connect(session_) != SSH_OK) {
            const QString text = QString::fromUtf8(ssh_get_error(session_));
            SshFehlerArt art = SshFehlerArt::Schluesselaustausch;
            if (text.contains(QLatin1String("no match for method"), Qt::CaseInsensitive))
                art = SshFehlerArt::KeineGemeinsameChiffre;
            else if (text.contains(QLatin1String("connect"), Qt::CaseInsensitive)
                     || text.contains(QLatin1String("resolve"), Qt::CaseInsensitive)
                     || text.contains(QLatin1String("refused"), Qt::CaseInsensitive))
                art = SshFehlerArt::TcpVerbindung;
            else if (text.contains(QLatin1String("disconnected"), Qt::CaseInsensitive)
                     || text.contains(QLatin1String("closed"), Qt::CaseInsensitive))
                art = SshFehlerArt::VerbindungGeschlossen;
            SshErgebnis r = sitzungsFehler(art);
            trennen();
            return r;
        }

        SshHostKey hk;
        ssh_key key = nullptr;
        if (ssh_get_server_publickey(session_, &key) != SSH_OK || !key) {
            SshErgebnis r = sitzungsFehler(SshFehlerArt::Schluesselaustausch);
            trennen();
            return r;
        }
        hk.sha1 = HexPaare(fingerprint(key, SSH_PUBLICKEY_HASH_SHA1), false);
        hk.md5 = HexPaare(fingerprint(key, SSH_PUBLICKEY_HASH_MD5), false);
        hk.typ = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
        char* b64 = nullptr;
        if (ssh_pki_export_pubkey_base64(key, &b64) == SSH_OK && b64) {
            const QByteArray blob = QByteArray::fromBase64(QByteArray(b64));
            ssh_string_free_char(b64);
            if (const auto bits = SshRsaModulusBits(reinterpret_cast<const std::uint8_t*>(blob.constData()),
                                                    std::size_t(blob.size())))
                hk.rsaBits = *bits;
        }
        ssh_key_free(key);
        bool angenommen = false;
        if (hostKeyPruefen)
            ImAufruferFaden([&] { angenommen = hostKeyPruefen(hk); });
        if (!angenommen) {
            SshErgebnis r = sitzungsFehler(SshFehlerArt::HostKeyAbgelehnt);
            trennen();
            return r;
        }

        int rc;
        int typ;
        if (e_.schluessel) {
            typ = 2;
            rc = ssh_userauth_publickey(session_, nullptr, e_.schluessel.get());
        } else {
            typ = 4;
            rc = ssh_userauth_password(session_, nullptr, e_.password.constData());
        }
        if (rc != SSH_AUTH_SUCCESS) {
            if (authentifizierungFehlgeschlagen)
                ImAufruferFaden([&] { authentifizierungFehlgeschlagen(typ); });
            SshErgebnis r = sitzungsFehler(rc == SSH_AUTH_ERROR && !ssh_is_connected(session_)
                                               ? SshFehlerArt::VerbindungGeschlossen
                                               : SshFehlerArt::Authentifizierung);
            trennen();
            return r;
        }
        if (authentifiziert)
            ImAufruferFaden([&] { authentifiziert(); });

        sftp_ = sftp_new(session_);
        if (!sftp_ || sftp_init(sftp_) != SSH_OK) {
            SshErgebnis r = sftpFehler(QStringLiteral("Der SFTP-Dienst des Servers steht nicht zur Verfügung"));
            trennen();
            return r;
        }
        // The server's end of the channel (its SFTP process ended) is noted the moment libssh
        // reads it, also while replies it sent before are still waiting to be read: libssh
        // then keeps the channel "open" and refuses every new request.
        kanalRueckrufe_ = std::make_unique<ssh_channel_callbacks_struct>();
        *kanalRueckrufe_ = {};
        kanalRueckrufe_->userdata = this;
        kanalRueckrufe_->channel_eof_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<SshSftp*>(self)->kanalZu_ = true;
        };
        kanalRueckrufe_->channel_close_function = [](ssh_session, ssh_channel, void* self) {
            static_cast<SshSftp*>(self)->kanalZu_ = true;
        };
        ssh_callbacks_init(kanalRueckrufe_.get());
        ssh_add_channel_callbacks(sftp_->channel, kanalRueckrufe_.get());
        return {};
    });
}

int SshSftp::sftpVersion() const
{
    return sftp_ ? sftp_server_version(sftp_) : -1;
}

QByteArray SshSftp::kexAlgorithmus() const
{
    const char* s = session_ ? ssh_get_kex_algo(session_) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

QByteArray SshSftp::macEin() const
{
    const char* s = session_ ? ssh_get_hmac_in(session_) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

QByteArray SshSftp::macAus() const
{
    const char* s = session_ ? ssh_get_hmac_out(session_) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

QByteArray SshSftp::chiffreEin() const
{
    const char* s = session_ ? ssh_get_cipher_in(session_) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

QByteArray SshSftp::chiffreAus() const
{
    const char* s = session_ ? ssh_get_cipher_out(session_) : nullptr;
    return s ? QByteArray(s) : QByteArray();
}

SshErgebnis SshSftp::kanonisch(const QByteArray& pfad, QByteArray& ergebnis)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        char* s = sftp_canonicalize_path(sftp_, pfad.constData());
        if (!s)
            return sftpFehler(QStringLiteral("Der Pfad kann nicht bestimmt werden"));
        ergebnis = QByteArray(s);
        ssh_string_free_char(s);
        return {};
    });
}

SshErgebnis SshSftp::liste(const QByteArray& ordner, QList<SftpEintrag>& eintraege)
{
    return neben([&]() -> SshErgebnis {
        eintraege.clear();
        if (const auto fehler = nichtBereit())
            return *fehler;
        sftp_dir dir = sftp_opendir(sftp_, ordner.constData());
        if (!dir)
            return sftpFehler(QStringLiteral("Das Verzeichnis kann nicht gelesen werden"));
        SshErgebnis r;
        int anzahl = 0;
        while (sftp_attributes a = sftp_readdir(sftp_, dir)) {
            if (abgebrochen() || ++anzahl > int(kMaxListenEintraege) + 2) {
                sftp_attributes_free(a);
                sftp_closedir(dir);
                if (abgebrochen())
                    return abbruchErgebnis();
                eintraege.clear();
                r.ok = false;
                r.zuGross = true;
                r.grenze = qint64(kMaxListenEintraege);
                r.fehler = QStringLiteral("Das Verzeichnis hat zu viele Einträge");
                return r;
            }
            SftpEintrag e;
            e.name = a->name ? QByteArray(a->name) : QByteArray();
            e.isDir = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            if (a->flags & SSH_FILEXFER_ATTR_SIZE) {
                e.size = a->size;
                e.hatGroesse = true;
            }
            if (a->flags & SSH_FILEXFER_ATTR_ACMODTIME)
                e.mtime = a->mtime;
            const bool datei = a->type == SSH_FILEXFER_TYPE_REGULAR || a->type == SSH_FILEXFER_TYPE_SYMLINK
                || a->type == SSH_FILEXFER_TYPE_DIRECTORY;
            sftp_attributes_free(a);
            if (datei)
                eintraege.append(e);
        }
        if (!sftp_dir_eof(dir))
            r = sftpFehler(QStringLiteral("Das Verzeichnis kann nicht gelesen werden"));
        sftp_closedir(dir);
        return r;
    });
}

SshErgebnis SshSftp::holen(const QByteArray& pfad, QIODevice& ziel, qint64 grenze)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        sftp_file f = sftp_open(sftp_, pfad.constData(), O_RDONLY, 0);
        if (!f)
            return sftpFehler(QStringLiteral("Die Datei kann nicht geöffnet werden"));
        SshErgebnis r;
        // The size the server gives for the open file bounds the download as well; a file
        // larger than allowed is refused before it is read.
        if (sftp_attributes a = sftp_fstat(f)) {
            const bool mitGroesse = a->flags & SSH_FILEXFER_ATTR_SIZE;
            const std::uint64_t groesse = a->size;
            sftp_attributes_free(a);
            if (mitGroesse && groesse > std::uint64_t(grenze)) {
                sftp_close(f);
                r.ok = false;
                r.zuGross = true;
                r.grenze = grenze;
                r.fehler = QStringLiteral("Die Datei ist größer als erlaubt");
                return r;
            }
            if (mitGroesse)
                grenze = qint64(groesse);
        }
        qint64 geschrieben = 0;
        QByteArray buf(kBlock, Qt::Uninitialized);
        // Up to kInFlight reads in flight, answered in order. A short answer before the end
        // (a server may send less than asked) drops the requests behind it and asks again
        // from where it ended; an empty one is the end of the file.
        struct Anfrage {
            std::uint32_t id;
            std::uint64_t offset;
        };
        QList<Anfrage> offen;
        std::uint64_t naechster = 0;
        bool ende = false;
        auto verwerfen = [&] {
            for (const Anfrage& a : std::as_const(offen))
                sftp_async_read(f, buf.data(), kBlock, a.id);
            offen.clear();
        };
        while (r.ok && (!ende || !offen.isEmpty())) {
            while (!ende && offen.size() < kInFlight) {
                sftp_seek64(f, naechster);
                const int id = sftp_async_read_begin(f, kBlock);
                if (id < 0) {
                    r = sftpFehler(QStringLiteral("Die Datei kann nicht gelesen werden"));
                    break;
                }
                offen.append({std::uint32_t(id), naechster});
                naechster += kBlock;
            }
            if (!r.ok || offen.isEmpty())
                break;
            const Anfrage a = offen.takeFirst();
            const int n = sftp_async_read(f, buf.data(), kBlock, a.id);
            if (n < 0) {
                r = sftpFehler(QStringLiteral("Die Datei kann nicht gelesen werden"));
                break;
            }
            if (geschrieben + n > grenze) {
                r.ok = false;
                r.zuGross = true;
                r.grenze = grenze;
                r.fehler = QStringLiteral("Der Server sendet mehr Daten als angekündigt");
                break;
            }
            geschrieben += n;
            if (n > 0 && ziel.write(buf.constData(), n) != n) {
                r.ok = false;
                r.fehler = QStringLiteral("Die lokale Datei kann nicht geschrieben werden");
                r.detail = ziel.errorString();
                break;
            }
            if (n == 0) {
                ende = true;
                verwerfen();
            } else if (n < kBlock) {
                verwerfen();
                naechster = a.offset + std::uint64_t(n);
            }
        }
        if (!r.ok && verbunden())
            verwerfen();
        sftp_close(f);
        return r;
    });
}

SshErgebnis SshSftp::senden(const QByteArray& pfad, QIODevice& quelle, bool anhaengen)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        const int flags = O_WRONLY | O_CREAT | (anhaengen ? O_APPEND : O_TRUNC);
        sftp_file f = sftp_open(sftp_, pfad.constData(), flags, 0644);
        if (!f)
            return sftpFehler(QStringLiteral("Die Datei kann auf dem Server nicht angelegt werden"));
        SshErgebnis r;
        std::uint64_t offset = 0;
        if (anhaengen) {
            // SFTP version 3 servers need not honour the append flag: write at the end.
            if (sftp_attributes a = sftp_fstat(f)) {
                if (a->flags & SSH_FILEXFER_ATTR_SIZE)
                    offset = a->size;
                sftp_attributes_free(a);
            }
        }
        // Up to kInFlight writes in flight; every one must be answered with OK.
        SftpRoh roh(sftp_, e_.timeoutSeconds * 1000);
        QByteArray handle(static_cast<const char*>(ssh_string_data(f->handle)), qsizetype(ssh_string_len(f->handle)));
        QSet<std::uint32_t> offen;
        auto antwort = [&]() -> bool {
            std::uint8_t typ = 0;
            std::uint32_t id = 0;
            QByteArray rest;
            if (!roh.empfangen(typ, id, rest) || !offen.remove(id)) {
                r = sitzungsFehler(SshFehlerArt::VerbindungGeschlossen);
                r.detail = QStringLiteral("SFTP write: no answer");
                return false;
            }
            if (const std::uint32_t code = SftpRoh::status(typ, rest); code != kFxOk) {
                r.ok = false;
                r.sftpStatus = int(code);
                r.fehler = SftpStatusText(int(code));
                return false;
            }
            return true;
        };
        QByteArray buf(kBlock, Qt::Uninitialized);
        bool kaputt = false; // the channel no longer carries our requests: nothing more to read
        for (;;) {
            const qint64 n = quelle.read(buf.data(), buf.size());
            if (n == 0)
                break;
            if (n < 0) {
                r.ok = false;
                r.fehler = QStringLiteral("Die lokale Datei kann nicht gelesen werden");
                r.detail = quelle.errorString();
                break;
            }
            QByteArray nutzlast;
            nutzlast.reserve(handle.size() + n + 16);
            putString(nutzlast, handle.constData(), std::size_t(handle.size()));
            putU64(nutzlast, offset);
            putString(nutzlast, buf.constData(), std::size_t(n));
            std::uint32_t id = 0;
            if (!roh.senden(kFxpWrite, nutzlast, id)) {
                r = sitzungsFehler(SshFehlerArt::VerbindungGeschlossen);
                kaputt = true;
                break;
            }
            offen.insert(id);
            offset += std::uint64_t(n);
            if (offen.size() >= kInFlight && !antwort()) {
                kaputt = r.art == SshFehlerArt::VerbindungGeschlossen;
                break;
            }
        }
        // Every answer is read, also after a failure, so the next request finds the channel
        // clean.
        while (!kaputt && !offen.isEmpty()) {
            SshErgebnis vorher = r;
            if (!antwort()) {
                kaputt = r.art == SshFehlerArt::VerbindungGeschlossen && r.sftpStatus < 0;
                if (!vorher.ok)
                    r = vorher;
            }
        }
        if (kaputt) {
            // Requests without an answer: the session cannot be used any more.
            trennen();
            return r.ok ? sitzungsFehler(SshFehlerArt::VerbindungGeschlossen) : r;
        }
        if (sftp_close(f) != SSH_NO_ERROR && r.ok)
            r = sftpFehler(QStringLiteral("Die Datei kann auf dem Server nicht geschrieben werden"));
        return r;
    });
}

SshErgebnis SshSftp::groesse(const QByteArray& pfad, std::uint64_t& bytes)
{
    return neben([&]() -> SshErgebnis {
        bytes = 0;
        if (const auto fehler = nichtBereit())
            return *fehler;
        sftp_attributes a = sftp_stat(sftp_, pfad.constData());
        if (!a)
            return sftpFehler(QStringLiteral("Datei oder Verzeichnis auf dem Server nicht gefunden"));
        const bool da = a->flags & SSH_FILEXFER_ATTR_SIZE;
        bytes = a->size;
        sftp_attributes_free(a);
        if (!da) {
            SshErgebnis r;
            r.ok = false;
            r.fehler = QStringLiteral("Der Server nennt die Größe der Datei nicht");
            return r;
        }
        return {};
    });
}

SshErgebnis SshSftp::ersetzen(const QByteArray& von, const QByteArray& nach)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        if (sftp_extension_supported(sftp_, "posix-rename@openssh.com", "1")) {
            // rename(2) on the server: the target is replaced in one step.
            SftpRoh roh(sftp_, e_.timeoutSeconds * 1000);
            QByteArray nutzlast;
            const char name[] = "posix-rename@openssh.com";
            putString(nutzlast, name, sizeof(name) - 1);
            putString(nutzlast, von.constData(), std::size_t(von.size()));
            putString(nutzlast, nach.constData(), std::size_t(nach.size()));
            std::uint32_t id = 0;
            std::uint8_t typ = 0;
            std::uint32_t antwortId = 0;
            QByteArray rest;
            if (!roh.senden(kFxpExtended, nutzlast, id) || !roh.empfangen(typ, antwortId, rest) || antwortId != id) {
                trennen();
                return sitzungsFehler(SshFehlerArt::VerbindungGeschlossen);
            }
            if (const std::uint32_t code = SftpRoh::status(typ, rest); code != kFxOk) {
                SshErgebnis r;
                r.ok = false;
                r.sftpStatus = int(code);
                r.fehler = SftpStatusText(int(code));
                return r;
            }
            return {};
        }
        // Version 3's rename refuses an existing target: the target goes first.
        if (sftp_rename(sftp_, von.constData(), nach.constData()) == SSH_OK)
            return {};
        // The server's answer to the rename: the look at the target below is a request of
        // its own, whose status ("no such file" for a new target) is not the rename's.
        const SshErgebnis umbenennFehler = sftpFehler(QStringLiteral("Die Datei kann nicht umbenannt werden"));
        bool ordner = false;
        if (!istOrdner(nach, ordner).ok || ordner)
            return umbenennFehler;
        if (sftp_unlink(sftp_, nach.constData()) != SSH_OK)
            return sftpFehler(QStringLiteral("Die Datei kann nicht gelöscht werden"));
        if (sftp_rename(sftp_, von.constData(), nach.constData()) != SSH_OK)
            return sftpFehler(QStringLiteral("Die Datei kann nicht umbenannt werden"));
        return {};
    });
}

SshErgebnis SshSftp::loeschen(const QByteArray& pfad)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        if (sftp_unlink(sftp_, pfad.constData()) != SSH_OK)
            return sftpFehler(QStringLiteral("Die Datei kann nicht gelöscht werden"));
        return {};
    });
}

SshErgebnis SshSftp::umbenennen(const QByteArray& von, const QByteArray& nach)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        if (sftp_rename(sftp_, von.constData(), nach.constData()) != SSH_OK)
            return sftpFehler(QStringLiteral("Die Datei kann nicht umbenannt werden"));
        return {};
    });
}

SshErgebnis SshSftp::ordnerAnlegen(const QByteArray& pfad)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        if (sftp_mkdir(sftp_, pfad.constData(), 0755) != SSH_OK)
            return sftpFehler(QStringLiteral("Das Verzeichnis kann nicht angelegt werden"));
        return {};
    });
}

SshErgebnis SshSftp::zeitSetzen(const QByteArray& pfad, std::int64_t zeit)
{
    return neben([&]() -> SshErgebnis {
        if (const auto fehler = nichtBereit())
            return *fehler;
        sftp_attributes_struct attr{};
        attr.flags = SSH_FILEXFER_ATTR_ACMODTIME;
        attr.atime = std::uint32_t(zeit);
        attr.mtime = std::uint32_t(zeit);
        if (sftp_setstat(sftp_, pfad.constData(), &attr) != SSH_OK)
            return sftpFehler(QStringLiteral("Das Dateidatum kann nicht gesetzt werden"));
        return {};
    });
}

SshErgebnis SshSftp::istOrdner(const QByteArray& pfad, bool& ordner)
{
    return neben([&]() -> SshErgebnis {
        ordner = false;
        if (const auto fehler = nichtBereit())
            return *fehler;
        sftp_attributes a = sftp_stat(sftp_, pfad.constData());
        if (!a)
            return sftpFehler(QStringLiteral("Datei oder Verzeichnis auf dem Server nicht gefunden"));
        ordner = a->type == SSH_FILEXFER_TYPE_DIRECTORY;
        sftp_attributes_free(a);
        return {};
    });
}

} // namespace wlq
