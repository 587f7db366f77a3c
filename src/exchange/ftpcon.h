#pragma once
// The connection object: the program's only way to the school's grade server, over FTP,
// FTPS (explicit or implicit TLS; libcurl) or SFTP (libssh).
//
// One object lives for the whole run. Every operation returns its success and reports its
// own failure (message dialog, log-window line, action-log entry); nothing throws out of
// it. Transfers connect on their own (RConnect(true)); workflows end with RDisConnect(false).
//
// Trust, before any credential leaves the machine:
// - FTPS: inside every full TLS handshake the server certificate's SHA-1 fingerprint must
//   equal the stored one (and, when one is stored, the signature-hash fingerprint too);
//   otherwise the handshake ends before USER/PASS. An empty stored fingerprint trusts
//   nothing. Plain FTP compares the fingerprints of the empty certificate
//   (x509certutils.h) before connecting at all.
// - SFTP: the host key's SHA-1 fingerprint must equal the stored one before
//   authentication. With a stored fingerprint the host-key algorithms are offered one kind
//   at a time (RSA, ECDSA, Ed25519) until the server's key of that kind matches.
// - RConnect(false) (server initialisation, connection test) asks ZertifikatVertrauen when
//   the FTPS/FTP certificate differs; when it answers true (the teacher trusted it and it
//   called RSetVergleichsFingerPrints), the connection is made anew with the new pin.
//
// Paths on the server: FCurrentDir is kept here (the server's PWD for FTP, our own path
// for SFTP); every command names absolute paths, so nothing depends on the folder a
// reused control connection is in. Names from a server (listings) and names put into
// commands are checked with IsSafeRemoteName; downloads go to a temporary file in the
// target's folder (AtomicFile, 0600) and replace the target only when complete and synced.
// Uploads go to a temporary name in the target folder on the server and are renamed over
// the target only after the transfer completed and the server reports the full size; the
// first successful upload into a folder on a connection removes the temporary files that
// uploads before it left there (IsTeilDateiName) when their connection broke.
//
// Bounds on what the server sends: a download stops at the size the last listing of its
// folder gave for the file (else at the size the server announces, else at
// kGroessterDownload) and fails; a listing holds at most kMaxListenEintraege entries;
// names longer than 255 bytes are left out of listings with a note in the log; a LIST
// listing asks the times of kMaxMdtmJeListe names at most, within kMdtmFristMs.
//
// Cancelling: every network operation and the reading of a listing run beside the window
// (exchange/netzlauf.h), and so does the goodbye when a connection is closed or dropped, for
// kAbschiedMs at most. Escape or a close box while one runs, or Abbrechen(), cancel it;
// from then on every operation fails at once and quietly (an action line "… - abgebrochen",
// no error dialog) until AbbruchZuruecksetzen(), which the start of each server action calls.
//
// A lost connection: a connection that breaks under an action (the server closed it, an
// SFTP server's process ended and with it the SFTP channel, which counts as the
// connection's end) is made anew once, at the next operation, which goes on in the same
// folder. When it breaks again, or cannot be made again, it is lost for the rest of the
// action: every further operation fails at once with "Verbindung zum Server verloren",
// told once (one dialog, or one more error of a gathered run for each operation), until
// AbbruchZuruecksetzen() starts the next action. The last server message then says that the
// server closed the connection.
//
// Errors of a run: a workflow that does many operations in a row (the server initialisation,
// "Download") gathers their errors (FehlerSammlung): a failed operation then shows no dialog
// - a server that refuses fifty files raises no fifty dialogs - but goes to the log window
// and the action log as always and is counted and kept, and the workflow reports them in one
// message at its end.
#include "core/state/records.h"
#include "exchange/x509certutils.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

