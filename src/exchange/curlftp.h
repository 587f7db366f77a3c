#pragma once
// FTP and FTPS through libcurl: one control connection per object.
//
// - One easy handle per object; its connection stays open between operations. A new
//   control connection (after a loss) is never opened by libcurl behind our back: the
//   socket callback refuses a socket before the first command of an operation unless
//   connect() is running. Each object is one connection, so its TLS session cache only
//   ever holds sessions of its own control connection: data connections may resume that
//   session (vsftpd requires it), a new control connection always makes a full
//   handshake, in which the certificate check runs.
// - Every full TLS handshake (control and data) hands the server's certificate (and the
//   chain it sent) to
//   `zertifikatPruefen` inside the handshake; false ends the handshake before anything
//   else is sent, so the login never reaches a server that failed the check.
// - Paths are absolute, as the server's PWD gives them, in the bytes the server uses
//   (UTF-8); every path segment is percent-encoded into the URL. The current folder is the
//   caller's business: libcurl changes into the folder of each transfer itself.
// - Replies are collected per operation, so callers read PWD, FEAT, MDTM and MFMT results.
// - Data connections always go to the control connection's host: the address in a PASV
//   reply is ignored (only its port counts), so a server cannot send our data (an upload of
//   the grade file) to another host or port. EPSV names only a port anyway.
// - Every operation runs beside the window (exchange/netzlauf.h) and can be cancelled: the
//   shared flag `abbruch` ends it at once (abbrechen() wakes the transfer's wait and shuts
//   its sockets, so a server that stalls cannot hold it). Callbacks reach the program on the
//   waiting thread.
// - The transfers run in libcurl's multi interface, in a loop of our own that waits only
//   while libcurl has a socket or a timer to wait for, and watches the control connection
//   where libcurl does not (a data connection's TLS handshake): no step waits on a timer for
//   nothing.
// - What a server sends is bounded: a download by the size the caller allows (and the
//   size the server announced for it), a listing by kMaxListenBytes and kMaxListenEintraege.
#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

class QIODevice;

namespace wlq {

struct FtpEinstellungen {
    QByteArray host;
    int port = 21;
    QByteArray user;     // UTF-8
    QByteArray password; // UTF-8
    int security = 0;    // 0 plain FTP, 1 explicit TLS ("AUTH TLS"), 2 implicit TLS
    bool protP = true;   // PROT P (data connections encrypted) or PROT C
    bool passive = true;
    int tlsMin = 12;                // 11, 12 or 13 (TLS 1.1 .. 1.3)
    int tlsMax = 13;
    int timeoutSeconds = 30;        // connect and reply timeout; a stalled transfer ends after 60 s
    // The owner's cancel flag: once set, every operation ends (or does not start) with
    // CURLE_ABORTED_BY_CALLBACK. Null: none.
    std::shared_ptr<std::atomic<bool>> abbruch;
};

// One reply of the server to one command (all lines of a multi-line reply).
struct FtpAntwort {
    QByteArray befehl; // the command as sent, without CR LF
    int code = 0;
    QList<QByteArray> zeilen;
};

struct FtpErgebnis {
    int curlCode = 0;      // CURLcode
    QString detail;        // libcurl's own text of the failure (English)
    // The server sent more than allowed: `grenze` bytes (a download), or a listing beyond
    // kMaxListenBytes or kMaxListenEintraege lines.
    bool zuGross = false;
    qint64 grenze = 0;
    bool ok() const { return curlCode == 0; }
    bool abgebrochen() const;
};

class CurlFtp {
public:
    explicit CurlFtp(const FtpEinstellungen& e);
    ~CurlFtp(); // QUIT and close, beside the window and bounded by kAbschiedMs
    CurlFtp(const CurlFtp&) = delete;
    CurlFtp& operator=(const CurlFtp&) = delete;

    // Every command line sent and reply line received, raw (with the password in PASS:
    // the receiver masks).
    std::function<void(const QByteArray&)> befehlGesendet;
    std::function<void(const QByteArray&)> antwortEmpfangen;
    // Inside every full TLS handshake, with the server certificate's DER encoding and those
    // of the further certificates the server sent with it (at most 16).
    std::function<bool(const QByteArray& der, const QList<QByteArray>& kette)> zertifikatPruefen;
    // The connection (and TLS) stands and the login begins / the login succeeded.
    std::function<void()> verbunden;
    std::function<void()> angemeldet;

