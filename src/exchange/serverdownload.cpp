/*
 * Fetches files from the server folder "download" into the grade folder. These are class overviews
 * and grade files that match the teacher's abbreviation and the current section, the one grade
 * file already set when the teacher asks for it, and catalogue lists from the start folder. Each
 * listed name must pass IstLokalerDateiname before it becomes part of a local path. A grade file
 * that would replace a local one is first fetched under a name of its own and checked in
 * holeNotendatei. Action_NotendateiDownloadExecute connects and gathers errors through a
 * FehlerSammlung while the overviews and, with no grade file set, all grade files are fetched. It
 * then reports the bulk result or hands over to DownloadNotendatei, which backs up, closes and
 * refetches the set grade file.
 */
#include "exchange/serverdownload.h"

#include "core/data/lookups.h"
#include "core/data/notendateipruefung.h"
#include "core/data/notendatei.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "exchange/ftpcon.h"
#include "exchange/serverfenster.h"
#include "exchange/serverprotokoll.h"
#include "exchange/serverreplies.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace wlq {

namespace {

const QString kCr = QStringLiteral("\r");
const QString kDownload = QStringLiteral("download");

// The names of a listing of "download" that match the mask, refused names dropped (with a
// line in the action log: a server that offers such names is not to be trusted blindly).
// `gelesen`: false when the folder could not be listed (the names are then none).
QStringList serverNamen(tFTPConnection& con, const QString& maske, bool* gelesen = nullptr)
{
    // The listing is read first. A failed listing gives no names, and through `gelesen` the caller
    // can tell an unreadable folder from an empty one.
    const bool ok = con.RDirList(kDownload, maske, true, false);
    if (gelesen)
        *gelesen = ok;
    if (!ok)
        return {};
    QStringList zeilen;
    con.RDirGetList(zeilen, kDownload, maske, true, false, true, false);
    QStringList namen;
    for (const QString& z : std::as_const(zeilen)) {
        // The name exactly as listed: a leading blank is part of it on the server.
        const QString name = ListLineField1(z);
        // A rejected name never reaches a local path: "../x.rzt" holds a '/' and is dropped with a
        // log line.
        if (IstLokalerDateiname(name))
            namen << name;
        else
            WriteProtokoll(QStringLiteral("Download: unzulässiger Dateiname vom Server übergangen: ") + name);
    }
    return namen;
}

enum class Geholt { Ja, Fehler, Unbrauchbar };

// Fetches the grade file `name` of "download" (binary, the server's date kept) to `ziel`
// through a name of its own beside it. A grade file that replaces one here must first pass
// the check (the teacher's key decrypts it and it opens as a grade file); one that does not
// is removed and `grund` says why, and the local file stays as it was.
Geholt holeNotendatei(tFTPConnection& con, const QString& name, const QString& ziel, bool sanduhr, QString& grund)
{
    // With no local file there is nothing to protect, so the download goes straight to the target
    // without the check.
    if (!QFileInfo::exists(ziel))
        return con.RFileDownload(1, kDownload, name, ziel, false, sanduhr, true) ? Geholt::Ja : Geholt::Fehler;
    // The temporary name lies in the target's own folder, and a leftover from an earlier run is
    // removed first.
    const QString neu = QFileInfo(ziel).absolutePath() + QStringLiteral("/.wlq_download.rzt");
    QFile::remove(neu);
    if (!con.RFileDownload(1, kDownload, name, neu, false, sanduhr, true)) {
        QFile::remove(neu);
        return Geholt::Fehler;
    }
    // On a failed check the fetched file is deleted and the local one is untouched; `grund` holds
    // the reason from the check.
    if (!PruefeGeschuetzteNotendatei(neu, grund)) {
        QFile::remove(neu);
        WriteProtokoll(QStringLiteral("Download: ") + name + QStringLiteral(" nicht übernommen: ") + grund);
        return Geholt::Unbrauchbar;
    }
    // Even a checked file counts as unusable when it cannot take the local file's place.
    if (!MoveFileChecked(neu, ziel)) {
        QFile::remove(neu);
        grund = QStringLiteral("Die lokale Notendatei kann nicht ersetzt werden.");
        return Geholt::Unbrauchbar;
    }
    return Geholt::Ja;
}

// Fetches a grade file of "download" into the grade folder when the server's copy is newer
// or there is none here: nothing when it is not needed, else how the fetch went. A file that
// failed its check joins the run's gathered errors.
std::optional<Geholt> ladeWennNeuer(tFTPConnection& con, const QString& name)
{
    const QString lokal = WLQDat.NotenPath + name;
    QString datum, grund;
    // A false answer from RFileExistNewer means no fetch and std::nullopt, which the caller skips
    // without counting it.
    if (!con.RFileExistNewer(kDownload, lokal, datum, false, false))
        return std::nullopt;
    const Geholt g = holeNotendatei(con, name, lokal, false, grund);
    // Only an unusable file is noted here, with its reason, among the run's gathered errors.
    if (g == Geholt::Unbrauchbar)
        con.FehlerVermerken(QStringLiteral("Download: ") + name + QStringLiteral(" nicht übernommen: ") + grund);
    return g;
}

void ladeListe(tFTPConnection& con, const QString& FN, const std::function<void()>& neuLaden)
{
    QString datum;
    // The list is fetched from the start folder to its local path FN only when it exists there;
    // neuLaden reloads it only after a successful download.
    if (con.RFileExist(QString(), FN, datum, false)
        && con.RFileDownload(2, QString(), QFileInfo(FN).fileName(), FN, false, false, true))
        neuLaden();
}

} // namespace

