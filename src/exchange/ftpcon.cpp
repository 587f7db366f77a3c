#include "exchange/ftpcon.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/log/logsink.h"
#include "core/services/services.h"
#include "exchange/curlftp.h"
#include "exchange/ftputils.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/speicherplatz.h"
#include "exchange/sshsftp.h"
#include "exchange/zertifikatvertrauen.h"
#include "shared/atomicfile.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTimeZone>

#include <curl/curl.h>

#include <algorithm>
#include <optional>

namespace wlq {

Q_LOGGING_CATEGORY(lcExchange, "wlq.exchange", QtInfoMsg)

namespace {

// Host-key algorithms offered one kind at a time when a fingerprint is stored: a school's
// stored fingerprint is most likely of its RSA key, while libssh would prefer Ed25519.
const QByteArray kRsa = "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
const QByteArray kEcdsa = "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521";
const QByteArray kEd25519 = "ssh-ed25519";

// The name part of a local or remote path.
QString namensTeil(const QString& pfad)
{
    const int i = qMax(pfad.lastIndexOf(QLatin1Char('/')), pfad.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? pfad : pfad.mid(i + 1);
}

// A name as the log may show it: control characters as \xNN.
QString sichtbar(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// A folder the server named (PWD) that may go into our commands: not empty, no control
// characters (a CR or LF would end the command line early).
bool ohneSteuerzeichen(const QByteArray& pfad)
{
    if (pfad.isEmpty())
        return false;
    for (const char c : pfad)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The folder of a listing with the "/" that its names follow.
QByteArray praefixVon(const QByteArray& ordner)
{
    return ordner.endsWith('/') ? ordner : ordner + '/';
}

bool passtFilter(const QString& name, const QString& filter)
{
    return filter.isEmpty() || filter == QLatin1String("*.*") || MatchesWildcard(name, filter, false);
}

// Names a listing leaves out: the first few each with a line in the log, the rest only
// counted (a hostile listing must not flood the log).
class Uebergangen {
public:
    // Whether a listed name may stay in the listing; a refused one is noted.
    bool pruefe(const std::string& bytes, const QString& text)
    {
        if (!IsSafeRemoteName(bytes)) {
            notiere(unzulaessig_, QStringLiteral("unzulässiger Dateiname"), text);
            return false;
        }
        // Longer than a local file name may be: it could never be fetched or compared.
        if (bytes.size() > kMaxNamensLaenge || std::size_t(text.toUtf8().size()) > kMaxNamensLaenge) {
            notiere(zuLang_, QStringLiteral("Dateiname länger als 255 Bytes"), text);
            return false;
        }
        return true;
    }

    void melden(const std::function<void(const QString&)>& log) const
    {
        for (const Art* a : {&unzulaessig_, &zuLang_}) {
            for (const QString& zeile : a->zeilen)
                log(zeile);
            if (a->anzahl > kZeigen)
                log(QStringLiteral("Verzeichnis lesen: %1 weitere Namen vom Server übergangen (%2)")
                        .arg(a->anzahl - kZeigen)
                        .arg(a->was));
        }
    }

private:
    static constexpr qsizetype kZeigen = 20;
    struct Art {
        QStringList zeilen;
        qsizetype anzahl = 0;
        QString was;
    };
    static void notiere(Art& a, const QString& was, const QString& name)
    {
        a.was = was;
        if (a.anzahl++ < kZeigen)
            a.zeilen << QStringLiteral("Verzeichnis lesen: ") + was + QStringLiteral(" vom Server übergangen: ")
                    + QuotedStr(sichtbar(name));
    }
    Art unzulaessig_, zuLang_;
};

FtpFehler zuVieleEintraege()
{
    return FtpFehler{QStringLiteral("Das Verzeichnis auf dem Server ist zu groß (mehr als %1 Einträge)")
                         .arg(kMaxListenEintraege)};
}

FtpFehler mehrAlsAngekuendigt(qint64 grenze)
{
    return FtpFehler{QStringLiteral("Der Server sendet mehr als die angekündigten %1 Bytes - die Übertragung wurde "
                                    "abgebrochen")
                         .arg(grenze)};
}

QDateTime utcZeit(const RemoteTime& t)
{
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), QTimeZone::utc());
}

// Text transfers (TT 2). Our text files have CR LF, as on Windows. libcurl's ASCII mode
// converts between LF here and CR LF on the wire (the server stores its own line ends), so
// the file goes to it with LF and comes back with CR LF again; SFTP stores LF, as a Unix
// FTP server does in ASCII mode.
QByteArray zuLf(const QByteArray& data)
{
    QByteArray out = data;
    out.replace("\r\n", "\n");
    return out;
}

QByteArray zuCrLf(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() + data.size() / 32);
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            out += '\r';
        out += data[i];
    }
    return out;
}

// The hourglass while a transfer runs (WNC).
class Sanduhr {
public:
    explicit Sanduhr(bool an) : an_(an)
    {
        if (an_)
            SetHourGlassCursor();
    }
    ~Sanduhr()
    {
        if (an_)
            RestoreCursor();
    }
    Sanduhr(const Sanduhr&) = delete;
    Sanduhr& operator=(const Sanduhr&) = delete;

private:
    bool an_;
};

} // namespace

tFTPConnection::tFTPConnection()
    : ftpSettings_(std::make_unique<FtpEinstellungen>()), sftpSettings_(std::make_unique<SftpEinstellungen>())
{
    ftpSettings_->abbruch = abbruch_;
    sftpSettings_->abbruch = abbruch_;
}

tFTPConnection::~tFTPConnection()
{
    // The clients' callbacks point here: end them first.
    ftp_.reset();
    sftp_.reset();
}

void tFTPConnection::SetLogFenster(LogSink* logFenster)
{
    LogFenster = logFenster;
}

// ---- set-up ------------------------------------------------------------------------------

bool tFTPConnection::RConnectionSetup(const tFTPVD& aFTPVD)
{
    ROffline = false;
    LetzteServerNachricht.clear();
    if (!aFTPVD.UseFTP) {
        ftpSettings_->host.clear();
        ftpSettings_->user.clear();
        ftpSettings_->password.clear();
        RConInit = false;
        ROffline = true;
        return false;
    }
    FProt = aFTPVD.Prot;
    HomeDir = aFTPVD.HomeDir;
    RConInit = !aFTPVD.Host.isEmpty();
    FTPConTerminateAllways = aFTPVD.FTPConTerminate;
    if (!RConInit) {
        if (!sammle(QStringLiteral("Fehler: Host-Information fehlt")))
            ShowMessageDlg(QStringLiteral("Fehler: Host-Information fehlt"), mtError, mbOK);
        LogFTPAktion(QStringLiteral("Host-Information fehlt!"), true, true);
        return false;
    }
    if (FProt == 0) {
        FtpEinstellungen& e = *ftpSettings_;
        e.host = aFTPVD.Host.toUtf8();
        e.port = aFTPVD.Port;
        e.user = aFTPVD.UserID.toUtf8();
        e.password = aFTPVD.UserPW.toUtf8();
        e.passive = aFTPVD.Passive;
        // AutoAdjustPMA is not read: a data connection always goes to the control
        // connection's host, whatever address a PASV reply names (curlftp.h).
        ftpUser_ = aFTPVD.UserID;
        ftpPassword_ = aFTPVD.UserPW;
        // FTP proxies (ProxyType) are not supported: the connection is always direct.
        switch (aFTPVD.FTPVSArt) {
        case 0:
            e.security = 0;
            ftpUseSsl_ = false;
            break;
        case 1: {
            e.security = 1;
            ftpUseSsl_ = true;
            e.protP = aFTPVD.DCCrypt;
            QList<int> v;
            if (aFTPVD.TLSAuswahl.contains(QLatin1String(";1;")))
                v << 11;
            if (aFTPVD.TLSAuswahl.contains(QLatin1String(";2;")))
                v << 12;
            if (aFTPVD.TLSAuswahl.contains(QLatin1String(";3;")))
                v << 13;
            if (v.isEmpty())
                v = {12, 13};
            // libcurl takes a range: a choice with a gap (1.1 and 1.3) offers 1.2 as well.
            e.tlsMin = v.first();
            e.tlsMax = v.last();
            break;
        }
        case 2:
            e.security = 2;
            ftpUseSsl_ = true;
            e.protP = aFTPVD.DCCrypt;
            e.tlsMin = 12;
            e.tlsMax = 13;
            break;
        default:
            break; // the TLS settings stay as they were
        }
    } else if (FProt == 1) {
        SftpEinstellungen& s = *sftpSettings_;
        s.host = aFTPVD.Host.toUtf8();
        s.port = aFTPVD.Port;
        s.user = aFTPVD.UserID.toUtf8();
        s.password = aFTPVD.UserPW.toUtf8();
        sftpUtf8_ = aFTPVD.SFTPUseUTF8;
        s.kompression = true;
        s.schluessel.reset();
        if (!aFTPVD.SFTPSDatei.isEmpty() && QFileInfo(aFTPVD.SFTPSDatei).isFile()) {
            int code = 0;
            SshSchluessel key = LadeSshSchluessel(aFTPVD.SFTPSDatei, aFTPVD.PKPassphrase, &code);
            if (!key) {
                LogFTPAktion(QStringLiteral("Fehler beim Laden der Schlüsseldatei: ") + QString::number(code), true, true);
                return false;
            }
            s.schluessel = key;
        }
        s.proxy = aFTPVD.UseProxy;
        s.proxyHost = aFTPVD.ProxyHost.toUtf8();
        s.proxyPort = aFTPVD.ProxyPort;
        s.proxyUser = aFTPVD.ProxyUserID;
        s.proxyPassword = aFTPVD.ProxyUserPW;
    } else {
        return false;
    }
    RSetVergleichsFingerPrints(aFTPVD);
    return true;
}

