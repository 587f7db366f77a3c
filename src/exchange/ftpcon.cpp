// The connection object: set-up, connecting with the pin checks, queries, names and paths.
// Its reports, listings, transfers and folders are in ftpcon_meldungen.cpp, ftpcon_liste.cpp,
// ftpcon_transfer.cpp and ftpcon_ordner.cpp beside it.
#include "exchange/ftpcon.h"

#include "core/log/logsink.h"
#include "core/services/dialogs.h"
#include "exchange/curlftp.h"
#include "exchange/ftputils.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/servernamen.h"
#include "exchange/sshsftp.h"
#include "exchange/zertifikatfelder.h"
#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QFileInfo>

#include <curl/curl.h>

#include <algorithm>

namespace wlq {

namespace {

// Host-key algorithms offered one kind at a time when a fingerprint is stored: a school's
// stored fingerprint is most likely of its RSA key, while libssh would prefer Ed25519.
const QByteArray kRsa = "rsa-sha2-512,rsa-sha2-256,ssh-rsa";
const QByteArray kEcdsa = "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521";
const QByteArray kEd25519 = "ssh-ed25519";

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
    FCurrentDir = OhneSteuerzeichen(ftp_->startOrdner()) ? nameText(ftp_->startOrdner()) : QStringLiteral("/");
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
    // What the server sent since the last operation: an SFTP channel it closed meanwhile
    // (its SFTP process ended) shows now, before a request goes into it.
    if (FProt == 1 && sftp_)
        sftp_->pruefen();
    if (RConnected())
        return true;
    // A connection that broke under this action: made anew once. Broken a second time, or
    // not to be made again, it stays lost for the rest of the action: every further
    // operation fails at once, and the loss is told once.
    const bool abgerissen = (FProt == 0 && ftp_ && !ftp_->selbstBeendet()) || (FProt == 1 && sftp_);
    if (abgerissen)
        verbindungAbgerissen();
    if (verloren_ || (abgerissen && wiederverbunden_)) {
        schliessen();
        verloren_ = true;
        meldeVerloren();
        return false;
    }
    if (abgerissen) {
        wiederverbunden_ = true;
        LogFTPAktion(QStringLiteral("Verbindung zum Server verloren - sie wird neu aufgebaut"), false, true);
    }
    const QString ordner = FCurrentDir;
    const QString oben = FUpDir;
    schliessen();
    zertifikatAbgelehnt_ = false;
    bool ok = false;
    if (FProt == 0)
        ok = connectFtp(CheckFingerPrint);
    else if (FProt == 1)
        ok = connectSftp();
    if (!ok) {
        // The failed connection told the teacher why (its one message for this loss).
        if (abgerissen && !Abgebrochen())
            verloren_ = verlorenGemeldet_ = true;
        return false;
    }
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
            if (abgerissen)
                verloren_ = verlorenGemeldet_ = true;
            return false;
        }
    }
    // Inside an operation's frame (a look-up while a transfer stands in its folder) the
    // operation goes on in its folder; a new operation starts in the start folder.
    if (abgerissen && rahmen_ > 0) {
        FCurrentDir = ordner;
        FUpDir = oben;
    }
    return true;
}

void tFTPConnection::verbindungAbgerissen()
{
    const QString text = FProt == 1 ? QStringLiteral("Verbindung wurde vom Server geschlossen")
                                    : QStringLiteral("FTP-Fehler: (Fehlercode: 114689) ") + GetFTPSErrorText(114689);
    if (LetzteServerNachricht == text)
        return;
    LetzteServerNachricht = text;
    serverZeile((FProt == 1 ? QStringLiteral("SFTP: <<<") : QStringLiteral("FTP: <<<")) + text);
}

void tFTPConnection::meldeVerloren()
{
    const QString text = QStringLiteral("Verbindung zum Server verloren");
    LogFTPAktion(text, true, true);
    // Counted for every operation of a gathered run (each step it ends is a failed one);
    // shown as a dialog once.
    if (sammle(text) || verlorenGemeldet_)
        return;
    verlorenGemeldet_ = true;
    ShowTaskMessageDlg(QStringLiteral("Fehler"), text,
                       QStringLiteral("Fehlermeldung:\rDie Verbindung zum Server ist abgerissen und konnte nicht wieder "
                                      "aufgebaut werden. Die weiteren Schritte wurden nicht ausgeführt - bitte versuchen "
                                      "Sie es später noch einmal.\r\r")
                           + LetzteServerNachricht,
                       mtError, mbOK);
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
    // A cancelled connection is over (its sockets were shut): the next action starts afresh,
    // not as one whose connection broke.
    if (Abgebrochen())
        schliessen();
    *abbruch_ = false;
    wiederverbunden_ = verloren_ = verlorenGemeldet_ = false;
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
    ShowFTPFehler(aktion, FtpFehler{QStringLiteral("Unzulässiger Dateiname ") + QuotedStr(SichtbarerName(name))
                                    + QStringLiteral(" (Pfadangabe oder Steuerzeichen)")});
    return false;
}

} // namespace wlq
