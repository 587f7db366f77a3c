/*
 * Loads the section data (school year, section and time window) into TWLQDat, either from the
 * local file or after downloading the server's copy. With Download, the file first goes to a
 * ".neu" side file and is parsed there. Only then does it replace the local file, and the parsed
 * values reach Dat.LAPara only after that move succeeded. LernabschnittAenderungen builds the
 * report of what changed, which is shown after a download. At the end a grade file is chosen when
 * none is set, and the caller's close callback runs if that choice changed the name.
 */
#include "exchange/lernabschnittladen.h"

#include "core/config/connectionfile.h"
#include "core/data/notendatei.h"
#include "core/services/dialogs.h"
#include "exchange/ftpcon.h"
#include "exchange/serverprotokoll.h"
#include "shared/fileutils.h"

#include <QFile>
#include <QFileInfo>

namespace wlq {

namespace {

// Dialog texts here use a lone CR as the line break.
const QString kCr = QStringLiteral("\r");

QString abschnittText(const tLAPara& p)
{
    return QString::number(p.SchulJahr) + QStringLiteral(" / ") + QString::number(p.Abschnitt);
}

QString fensterText(const tZeitFenster& zf)
{
    return QStringLiteral("   von : ") + GetZeitfensterBeginnText(zf) + kCr + QStringLiteral("   bis : ")
        + GetZeitfensterEndeText(zf);
}

// Fetches the server's file into `ziel` (keeping its date). False after the teacher was
// told that the server has none (or the transfer failed, which reported itself first).
bool holeLernabschnittsdatei(tFTPConnection& con, const QString& name, const QString& ziel)
{
    QString datum;
    // Both the existence check and the download must succeed. Any failure that is not a
    // cancellation gets the same "no data on the server" message, a protocol entry and a
    // disconnect.
    if (con.RFileExist(QString(), name, datum, true) && con.RFileDownload(1, QString(), name, ziel, false, false, true))
        return true;
    // Cancelled by the teacher: nothing to report.
    if (con.Abgebrochen())
        return false;
    ShowTaskMessageDlg(QStringLiteral("Lernabschnittsdaten"),
                       QStringLiteral("KEINE Lernabschnittsdaten auf dem Notenserver vorhanden."),
                       QStringLiteral("Download / Upload von Dateien nicht möglich!"), mtError, mbOK);
    WriteServerProtokoll(con, QStringLiteral("Fehler: KEINE Lernabschnittsdaten auf dem Notenserver vorhanden."), true);
    con.RDisConnect(false);
    return false;
}

} // namespace

QString LernabschnittAenderungen(const tLAPara& alt, const tLAPara& neu)
{
    const bool abschnittNeu = alt.SchulJahr != neu.SchulJahr || alt.Abschnitt != neu.Abschnitt;
    QString s;
    // -1 in either field means no section was loaded before. The report then names the new section
    // only if it differs, and always lists the new time window. For example, alt -1/-1 and neu 5/2
    // gives "Lernabschnitt: 5 / 2", two breaks, then the window.
    if (alt.Abschnitt == -1 || alt.SchulJahr == -1) {
        if (abschnittNeu)
            s = QStringLiteral("Lernabschnitt: ") + QString::number(neu.SchulJahr) + QStringLiteral(" / ")
                + QString::number(neu.Abschnitt) + kCr + kCr;
        return s + QStringLiteral("Zeitfenster:") + kCr + fensterText(neu.ZeitFenster);
    }
    if (abschnittNeu)
        s = QStringLiteral("Geänderte Abschnittsdaten:\r\r  alt: ") + abschnittText(alt) + kCr + QStringLiteral("  neu: ")
            + abschnittText(neu);
    if (alt.ZeitFenster.Beginn != neu.ZeitFenster.Beginn || alt.ZeitFenster.Ende != neu.ZeitFenster.Ende) {
        if (!s.isEmpty())
            s += kCr + kCr;
        s += QStringLiteral("Geändertes Zeitfenster:") + kCr + QStringLiteral("  alt: ") + kCr
            + fensterText(alt.ZeitFenster) + kCr + QStringLiteral("  neu: ") + kCr + fensterText(neu.ZeitFenster);
    }
    // The result is empty when neither the section nor the window changed, and the caller then
    // skips the dialog.
    return s;
}

bool LoadLernabschnittsdaten(tFTPConnection* con, TWLQDat& Dat, bool Download, bool Melden,
                             const std::function<void()>& notendateiSchliessen)
{
    const QString datei = Dat.LADatenFN;
    QString gelesen = datei;
    if (Download) {
        if (!con)
            return false;
        // The school's new file is read before it takes the place of the local one: a
        // damaged or foreign download must not cost the teacher the section data they have.
        gelesen = datei + QStringLiteral(".neu");
        QFile::remove(gelesen);
        if (!holeLernabschnittsdatei(*con, QFileInfo(datei).fileName(), gelesen))
            return false;
    }
    // Without Download the local file itself is read. If it is missing, nothing changes and false
    // is returned.
    if (!QFileInfo::exists(gelesen))
        return false;

    // Parsing into a copy of the current values leaves Dat.LAPara unchanged when the file cannot
    // be read.
    const tLAPara alt = Dat.LAPara;
    tLAPara neu = alt;
    if (!ReadLernabschnittsdatei(gelesen, IniSchluessel, neu)) {
        if (Download) {
            QFile::remove(gelesen);
            con->RDisConnect(false);
        }
        return false;
    }
    if (Download && !MoveFileChecked(gelesen, datei)) {
        QFile::remove(gelesen);
        ShowTaskMessageDlg(QStringLiteral("Lernabschnittsdaten"),
                           QStringLiteral("Die Lernabschnittsdaten konnten nicht gespeichert werden."),
                           QStringLiteral("Datei: ") + datei, mtError, mbOK);
        con->RDisConnect(false);
        return false;
    }
    Dat.LAPara = neu;

    if (Download) {
        const QString bericht = LernabschnittAenderungen(alt, neu);
        if (!bericht.isEmpty())
            ShowTaskMessageDlg(QStringLiteral("Download - Einstellungen"), QStringLiteral("Lernabschnitt / Zeitfenster"),
                               bericht, mtInformation, mbOK);
    }

    const QString vorher = Dat.NotenDateiFN;
    bool result = true;
    // A grade file is chosen only when none is set and at least one exists. The outcome of that
    // choice becomes the return value.
    if (Dat.NotenDateiFN.isEmpty() && HasNotendateien(false))
        result = SelectNotendatei(Dat.NotenDateiFN, Melden);
    // The callback runs only when the grade file name actually changed, so an unchanged choice
    // keeps the open file.
    if (result && Dat.NotenDateiFN != vorher && notendateiSchliessen)
        notendateiSchliessen();
    return result;
}

} // namespace wlq
