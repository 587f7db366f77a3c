// The connection test ("Verbindungstest") of the connection object: what the account on the
// grade server may do, step by step in the step window.
//
// The test leaves on the server only the folders it had to create and "test.dat" in the
// start folder (the download probe fetches it back); locally the test file is deleted
// after a successful download probe.
#include "exchange/verbindungstest.h"

#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/serverfenster.h"
#include "exchange/serverinit.h"
#include "shared/fileutils.h"

#include <QFile>
#include <QLoggingCategory>

#include <exception>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcVerbindungstest, "wlq.exchange")

constexpr int kLaeuft = 0, kOk = 1, kFehler = 2, kWarnung = 3;
const QString kTestDatei = QStringLiteral("test.dat");

QString inHochkommas(const QString& s)
{
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The local test file with its single line; false when it cannot be made.
bool testDateiAnlegen(const QString& datei)
{
    if (QFile::exists(datei))
        return true;
    try {
        AppendTextFiles(datei, QString(), QString(), QStringLiteral("Uploadtest"));
    } catch (const std::exception& e) {
        qCWarning(lcVerbindungstest) << datei << e.what();
        return false;
    }
    return QFile::exists(datei);
}

} // namespace

bool tFTPConnection::RCanDirList()
{
    QStringList liste;
    return imOrdner(QString(), [&] {
        if (FProt == 0)
            return listeFtp(liste, QString(), true, true);
        return SFTPClientGetDirList(QStringLiteral("*.*"), liste, true, true);
    });
}

bool tFTPConnection::RCanFileUpload(const QString& LFN, const QString& RFN, const QString& Dir, int TM, bool Del)
{
    const bool ok = RFileUpload(0, TM, Dir, LFN, RFN, false, false);
    if (ok && Del)
        RFileDelete(Dir, RFN);
    return ok;
}

bool tFTPConnection::RCanFileDownload(const QString& LFN, const QString& RFN, const QString& Dir, bool Del)
{
    const bool ok = RFileDownload(0, Dir, RFN, LFN, false, false, false);
    if (ok && Del)
        QFile::remove(LFN);
    return ok;
}

bool tFTPConnection::RCanSetFileDate() const
{
    if (FProt == 1)
        return true;
    return FProt == 0 && ServerKannMFMT();
}

bool tFTPConnection::CheckFTPVerbindung(tFTPVD& FTPVD, const QString& TDFN, bool ZeigeErgebnis, const ServerFenster& fenster)
{
    const ServerSchritte schritt{fenster};
    RDisConnect(true);
    schritt.zeigen(11, kInitTitel);
    int n = 0;

    // 1: the connection data; the test goes on either way.
    QString text = QStringLiteral("Setze Verbindungsdaten");
    schritt(++n, text, kLaeuft);
    schritt(n, text, RConnectionSetup(FTPVD) ? kOk : kFehler);

    // 2: connect with the fingerprint check.
    text = QStringLiteral("Verbinde mit Notenserver");
    schritt(++n, text, kLaeuft);
    bool ergebnis = RConnect(true);
    if (ergebnis)
        GetFTPVDCert(FTPVD);
    schritt(n, text, ergebnis ? kOk : kFehler);

    auto angebot = [&](const QString& was) {
        const bool mfmt = was == QStringLiteral("MFMT-Unterstützung");
        QString stext = (mfmt ? QStringLiteral("Prüfe Angebot FTP-Server: ") : QStringLiteral("Prüfe Benutzerrecht: "))
                      + inHochkommas(was);
        schritt(++n, stext, kLaeuft);
        bool ok = false;
        if (was == QStringLiteral("Verzeichnisse lesen")) {
            ok = RCanDirList();
        } else if (was == QStringLiteral("Datei-Upload")) {
            ok = testDateiAnlegen(TDFN);
            for (const QString& dir : {QString(), QStringLiteral("key"), QStringLiteral("sicherung"),
                                       QStringLiteral("upload"), QStringLiteral("download")}) {
                if (!ok)
                    break;
                ok = RCanFileUpload(TDFN, kTestDatei, dir, 0, true);
            }
        } else if (was == QStringLiteral("Datei-Download")) {
            ok = testDateiAnlegen(TDFN) && RCanFileUpload(TDFN, kTestDatei, QString(), 0, false)
              && RCanFileDownload(TDFN, kTestDatei, QString(), true);
        } else if (mfmt) {
            ok = RCanSetFileDate();
            if (!ok) {
                schritt(n, QStringLiteral("MFMT-Unterstützung durch den Server: Nein"), kWarnung);
                return false;
            }
        }
        schritt(n, stext, ok ? kOk : kFehler);
        return ok;
    };
    auto verzeichnis = [&](const QString& dir) {
        const QString vtext = QStringLiteral("Prüfe FTP-Verzeichnis: ") + inHochkommas(dir);
        schritt(++n, vtext, kLaeuft);
        const bool ok = RDirExist(dir) || RDirMake(dir);
        schritt(n, vtext, ok ? kOk : kFehler);
        return ok;
    };

    if (ergebnis) {
        ergebnis = angebot(QStringLiteral("Verzeichnisse lesen"));
        for (const QString& dir : {QStringLiteral("upload"), QStringLiteral("download"), QStringLiteral("key"),
                                   QStringLiteral("sicherung"), QStringLiteral("prot")})
            ergebnis = ergebnis && verzeichnis(dir);
        ergebnis = ergebnis && angebot(QStringLiteral("Datei-Upload"));
        ergebnis = ergebnis && angebot(QStringLiteral("Datei-Download"));
        if (ergebnis)
            angebot(QStringLiteral("MFMT-Unterstützung")); // a warning at most
    }

    // A cancelled test has no result to show.
    if (ZeigeErgebnis && !Abgebrochen()) {
        if (ergebnis)
            ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau Notenserver"),
                               QStringLiteral("Zugriff auf Notenserver erfolgreich!"),
                               QStringLiteral("Alle Verbindungstests wurden erfolgreich durchlaufen."), mtInformation, mbOK);
        else
            ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau Notenserver"),
                               QStringLiteral("Zugriff auf Notenserver NICHT erfolgreich!"),
                               QStringLiteral("Bitte konfigurieren Sie zunächst die Verbindungsdaten.\r"
                                              "Stellen Sie sicher, dass der FTP-Benutzer ausreichende Rechte hat!"),
                               mtError, mbOK);
    }
    RDisConnect(true);
    // The local test file goes whatever the outcome (a test that went through has removed
    // it already): a failed or cancelled one leaves nothing behind in the temporary folder.
    QFile::remove(TDFN);
    schritt.schliessen();
    return ergebnis;
}

void Action_VerbindungstestExecute(tFTPConnection& con, const ServerFenster& fenster)
{
    if (VerarbeitungAktiv)
        return;
    if (con.RConnect(false)) {
        if (fenster.zertifikatPruefen && !fenster.zertifikatPruefen(con)) {
            con.RDisConnect(false);
            return;
        }
    } else if (con.ZertifikatAbgelehnt()) {
        return;
    }
    con.CheckFTPVerbindung(WLQDat.FTPVD, WLQDat.TempPath + WLQDat.Lehrer.Kuerzel + QStringLiteral("_test.dat"), true,
                           fenster);
}

} // namespace wlq