QString NotendateiMaske(const QString& User)
{
    // With abbreviation Mue and section marker K from GetLernabschnittsKennung, the mask is
    // "MueK*.rzt".
    return User + GetLernabschnittsKennung(false) + QStringLiteral("*.rzt");
}

QString KlassenUebersichtMaske(const QString& User)
{
    // With the same values this gives "Mue*K.kd": the marker sits just before the extension here.
    return User + QLatin1Char('*') + GetLernabschnittsKennung(false) + QStringLiteral(".kd");
}

bool IstLokalerDateiname(const QString& name)
{
    // Empty names, "." and "..", and names holding a path separator or a drive colon are refused,
    // so an appended name stays inside NotenPath. IsSafeRemoteName must also accept it.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')))
        return false;
    return IsSafeRemoteName(name.toStdString());
}

bool DownloadNotendateien(tFTPConnection& con, const QString& User, int& Anzahl, QString& Liste, int& Geladen)
{
    Geladen = 0;
    Liste.clear();
    bool gelesen = false;
    const QStringList namen = serverNamen(con, NotendateiMaske(User), &gelesen);
    // -1 marks an unreadable folder, apart from 0 files; the caller reports these two differently.
    Anzahl = gelesen ? int(namen.size()) : -1;
    bool alle = gelesen;
    QStringList geladen;
    for (const QString& name : namen) {
        // A cancel returns at once. Liste then stays empty even when Geladen has already counted
        // fetched files.
        if (con.Abgebrochen())
            return false;
        const QString lokal = WLQDat.NotenPath + name;
        // The open grade file is never overwritten here (the teacher's work of today).
        if (SameTextAnyCase(lokal, WLQDat.NotenDateiFN) && QFileInfo::exists(lokal))
            continue;
        const std::optional<Geholt> g = ladeWennNeuer(con, name);
        if (!g)
            continue;
        // A failed or unusable file makes the result false, but the remaining names are still
        // tried.
        if (*g != Geholt::Ja) {
            alle = false;
            continue;
        }
        ++Geladen;
        // Geladen counts every fetch, while Liste holds each name once, comma-joined, as in
        // "a.rzt,b.rzt".
        if (!geladen.contains(name))
            geladen << name;
    }
    Liste = geladen.join(QLatin1Char(','));
    return alle;
}

bool DownloadKlassenUebersichten(tFTPConnection& con, const QString& User)
{
    // The result is that of the last download attempted, and false when none was needed.
    bool ergebnis = false;
    for (const QString& name : serverNamen(con, KlassenUebersichtMaske(User))) {
        if (con.Abgebrochen())
            return false;
        const QString lokal = WLQDat.NotenPath + name;
        QString datum;
        // Unlike grade files, overviews are written straight onto the local path without a check.
        if (con.RFileExistNewer(kDownload, lokal, datum, false, false))
            ergebnis = con.RFileDownload(1, kDownload, name, lokal, false, false, true);
    }
    return ergebnis;
}

void DownloadKompetenzDatei(tFTPConnection& con, const QString& FN, int Jg)
{
    // FN and Jg are captured by reference; this is sound because the lambda runs inside ladeListe,
    // before this call returns.
    ladeListe(con, FN, [&] { LoadKompetenzListe(FN, Jg); });
}

void DownloadASVBemDatei(tFTPConnection& con, const QString& FN)
{
    ladeListe(con, FN, [] { LoadASVBemListe(); });
}

bool SichereNotendateiLokal(const QString& datei)
{
    const QFileInfo fi(datei);
    // Fails when the file is missing, no archive folder is set, or that folder cannot be created.
    if (!fi.exists() || WLQDat.ArchivPath.isEmpty() || !QDir().mkpath(WLQDat.ArchivPath))
        return false;
    // completeBaseName keeps all but the last suffix: "a.b.rzt" becomes
    // "a.b_<yyyyMMdd-hhmmss>.rzt", and a name without a suffix gets no dot.
    const QString endung = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix();
    const QString ziel = QDir(WLQDat.ArchivPath).filePath(
        fi.completeBaseName() + QLatin1Char('_') + Clock::now().toString(QStringLiteral("yyyyMMdd-hhmmss")) + endung);
    // The backup counts only when the copy's size matches the original's.
    return CopyFileChecked(datei, ziel, false) && QFileInfo(ziel).size() == fi.size();
}