namespace wlq {

class CurlFtp;
class LogSink;
class SshSftp;
struct FtpEinstellungen;
struct ServerFenster;
struct SftpEinstellungen;
struct SshErgebnis;

// What went wrong in an operation: the text the teacher reads (German, with the library's
// own words in parentheses where they add something).
struct FtpFehler {
    QString message;
};

// The most error texts a gathered run keeps for its message (every error is counted and
// logged all the same).
inline constexpr int kMaxGesammelteFehler = 10;

// The largest download when nothing announces the file's size: a Jet 4.0 grade file stays
// below 2 GiB; its protected form adds a little.
inline constexpr qint64 kGroessterDownload = (qint64(2) << 30) + (qint64(1) << 20);

// The times a listing of a server without MLSD asks at once (one MDTM per name, in one
// batch): the first names that match, and only as long as kMdtmFristMs allows. Every other
// name's time is asked when a look-up (RFileExist and the functions over it) needs it, so
// a folder of thousands of names, or a server that answers slowly, costs no more than this.
inline constexpr int kMaxMdtmJeListe = 20;
inline constexpr int kMdtmFristMs = 10000;

class tFTPConnection {
public:
    tFTPConnection();
    ~tFTPConnection();
    tFTPConnection(const tFTPConnection&) = delete;
    tFTPConnection& operator=(const tFTPConnection&) = delete;

    // The log window's sink; null: no window lines (the action log is still written).
    void SetLogFenster(LogSink* logFenster);

    bool RConnectionSetup(const tFTPVD& aFTPVD);
    void RSetVergleichsFingerPrints(const tFTPVD& aFTPVD);
    bool RConnected() const;
    bool RConnect(bool CheckFingerPrint);
    void RDisConnect(bool Force);

    // Cancels the running network operation and every one after it (see above). Safe to
    // call at any time on the thread that uses the connection.
    void Abbrechen();
    // The start of an action: uncancelled, and a lost connection may be made anew once.
    void AbbruchZuruecksetzen();
    bool Abgebrochen() const { return abbruch_->load(); }

    // Gathering the errors of a run (see above); FehlerSammeln(true) starts afresh. An error
    // the workflow itself finds and logs (a file that failed its check) joins the gathered
    // ones with FehlerVermerken (nothing happens while none are gathered).
    void FehlerSammeln(bool an);
    bool SammeltFehler() const { return sammeln_; }
    void FehlerVermerken(const QString& text);
    // How many errors were gathered, and the texts of the first kMaxGesammelteFehler of them.
    int FehlerZahl() const { return fehlerZahl_; }
    const QStringList& GesammelteFehler() const { return gesammelt_; }
    // The gathered errors as the end of a run's message: the first one, and after a "~" (the
    // dialog's detail behind "mehr ...") the ones kept, one a line, and how many more the log
    // holds; '' when there were none.
    QString GesammelteFehlerText() const;

    const TX509Zertifikat& GetFTPCert() const { return FTPCert; }
    // The host the connection goes to, as the connection data name it.
    QString ServerHost() const;
    QString GetProtVersion() const;
    // The server certificate's (FTPS) or host key's (SFTP) fingerprints; '' while there is
    // none (not connected, plain FTP).
    QString GetSHA1Fingerprint() const;
    QString GetMD5Fingerprint() const;
    void GetFTPVDCert(tFTPVD& FTPVD) const;

    // Remote operations (relative folder Dir, empty = the current one).
    bool RDirList(const QString& Dir, const QString& Filter, bool IncFNs, bool IncDirs);
    void RDirGetList(QStringList& slDir, const QString& Dir, const QString& Filter, bool ClearList, bool DirReRead,
                     bool IncFNs, bool IncDirs);
    bool RFileExist(const QString& Dir, const QString& FN, QString& DT, bool DirReRead);
    bool RFileExistNewer(const QString& Dir, const QString& FN, QString& DT1, bool DirReRead, bool RINER);
    QString RFileGetDate(const QString& Dir, const QString& FN, bool DirReRead);
    bool RFileDownload(int TT, const QString& Dir, const QString& QFN, const QString& ZFN, bool DQ, bool WNC, bool LDT);
    bool RFileUpload(int TT, int TM, const QString& Dir, const QString& QFN, const QString& ZFN, bool WNC, bool LDT);
    bool RFileDelete(const QString& Dir, const QString& FN);
    bool RFileRename(const QString& Dir, const QString& QFN, const QString& ZFN);
    bool RDirChange(const QString& Dir);
    bool RDirUpChange();
    bool RDirExist(const QString& Dir);
    bool RDirMake(const QString& Dir);
    bool SFTPClientGetDirList(const QString& Filter, QStringList& slListe, bool IncFNs, bool IncDirs);
    bool SFTPClientSetAttributes(const QString& FName, const QDateTime& eDT);