void tFTPConnection::RSetVergleichsFingerPrints(const tFTPVD& aFTPVD)
{
    FTPVDSHA1FingerPrint = aFTPVD.Cert.SHA1FingerPrint;
    FTPVDFingerPrint = aFTPVD.Cert.FingerPrint;
}

// ---- connect -------------------------------------------------------------------------------

bool tFTPConnection::RConnected() const
{
    if (FProt == 0)
        return ftp_ && angemeldet_ && ftp_->lebt();
    if (FProt == 1)
        return sftp_ && sftp_->verbunden();
    return false;
}

bool tFTPConnection::CheckVergleichsFingerPrints() const
{
    if (!GleicherSha1Fingerprint(GetSHA1Fingerprint(), FTPVDSHA1FingerPrint))
        return false;
    return FTPVDFingerPrint.isEmpty() || GetCertSignaturFingerprint(FTPCert) == FTPVDFingerPrint;
}

void tFTPConnection::meldeFingerprintFehler()
{
    if (!sammle(QStringLiteral("Verbindungsaufbau: Fehler beim Vergleich der Fingerprints - Verbindung wird "
                               "unterbrochen (Mögliche Ursache: Das Zertifikat des Servers wurde ausgetauscht.)")))
        ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau"),
                           QStringLiteral("Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen!"),
                           QStringLiteral("Mögliche Ursache: Das Zertifikat des Servers wurde ausgetauscht."), mtError,
                           mbOK);
    LogFTPAktion(QStringLiteral("Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen."), false, true);
}

bool tFTPConnection::connectFtp(bool checkFingerPrint)
{
    LogFTPAktion(ftpUseSsl_ ? QStringLiteral("Verbinde mit FTPS-Server ...") : QStringLiteral("Verbinde mit FTP-Server ..."),
                 false, true);
    FTPCert = TX509Zertifikat();
    bool vertrauenGefragt = false;
    auto vertrauen = [&]() {
        if (checkFingerPrint || vertrauenGefragt || !ZertifikatVertrauen)
            return false;
        vertrauenGefragt = true;
        const bool ja = ZertifikatVertrauen(*this);
        zertifikatAbgelehnt_ = !ja;
        return ja;
    };
    // The teacher has seen the certificate and said no: the workflow ends without a
    // further dialog; the action line says why there is no connection.
    auto abgelehntOderGemeldet = [&]() {
        if (zertifikatAbgelehnt_)
            LogFTPAktion(QStringLiteral("Fehler beim Vergleich der Fingerprints - Verbindung wird unterbrochen."), false, true);
        else
            meldeFingerprintFehler();
    };
    // Plain FTP has no handshake to check in: compare the empty certificate now.
    if (!ftpUseSsl_ && !CheckVergleichsFingerPrints() && !vertrauen()) {
        abgelehntOderGemeldet();
        return false;
    }
    for (;;) {
        pinFehler_ = false;
        angemeldet_ = false;
        ftp_ = std::make_unique<CurlFtp>(*ftpSettings_);
        ftp_->befehlGesendet = [this](const QByteArray& line) {
            serverZeile(QStringLiteral("FTP: >>>") + TextLine2String(line, ftpUser_, ftpPassword_));
        };
        ftp_->antwortEmpfangen = [this](const QByteArray& line) {
            LetzteServerNachricht = TextLine2String(line, QString(), QString());
            letzteAntwort_ = LetzteServerNachricht;
            serverZeile(QStringLiteral("FTP: <<<") + LetzteServerNachricht);
        };
        ftp_->verbunden = [this] { LogFTPAktion(QStringLiteral("Mit FTP-Server verbunden"), false, true); };
        ftp_->angemeldet = [this] {
            angemeldet_ = true;
            LogFTPAktion(QStringLiteral("Logged in"), false, true);
        };
        ftp_->zertifikatPruefen = [this](const QByteArray& der, const QList<QByteArray>& kette) {
            FTPCert = TX509Zertifikat(der, kette);
            const bool ok = CheckVergleichsFingerPrints();
            if (!ok)
                pinFehler_ = true;
            return ok;
        };
        const FtpErgebnis r = ftp_->verbinden();
        if (r.ok()) {
            angemeldet_ = true; // also after a login answered 202 instead of 230
            break;
        }
        const bool pin = pinFehler_;
        schliessen();
        if (pin) {
            if (vertrauen())
                continue;
            abgelehntOderGemeldet();
            return false;
        }
        ShowFTPFehler(QStringLiteral("Verbindungsfehler"), ftpFehler(r.curlCode, r.detail));
        return false;
    }
    FCurrentDir = ohneSteuerzeichen(ftp_->startOrdner()) ? nameText(ftp_->startOrdner()) : QStringLiteral("/");
    FUpDir = FCurrentDir;
    LogFTPAktion(GetProtVersion(), false, true);
    return true;
}

