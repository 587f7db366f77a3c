/*
 * Runs the whole exchange with the grade server as one action of eight steps, and fetches the
 * school's public key only after comparing fingerprints. Action_NotenServerConnectExecute switches
 * the actions off, drops any earlier connection and drives each step through three lambdas:
 * beginne records the connection's error count, beende compares it afterwards and collects the
 * names of failed steps, and abgebrochen turns a cancel into a red step. Steps 4 to 8 run inside a
 * lambda that is called at once, so a cancel can return from it and still reach the closing
 * message, the disconnect and the switching on again. After the run it may open a grade file and
 * refreshes the ribbon and status bar.
 */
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

#include <optional>

namespace wlq {

namespace {

const QString kCr = QStringLiteral("\r");
// Step-window states as ServerFenster::schritt takes them; every step of this run ends in done or
// failed, never in a warning.
constexpr int kLaeuft = 0, kOk = 1, kFehler = 2;

// Quotes a name for dialog text, e.g. schule.pkr becomes 'schule.pkr'.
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
    // The teacher's key is looked for in the server folder "key" under the local file's name only.
    const bool aufServer = con.RFileExist(QStringLiteral("key"), name, datum, true);
    bool* erzeugt = f.SchluesselPaarErzeugt;
    // The conflict dialog does not end the step: because the server holds a key, the upload below
    // is skipped and the result rests on the second check.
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
    // Upload only when the server has no key and one exists here; clearing SchluesselPaarErzeugt
    // afterwards keeps a later run from reporting the conflict.
    if (!aufServer && QFileInfo::exists(pkr)
        && con.RFileUpload(1, 0, QStringLiteral("key"), pkr, name, false, true)) {
        text = QStringLiteral("Upload des öffentlichen Schlüssels des Benutzers");
        hochgeladen = true;
        if (erzeugt)
            *erzeugt = false;
    }
    // The server is asked again, so the result reports what it holds and not only that the upload
    // call returned true.
    return con.RFileExist(QStringLiteral("key"), name, datum, true);
}

} // namespace

bool LadeSchulSchluessel(tFTPConnection& con)
{
    const QString ziel = WLQDat.PubKeySchuleFN;
    const QString name = QFileInfo(ziel).fileName();
    QString datum;
    // No newer key on the server (or the check failed): nothing is taken, and step 5 then judges
    // only by whether a local key exists.
    if (!con.RFileExistNewer(QString(), ziel, datum, true, false))
        return false;
    // The server's key is read beside the program's first: whoever answers as the server
    // must not decide unseen for whom the grade files are encrypted from now on.
    const QString neu = ziel + QStringLiteral(".neu");
    // A leftover ".neu" from an earlier run is removed so it cannot be taken for this download.
    QFile::remove(neu);
    // The download goes beside the key, not over it: every failure from here on leaves the key in
    // use untouched.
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
    // fpAlt is empty when there is no local key or it cannot be read; the server's key is then
    // taken without asking and only logged.
    const QString fpAlt = QFileInfo::exists(ziel) ? pgp::keyFingerprint(ziel) : QString();
    // The question defaults to "Nein", and both answers are logged with both fingerprints.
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
    // When the move fails, the downloaded copy is removed and the old key stays.
    if (!MoveFileChecked(neu, ziel)) {
        QFile::remove(neu);
        return false;
    }
    return true;
}