    // Code texts.
    static QString GetFTPError(int ErrorCode);
    static QString GetSFTPError(int ErrorCode);
    static QString GetSFTPMacAlg(int Index);
    QString GetSFTPMacAlgC2S() const;
    QString GetSFTPMacAlgS2C() const;
    QString GetSFTPKexAlg() const;
    QString GetSFTPPublicKeyAlg() const;

    // The connection test: eleven steps in the step window of `fenster` (connection data,
    // connect with the fingerprint check, listing, the five folders, uploads, download,
    // MFMT as a warning only). FTPVD.Cert takes the connection's certificate fields (in
    // memory only). TDFN: the local test file, made with the line "Uploadtest" when missing.
    // ZeigeErgebnis: the outcome as a dialog. True when every counted step passed.
    bool CheckFTPVerbindung(tFTPVD& FTPVD, const QString& TDFN, bool ZeigeErgebnis, const ServerFenster& fenster);
    // The probes of the test: listing the current folder; an upload (deleted again when
    // Del); a download (the local file deleted afterwards when Del); setting file dates.
    bool RCanDirList();
    bool RCanFileUpload(const QString& LFN, const QString& RFN, const QString& Dir, int TM, bool Del);
    bool RCanFileDownload(const QString& LFN, const QString& RFN, const QString& Dir, bool Del);
    bool RCanSetFileDate() const;

    // Whether the FTP server announced MFMT (setting remote file dates) when it connected.
    bool ServerKannMFMT() const;
    // The full remote name of a file in the current folder.
    QString GetRemoteDateiname(const QString& name) const;
    QString CurrentDir() const { return FCurrentDir; }

    // Asked by RConnect(false) when the server's certificate does not match the stored
    // fingerprints; true = trusted (the stored fingerprints were updated), connect again.
    std::function<bool(tFTPConnection&)> ZertifikatVertrauen;
    // Whether the last RConnect failed because ZertifikatVertrauen answered false (the
    // teacher declined the certificate; no error dialog was shown).
    bool ZertifikatAbgelehnt() const { return zertifikatAbgelehnt_; }

    // The last listing, one line per entry: name — date time — size.
    QStringList slVerzeichnis;
    // The last message the server sent or the client reported; part of every error report.
    QString LetzteServerNachricht;
    bool RConInit = false;
    bool ROffline = false;
    QString HomeDir;

private:
    bool connectFtp(bool checkFingerPrint);
    bool connectSftp();
    void schliessen();
    // A connection of this action broke: the last server message says so.
    void verbindungAbgerissen();
    // An operation on a connection that is lost for the rest of the action: an error line,
    // counted while errors are gathered, and one dialog per action otherwise.
    void meldeVerloren();
    bool CheckVergleichsFingerPrints() const;
    void meldeFingerprintFehler();

    void LogFTPAktion(const QString& S, bool IsError, bool Prot);
    void WriteFTPProtokoll(const QString& S);
    void ShowFTPFehler(const QString& Aktion, const FtpFehler& E);
    // While errors are gathered: keeps `text` for the run's message and returns true (the
    // caller shows no dialog); otherwise false.
    bool sammle(const QString& text);
    void serverZeile(const QString& text);

    FtpFehler ftpFehler(int curlCode, const QString& detail);
    FtpFehler sshFehler(const SshErgebnis& r);
    void sftpEreignisFehler(int code);