bool tFTPConnection::connectSftp()
{
    LogFTPAktion(QStringLiteral("Verbinde mit SFTP-Server ..."), false, true);
    const QList<QByteArray> arten = FTPVDSHA1FingerPrint.isEmpty()
        ? QList<QByteArray>{kRsa + ',' + kEcdsa + ',' + kEd25519}
        : QList<QByteArray>{kRsa, kEcdsa, kEd25519};
    SshErgebnis fehler;
    std::optional<SshErgebnis> keyFehler;
    bool ok = false;
    for (const QByteArray& art : arten) {
        sftp_ = std::make_unique<SshSftp>(*sftpSettings_);
        sftp_->hostKeyPruefen = [this](const SshHostKey& hk) {
            sftpSha1_ = hk.sha1;
            sftpMd5_ = hk.md5;
            sftpKeyTyp_ = hk.typ;
            sftpRsaBits_ = hk.rsaBits;
            LetzteServerNachricht = QStringLiteral("SHA1-Fingerprint [") + hk.sha1 + QStringLiteral("] empfangen");
            serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
            return !FTPVDSHA1FingerPrint.isEmpty() && hk.sha1 == FTPVDSHA1FingerPrint;
        };
        sftp_->authentifiziert = [this] {
            LetzteServerNachricht = QStringLiteral("Authentifikation erfolgreich");
            serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
        };
        sftp_->authentifizierungFehlgeschlagen = [this](int typ) {
            LetzteServerNachricht = QStringLiteral("Authentifikationsfehler (Typ: %1)").arg(typ);
            serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
        };
        const SshErgebnis r = sftp_->verbinden(art);
        if (r.ok) {
            ok = true;
            break;
        }
        fehler = r;
        if (r.hostKeyAbgelehnt && !keyFehler)
            keyFehler = r;
        // A server without a key of this kind, or with a different one: try the next kind.
        if (!r.hostKeyAbgelehnt && r.art != SshFehlerArt::KeineGemeinsameChiffre)
            break;
    }
    if (!ok) {
        if (keyFehler && fehler.art == SshFehlerArt::KeineGemeinsameChiffre)
            fehler = *keyFehler;
        sftpEreignisFehler(SshFehlercode(fehler.art));
        const FtpFehler e = sshFehler(fehler);
        schliessen();
        FCurrentDir = QStringLiteral(".");
        ShowFTPFehler(QStringLiteral("Verbindungsfehler"), e);
        return false;
    }
    LogFTPAktion(QStringLiteral("Mit SFTP-Server verbunden"), false, true);
    LogFTPAktion(GetProtVersion(), false, true);
    FCurrentDir = QStringLiteral(".");
    QByteArray start;
    if (sftp_->kanonisch(".", start).ok)
        FCurrentDir = nameText(start);
    FUpDir = FCurrentDir;
    return true;
}

bool tFTPConnection::RConnect(bool CheckFingerPrint)
{
    if (ROffline || !RConInit || Abgebrochen())
        return false;
    if (RConnected())
        return true;
    schliessen(); // what is left of a connection that broke
    zertifikatAbgelehnt_ = false;
    bool ok = false;
    if (FProt == 0)
        ok = connectFtp(CheckFingerPrint);
    else if (FProt == 1)
        ok = connectSftp();
    if (!ok)
        return false;
    aufgeraeumt_.clear();
    if (!HomeDir.isEmpty()) {
        if (RDirExist(HomeDir)) {
            RDirChange(HomeDir);
            FUpDir = FCurrentDir;
        } else {
            const QString text = QStringLiteral("Startverzeichnis ") + QuotedStr(HomeDir) + QStringLiteral(" existiert nicht!");
            if (!sammle(text))
                ShowMessageDlg(text, mtError, mbOK);
            LogFTPAktion(text, true, true);
            // Closed whatever FTPConTerminate says: the next RConnect must not take this
            // connection, which stands in the wrong folder, as ready.
            RDisConnect(true);
            return false;
        }
    }
    return true;
}

void tFTPConnection::RDisConnect(bool Force)
{
    if ((Force || FTPConTerminateAllways) && RConnected()) {
        LogFTPAktion(QStringLiteral("Verbindung wird geschlossen"), false, true);
        schliessen();
    }
}

void tFTPConnection::schliessen()
{
    ftp_.reset();
    sftp_.reset();
    angemeldet_ = false;
}

void tFTPConnection::Abbrechen()
{
    *abbruch_ = true;
    if (ftp_)
        ftp_->abbrechen();
    if (sftp_)
        sftp_->abbrechen();
}

void tFTPConnection::AbbruchZuruecksetzen()
{
    *abbruch_ = false;
}

// ---- queries -----------------------------------------------------------------------------

QString tFTPConnection::GetProtVersion() const
{
    if (FProt == 0) {
        if (!ftpUseSsl_)
            return QStringLiteral("FTP unverschlüsselt");
        const QString v = ftp_ ? ftp_->tlsVersion() : QString();
        return QStringLiteral("FTPS - Ver. ") + (v.isEmpty() ? QStringLiteral("unbekannt") : v);
    }
    if (FProt == 1) {
        const int v = sftp_ ? sftp_->sftpVersion() : -1;
        return QStringLiteral("SFTP - Ver. ") + (v >= 0 && v <= 6 ? QString::number(v) : QStringLiteral("unbekannt"));
    }
    return {};
}

QString tFTPConnection::GetSHA1Fingerprint() const
{
    // No certificate (plain FTP, or not connected yet): no fingerprint.
    if (FProt == 0)
        return FTPCert.isEmpty() ? QString() : GetCertSHA1Fingerprint(FTPCert);
    if (FProt == 1)
        return sftpSha1_;
    return {};
}

QString tFTPConnection::GetMD5Fingerprint() const
{
    if (FProt == 0)
        return FTPCert.isEmpty() ? QString() : GetCertMD5Fingerprint(FTPCert);
    if (FProt == 1)
        return sftpMd5_;
    return {};
}

QString tFTPConnection::ServerHost() const
{
    return QString::fromUtf8(FProt == 1 ? sftpSettings_->host : ftpSettings_->host);
}

void tFTPConnection::GetFTPVDCert(tFTPVD& FTPVD) const
{
    UebernimmZertifikat(FTPCert, GetSHA1Fingerprint(), FTPVD.Cert);
}

QString tFTPConnection::GetFTPError(int ErrorCode)
{
    return GetFTPSErrorText(ErrorCode);
}

QString tFTPConnection::GetSFTPError(int ErrorCode)
{
    return GetSSHErrorText(ErrorCode);
}

QString tFTPConnection::GetSFTPMacAlg(int Index)
{
    return GetSSHMacAlgText(Index);
}

QString tFTPConnection::GetSFTPMacAlgC2S() const
{
    if (!sftp_)
        return {};
    return GetSSHMacAlgText(SshMacAlgCode(QString::fromLatin1(sftp_->macAus()), QString::fromLatin1(sftp_->chiffreAus())));
}

QString tFTPConnection::GetSFTPMacAlgS2C() const
{
    if (!sftp_)
        return {};
    return GetSSHMacAlgText(SshMacAlgCode(QString::fromLatin1(sftp_->macEin()), QString::fromLatin1(sftp_->chiffreEin())));
}

QString tFTPConnection::GetSFTPKexAlg() const
{
    if (!sftp_)
        return {};
    return GetSSHKexAlgText(SshKexAlgCode(QString::fromLatin1(sftp_->kexAlgorithmus())));
}

QString tFTPConnection::GetSFTPPublicKeyAlg() const
{
    if (sftpKeyTyp_ == QLatin1String("ssh-rsa"))
        return QStringLiteral("RSA ") + QString::number(sftpRsaBits_);
    return QStringLiteral("unbekannt");
}

bool tFTPConnection::ServerKannMFMT() const
{
    return FProt == 0 && ftp_ && ftp_->hatMerkmal("MFMT");
}

QString tFTPConnection::GetRemoteDateiname(const QString& name) const
{
    if (FCurrentDir.isEmpty())
        return QLatin1Char('/') + name;
    if (FCurrentDir.endsWith(QLatin1Char('/')) || FCurrentDir.endsWith(QLatin1Char('\\')))
        return FCurrentDir + name;
    return FCurrentDir + QLatin1Char('/') + name;
}

// ---- reporting -----------------------------------------------------------------------------

void tFTPConnection::serverZeile(const QString& text)
{
    if (LogFenster)
        LogFenster->serverLog(text);
}

void tFTPConnection::LogFTPAktion(const QString& S, bool IsError, bool Prot)
{
    if (LogFenster)
        LogFenster->log(QStringLiteral("FTP: ") + S, IsError);
    if (Prot)
        WriteFTPProtokoll((IsError ? QStringLiteral("Fehler: ") : QString()) + QStringLiteral("FTP: ") + S);
}

void tFTPConnection::WriteFTPProtokoll(const QString& S)
{
    WriteProtokoll(S);
}