void Action_NotenServerConnectExecute(tFTPConnection& con, const ServerFenster& f)
{
    // While other processing runs the action does nothing, not even switching the actions off.
    if (VerarbeitungAktiv)
        return;
    const ServerSchritte schritt{f};
    if (f.setActionsEnabled)
        f.setActionsEnabled(false);
    // Any earlier connection is dropped so the run starts from the connection data.
    con.RDisConnect(false);
    schritt.zeigen(8, kInitTitel);
    const QString kuerzel = WLQDat.Lehrer.Kuerzel;
    // The errors of the run's operations are gathered (no dialog for each of fifty files);
    // a step in which one was reported, or whose own outcome is wrong, ends in red, and the
    // run then ends in one message that names those steps and the errors.
    std::optional<FehlerSammlung> sammlung(std::in_place, con);
    QStringList fehlgeschlagen;
    int fehlerBeiBeginn = 0;
    auto beginne = [&](int n, const QString& text) {
        fehlerBeiBeginn = con.FehlerZahl();
        schritt(n, text, kLaeuft);
    };
    // `titel`: the step as the message names it; `text`: what the step window shows.
    auto beende = [&](int n, const QString& titel, const QString& text, bool ok) {
        // A step turns red even when its own outcome is true if any error was gathered during it,
        // e.g. the count was 3 at beginne and 4 now.
        ok = ok && con.FehlerZahl() == fehlerBeiBeginn;
        schritt(n, text, ok ? kOk : kFehler);
        if (!ok)
            fehlgeschlagen << QStringLiteral("  %1 ").arg(n) + titel;
        return ok;
    };
    // The teacher cancelled (Escape, the step window's close box): the step says so, the run
    // ends there without a further message.
    bool abbruch = false;
    // Returns false when nothing was cancelled, so callers can chain it in conditions.
    auto abgebrochen = [&](int n, const QString& text) {
        if (!con.Abgebrochen())
            return false;
        abbruch = true;
        schritt(n, text + QStringLiteral(" - abgebrochen"), kFehler);
        WriteProtokoll(QStringLiteral("Initialisierung abgebrochen: ") + text);
        return true;
    };

    // 1
    QString text = QStringLiteral("Setze Verbingungsdaten");
    beginne(1, text);
    // A failed step 1 does not stop the run; step 2 still tries to connect.
    beende(1, text, text, con.RConnectionSetup(WLQDat.FTPVD));

    // 2
    text = QStringLiteral("Verbinde mit Notenserver");
    beginne(2, text);
    bool weiter = con.RConnect(false);
    // verbunden keeps whether the connection came up, even when weiter is cleared later; it picks
    // the wording of the failure message.
    bool verbunden = weiter;
    bool stumm = false; // ended by the teacher: no message
    // The declined certificate is tested first, so abgebrochen only marks step 2 when the
    // certificate was not the reason.
    if (!weiter && (con.ZertifikatAbgelehnt() || abgebrochen(2, text))) {
        // The teacher declined the server's certificate or cancelled: the run ends without a
        // message.
        stumm = true;
    } else if (!weiter) {
        beende(2, text, text, false);
    } else if (f.zertifikatPruefen && !f.zertifikatPruefen(con)) {
        weiter = false;
        stumm = true;
    } else {
        // The login's line in the server protocol belongs to this step: whether appended to
        // "prot.dat" or written whole into "prot", a line that did not reach the server fails
        // the step (and with it the run), named as such.
        const bool protokoll = WriteServerProtokoll(con, QStringLiteral("Anmeldung am Notenserver"), true);
        if (protokoll) {
            beende(2, text, text, true);
        } else if (abgebrochen(2, text)) {
            weiter = false;
        } else {
            const QString ohne = text + QStringLiteral(" - Serverprotokoll nicht geschrieben");
            beende(2, ohne, ohne, false);
        }
        if (f.updateStatusBar)
            f.updateStatusBar();
    }

    bool aktuelleGeladen = false;
    bool alleSchritte = false;
    bool schulSchluessel = false, benutzerSchluessel = false;
    if (weiter) {
        // 3
        text = QStringLiteral("Lese Lernabschnittsdaten vom Notenserver");
        beginne(3, text);
        if (!LoadLernabschnittsdaten(&con, WLQDat, true, false, f.notendateiSchliessenAktion)) {
            if (!abgebrochen(3, text)) {
                // Nothing was exchanged: said in the step window and the action log, and the
                // first-run work is left for the next start.
                const QString grund = con.LetzteServerNachricht.trimmed();
                beende(3, text,
                       text + QStringLiteral(" - fehlgeschlagen")
                           + (grund.isEmpty() ? QString() : QStringLiteral(": ") + grund),
                       false);
                WriteProtokoll(QStringLiteral("Initialisierung abgebrochen: Lese Lernabschnittsdaten vom Notenserver"));
            }
        } else [&] {
            beende(3, text, text, true);

            // 4
            const QString titel4 = QStringLiteral("Überprüfe Notendatei(en)");
            beginne(4, titel4);
            int anzahl = 0, geladen = 0;
            QString liste;
            const bool alle = DownloadNotendateien(con, kuerzel, anzahl, liste, geladen);
            if (abgebrochen(4, titel4))
                return;
            // A listing that failed is no folder without grade files.
            text = anzahl < 0    ? titel4 + QStringLiteral(" - Verzeichnis nicht lesbar")
                : anzahl == 0 ? QStringLiteral("Keine Notendatei(en) auf Notenserver")
                              : QStringLiteral("Download: %1 von %2 Notendateien").arg(geladen).arg(anzahl);
            // The current grade file counts as fetched when its file name is among the
            // comma-separated names, ignoring case; it is then opened again after the run.
            if (geladen > 0 && !WLQDat.NotenDateiFN.isEmpty())
                aktuelleGeladen = liste.split(QLatin1Char(',')).contains(QFileInfo(WLQDat.NotenDateiFN).fileName(),
                                                                         Qt::CaseInsensitive);
            beende(4, titel4, text, alle);
            // Only an empty folder brings this dialog; an unreadable one (-1) is reported in the
            // step and the final message.
            if (anzahl == 0)
                ShowTaskMessageDlg(QStringLiteral("Notendatei(en)"),
                                   QStringLiteral("Es konnten keine zuteffenden Kaltor-Notendateien auf dem Notenserver "
                                                  "gefunden werden!"),
                                   QStringLiteral("Lehrkraftkennung: ") + kuerzel + kCr + QStringLiteral("Schuljahr: ")
                                       + QString::number(WLQDat.LAPara.SchulJahr) + kCr
                                       + QStringLiteral("Lernabschnitt: ") + QString::number(WLQDat.LAPara.Abschnitt),
                                   mtError, mbOK);

            // 5
            const QString titel5 = QStringLiteral("Überprüfe öffentlichen Schlüssel der Schule");
            beginne(5, titel5);
            schulSchluessel = LadeSchulSchluessel(con);
            if (abgebrochen(5, titel5))
                return;
            text = schulSchluessel ? QStringLiteral("Download des öffentlichen Schlüssels der Schule") : titel5;
            // Step 5 succeeds whenever a school key exists locally, whether taken now or kept from
            // before.
            beende(5, titel5, text, QFileInfo::exists(WLQDat.PubKeySchuleFN));

            // 6
            const QString titel6 = QStringLiteral("Überprüfe öffentlichen Schlüssel des Benutzers");
            // Preset because pruefeBenutzerSchluessel changes text only when it uploads the key.
            text = titel6;
            beginne(6, titel6);
            const bool benutzerOk = pruefeBenutzerSchluessel(con, f, text, benutzerSchluessel);
            if (abgebrochen(6, text))
                return;
            beende(6, titel6, text, benutzerOk);

            // 7
            const QString titel7 = QStringLiteral("Überprüfe Klassenübersichtsdatei(en)");
            beginne(7, titel7);
            const bool uebersichten = DownloadKlassenUebersichten(con, kuerzel);
            if (abgebrochen(7, titel7))
                return;
            // Step 7's own outcome is always true; only errors gathered during it turn it red.
            beende(7, titel7, uebersichten ? QStringLiteral("Download Klassenübersichtsdatei(en)") : titel7, true);

            // 8
            text = QStringLiteral("Überprüfe sonstige Dateien");
            beginne(8, text);
            // One listing of the start folder first: the existence checks below rely on the last
            // listing instead of asking the server per file.
            con.RDirList(QString(), QStringLiteral("*.*"), true, false);
            QString datum;
            // Every year index from Low to High is checked, stopping at a cancel.
            for (int jg = WLQDat.KompFN.Low; jg <= WLQDat.KompFN.High && !con.Abgebrochen(); ++jg)
                if (con.RFileExistNewer(QString(), WLQDat.KompFN[jg], datum, false, true))
                    DownloadKompetenzDatei(con, WLQDat.KompFN[jg], jg);
            if (!con.Abgebrochen() && con.RFileExistNewer(QString(), WLQDat.ASVBemFN, datum, false, true))
                DownloadASVBemDatei(con, WLQDat.ASVBemFN);
            if (abgebrochen(8, text))
                return;
            beende(8, text, text, true);
            // Set only when step 8 finished, so the success and first-run messages need every step
            // to have run.
            alleSchritte = true;
        }();
    }

    // Errors gathered outside a step (the server protocol) count as well.
    const int fehlerZahl = con.FehlerZahl();
    const QString fehlerText = con.GesammelteFehlerText();
    sammlung.reset();
    const bool gescheitert = !fehlgeschlagen.isEmpty() || fehlerZahl > 0;
    // A cancel or a declined certificate overrides any errors: no message at all.
    if (abbruch || stumm) {
        // Cancelled or the certificate declined: the teacher ended the run.
    } else if (gescheitert) {
        QString inhalt = verbunden ? QStringLiteral("Nicht alle Daten konnten ausgetauscht werden.")
                                   : QStringLiteral("Download / Upload von Dateien nicht möglich!");
        if (!fehlgeschlagen.isEmpty())
            inhalt += QStringLiteral("\r\rFehlgeschlagene Schritte:\r") + fehlgeschlagen.join(kCr);
        if (!fehlerText.isEmpty())
            inhalt += QStringLiteral("\r\r") + fehlerText;
        ShowTaskMessageDlg(QStringLiteral("Verbindungsaufbau Notenserver"),
                           QStringLiteral("Zugriff auf Notenserver NICHT erfolgreich"), inhalt, mtError, mbOK);
        WriteProtokoll(QStringLiteral("Initialisierung mit Fehlern beendet: ")
                       + fehlgeschlagen.join(QStringLiteral(",")).simplified()
                       + QStringLiteral(" (%1 Fehler)").arg(fehlerZahl));
    } else if (alleSchritte) {
        // The first-run flag is cleared only on a run without errors, so a failed first run is
        // retried at the next start.
        if (f.NeuInst && *f.NeuInst) {
            *f.NeuInst = false;
            // The key message comes only when both keys moved now and the current grade file was
            // not fetched; otherwise the first run ends silently.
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
    }

    schritt.schliessen();
    con.RDisConnect(false);
    if (f.setActionsEnabled)
        f.setActionsEnabled(true);
    // Lets the switched-on actions and closed step window take effect before a grade file is
    // opened.
    QCoreApplication::processEvents();

    // With no grade file set but local ones present, the teacher picks one; this never coincides
    // with the reopening below, which needs a file name already set.
    if (WLQDat.NotenDateiFN.isEmpty() && HasNotendateien(false)) {
        if (SelectNotendatei(WLQDat.NotenDateiFN, false) && f.notendateiOeffnen)
            f.notendateiOeffnen(WLQDat.NotenDateiFN);
    }
    if (aktuelleGeladen && f.notendateiOeffnen)
        f.notendateiOeffnen(WLQDat.NotenDateiFN);
    // The ribbon button follows whether class overviews of this teacher exist locally now.
    if (f.klassenUebersichtZeigen)
        f.klassenUebersichtZeigen(HasKlassenUebersichten(kuerzel));
    if (f.updateStatusBar)
        f.updateStatusBar();
}

} // namespace wlq
