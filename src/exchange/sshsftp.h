#pragma once
// SFTP (protocol version 3) through libssh: one SSH session and its SFTP channel.
//
// Connecting: TCP (directly or through an HTTP CONNECT tunnel), key exchange, then the
// host key goes to `hostKeyPruefen` before anything else is sent; a refusal disconnects
// before authentication. Then password or key authentication and the SFTP channel.
// Paths are full remote paths in the bytes the server uses. Transfers keep several
// requests in flight (reads through libssh's asynchronous reads, writes sent straight on
// the SFTP channel, which libssh 0.10 cannot pipeline).
// Every operation runs beside the window (exchange/netzlauf.h); the shared flag `abbruch`
// ends it, and abbrechen() shuts the session's socket, so a server that stalls cannot hold
// it. The TCP connection is made by our own code (a cancel ends it also while the host
// name is looked up) and handed to libssh. Callbacks reach the program on the waiting thread. A download is bounded by the size
// the caller allows and the size the server gives for the open file, a listing by
// kMaxListenEintraege.
#include "exchange/ftputils.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QIODevice;

struct ssh_channel_callbacks_struct;
struct ssh_key_struct;
struct ssh_session_struct;
struct sftp_session_struct;

namespace wlq {

// A private key loaded for public-key authentication.
using SshSchluessel = std::shared_ptr<ssh_key_struct>;
// Loads a private key file; the result code is libssh's (0 success, -1 unreadable or wrong
// passphrase, -127 the file cannot be opened).
SshSchluessel LadeSshSchluessel(const QString& datei, const QString& passphrase, int* fehlercode);

struct SftpEinstellungen {
    QByteArray host;
    int port = 22;
    QByteArray user;
    QByteArray password;
    SshSchluessel schluessel; // key authentication when set, else password
    bool kompression = true;  // zlib offered (after "none")
    bool proxy = false;       // HTTP CONNECT tunnel
    QByteArray proxyHost;
    int proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    int timeoutSeconds = 30;
    // The owner's cancel flag: once set, every operation ends (or does not start) with
    // `abgebrochen`. Null: none.
    std::shared_ptr<std::atomic<bool>> abbruch;
};

// What the server showed of itself during the key exchange.
struct SshHostKey {
    QString sha1;    // lower-case hex pairs joined by ":"
    QString md5;
    QString typ;     // "ssh-rsa", "ecdsa-sha2-nistp256", "ssh-ed25519", ...
    int rsaBits = 0; // modulus size of an RSA key
};

struct SftpEintrag {
    QByteArray name;
    bool isDir = false;
    std::uint64_t size = 0;
    bool hatGroesse = false; // the server gave the size
    std::int64_t mtime = 0; // seconds since 1970 (UTC); 0 when the server gave none
};

struct SshErgebnis {
    bool ok = true;
    SshFehlerArt art = SshFehlerArt::Protokoll;
    int sftpStatus = -1; // SSH_FX_* of a failed SFTP request, else -1
    QString fehler;      // German text
    QString detail;      // libssh's own text (English)
    bool hostKeyAbgelehnt = false;
    bool abgebrochen = false; // cancelled (the session is closed)
    // The server sent more than allowed: `grenze` bytes of a download, or a listing beyond
    // kMaxListenEintraege entries.
    bool zuGross = false;
    qint64 grenze = 0;
};

class SshSftp {
public:
    explicit SshSftp(const SftpEinstellungen& e);
    ~SshSftp();
    SshSftp(const SshSftp&) = delete;
    SshSftp& operator=(const SshSftp&) = delete;

    // Decides about the host key inside the connection set-up; false disconnects before
    // authentication.
    std::function<bool(const SshHostKey&)> hostKeyPruefen;
    // Authentication succeeded / failed (type 2 public key, 4 password).
    std::function<void()> authentifiziert;
    std::function<void(int)> authentifizierungFehlgeschlagen;