void tFTPConnection::FehlerSammeln(bool an)
{
    sammeln_ = an;
    if (an) {
        fehlerZahl_ = 0;
        gesammelt_.clear();
    }
}

void tFTPConnection::FehlerVermerken(const QString& text)
{
    sammle(text);
}

QString tFTPConnection::GesammelteFehlerText() const
{
    if (fehlerZahl_ == 0)
        return {};
    // The first error in view; all of them behind "mehr ..." (the dialog's detail).
    QString erster = gesammelt_.value(0);
    erster.replace(QLatin1Char('~'), QLatin1Char('-'));
    QString text = QStringLiteral("Fehlermeldung:\r") + erster;
    if (fehlerZahl_ > 1) {
        text += QStringLiteral("~%1 Fehlermeldungen:").arg(fehlerZahl_);
        for (const QString& f : gesammelt_)
            text += QStringLiteral("\r") + f;
        if (fehlerZahl_ > gesammelt_.size())
            text += QStringLiteral("\r... und %1 weitere Fehler (alle stehen im Protokoll)")
                        .arg(fehlerZahl_ - gesammelt_.size());
    }
    return text;
}

bool tFTPConnection::sammle(const QString& text)
{
    if (!sammeln_)
        return false;
    if (++fehlerZahl_ <= kMaxGesammelteFehler)
        gesammelt_ << text;
    return true;
}

void tFTPConnection::ShowFTPFehler(const QString& Aktion, const FtpFehler& E)
{
    // The teacher cancelled: no error to report, one line says where it ended.
    if (Abgebrochen()) {
        LogFTPAktion(Aktion + QStringLiteral(" - abgebrochen"), false, true);
        return;
    }
    if (!sammle(Aktion + QStringLiteral(": ") + E.message))
        ShowTaskMessageDlg(QStringLiteral("Fehler"), Aktion,
                           QStringLiteral("Fehlermeldung:\r") + E.message + QStringLiteral("\r\r") + LetzteServerNachricht,
                           mtError, mbOK);
    LogFTPAktion(Aktion + QStringLiteral(" - Fehler: ") + E.message + QStringLiteral(": ") + LetzteServerNachricht, true,
                 false);
    WriteFTPProtokoll(Aktion + QStringLiteral("<br>Fehlermeldung:<br>") + E.message + QStringLiteral("<br>")
                      + LetzteServerNachricht);
}

FtpFehler tFTPConnection::ftpFehler(int curlCode, const QString& detail)
{
    // The server's own answer explains a refused command best; keep it before the
    // numbered text takes LetzteServerNachricht's place. A refused command of ours
    // carries its answer in `detail`.
    const QString antwort = curlCode == CURLE_QUOTE_ERROR ? detail : letzteAntwort_;
    const auto code = FtpReplyCode(antwort.toStdString());
    if (const int nr = FtpsFehlercode(curlCode)) {
        LetzteServerNachricht = QStringLiteral("FTP-Fehler: (Fehlercode: %1) ").arg(nr) + GetFTPSErrorText(nr);
        serverZeile(QStringLiteral("FTP: <<<") + LetzteServerNachricht);
    } else if (IstTlsFehler(curlCode)) {
        LetzteServerNachricht = QStringLiteral("SSL-Fehler: (Fehlercode: %1) ").arg(curlCode);
        serverZeile(QStringLiteral("FTP: <<<") + LetzteServerNachricht);
    }
    qCWarning(lcExchange) << "libcurl" << curlCode << detail;
    FtpFehler e{CurlFehlerText(curlCode)};
    if (code && *code >= 400)
        e.message += QStringLiteral(" (Server: ") + antwort + QLatin1Char(')');
    else if (!detail.isEmpty())
        e.message += QStringLiteral(" (") + detail + QLatin1Char(')');
    return e;
}

FtpFehler tFTPConnection::sshFehler(const SshErgebnis& r)
{
    if (!r.detail.isEmpty())
        qCWarning(lcExchange) << "libssh" << r.detail;
    if (r.art == SshFehlerArt::VerbindungGeschlossen && r.sftpStatus < 0) {
        LetzteServerNachricht = QStringLiteral("Verbindung wurde vom Server geschlossen");
        serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
    }
    return FtpFehler{r.detail.isEmpty() ? r.fehler : r.fehler + QStringLiteral(" (") + r.detail + QLatin1Char(')')};
}

void tFTPConnection::sftpEreignisFehler(int code)
{
    LetzteServerNachricht = QStringLiteral("Fehler: (Fehlercode: %1): ").arg(code) + GetSSHErrorText(code);
    serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
}

// ---- names and paths -----------------------------------------------------------------------

QByteArray tFTPConnection::nameBytes(const QString& name) const
{
    if (FProt == 1 && !sftpUtf8_)
        return encodeWindows1252(name);
    return name.toUtf8();
}

QString tFTPConnection::nameText(const QByteArray& bytes) const
{
    if (FProt == 1 && !sftpUtf8_)
        return decodeWindows1252(bytes);
    return isValidUtf8(bytes) ? QString::fromUtf8(bytes) : decodeWindows1252(bytes);
}

QString tFTPConnection::absolut(const QString& dir) const
{
    return dir.startsWith(QLatin1Char('/')) ? dir : GetRemoteDateiname(dir);
}

QString tFTPConnection::ordnerPfad(const QString& dir) const
{
    QString pfad = dir;
    while (pfad.size() > 1 && pfad.endsWith(QLatin1Char('/')))
        pfad.chop(1);
    return pfad.startsWith(QLatin1Char('/')) ? pfad : GetRemoteDateiname(pfad);
}

bool tFTPConnection::sichererOrdner(const QString& dir) const
{
    // Every part between the "/" must be a safe name; empty parts are the root and the
    // separators themselves ("/", "/schule/", "lehrer/").
    const QStringList teile = dir.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::all_of(teile.begin(), teile.end(),
                       [this](const QString& t) { return IsSafeRemoteName(nameBytes(t).toStdString()); });
}

bool tFTPConnection::pruefeName(const QString& name, const QString& aktion)
{
    if (IsSafeRemoteName(nameBytes(name).toStdString()))
        return true;
    ShowFTPFehler(aktion, FtpFehler{QStringLiteral("Unzulässiger Dateiname ") + QuotedStr(sichtbar(name))
                                    + QStringLiteral(" (Pfadangabe oder Steuerzeichen)")});
    return false;
}

// ---- listings ------------------------------------------------------------------------------

QString tFTPConnection::listenZeile(const QString& name, const QDateTime& utc, quint64 size) const
{
    return name + kFeldTrenner + (utc.isValid() ? GetLocalDateTimeText(utc) : QString()) + kFeldTrenner
        + QString::number(size);
}