bool DownloadNotendatei(tFTPConnection& con, const ServerFenster& fenster)
{
    if (VerarbeitungAktiv)
        return false;
    const bool warAn = fenster.aktionenAn ? fenster.aktionenAn() : true;
    const QString datei = WLQDat.NotenDateiFN;
    const QString name = QFileInfo(datei).fileName();
    const QString titel = GetLernabschnittText();
    const QString lokalDatum = GetFileDateText(datei);
    QString serverDatum;
    // This branch is taken when the server's copy is not reported newer. A cancel here returns
    // silently.
    if (!con.RFileExistNewer(kDownload, datei, serverDatum, true, false)) {
        if (con.Abgebrochen())
            return false;
        // A missing server file is an error. An older one is fetched only on an explicit Yes; No
        // is the default.
        if (!con.RFileExist(kDownload, datei, serverDatum, false)) {
            ShowTaskMessageDlg(titel, QStringLiteral("Download Notendatei"),
                               QStringLiteral("Keine Notendatei:\r") + datei + kCr
                                   + QStringLiteral("auf dem Server vorhanden!"),
                               mtError, mbOK);
            return false;
        }
        if (ShowTaskMessageDlg(titel, QStringLiteral("Bitte Download der Notendatei bestätigen"),
                               QStringLiteral("lokale Datei vom ") + lokalDatum + kCr
                                   + QStringLiteral("Datei auf dem Server vom ") + serverDatum + kCr
                                   + QStringLiteral("Datei auf dem Server ist älter!\r\rTrotzdem herunterladen?"),
                               mtConfirmation, mbYes | mbNo | mbCancel, 0, mrNo)
            != mrYes)
            return false;
    }
    const bool lokalDa = QFileInfo::exists(datei);
    // The overwrite is asked only when a local file exists. A refusal disconnects and returns.
    if (lokalDa
        && ShowTaskMessageDlg(titel, QStringLiteral("Bitte Download der Notendatei bestätigen"),
                              QStringLiteral("Überschreiben der lokalen Notendatei vom ") + lokalDatum + kCr
                                  + QStringLiteral("durch die Notendatei auf dem Server vom ") + serverDatum
                                  + QStringLiteral("\r\rHinweis: Überschriebene Datei wird automatisch gesichert"),
                              mtConfirmation, mbYes | mbNo, 0, mrNo)
               != mrYes) {
        con.RDisConnect(false);
        return false;
    }
    // Whatever goes wrong from here, the teacher finds the grade file open again as before.
    const bool warOffen = WLQDat.IsOpenDBRZT;
    if (fenster.notendateiSchliessen)
        fenster.notendateiSchliessen(false);
    WLQDat.IsOpenDBRZT = false;
    if (warAn && fenster.setActionsEnabled)
        fenster.setActionsEnabled(false);
    // The promise of the question: no overwrite without a backup.
    bool ok = true;
    if (lokalDa) {
        // The window's own backup is preferred, else SichereNotendateiLokal. Without a backup
        // nothing is fetched.
        const bool gesichert = fenster.notendateiSichern ? fenster.notendateiSichern(datei) : SichereNotendateiLokal(datei);
        if (!gesichert) {
            ShowTaskMessageDlg(titel, QStringLiteral("Download Notendatei"),
                               QStringLiteral("Die lokale Notendatei konnte nicht gesichert werden;\r"
                                              "sie wird nicht überschrieben."),
                               mtError, mbOK);
            ok = false;
        }
    }
    if (ok) {
        if (fenster.meldungZeigen)
            fenster.meldungZeigen(QStringLiteral("Lade Notendatei vom Server - Bitte warten ..."));
        QString grund;
        const Geholt geholt = holeNotendatei(con, name, datei, true, grund);
        ok = geholt == Geholt::Ja;
        if (fenster.meldungVerbergen)
            fenster.meldungVerbergen();
        if (ok) {
            ShowTaskMessageDlg(titel, QStringLiteral("Download Notendatei"),
                               QStringLiteral("Notendatei erfolgreich vom Server geladen:\r") + GetNotendateiInfo(),
                               mtInformation, mbOK);
            WriteServerProtokoll(con, QStringLiteral("Download: Notendatei: ") + name, false);
        } else if (con.Abgebrochen()) {
            // The teacher cancelled: the local grade file is as it was; no message.
            WriteProtokoll(QStringLiteral("Download abgebrochen: Notendatei: ") + name);
        } else if (geholt == Geholt::Unbrauchbar) {
            ShowTaskMessageDlg(titel, QStringLiteral("Download Notendatei"),
                               QStringLiteral("Die Notendatei vom Server wurde NICHT übernommen:\r") + grund
                                   + QStringLiteral("\r\rDie lokale Notendatei bleibt unverändert; "
                                                    "die heruntergeladene Datei wurde gelöscht."),
                               mtError, mbOK);
            WriteServerProtokoll(con, QStringLiteral("Fehler: Download: Notendatei: ") + name, false);
        } else {
            ShowTaskMessageDlg(titel, QStringLiteral("Download Notendatei"),
                               QStringLiteral("Notendatei konnte NICHT vom Server geladen werden!"), mtError, mbOK);
            WriteServerProtokoll(con, QStringLiteral("Fehler: Download: Notendatei: ") + name, false);
        }
    }
    // The file is reopened only after a failure, and only if it was open before.
    if (!ok && warOffen && fenster.notendateiOeffnen)
        fenster.notendateiOeffnen(datei);
    if (warAn && fenster.setActionsEnabled)
        fenster.setActionsEnabled(true);
    return ok;
}

