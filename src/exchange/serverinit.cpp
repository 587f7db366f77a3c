#include "exchange/serverinit.h"

#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/lernabschnittladen.h"
#include "exchange/serverdownload.h"
#include "exchange/serverfenster.h"
#include "exchange/serverprotokoll.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace wlq {

namespace {

const QString kCr = QStringLiteral("\r");
constexpr int kLaeuft = 0, kOk = 1, kFehler = 2;

QString inHochkommas(const QString& s)
{
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Step 6: the teacher's public key goes to "key" when the server has none; a key pair made
// at this start while the server holds one already is a conflict the school must resolve.
// True when the server holds the teacher's key afterwards; `hochgeladen` when it was sent now.
bool pruefeBenutzerSchluessel(tFTPConnection& con, const ServerFenster& f, QString& text, bool& hochgeladen)
{
    const QString pkr = GetPublicKeyDatei();
    const QString name = QFileInfo(pkr).fileName();
    QString datum;
    const bool aufServer = con.RFileExist(QStringLiteral("key"), name, datum, true);
    bool* erzeugt = f.SchluesselPaarErzeugt;
    if (aufServer && erzeugt && *erzeugt) {
        ShowTaskMessageDlg(
            QStringLiteral("Schlüsselpaar - Konflikt"),
            QStringLiteral("Beim Programmstart wurde ein Schlüsselpaar erzeugt!Ein öffentlicher Schlüssel für diesen "
                           "Benutzer ist bereits auf dem Notenserver vorhanden!"),
            QStringLiteral("Lassen Sie zunächst diesen öffentlichen Schlüssel durch die Systembetreuung vom "
                           "Notenserver löschen,\r\roder kopieren Sie das zugehörige zuvor erzeugte Schlüsselpaar:\r")
                + inHochkommas(name) + QStringLiteral(" und ") + inHochkommas(QFileInfo(GetSecretKeyDatei()).fileName())
                + QStringLiteral(" nach:") + kCr + inHochkommas(WLQDat.KeyPath),
            mtError, mbOK);
    }
    if (!aufServer && QFileInfo::exists(pkr)
        && con.RFileUpload(1, 0, QStringLiteral("key"), pkr, name, false, true)) {
        text = QStringLiteral("Upload des öffentlichen Schlüssels des Benutzers");
        hochgeladen = true;
        if (erzeugt)
            *erzeugt = false;
    }
    return con.RFileExist(QStringLiteral("key"), name, datum, true);
}

} // namespace

bool LadeSchulSchluessel(tFTPConnection& con)
{
    const QString ziel = WLQDat.PubKeySchuleFN;
    const QString name = QFileInfo(ziel).fileName();
    QString datum;
    if (!con.RFileExistNewer(QString(), ziel, datum, true, false))
        return false;
    // The server's key is read beside the program's first: whoever answers as the server
    // must not decide unseen for whom the grade files are encrypted from now on.
    const QString neu = ziel + QStringLiteral(".neu");
    QFile::remove(neu);
    if (!con.RFileDownload(1, QString(), name, neu, false, false, true))
        return false;
    QString fehler;
    const QString fpNeu = pgp::keyFingerprint(neu, &fehler);
    if (fpNeu.isEmpty()) {
        QFile::remove(neu);
        WriteProtokoll(QStringLiteral("Schlüssel der Schule vom Notenserver nicht lesbar: ") + fehler);
        ShowTaskMessageDlg(QStringLiteral("Öffentlicher Schlüssel der Schule"),
                           QStringLiteral("Der Schlüssel der Schule auf dem Notenserver ist nicht lesbar."),
                           QStringLiteral("Der bisherige Schlüssel bleibt in Gebrauch."), mtError, mbOK);
        return false;
    }
    const QString fpAlt = QFileInfo::exists(ziel) ? pgp::keyFingerprint(ziel) : QString();
    if (!fpAlt.isEmpty() && fpAlt != fpNeu) {
        const bool ja = ShowTaskMessageDlg(
                            QStringLiteral("Öffentlicher Schlüssel der Schule"),
                            QStringLiteral("Der Notenserver bietet einen ANDEREN Schlüssel der Schule an!"),
                            QStringLiteral("bisheriger Schlüssel:\r  ") + fpAlt
                                + QStringLiteral("\rSchlüssel auf dem Notenserver:\r  ") + fpNeu
                                + QStringLiteral("\r\rAlle weiteren Uploads werden für diesen Schlüssel verschlüsselt.\r"
                                                 "Übernehmen Sie ihn nur, wenn die Schule den Wechsel bestätigt hat.\r\r"
                                                 "Neuen Schlüssel übernehmen?"),
                            mtWarning, mbYes | mbNo, 0, mrNo)
                        == mrYes;
        WriteProtokoll((ja ? QStringLiteral("Neuer Schlüssel der Schule übernommen: ")
                           : QStringLiteral("Neuer Schlüssel der Schule abgelehnt: "))
                       + fpNeu + QStringLiteral(" (bisher ") + fpAlt + QLatin1Char(')'));
        if (!ja) {
            QFile::remove(neu);
            return false;
        }
    } else if (fpAlt.isEmpty()) {
        WriteProtokoll(QStringLiteral("Schlüssel der Schule vom Notenserver übernommen: ") + fpNeu);
    }
    if (!MoveFileChecked(neu, ziel)) {
        QFile::remove(neu);
        return false;
    }
    return true;
}

void Action_NotenServerConnectExecute(tFTPConnection& con, const ServerFenster& f)
{
    if (VerarbeitungAktiv)
        return;
    const ServerSchritte schritt{f};
    if (f.setActionsEnabled)
        f.setActionsEnabled(false);
    con.RDisConnect(false);
    schritt.zeigen(8, kInitTitel);
    const QString kuerzel = WLQDat.Lehrer.Kuerzel;
    // The teacher cancelled (Escape, the step window's close box): the step says so, the run
    // ends there without a further message.
    auto abgebrochen = [&](int n, const QString& text) {
        if (!con.Abgebrochen())
            return false;
        schritt(n, text + QStringLiteral(" - abgebrochen"), kFehler);
        WriteProtokoll(QStringLiteral("Initialisierung abgebrochen: ") + text);
        return true;
    };

    // 1
    QString text = QStringLiteral("Setze Verbingungsdaten");
    schritt(1, text, kLaeuft);
    schritt(1, text, con.RConnectionSetup(WLQDat.FTPVD) ? kOk : kFehler);

    // 2
    text = QStringLiteral("Verbinde mit Notenserver");
    schritt(2, text, kLaeuft);
    bool weiter = con.RConnect(false);
    if (!weiter && (con.ZertifikatAbgelehnt() || abgebrochen(2, text))) {
        // The teacher declined the server's certificate or cancelled: the run ends without a
        // message.
    } else if (!weiter) {
        ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau Notenserver"),
                           QStringLiteral("Zugriff auf Notenserver NICHT erfolgreich"),
                           QStringLiteral("Download / Upload von Dateien nicht möglich!"), mtError, mbOK);
    } else if (f.zertifikatPruefen && !f.zertifikatPruefen(con)) {
        weiter = false;
    } else {
        schritt(2, text, kOk);
        WriteServerProtokoll(con, QStringLiteral("Anmeldung am Notenserver"), true);
        if (f.updateStatusBar)
            f.updateStatusBar();
    }

