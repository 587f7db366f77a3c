// The connection object's reports: action lines, the log window, error dialogs and the
// gathering of a run's errors.
#include "exchange/ftpcon.h"

#include "core/log/actionlog.h"
#include "core/log/logsink.h"
#include "core/services/dialogs.h"
#include "exchange/ftputils.h"
#include "exchange/serverreplies.h"
#include "exchange/sshsftp.h"

#include <QLoggingCategory>

#include <curl/curl.h>

namespace wlq {

Q_LOGGING_CATEGORY(lcExchange, "wlq.exchange", QtInfoMsg)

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
    if (r.art == SshFehlerArt::VerbindungGeschlossen && r.sftpStatus < 0 && !r.abgebrochen) {
        LetzteServerNachricht = QStringLiteral("Verbindung wurde vom Server geschlossen");
        serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
    } else if (r.sftpStatus > 0) {
        // The server refused the request: its answer is the last server message (as an FTP
        // server's reply line is), in its own words where it gave some.
        QString worte = r.detail;
        if (worte.startsWith(QLatin1String("SFTP server: ")))
            worte = worte.mid(13);
        worte = worte.trimmed();
        LetzteServerNachricht = QStringLiteral("SFTP-Status %1: ").arg(r.sftpStatus)
            + (worte.isEmpty() ? SftpStatusText(r.sftpStatus) : worte);
        serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
        return FtpFehler{r.fehler};
    }
    return FtpFehler{r.detail.isEmpty() ? r.fehler : r.fehler + QStringLiteral(" (") + r.detail + QLatin1Char(')')};
}

void tFTPConnection::sftpEreignisFehler(int code)
{
    LetzteServerNachricht = QStringLiteral("Fehler: (Fehlercode: %1): ").arg(code) + GetSSHErrorText(code);
    serverZeile(QStringLiteral("SFTP: <<<") + LetzteServerNachricht);
}

} // namespace wlq