    // Connects, logs in, asks FEAT and PWD.
    FtpErgebnis verbinden();
    // The control connection is open and has nothing unexpected waiting.
    bool lebt() const;
    // The last operation failed for a reason on our side (a local file, a bound, the time
    // of the operation, a cancel), for which libcurl closes the connection itself: a
    // connection that is gone then was not lost to the server.
    bool selbstBeendet() const;

    const std::set<std::string>& merkmale() const { return merkmale_; }
    bool hatMerkmal(const char* name) const { return merkmale_.count(name) > 0; }
    // The folder after login (PWD); empty when the server did not say.
    QByteArray startOrdner() const { return startOrdner_; }
    // "TLS 1.2" etc. of the control connection; empty without TLS.
    QString tlsVersion() const { return tlsVersion_; }

    // Sends commands one after the other (a leading "*" lets the next follow a failure).
    // Replies of the operation, in order, go to *antworten. fristMs > 0 bounds the whole
    // run: past it the run ends with CURLE_OPERATION_TIMEDOUT, and the connection, which
    // may still owe a reply, is closed.
    FtpErgebnis befehle(const QList<QByteArray>& befehle, QList<FtpAntwort>* antworten = nullptr, int fristMs = 0);
    // Lists folder `ordner` into `daten` with `befehl` ("MLSD", "LIST" or "LIST -a").
    FtpErgebnis liste(const QByteArray& ordner, const QByteArray& befehl, QByteArray& daten);
    // Downloads into `ziel`, at most `grenze` bytes (and no more than the size the server
    // announces for the file, in binary mode): more ends the transfer with `zuGross`.
    FtpErgebnis holen(const QByteArray& ordner, const QByteArray& name, QIODevice& ziel, bool text, qint64 grenze);
    // Upload (STOR, or APPE with anhaengen); `danach` are sent after the transfer in the
    // file's folder (post-quote; "*" lets a failure pass).
    FtpErgebnis senden(const QByteArray& ordner, const QByteArray& name, QIODevice& quelle, bool anhaengen,
                       bool text, const QList<QByteArray>& danach, QList<FtpAntwort>* antworten = nullptr);

    // Cancels the running operation from the waiting thread: sets the flag and shuts the
    // operation's sockets (the connection is over afterwards).
    void abbrechen();

    // URL of a folder or file, each segment percent-encoded (public for tests).
    static QByteArray url(const FtpEinstellungen& e, const QByteArray& ordner, const QByteArray& name);

private:
    struct Lauf;
    FtpErgebnis ausfuehren(Lauf& lauf);
    // Runs the transfer set up on the handle to its end (on the worker); a CURLcode.
    int uebertragen();
    // What libcurl waits on now: nothing at all (neither a socket nor anything of ours it
    // cannot name), and whether it reads the control connection.
    struct Warten {
        bool nichts = false;
        bool steuerung = true;
    };
    Warten worauf();
    void neuerHandle();
    // Ends the handle (QUIT, bounded; see aufraeumen in the source).
    void aufraeumen();
    // Shuts every socket of the handle: whatever waits on one ends (thread-safe).
    void socketsSchliessen();
    bool abgebrochen() const { return e_.abbruch && e_.abbruch->load(); }

    friend struct CurlFtpCallbacks;
    void zeileEmpfangen(const QByteArray& line);

    FtpEinstellungen e_;
    void* curl_ = nullptr;
    void* multi_ = nullptr; // CURLM: the transfers' loop and the connection's cache
    bool verbindet_ = false;
    bool upload_ = false;
    int steuerSocket_ = -1;
    int aktiverSocket_ = -1; // the connection's socket after the last operation, for lebt()
    // Every socket libcurl has open for this object (control and data), for abbrechen(); also
    // guards multi_, which abbrechen() wakes.
    std::mutex socketMutex_;
    std::set<int> sockets_;
    void* reserve_ = nullptr;          // SSL_SESSION: unused copy of the newest TLS session
    void* curlNeueSitzung_ = nullptr;  // libcurl's own new-session callback
    int befehleDiesesLaufs_ = 0;
    int letzterCode_ = 0; // CURLcode of the last operation
    QList<FtpAntwort>* antworten_ = nullptr;
    QByteArray letzterBefehl_;
    QList<QByteArray> offeneZeilen_;
    std::set<std::string> merkmale_;
    QByteArray startOrdner_;
    QString tlsVersion_;
    char fehlerPuffer_[256] = {};
};

} // namespace wlq
