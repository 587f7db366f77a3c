// The connection object's transfers: download, upload (with the removal of what broken
// uploads left), file dates, delete and rename.
#include "exchange/ftpcon.h"

#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "exchange/curlftp.h"
#include "exchange/netzlauf.h"
#include "exchange/serverreplies.h"
#include "exchange/servernamen.h"
#include "exchange/speicherplatz.h"
#include "exchange/sshsftp.h"
#include "shared/atomicfile.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTimeZone>

#include <curl/curl.h>

#include <optional>

namespace wlq {

namespace {

FtpFehler mehrAlsAngekuendigt(qint64 grenze)
{
    return FtpFehler{QStringLiteral("Der Server sendet mehr als die angekündigten %1 Bytes - die Übertragung wurde "
                                    "abgebrochen")
                         .arg(grenze)};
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
    const QByteArray praefix = ListenPraefix(nameBytes(ordner));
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
    const QString name = PfadNamensTeil(QFN);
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
    const QString name = PfadNamensTeil(ZFN);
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
                const QByteArray praefix = ListenPraefix(nameBytes(FCurrentDir));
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
            // No dialog for a failed append (the server protocol's line), but in a gathered
            // run it is an error like every other: the run does not end in a success text.
            if (!Abgebrochen())
                sammle(aktion + QStringLiteral(": ") + fehler.message);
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
    const QString ziel = GetRemoteDateiname(PfadNamensTeil(FName));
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
    ++rahmen_;
    const bool ok = arbeit();
    --rahmen_;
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
    const QString name = PfadNamensTeil(FN);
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
    const QString von = PfadNamensTeil(QFN);
    const QString nach = PfadNamensTeil(ZFN);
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

} // namespace wlq