    bool aktuelleGeladen = false;
    if (weiter) {
        // 3
        text = QStringLiteral("Lese Lernabschnittsdaten vom Notenserver");
        schritt(3, text, kLaeuft);
        if (!LoadLernabschnittsdaten(&con, WLQDat, true, false, f.notendateiSchliessenAktion)) {
            if (!abgebrochen(3, text)) {
                // Nothing was exchanged: said in the step window and the action log, no
                // success message, and the first-run work is left for the next start.
                const QString grund = con.LetzteServerNachricht.trimmed();
                schritt(3,
                        text + QStringLiteral(" - fehlgeschlagen")
                            + (grund.isEmpty() ? QString() : QStringLiteral(": ") + grund),
                        kFehler);
                WriteProtokoll(QStringLiteral("Initialisierung abgebrochen: Lese Lernabschnittsdaten vom Notenserver"));
            }
        } else [&] {
            schritt(3, text, kOk);

            // 4
            text = QStringLiteral("Überprüfe Notendatei(en)");
            schritt(4, text, kLaeuft);
            int anzahl = 0, geladen = 0;
            QString liste;
            DownloadNotendateien(con, kuerzel, anzahl, liste, geladen);
            if (abgebrochen(4, text))
                return;
            text = anzahl == 0 ? QStringLiteral("Keine Notendatei(en) auf Notenserver")
                               : QStringLiteral("Download: %1 von %2 Notendateien").arg(geladen).arg(anzahl);
            if (geladen > 0 && !WLQDat.NotenDateiFN.isEmpty())
                aktuelleGeladen = liste.split(QLatin1Char(',')).contains(QFileInfo(WLQDat.NotenDateiFN).fileName(),
                                                                         Qt::CaseInsensitive);
            schritt(4, text, kOk);
            if (anzahl == 0)
                ShowTaskMessageDlg(QStringLiteral("Notendatei(en)"),
                                   QStringLiteral("Es konnten keine zuteffenden Kaltor-Notendateien auf dem Notenserver "
                                                  "gefunden werden!"),
                                   QStringLiteral("Lehrkraftkennung: ") + kuerzel + kCr + QStringLiteral("Schuljahr: ")
                                       + QString::number(WLQDat.LAPara.SchulJahr) + kCr
                                       + QStringLiteral("Lernabschnitt: ") + QString::number(WLQDat.LAPara.Abschnitt),
                                   mtError, mbOK);

            // 5
            text = QStringLiteral("Überprüfe öffentlichen Schlüssel der Schule");
            schritt(5, text, kLaeuft);
            const bool schulSchluessel = LadeSchulSchluessel(con);
            if (abgebrochen(5, text))
                return;
            if (schulSchluessel)
                text = QStringLiteral("Download des öffentlichen Schlüssels der Schule");
            schritt(5, text, QFileInfo::exists(WLQDat.PubKeySchuleFN) ? kOk : kFehler);

            // 6
            text = QStringLiteral("Überprüfe öffentlichen Schlüssel des Benutzers");
            schritt(6, text, kLaeuft);
            bool benutzerSchluessel = false;
            const bool benutzerOk = pruefeBenutzerSchluessel(con, f, text, benutzerSchluessel);
            if (abgebrochen(6, text))
                return;
            schritt(6, text, benutzerOk ? kOk : kFehler);

            // 7
            text = QStringLiteral("Überprüfe Klassenübersichtsdatei(en)");
            schritt(7, text, kLaeuft);
            const bool uebersichten = DownloadKlassenUebersichten(con, kuerzel);
            if (abgebrochen(7, text))
                return;
            if (uebersichten)
                text = QStringLiteral("Download Klassenübersichtsdatei(en)");
            schritt(7, text, kOk);

            // 8
            text = QStringLiteral("Überprüfe sonstige Dateien");
            schritt(8, text, kLaeuft);
            con.RDirList(QString(), QStringLiteral("*.*"), true, false);
            QString datum;
            for (int jg = WLQDat.KompFN.Low; jg <= WLQDat.KompFN.High; ++jg)
                if (con.RFileExistNewer(QString(), WLQDat.KompFN[jg], datum, false, true))
                    DownloadKompetenzDatei(con, WLQDat.KompFN[jg], jg);
            if (con.RFileExistNewer(QString(), WLQDat.ASVBemFN, datum, false, true))
                DownloadASVBemDatei(con, WLQDat.ASVBemFN);
            if (abgebrochen(8, text))
                return;
            schritt(8, text, kOk);

            if (f.NeuInst && *f.NeuInst) {
                *f.NeuInst = false;
                if (schulSchluessel && benutzerSchluessel && !aktuelleGeladen)
                    ShowTaskMessageDlg(QStringLiteral("Programminitialisierung"),
                                       QStringLiteral("Die Schlüssel wurden ausgetauscht."),
                                       QStringLiteral("Die Schule kann Ihnen nun verschlüsselte Notendateien "
                                                      "bereitstellen."),
                                       mtInformation, mbOK);
            } else {
                ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau Notenserver"),
                                   QStringLiteral("Zugriff auf Notenserver erfolgreich"),
                                   QStringLiteral("Daten wurden erfolgreich ausgetauscht!"), mtInformation, mbOK);
            }
        }();
    }

    schritt.schliessen();
    con.RDisConnect(false);
    if (f.setActionsEnabled)
        f.setActionsEnabled(true);
    QCoreApplication::processEvents();

    if (WLQDat.NotenDateiFN.isEmpty() && HasNotendateien(false)) {
        if (SelectNotendatei(WLQDat.NotenDateiFN, false) && f.notendateiOeffnen)
            f.notendateiOeffnen(WLQDat.NotenDateiFN);
    }
    if (aktuelleGeladen && f.notendateiOeffnen)
        f.notendateiOeffnen(WLQDat.NotenDateiFN);
    if (f.klassenUebersichtZeigen)
        f.klassenUebersichtZeigen(HasKlassenUebersichten(kuerzel));
    if (f.updateStatusBar)
        f.updateStatusBar();
}

} // namespace wlq