    // A name or path in the bytes the server uses, and back.
    QByteArray nameBytes(const QString& name) const;
    QString nameText(const QByteArray& bytes) const;
    QString absolut(const QString& dir) const;
    // A folder argument as a full path without a trailing "/" (the root stays "/").
    QString ordnerPfad(const QString& dir) const;
    // Whether every part of a folder path is a name that may go into a command.
    bool sichererOrdner(const QString& dir) const;
    bool pruefeName(const QString& name, const QString& aktion);
    // The frame of every transfer, listing, delete and rename: connect (with the
    // fingerprint check), change into Dir, work, change back.
    bool imOrdner(const QString& Dir, const std::function<bool()>& arbeit);
    // A command on the server (FTP command lines or an SFTP request), reported under aktion:
    // an action line on success, the error report on failure.
    bool serverBefehl(const QString& aktion, const QList<QByteArray>& ftpBefehle,
                      const std::function<SshErgebnis(SshSftp&)>& sftpArbeit);
    bool listeFtp(QStringList& liste, const QString& Filter, bool IncFNs, bool IncDirs);
    // The bytes a download of `name` from the current folder may bring; *gelistet (when
    // given) the size the listing gave, -1 when none.
    qint64 downloadGrenze(const QString& name, bool text, qint64* gelistet = nullptr) const;
    // After a successful upload into the current folder: removes what earlier uploads left
    // there (once per folder and connection).
    void teilDateienEntfernen();
    QString listenZeile(const QString& name, const QDateTime& utc, quint64 size) const;
    bool wechsleFtp(const QList<QByteArray>& befehle, QString& neuerOrdner, FtpFehler& fehler);

    QString FCurrentDir;
    QString FUpDir;
    // While RFileExist lists a folder: the one name (trimmed) whose time it needs; LIST
    // listings ask MDTM only for it.
    QString zeitNurFuer_;
    // Lines of the last LIST listing without a time yet: the full path and size to ask
    // MDTM with when a look-up finds the line.
    struct OhneZeit {
        QByteArray pfad;
        quint64 size = 0;
    };
    QHash<QString, OhneZeit> ohneZeit_;
    QString zeitNachholen(int index);
    // The folder slVerzeichnis lists (empty: none), and its names without a size.
    QString listenOrdner_;
    QSet<QString> ohneGroesse_;
    // Folders whose leftover temporary files were removed on this connection.
    QSet<QString> aufgeraeumt_;
    std::shared_ptr<std::atomic<bool>> abbruch_ = std::make_shared<std::atomic<bool>>(false);
    bool sammeln_ = false;
    int fehlerZahl_ = 0;
    QStringList gesammelt_;
    int FProt = 0;
    bool FTPConTerminateAllways = false;
    LogSink* LogFenster = nullptr;
    TX509Zertifikat FTPCert;
    QString FTPVDSHA1FingerPrint;
    QString FTPVDFingerPrint;

    // FTP/FTPS settings from the set-up and the open connection.
    int ftpVSArt_ = 0;
    bool ftpUseSsl_ = false;
    QString ftpUser_, ftpPassword_;
    QString letzteAntwort_; // the last reply line, before an error text replaced LetzteServerNachricht
    std::unique_ptr<FtpEinstellungen> ftpSettings_;
    std::unique_ptr<CurlFtp> ftp_;
    // The one new connection after a loss was made in this action; the connection is lost
    // for the rest of the action; and the teacher was told so (reset by
    // AbbruchZuruecksetzen, at the start of every action).
    bool wiederverbunden_ = false;
    bool verloren_ = false;
    bool verlorenGemeldet_ = false;
    // Operations whose work runs now (imOrdner): a connection made anew inside one keeps the
    // folder it works in (every command names full paths).
    int rahmen_ = 0;
    bool pinFehler_ = false;
    bool zertifikatAbgelehnt_ = false;
    bool angemeldet_ = false;

    // SFTP settings and the open session.
    std::unique_ptr<SftpEinstellungen> sftpSettings_;
    std::unique_ptr<SshSftp> sftp_;
    bool sftpUtf8_ = false;
    QString sftpSha1_, sftpMd5_, sftpKeyTyp_;
    int sftpRsaBits_ = 0;
};

// Gathers the errors of a connection for as long as it lives (FehlerSammeln), on every way
// out of the workflow.
class FehlerSammlung {
public:
    explicit FehlerSammlung(tFTPConnection& con) : con_(con) { con_.FehlerSammeln(true); }
    ~FehlerSammlung() { con_.FehlerSammeln(false); }
    FehlerSammlung(const FehlerSammlung&) = delete;
    FehlerSammlung& operator=(const FehlerSammlung&) = delete;

private:
    tFTPConnection& con_;
};

} // namespace wlq