bool tFTPConnection::listeFtp(QStringList& liste, const QString& Filter, bool IncFNs, bool IncDirs)
{
    const bool mlsd = ftp_->hatMerkmal("MLST");
    const QByteArray ordner = nameBytes(FCurrentDir);
    QByteArray daten;
    const FtpErgebnis r = ftp_->liste(ordner, mlsd ? "MLSD" : "LIST", daten);
    if (!r.ok()) {
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), r.zuGross ? zuVieleEintraege() : ftpFehler(r.curlCode, r.detail));
        return false;
    }
    // A listing may hold a million lines: reading them runs beside the window too.
    QList<RemoteEntry> eintraege;
    Uebergangen uebergangen;
    bool zuViele = false;
    const auto abbrechen = [this] { *abbruch_ = true; };
    NetzImHintergrund(
        [&] {
            std::size_t n = 0;
            ForEachListingEntry(std::string_view(daten.constData(), std::size_t(daten.size())), mlsd,
                                [&](RemoteEntry&& e) {
                                    if (Abgebrochen())
                                        return false;
                                    if (++n > kMaxListenEintraege) {
                                        zuViele = true;
                                        return false;
                                    }
                                    const QString name = nameText(QByteArray::fromStdString(e.name));
                                    if (uebergangen.pruefe(e.name, name) && (e.isDir ? IncDirs : IncFNs)
                                        && passtFilter(name, Filter))
                                        eintraege.append(std::move(e));
                                    return true;
                                });
        },
        abbrechen);
    daten = QByteArray();
    uebergangen.melden([this](const QString& zeile) { LogFTPAktion(zeile, true, true); });
    if (Abgebrochen() || zuViele) {
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), zuVieleEintraege());
        return false;
    }
    if (!mlsd && !eintraege.isEmpty()) {
        // LIST gives times to the minute at best: ask MDTM for the entries that matched the
        // mask (a folder may have none; the "*" lets the next command follow), for the first
        // kMaxMdtmJeListe of them and within kMdtmFristMs: a listing of a million names, or
        // a server that answers slowly, costs no more. A look-up of one name (zeitNurFuer_)
        // asks only for that name. Lines without a time get it when a look-up needs it
        // (zeitNachholen).
        const QByteArray praefix = praefixVon(ordner);
        QList<QByteArray> befehle;
        QHash<QByteArray, qsizetype> eintragZu; // "MDTM <path>" -> index in eintraege
        for (qsizetype i = 0; i < eintraege.size() && befehle.size() < kMaxMdtmJeListe; ++i) {
            const RemoteEntry& e = eintraege[i];
            if (!zeitNurFuer_.isEmpty()
                && !SameTextAnyCase(nameText(QByteArray::fromStdString(e.name)).trimmed(), zeitNurFuer_))
                continue;
            const QByteArray befehl = "MDTM " + praefix + QByteArray::fromStdString(e.name);
            eintragZu.insert(befehl, i);
            befehle << '*' + befehl;
        }
        QList<FtpAntwort> antworten;
        const FtpErgebnis r = befehle.isEmpty() ? FtpErgebnis{} : ftp_->befehle(befehle, &antworten, kMdtmFristMs);
        for (const FtpAntwort& a : std::as_const(antworten)) {
            const auto it = eintragZu.constFind(a.befehl);
            if (it != eintragZu.constEnd() && !a.zeilen.isEmpty())
                eintraege[it.value()].modified = ParseMdtmReply(a.zeilen.last().toStdString());
        }
        if (r.curlCode == CURLE_OPERATION_TIMEDOUT && !Abgebrochen())
            LogFTPAktion(QStringLiteral("Verzeichnis lesen: Der Server beantwortet die Fragen nach den Dateizeiten (MDTM) "
                                        "nicht rechtzeitig - die übrigen Zeiten werden bei Bedarf einzeln erfragt"),
                         false, true);
    }
    NetzImHintergrund(
        [&] {
            for (const RemoteEntry& e : std::as_const(eintraege)) {
                if (Abgebrochen())
                    return;
                const QString name = nameText(QByteArray::fromStdString(e.name));
                const QString zeile = listenZeile(name, e.modified ? utcZeit(*e.modified) : QDateTime(), e.size.value_or(0));
                if (!mlsd && !e.modified)
                    ohneZeit_.insert(zeile, {praefixVon(ordner) + QByteArray::fromStdString(e.name), e.size.value_or(0)});
                if (!e.size)
                    ohneGroesse_.insert(name);
                liste << zeile;
            }
        },
        abbrechen);
    if (Abgebrochen()) {
        liste.clear();
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), FtpFehler{});
        return false;
    }
    return true;
}

QString tFTPConnection::zeitNachholen(int index)
{
    const QString zeile = slVerzeichnis.value(index);
    const auto it = ohneZeit_.constFind(zeile);
    // A connection that ended meanwhile (a time bound of the listing closes it) is made
    // anew, as every operation does; the path is absolute.
    if (it == ohneZeit_.constEnd() || FProt != 0 || !RConnect(true))
        return GetField(2, kFeldTrenner, zeile);
    const OhneZeit offen = it.value();
    ohneZeit_.erase(it);
    QList<FtpAntwort> antworten;
    ftp_->befehle({"*MDTM " + offen.pfad}, &antworten);
    for (const FtpAntwort& a : std::as_const(antworten)) {
        if (a.befehl.startsWith("MDTM ") && !a.zeilen.isEmpty()) {
            if (const auto t = ParseMdtmReply(a.zeilen.last().toStdString()))
                slVerzeichnis[index] = listenZeile(ListLineField1(zeile), utcZeit(*t), offen.size);
        }
    }
    return GetField(2, kFeldTrenner, slVerzeichnis[index]);
}

bool tFTPConnection::SFTPClientGetDirList(const QString& Filter, QStringList& slListe, bool IncFNs, bool IncDirs)
{
    slListe.clear();
    if (FProt != 1 || !RConnect(true))
        return false;
    QList<SftpEintrag> eintraege;
    const SshErgebnis r = sftp_->liste(nameBytes(FCurrentDir), eintraege);
    if (!r.ok) {
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), r.zuGross ? zuVieleEintraege() : sshFehler(r));
        return false;
    }
    // A listing may hold a million entries: their lines are made beside the window.
    Uebergangen uebergangen;
    NetzImHintergrund(
        [&] {
            for (const SftpEintrag& e : std::as_const(eintraege)) {
                if (Abgebrochen())
                    return;
                if (e.name == "." || e.name == "..")
                    continue;
                const QString name = nameText(e.name);
                if (!uebergangen.pruefe(e.name.toStdString(), name) || (e.isDir ? !IncDirs : !IncFNs)
                    || !passtFilter(name, Filter))
                    continue;
                const QDateTime utc = e.mtime > 0 ? QDateTime::fromSecsSinceEpoch(e.mtime, QTimeZone::utc()) : QDateTime();
                if (!e.hatGroesse)
                    ohneGroesse_.insert(name);
                slListe << listenZeile(name, utc, e.size);
            }
        },
        [this] { *abbruch_ = true; });
    uebergangen.melden([this](const QString& zeile) { LogFTPAktion(zeile, true, true); });
    if (Abgebrochen()) {
        slListe.clear();
        ShowFTPFehler(QStringLiteral("Verzeichnis lesen"), FtpFehler{});
        return false;
    }
    return true;
}

bool tFTPConnection::RDirList(const QString& Dir, const QString& Filter, bool IncFNs, bool IncDirs)
{
    return imOrdner(Dir, [&] {
        slVerzeichnis.clear();
        ohneZeit_.clear();
        ohneGroesse_.clear();
        listenOrdner_.clear();
        const bool ok = FProt == 0 ? listeFtp(slVerzeichnis, Filter, IncFNs, IncDirs)
                                   : SFTPClientGetDirList(Filter.isEmpty() ? QStringLiteral("*.*") : Filter,
                                                          slVerzeichnis, IncFNs, IncDirs);
        if (ok)
            listenOrdner_ = FCurrentDir;
        return ok;
    });
}