void Action_NotendateiDownloadExecute(tFTPConnection& con, const ServerFenster& fenster)
{
    // Nothing happens, and nothing is reported, while processing runs or when the connect fails.
    if (VerarbeitungAktiv || !con.RConnect(true))
        return;
    if (fenster.meldungZeigen)
        fenster.meldungZeigen(QStringLiteral("Der Download wird gestartet - Bitte warten ..."));
    // An empty NotenDateiFN selects fetching every grade file of the section.
    const bool alleDateien = WLQDat.NotenDateiFN.isEmpty();
    int anzahl = 0, geladen = 0;
    QString liste;
    QString fehler;
    {
        // Many files, one message: their errors are gathered and told at the end.
        const FehlerSammlung sammlung(con);
        DownloadKlassenUebersichten(con, WLQDat.Lehrer.Kuerzel);
        if (alleDateien && !con.Abgebrochen())
            DownloadNotendateien(con, WLQDat.Lehrer.Kuerzel, anzahl, liste, geladen);
        // The gathered text is read inside the block, while the collection still exists.
        fehler = con.GesammelteFehlerText();
    }
    const QString titel = QStringLiteral("Download");
    if (con.Abgebrochen()) {
        WriteProtokoll(QStringLiteral("Download abgebrochen"));
    } else if (alleDateien) {
        // -1 means the folder was unreadable. 0 files without errors gives the plain message.
        // Otherwise the counts are shown, e.g. "Download: 2 von 5 Notendateien".
        if (anzahl < 0) {
            ShowTaskMessageDlg(titel, QStringLiteral("Download NICHT erfolgreich"),
                               QStringLiteral("Die Notendateien auf dem Notenserver konnten nicht gelesen werden.\r\r")
                                   + fehler,
                               mtError, mbOK);
        } else if (anzahl == 0 && fehler.isEmpty()) {
            ShowMessageDlg(QStringLiteral("Keine Notendatei(en) auf Notenserver"), mtError, mbOK);
        } else {
            const QString zahl = QStringLiteral("Download: %1 von %2 Notendateien").arg(geladen).arg(anzahl);
            if (fehler.isEmpty())
                ShowMessageDlg(zahl, mtInformation, mbOK);
            else
                ShowTaskMessageDlg(titel, zahl, fehler, mtError, mbOK);
            // After at least one fetch the teacher picks a grade file, which is opened only when
            // the pick succeeded.
            if (geladen > 0 && SelectNotendatei(WLQDat.NotenDateiFN, true) && fenster.notendateiOeffnen)
                fenster.notendateiOeffnen(WLQDat.NotenDateiFN);
        }
    } else {
        // With a grade file set, errors from the overviews get their own dialog before that file
        // is fetched.
        if (!fehler.isEmpty())
            ShowTaskMessageDlg(titel, QStringLiteral("Klassenübersichten konnten NICHT vom Server geladen werden"),
                               fehler, mtError, mbOK);
        if (DownloadNotendatei(con, fenster) && fenster.notendateiOeffnen)
            fenster.notendateiOeffnen(WLQDat.NotenDateiFN);
    }
    if (fenster.meldungVerbergen)
        fenster.meldungVerbergen();
    // Disconnects on every path after a successful connect. The overview indicator is updated
    // afterwards, even after a cancel.
    con.RDisConnect(false);
    if (fenster.klassenUebersichtZeigen)
        fenster.klassenUebersichtZeigen(HasKlassenUebersichten(WLQDat.Lehrer.Kuerzel));
}

} // namespace wlq