    // hostKeyAlgorithmen: the algorithms offered, libssh's comma-separated list; empty for
    // libssh's own order.
    SshErgebnis verbinden(const QByteArray& hostKeyAlgorithmen);
    // The session stands and its SFTP channel is open, as far as known: a channel the server
    // closed (its SFTP process ended) counts as a lost connection once an operation or
    // pruefen() saw it.
    bool verbunden() const;
    // Takes in, without waiting, what the server sent since the last operation, so that a
    // channel or connection the server closed meanwhile is seen before the next request.
    void pruefen();
    // Closes the session with a goodbye to the server, beside the window and bounded by
    // kAbschiedMs (none when cancelled).
    void trennen();

    int sftpVersion() const;
    QByteArray kexAlgorithmus() const;
    QByteArray macEin() const, macAus() const, chiffreEin() const, chiffreAus() const;

    SshErgebnis kanonisch(const QByteArray& pfad, QByteArray& ergebnis);
    SshErgebnis liste(const QByteArray& ordner, QList<SftpEintrag>& eintraege);
    // At most `grenze` bytes, and no more than the server gives as the open file's size; a
    // file whose size is more than `grenze` is refused (zuGross) before it is read.
    SshErgebnis holen(const QByteArray& pfad, QIODevice& ziel, qint64 grenze);
    SshErgebnis senden(const QByteArray& pfad, QIODevice& quelle, bool anhaengen);
    SshErgebnis loeschen(const QByteArray& pfad);
    SshErgebnis umbenennen(const QByteArray& von, const QByteArray& nach);
    // Renames `von` over an existing `nach`: in one step with OpenSSH's posix-rename
    // extension where the server offers it, else the target is deleted first.
    SshErgebnis ersetzen(const QByteArray& von, const QByteArray& nach);
    // The size the server reports for a file.
    SshErgebnis groesse(const QByteArray& pfad, std::uint64_t& bytes);
    SshErgebnis ordnerAnlegen(const QByteArray& pfad);
    // Sets access and modification time (SFTP version 3 has no other times).
    SshErgebnis zeitSetzen(const QByteArray& pfad, std::int64_t zeit);
    // Folder or not; false with a status when it does not exist.
    SshErgebnis istOrdner(const QByteArray& pfad, bool& ordner);

    // Cancels the running operation from the waiting thread: sets the flag and shuts the
    // session's socket (the session is over afterwards).
    void abbrechen();

private:
    // The failure of the SFTP request just made: the server's status, or a lost connection
    // when the channel or the session went away (never an older request's status).
    SshErgebnis sftpFehler(const QString& fallback);
    // On the worker: whether the SFTP channel is still open; marks it closed when not.
    bool kanalOffen();
    // Before a request: the error when the session or its channel is gone; else none (and
    // the status of the last request is forgotten).
    std::optional<SshErgebnis> nichtBereit();
    SshErgebnis sitzungsFehler(SshFehlerArt art);
    bool abgebrochen() const { return e_.abbruch && e_.abbruch->load(); }
    static SshErgebnis abbruchErgebnis();
    // Runs an operation beside the window (inline when cancelled already).
    SshErgebnis neben(const std::function<SshErgebnis()>& arbeit);

    SftpEinstellungen e_;
    ssh_session_struct* session_ = nullptr;
    sftp_session_struct* sftp_ = nullptr;
    // The session's socket: our own descriptor (shut by abbrechen(), closed by trennen()
    // once libssh let go) and the one libssh was given, with the socket's inode.
    int socketFd_ = -1;
    int libsshFd_ = -1;
    unsigned long socketInode_ = 0;
    // The server ended the SFTP channel (set on the worker, read by verbunden()), and the
    // channel's callbacks that say so; they live as long as the channel.
    std::atomic<bool> kanalZu_{false};
    std::unique_ptr<ssh_channel_callbacks_struct> kanalRueckrufe_;
    // Guards session_ and socketFd_ between trennen() and the work (on the worker) and
    // abbrechen() (on the waiting thread).
    std::mutex sitzungMutex_;
};

} // namespace wlq