void tFTPConnection::RDirGetList(QStringList& slDir, const QString& Dir, const QString& Filter, bool ClearList,
                                 bool DirReRead, bool IncFNs, bool IncDirs)
{
    if (ClearList)
        slDir.clear();
    if (DirReRead)
        RDirList(Dir, Filter, IncFNs, IncDirs);
    for (const QString& line : std::as_const(slVerzeichnis))
        if (line != QLatin1String(".") && line != QLatin1String(".."))
            slDir << line;
    std::stable_sort(slDir.begin(), slDir.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
}

bool tFTPConnection::RFileExist(const QString& Dir, const QString& FN, QString& DT, bool DirReRead)
{
    const QString name = namensTeil(FN).trimmed();
    if (DirReRead) {
        zeitNurFuer_ = name;
        RDirList(Dir, QStringLiteral("*.*"), true, false);
        zeitNurFuer_.clear();
    }
    for (int i = 0; i < slVerzeichnis.size(); ++i) {
        if (SameTextAnyCase(ListLineField1(slVerzeichnis[i]).trimmed(), name)) {
            // A line of a LIST listing whose time was not asked yet gets it now.
            DT = zeitNachholen(i);
            return true;
        }
    }
    return false;
}

bool tFTPConnection::RFileExistNewer(const QString& Dir, const QString& FN, QString& DT1, bool DirReRead, bool RINER)
{
    const bool lokalDa = QFileInfo::exists(FN);
    const QString lokal = lokalDa ? GetFileDateText(FN) : GetDateTimeText(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    if (!RFileExist(Dir, namensTeil(FN), DT1, DirReRead))
        return RINER;
    if (!lokalDa)
        return true;
    try {
        return IsDateAfter(DT1, lokal);
    } catch (const std::invalid_argument&) {
        return false; // the server gave no date: nothing says it is newer
    }
}

QString tFTPConnection::RFileGetDate(const QString& Dir, const QString& FN, bool DirReRead)
{
    QString dt;
    if (RFileExist(Dir, FN, dt, DirReRead))
        return dt;
    return {};
}

// ---- transfers -----------------------------------------------------------------------------

qint64 tFTPConnection::downloadGrenze(const QString& name, bool text, qint64* gelistet) const
{
    qint64 grenze = kGroessterDownload;
    if (gelistet)
        *gelistet = -1;
    if (listenOrdner_ == FCurrentDir && !ohneGroesse_.contains(name)) {
        for (const QString& zeile : slVerzeichnis) {
            if (ListLineField1(zeile) == name) {
                bool zahl = false;
                const qint64 g = GetField(3, kFeldTrenner, zeile).toLongLong(&zahl);
                if (zahl && g >= 0 && gelistet)
                    *gelistet = g;
                if (zahl && g >= 0 && g < grenze)
                    grenze = g;
                break;
            }
        }
    }
    // In text mode the server may send CR LF for every LF it stores.
    return text ? 2 * grenze + 2 : grenze;
}

void tFTPConnection::teilDateienEntfernen()
{
    const QString ordner = FCurrentDir;
    if (aufgeraeumt_.contains(ordner) || !RConnected())
        return;
    aufgeraeumt_.insert(ordner);
    const QByteArray praefix = praefixVon(nameBytes(ordner));
    QList<QByteArray> namen;
    if (FProt == 0) {
        // MLSD lists every name; LIST needs "-a" for names that begin with a dot on most
        // servers, and some (which list them anyway) refuse it. Nothing is reported: a
        // server that lists no leftovers keeps them.
        const bool mlsd = ftp_->hatMerkmal("MLST");
        QByteArray daten;
        bool gelesen = ftp_->liste(nameBytes(ordner), mlsd ? "MLSD" : "LIST -a", daten).ok();
        if (!gelesen && !mlsd && RConnected()) {
            daten.clear();
            gelesen = ftp_->liste(nameBytes(ordner), "LIST", daten).ok();
        }
        if (!gelesen)
            return;
        NetzImHintergrund(
            [&] {
                ForEachListingEntry(std::string_view(daten.constData(), std::size_t(daten.size())), mlsd,
                                    [&](RemoteEntry&& e) {
                                        if (!e.isDir && IsTeilDateiName(e.name))
                                            namen << QByteArray::fromStdString(e.name);
                                        return !Abgebrochen();
                                    });
            },
            [this] { *abbruch_ = true; });
    } else {
        QList<SftpEintrag> eintraege;
        if (!sftp_->liste(nameBytes(ordner), eintraege).ok)
            return;
        for (const SftpEintrag& e : std::as_const(eintraege))
            if (!e.isDir && IsTeilDateiName(e.name.toStdString()))
                namen << e.name;
    }
    for (const QByteArray& name : std::as_const(namen)) {
        if (Abgebrochen())
            return;
        const QByteArray pfad = praefix + name;
        const bool weg = FProt == 0 ? ftp_->befehle({"DELE " + pfad}).ok() : sftp_->loeschen(pfad).ok;
        if (weg)
            LogFTPAktion(QStringLiteral("Reste eines abgebrochenen Uploads gelöscht: ") + nameText(pfad), false, true);
    }
}

static QString ZwischenName()
{
    return QStringLiteral(".wlq-%1.part").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

static FtpFehler unvollstaendig(qint64 angekommen, qint64 erwartet)
{
    return FtpFehler{QStringLiteral("Die Datei ist nicht vollständig auf dem Server angekommen (%1 von %2 Bytes)")
                         .arg(angekommen)
                         .arg(erwartet)};
}

bool tFTPConnection::RFileDownload(int TT, const QString& Dir, const QString& QFN, const QString& ZFN, bool DQ,
                                   bool WNC, bool LDT)
{
    const QString name = namensTeil(QFN);
    if (QFileInfo::exists(ZFN) && IsFileInUse(ZFN)) {
        const QString text = QuotedStr(ZFN) + QStringLiteral(" wird momentan bearbeitet - Download nicht möglich");
        if (!sammle(text))
            ShowMessageDlg(text, mtError, mbOK);
        LogFTPAktion(text, true, true);
        return false;
    }
    if (!pruefeName(name, QStringLiteral("Download: ") + name + QStringLiteral(" -> ") + ZFN))
        return false;
    return imOrdner(Dir, [&] {
        Sanduhr sanduhr(WNC);
        bool ok = false;
        const QString aktion = QStringLiteral("Download: ") + GetRemoteDateiname(name) + QStringLiteral(" -> ") + ZFN;
        // The data go to a temporary file in the target's folder first (AtomicFile, the
        // teacher's alone): an aborted transfer or a full disk never leaves a truncated grade
        // file, section file or key under the real name, and the file there stays as it was.
        AtomicFile datei(ZFN, 0600);
        QByteArray text; // text mode: the line ends become CR LF before the file is written
        QBuffer textPuffer(&text);
        FtpFehler fehler;
        if (!datei.open() || !textPuffer.open(QIODevice::WriteOnly)) {
            fehler = FProt == 0 ? ftpFehler(CURLE_WRITE_ERROR, datei.errorDetail())
                                : FtpFehler{QStringLiteral("Die lokale Datei kann nicht geschrieben werden (")
                                            + datei.errorString() + QLatin1Char(')')};
        } else {
            // No more than the size the listing (or the server) gave: a server that sends
            // without end fills no disk. Nor a file larger than the free space of the target's
            // disk less what stays free for other programs (speicherplatz.h): refused before
            // it starts when the listing or the server announces its size, stopped when the
            // free space runs low while it comes.
            qint64 gelistet = -1;
            qint64 grenze = downloadGrenze(name, TT == 2, &gelistet);
            const QString ordner = QFileInfo(ZFN).absolutePath();
            const qint64 platz = PlatzFuerDownload(ordner);
            const bool platzGrenze = platz >= 0 && platz < grenze;
            if (platzGrenze)
                grenze = platz;
            PlatzWache wache(datei, ordner);
            wache.open(QIODevice::WriteOnly);
            QIODevice& ziel = TT == 2 ? static_cast<QIODevice&>(textPuffer) : wache;
            bool zuGross = false;
            if (gelistet > grenze && platzGrenze) {
                zuGross = true;
            } else if (FProt == 0) {
                const FtpErgebnis r = ftp_->holen(nameBytes(FCurrentDir), nameBytes(name), ziel, TT == 2, grenze);
                ok = r.ok();
                zuGross = r.zuGross;
                if (!ok)
                    fehler = r.zuGross ? mehrAlsAngekuendigt(r.grenze) : ftpFehler(r.curlCode, r.detail);
            } else {
                const SshErgebnis r = sftp_->holen(nameBytes(GetRemoteDateiname(name)), ziel, grenze);
                ok = r.ok;
                zuGross = r.zuGross;
                if (!ok)
                    fehler = r.zuGross ? mehrAlsAngekuendigt(r.grenze) : sshFehler(r);
            }
            if (ok && TT == 2)
                wache.write(zuCrLf(text)); // a failed write fails the commit, or is the disk's
            if (wache.platzFehlt() || (zuGross && platzGrenze)) {
                ok = false;
                const qint64 frei = wache.platzFehlt() ? wache.freiZuletzt() : FreierPlatz(ordner);
                fehler = FtpFehler{PlatzFehltText(ordner, gelistet, frei, wache.geschrieben() > 0 || !text.isEmpty())};
            }
            if (ok && !datei.commit()) {
                ok = false;
                fehler = FtpFehler{QStringLiteral("Die lokale Datei kann nicht geschrieben werden (") + datei.errorString()
                                   + QLatin1Char(')')};
            }
        }
        if (!ok) {
            datei.cancelWriting();
            ShowFTPFehler(aktion, fehler);
        } else {
            LogFTPAktion(aktion, false, true);
            // The date of the file in the folder we stand in (Dir): a fresh listing of it.
            if (LDT)
                SetFileDateText(ZFN, RFileGetDate(QString(), name, true));
            if (DQ)
                RFileDelete(QString(), name);
        }
        return ok;
    });
}

bool tFTPConnection::RFileUpload(int TT, int TM, const QString& Dir, const QString& QFN, const QString& ZFN, bool WNC,
                                 bool LDT)
{
    if (IsFileInUse(QFN)) {
        const QString text = QuotedStr(QFN) + QStringLiteral(" wird momentan bearbeitet - Upload nicht möglich");
        if (!sammle(text))
            ShowMessageDlg(text, mtError, mbOK);
        LogFTPAktion(text, true, true);
        return false;
    }
    const QString name = namensTeil(ZFN);
    if (!pruefeName(name, QStringLiteral("Upload: ") + QFN + QStringLiteral(" -> ") + name))
        return false;
    return imOrdner(Dir, [&] {
        Sanduhr sanduhr(WNC);
        bool ok = false;
        QString dt;
        // Whether the target exists in the folder we stand in (Dir): a fresh listing of it.
        if (TM == 2 && !RFileExist(QString(), name, dt, true))
            TM = 0;
        const QString ziel = GetRemoteDateiname(name);
        const QString aktion = (TM > 1 ? QStringLiteral("Upload (Append): ") : QStringLiteral("Upload: ")) + QFN
            + QStringLiteral(" -> ") + ziel;
        const QDateTime lokalZeit = QFileInfo(QFN).lastModified().toUTC();
        QFile datei(QFN);
        FtpFehler fehler;
        if (!datei.open(QIODevice::ReadOnly)) {
            fehler = FProt == 0 ? ftpFehler(CURLE_READ_ERROR, datei.errorString())
                                : FtpFehler{QStringLiteral("Die lokale Datei kann nicht gelesen werden (")
                                            + datei.errorString() + QLatin1Char(')')};
        } else {
            QBuffer text;
            QIODevice* quelle = &datei;
            if (TT == 2) {
                text.setData(zuLf(datei.readAll()));
                text.open(QIODevice::ReadOnly);
                quelle = &text;
            }
            // A new file goes to a temporary name beside the target and replaces it only
            // once it arrived whole: an interrupted upload leaves the last good file (the
            // school's delivery, a key, a backup generation) as it was. An append has no
            // such protection: its target is the growing file itself.
            const bool anhaengen = TM == 2;
            const qint64 erwartet = quelle->size();
            const QString zwischen = anhaengen ? name : ZwischenName();
            if (FProt == 0) {
                const QByteArray praefix = praefixVon(nameBytes(FCurrentDir));
                const QByteArray zielBytes = nameBytes(ziel);
                const QByteArray zwischenBytes = praefix + nameBytes(zwischen);
                QList<QByteArray> danach;
                // The size in binary mode only: in text mode the server may store other
                // line ends than the ones that went over the wire.
                if (!anhaengen && TT != 2)
                    danach << "*SIZE " + zwischenBytes;
                QList<FtpAntwort> antworten;
                const FtpErgebnis r = ftp_->senden(nameBytes(FCurrentDir), nameBytes(zwischen), *quelle, anhaengen,
                                                   TT == 2, danach, &antworten);
                ok = r.ok();
                if (!ok) {
                    fehler = ftpFehler(r.curlCode, r.detail);
                } else if (!anhaengen && TT != 2) {
                    std::optional<qint64> groesse;
                    for (const FtpAntwort& a : std::as_const(antworten))
                        if (a.befehl.startsWith("SIZE ") && a.code == 213 && !a.zeilen.isEmpty()) {
                            bool zahl = false;
                            const qint64 n = a.zeilen.last().mid(4).trimmed().toLongLong(&zahl);
                            if (zahl)
                                groesse = n;
                        }
                    if (groesse && *groesse != erwartet) {
                        ok = false;
                        fehler = unvollstaendig(*groesse, erwartet);
                    }
                }
                if (ok && !anhaengen) {
                    // RNTO over an existing file is refused by some servers: then the
                    // target goes first.
                    FtpErgebnis u = ftp_->befehle({"RNFR " + zwischenBytes, "RNTO " + zielBytes});
                    if (!u.ok())
                        u = ftp_->befehle({"*DELE " + zielBytes, "RNFR " + zwischenBytes, "RNTO " + zielBytes});
                    ok = u.ok();
                    if (!ok)
                        fehler = ftpFehler(u.curlCode, u.detail);
                }
                if (!ok && !anhaengen && RConnected())
                    ftp_->befehle({"*DELE " + zwischenBytes});
                if (ok && LDT) {
                    const bool mfmt = ftp_->hatMerkmal("MFMT");
                    bool gesetzt = false;
                    if (mfmt) {
                        QList<FtpAntwort> zeit;
                        ftp_->befehle({"*MFMT " + lokalZeit.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + ' '
                                       + zielBytes},
                                      &zeit);
                        for (const FtpAntwort& a : std::as_const(zeit))
                            if (a.befehl.startsWith("MFMT ") && a.code >= 200 && a.code < 300)
                                gesetzt = true;
                    }
                    if (!gesetzt)
                        LogFTPAktion(QStringLiteral("Warnung: Das Datum der Serverdatei kann nicht gesetzt werden")
                                         + (mfmt ? QString() : QStringLiteral(" (MFMT wird nicht unterstützt)"))
                                         + QStringLiteral(": ") + ziel,
                                     false, true);
                }
            } else {
                const QByteArray zielBytes = nameBytes(ziel);
                const QByteArray zwischenBytes = nameBytes(GetRemoteDateiname(zwischen));
                SshErgebnis r = sftp_->senden(zwischenBytes, *quelle, anhaengen);
                if (r.ok && !anhaengen) {
                    std::uint64_t groesse = 0;
                    r = sftp_->groesse(zwischenBytes, groesse);
                    if (r.ok && groesse != std::uint64_t(erwartet)) {
                        ok = false;
                        fehler = unvollstaendig(qint64(groesse), erwartet);
                    } else if (r.ok) {
                        r = sftp_->ersetzen(zwischenBytes, zielBytes);
                    }
                }
                if (!r.ok)
                    fehler = sshFehler(r);
                ok = r.ok && fehler.message.isEmpty();
                if (!ok && !anhaengen && RConnected())
                    sftp_->loeschen(zwischenBytes);
                if (ok)
                    SFTPClientSetAttributes(name, LDT ? lokalZeit : Clock::now().toUTC());
            }
        }
        if (ok) {
            LogFTPAktion(aktion, false, true);
            if (TM != 2)
                teilDateienEntfernen();
        } else if (TM == 2) {
            LogFTPAktion(aktion + QStringLiteral(" - Fehler: ") + fehler.message + QStringLiteral(": ")
                             + LetzteServerNachricht,
                         true, false);
            WriteFTPProtokoll(aktion + QStringLiteral("<br>Fehlermeldung:<br>") + fehler.message + QStringLiteral("<br>")
                              + LetzteServerNachricht);
        } else {
            ShowFTPFehler(aktion, fehler);
        }
        return ok;
    });
}

bool tFTPConnection::SFTPClientSetAttributes(const QString& FName, const QDateTime& eDT)
{
    const QString ziel = GetRemoteDateiname(namensTeil(FName));
    if (FProt != 1 || !sftp_)
        return false;
    const SshErgebnis r = sftp_->zeitSetzen(nameBytes(ziel), eDT.toSecsSinceEpoch());
    if (!r.ok) {
        ShowFTPFehler(QStringLiteral("Dateiattribut setzen: ") + FName, sshFehler(r));
        return false;
    }
    return true;
}

bool tFTPConnection::imOrdner(const QString& Dir, const std::function<bool()>& arbeit)
{
    if (!RConnect(true))
        return false;
    if (!Dir.isEmpty() && !RDirChange(Dir))
        return false;
    const bool ok = arbeit();
    if (!Dir.isEmpty())
        RDirUpChange();
    return ok;
}

bool tFTPConnection::serverBefehl(const QString& aktion, const QList<QByteArray>& ftpBefehle,
                                  const std::function<SshErgebnis(SshSftp&)>& sftpArbeit)
{
    bool ok = false;
    FtpFehler fehler{QStringLiteral("Keine Verbindung zum Server")};
    if (FProt == 0 && ftp_) {
        const FtpErgebnis r = ftp_->befehle(ftpBefehle);
        ok = r.ok();
        if (!ok)
            fehler = ftpFehler(r.curlCode, r.detail);
    } else if (FProt == 1 && sftp_) {
        const SshErgebnis r = sftpArbeit(*sftp_);
        ok = r.ok;
        if (!ok)
            fehler = sshFehler(r);
    }
    if (ok)
        LogFTPAktion(aktion, false, true);
    else
        ShowFTPFehler(aktion, fehler);
    return ok;
}

bool tFTPConnection::RFileDelete(const QString& Dir, const QString& FN)
{
    const QString name = namensTeil(FN);
    if (!pruefeName(name, QStringLiteral("Serverdatei löschen: ") + name))
        return false;
    return imOrdner(Dir, [&] {
        const QByteArray ziel = nameBytes(GetRemoteDateiname(name));
        return serverBefehl(QStringLiteral("Serverdatei löschen: ") + GetRemoteDateiname(name), {"DELE " + ziel},
                            [&](SshSftp& s) { return s.loeschen(ziel); });
    });
}

bool tFTPConnection::RFileRename(const QString& Dir, const QString& QFN, const QString& ZFN)
{
    const QString von = namensTeil(QFN);
    const QString nach = namensTeil(ZFN);
    const QString vorab = QStringLiteral("Serverdatei umbenennen: ") + von + QStringLiteral(" -> ") + nach;
    if (!pruefeName(von, vorab) || !pruefeName(nach, vorab))
        return false;
    return imOrdner(Dir, [&] {
        const QByteArray quelle = nameBytes(GetRemoteDateiname(von));
        const QByteArray ziel = nameBytes(GetRemoteDateiname(nach));
        return serverBefehl(QStringLiteral("Serverdatei umbenennen: ") + GetRemoteDateiname(von) + QStringLiteral(" -> ")
                                + nach,
                            {"RNFR " + quelle, "RNTO " + ziel}, [&](SshSftp& s) { return s.umbenennen(quelle, ziel); });
    });
}

// ---- folders ---------------------------------------------------------------------------------

bool tFTPConnection::wechsleFtp(const QList<QByteArray>& befehle, QString& neuerOrdner, FtpFehler& fehler)
{
    QList<FtpAntwort> antworten;
    const FtpErgebnis r = ftp_->befehle(befehle, &antworten);
    if (!r.ok()) {
        fehler = ftpFehler(r.curlCode, r.detail);
        return false;
    }
    for (const FtpAntwort& a : std::as_const(antworten)) {
        if (a.befehl == "PWD" && !a.zeilen.isEmpty()) {
            if (const auto dir = ParsePwdReply(a.zeilen.last().toStdString())) {
                const QByteArray bytes = QByteArray::fromStdString(*dir);
                if (ohneSteuerzeichen(bytes)) {
                    neuerOrdner = nameText(bytes);
                    return true;
                }
            }
        }
    }
    fehler = ftpFehler(CURLE_WEIRD_SERVER_REPLY, QStringLiteral("PWD"));
    return false;
}

bool tFTPConnection::RDirChange(const QString& Dir)
{
    if (Dir.isEmpty())
        return true;
    if (!RConnected() || !RDirExist(Dir))
        return false;
    FUpDir = FCurrentDir;
    if (FProt == 1) {
        FCurrentDir = ordnerPfad(Dir);
        return true;
    }
    QString neu;
    FtpFehler fehler;
    if (!wechsleFtp({"CWD " + nameBytes(absolut(Dir)), "PWD"}, neu, fehler)) {
        ShowFTPFehler(QStringLiteral("Verzeichnis wechseln: ") + Dir, fehler);
        FCurrentDir = FUpDir;
        return false;
    }
    FCurrentDir = neu;
    return true;
}

bool tFTPConnection::RDirUpChange()
{
    if (FProt == 1) {
        if (FUpDir == FCurrentDir)
            return false;
        FCurrentDir = FUpDir;
        return true;
    }
    // On a connection that broke there is no folder to go back to; the next RConnect
    // starts in the start folder again.
    if (FProt != 0 || !RConnected())
        return false;
    QString neu;
    FtpFehler fehler;
    if (!wechsleFtp({"CWD " + nameBytes(FCurrentDir), "CDUP", "PWD"}, neu, fehler)) {
        ShowFTPFehler(QStringLiteral("Verzeichnis wechseln: ") + FUpDir, fehler);
        return false;
    }
    FCurrentDir = neu;
    return true;
}

bool tFTPConnection::RDirExist(const QString& Dir)
{
    if (Dir.isEmpty() || !sichererOrdner(Dir))
        return false;
    if (FProt == 0) {
        if (!ftp_)
            return false;
        const QByteArray pfad = nameBytes(absolut(Dir));
        return ohneSteuerzeichen(pfad) && ftp_->befehle({"CWD " + pfad}).ok();
    }
    if (FProt == 1 && Dir.contains(QLatin1Char('/'))) {
        // A path (the server root "/", an absolute folder, one ending in "/"): its
        // attributes say whether it is a folder; the listing below knows only names.
        if (!RConnected())
            return false;
        bool ordner = false;
        return sftp_->istOrdner(nameBytes(ordnerPfad(Dir)), ordner).ok && ordner;
    }
    if (FProt == 1) {
        QStringList liste;
        if (!SFTPClientGetDirList(QStringLiteral("*.*"), liste, false, true))
            return false;
        for (const QString& line : std::as_const(liste))
            if (SameTextAnyCase(ListLineField1(line).trimmed(), Dir.trimmed()))
                return true;
    }
    return false;
}

bool tFTPConnection::RDirMake(const QString& Dir)
{
    if (Dir.isEmpty()) {
        LogFTPAktion(QStringLiteral("Verzeichnis anlegen: Kein Verzeichnis angegeben"), true, true);
        return false;
    }
    if (RDirExist(Dir)) {
        LogFTPAktion(QStringLiteral("Verzeichnis anlegen: ") + QuotedStr(Dir) + QStringLiteral(" existiert bereits"), true,
                     true);
        return false;
    }
    const QString aktion = QStringLiteral("Verzeichnis anlegen: ") + Dir;
    if (!pruefeName(namensTeil(Dir), aktion))
        return false;
    const QByteArray pfad = nameBytes(absolut(Dir));
    return serverBefehl(aktion, {"MKD " + pfad}, [&](SshSftp& s) { return s.ordnerAnlegen(pfad); });
}

} // namespace wlq
