// The connection object's folders: change, up, exists, make.
#include "exchange/ftpcon.h"

#include "exchange/curlftp.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/servernamen.h"
#include "exchange/sshsftp.h"
#include "shared/textutils.h"

#include <curl/curl.h>

namespace wlq {

// Sends the commands as one batch and takes the new folder from the PWD reply, so the result is
// the server's own spelling of the path. A failed batch becomes the curl error, and a missing or
// unusable PWD answer becomes a weird-server-reply error with the detail "PWD".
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
            // Only the reply's last line is parsed, and only a path without control characters is
            // taken.
            if (const auto dir = ParsePwdReply(a.zeilen.last().toStdString())) {
                const QByteArray bytes = QByteArray::fromStdString(*dir);
                if (OhneSteuerzeichen(bytes)) {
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
    // An empty Dir means "stay here": it succeeds without touching FUpDir.
    if (Dir.isEmpty())
        return true;
    if (!RConnected() || !RDirExist(Dir))
        return false;
    // Only one level back is remembered, and a second change overwrites it. imOrdner relies on
    // this when it calls RDirUpChange after its work.
    FUpDir = FCurrentDir;
    // On SFTP the folder lives only in FCurrentDir, and no server command is sent.
    if (FProt == 1) {
        FCurrentDir = ordnerPfad(Dir);
        return true;
    }
    QString neu;
    FtpFehler fehler;
    if (!wechsleFtp({"CWD " + nameBytes(absolut(Dir)), "PWD"}, neu, fehler)) {
        ShowFTPFehler(QStringLiteral("Verzeichnis wechseln: ") + Dir, fehler);
        // RDirExist already moved the server by its CWD, but FCurrentDir goes back to the old
        // value.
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
    // The first CWD puts the server back on FCurrentDir before CDUP, because RDirExist's CWD
    // probes may have moved it elsewhere.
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
        // On FTP, the folder exists if a CWD into it succeeds, so this test changes the server's
        // working folder.
        return OhneSteuerzeichen(pfad) && ftp_->befehle({"CWD " + pfad}).ok();
    }
    if (FProt == 1 && Dir.contains(QLatin1Char('/'))) {
        // A path (the server root "/", an absolute folder, one ending in "/"): its
        // attributes say whether it is a folder; the listing below knows only names.
        if (!RConnected())
            return false;
        bool ordner = false;
        // The check succeeds only if the attribute query works and its flag says folder.
        return sftp_->istOrdner(nameBytes(ordnerPfad(Dir)), ordner).ok && ordner;
    }
    if (FProt == 1) {
        QStringList liste;
        // A plain name is looked up in the current folder's listing, compared trimmed and in any
        // case. Any other FProt ends false.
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
    // An existing folder counts as a failure, logged as an error in the protocol, without a
    // dialog.
    if (RDirExist(Dir)) {
        LogFTPAktion(QStringLiteral("Verzeichnis anlegen: ") + QuotedStr(Dir) + QStringLiteral(" existiert bereits"), true,
                     true);
        return false;
    }
    const QString aktion = QStringLiteral("Verzeichnis anlegen: ") + Dir;
    // Only the last path part is checked as a name.
    if (!pruefeName(PfadNamensTeil(Dir), aktion))
        return false;
    const QByteArray pfad = nameBytes(absolut(Dir));
    // FTP sends MKD and SFTP calls ordnerAnlegen; serverBefehl logs a success or shows the error.
    return serverBefehl(aktion, {"MKD " + pfad}, [&](SshSftp& s) { return s.ordnerAnlegen(pfad); });
}

} // namespace wlq
