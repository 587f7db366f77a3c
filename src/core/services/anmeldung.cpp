/*
 * Makes sure the teacher's connection file exists, reads it and signs the teacher on.
 * CheckAnmeldung works in a fixed order. It searches the program folder, offers copies found on
 * the desktop or in the downloads folder, and then offers a search below a root folder, refusing
 * to go on if the file is still missing. It then reads the file and reconciles the connection
 * file's teacher data (d.Lehrer) with the settings values in d, writing both back when it changes
 * them. Last it runs the login dialog. The search locations and the chooser for several hits sit
 * in process-wide slots; each setter returns the value it replaced.
 */
#include "core/services/anmeldung.h"

#include "core/config/connectionfile.h"
#include "core/config/settings.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/services/windowhooks.h"
#include "shared/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>
#include <utility>

namespace wlq {

namespace {

VerbindungsdateiAuswahl& auswahlSlot()
{
    // Empty until SetVerbindungsdateiAuswahl stores a chooser; while empty, several hits in step 4
    // lead to no copy.
    static VerbindungsdateiAuswahl fn;
    return fn;
}

const QString kTitelVD = QStringLiteral("Verbindungsdaten");
const QString kTitelVDNS = QStringLiteral("Verbindungsdaten zum Notenserver");
const QString kNichtMoeglich = QStringLiteral("Programmbenutzung nicht möglich!");

bool exists(const QString& f) { return QFileInfo(f).isFile(); }

// Copies with overwrite; the copy routine refuses the same file under another case.
bool copyOver(const QString& source, const QString& target)
{
    // Source and target with the same absolute path count as copied without calling the copy
    // routine.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
        return true;
    return CopyFileChecked(source, target, false);
}

QString inFolder(const QString& folder, const QString& name)
{
    // An unknown folder (empty text) yields an empty path, which callers take as nothing found.
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(name);
}

// Steps 2 and 3: a copy on the desktop or in the downloads folder, offered to the user.
void offerFoundCopy(const QString& folder, const QString& instruction, const QString& file)
{
    // Skips when the target already exists, so once an earlier step has supplied the file, later
    // offers stay silent. A failed copy is not reported here; step 5's existence check catches it.
    if (exists(file))
        return;
    const QString found = inFolder(folder, QFileInfo(file).fileName());
    if (found.isEmpty() || !exists(found))
        return;
    // Text in the dialogs breaks lines with "\r".
    if (ShowTaskMessageDlg(kTitelVD, instruction, QStringLiteral("WLQ verwendet diese Verbindungsdatei:\r\r") + file,
                           mtConfirmation, mbYes | mbNo) == mrYes)
        copyOver(found, file);
}

void writeBoth(const QString& file, const TWLQDat& d)
{
    // Writes the connection file, then the settings; both are written so that the checks in steps
    // 8 and 9 find them in agreement.
    WriteVerbindungsdatei(file, IniSchluessel, d.Lehrer, d.FTPVD);
    WriteEinstellungen(d);
}

} // namespace

static std::optional<AnmeldungOrte>& orteOverride()
{
    // Empty by default; while it holds a value, AnmeldungOrte::standard returns it instead of the
    // system folders.
    static std::optional<AnmeldungOrte> o;
    return o;
}

std::optional<AnmeldungOrte> SetStandardAnmeldungOrte(const AnmeldungOrte* orte)
{
    // Passing nullptr clears the override; the previous value is returned so a caller can put it
    // back.
    std::optional<AnmeldungOrte> before = orteOverride();
    if (orte)
        orteOverride() = *orte;
    else
        orteOverride().reset();
    return before;
}

AnmeldungOrte AnmeldungOrte::standard()
{
    if (orteOverride())
        return *orteOverride();
    AnmeldungOrte o;
    // writableLocation may give an empty path, which inFolder then turns into "not found".
    o.desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    o.downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    o.suchWurzel = VerbindungsdateiSuchwurzel();
    return o;
}


VerbindungsdateiAuswahl SetVerbindungsdateiAuswahl(VerbindungsdateiAuswahl choose)
{
    // Stores the new chooser and returns the one it replaced.
    return std::exchange(auswahlSlot(), std::move(choose));
}

bool CheckAnmeldung(const QString& file, TWLQDat& d, bool suchen, QWidget* owner, const AnmeldungOrte& orte)
{
    const QString name = QFileInfo(file).fileName();

    // 1. The program folder tree (first start only): exactly one "*_VD.Ini" is moved in place.
    if (suchen && !exists(file)) {
        // Lets pending events such as repaints run before the recursive search, which may take
        // long.
        QCoreApplication::processEvents();
        QStringList found;
        FindFilesRecursive(d.WLQPath, QStringLiteral("*_VD.Ini"), found, true, true, false, false);
        // Only exactly one hit is used; the found file is deleted only when the copy reported
        // success, so zero or several hits leave everything as it was.
        if (found.size() == 1 && copyOver(found.first(), file))
            QFile::remove(found.first());
    }
    // 2./3. Desktop and downloads folder.
    offerFoundCopy(orte.desktop, QStringLiteral("Die Verbindungsdatei zum Notenserver wurde auf dem Desktop gefunden!"),
                   file);
    offerFoundCopy(orte.downloads,
                   QStringLiteral("Die Verbindungsdatei zum Notenserver wurde im Downloadordner gefunden!"), file);
    // 4. The whole tree below the search root.
    if (!exists(file) && !orte.suchWurzel.isEmpty()) {
        // Native separators serve only the dialog text; the search itself uses the path as given.
        const QString root = QDir::toNativeSeparators(orte.suchWurzel);
        if (ShowTaskMessageDlg(kTitelVD, QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt!"),
                               QStringLiteral("Die Verbindungsdatei\r\r") + file + QStringLiteral("\r\rauf ") + root +
                                   QStringLiteral(" suchen?"),
                               mtConfirmation, mbYes | mbNo) == mrYes) {
            QCoreApplication::processEvents();
            SetHourGlassCursor();
            QStringList found;
            FindFilesRecursive(orte.suchWurzel, name, found, true, true, false, false);
            // Drops any hit equal to the target path.
            found.removeAll(file);
            RestoreCursor();
            if (found.size() == 1) {
                if (ShowMessageDlg(QStringLiteral("Verbindungsdatei gefunden:\r") + found.first() +
                                       QStringLiteral("\rKopieren?"),
                                   mtConfirmation, mbYes | mbNo) == mrYes)
                    copyOver(found.first(), file);
            } else if (found.size() > 1) {
                // With no chooser, or an empty choice, nothing is copied and step 5 then refuses.
                const QString chosen = auswahlSlot() ? auswahlSlot()(found) : QString();
                if (!chosen.isEmpty() &&
                    ShowMessageDlg(QStringLiteral("Verbindungsdatei\r\r") + chosen + QStringLiteral("\r\rkopieren?"),
                                   mtConfirmation, mbYes | mbNo) == mrYes)
                    copyOver(chosen, file);
            }
        }
    }
    // 5. Still missing: no use of the program.
    if (!exists(file)) {
        // A missing file ends the check here with false, after the error dialog.
        ShowTaskMessageDlg(kTitelVDNS, QStringLiteral("Die Verbindungsdatei zum Notenserver fehlt:"),
                           QStringLiteral("  - ") + file + QStringLiteral("\r\r  - Bitte Systembetreuung kontaktieren") +
                               QStringLiteral("\r  - Programmbenutzung nicht möglich!"),
                           mtError, mbOK);
        return false;
    }
    // 6. Read it.
    if (!ReadVerbindungsdatei(file, IniSchluessel, d.Lehrer, d.FTPVD))
        return false;

    tLehrer& l = d.Lehrer;
    // 7. An older installation with a key pair but no separate passwords: the start
    //    password becomes every password.
    if (!l.WLQPassword.isEmpty() && l.LKPassword.isEmpty() && d.DVKPassword.isEmpty() && l.PGPPassphrase.isEmpty() &&
        HasPGPSchluesselpaar()) {
        const QString pw = l.WLQPassword;
        l.LKPassword = d.DVKPassword = d.ALTPassword = d.PGPPassphrase = pw;
        l.ALTPassword = l.PGPPassphrase = pw;
        d.DVKKuerzel = l.Kuerzel;
        l.WLQPassword.clear();
        writeBoth(file, d);
    }
    // 8. Both files belong to one teacher.
    if (!d.DVKKuerzel.isEmpty() && l.Kuerzel.toUpper() != d.DVKKuerzel.toUpper()) {
        ShowTaskMessageDlg(kTitelVDNS, QStringLiteral("Lehrkraftkürzel stimmen nicht überein"), kNichtMoeglich, mtError,
                           mbOK);
        return false;
    }
    // 9. ... and carry the same user password.
    if (l.WLQPassword.isEmpty() && !d.DVKPassword.isEmpty() && l.LKPassword != d.DVKPassword) {
        ShowTaskMessageDlg(kTitelVDNS, QStringLiteral("Kennwörter stimmen nicht überein"), kNichtMoeglich, mtError, mbOK);
        return false;
    }
    // 10. A new connection file: the start password is replaced by an own user password.
    if (!l.WLQPassword.isEmpty() && l.WLQPassword != l.ALTPassword) {
        ShowTaskMessageDlg(QStringLiteral("Notenserver: Neue Verbindungsdatei"),
                           QStringLiteral("Ihre Verbindungsdatei zum Notenserver enthält ein Startkennwort aber noch kein "
                                          "Benutzerkennwort."),
                           QStringLiteral("Bitte Startkennwort eingeben und neues Benutzerkennwort festlegen ..."),
                           mtInformation, mbOK);
        if (RunPasswortDialog(d.DVKPassword, l.WLQPassword, QString(), true,
                             QStringLiteral("Startkennwort eingeben"))) {
            // After a successful dialog the settings' DVK password becomes the connection file's
            // LK password, and the ALT and PGP values are taken from the settings. Without a PGP
            // passphrase, the DVK password serves on both sides. This path returns true without
            // the login dialog.
            l.LKPassword = d.DVKPassword;
            l.ALTPassword = d.ALTPassword;
            l.PGPPassphrase = d.PGPPassphrase;
            l.WLQPassword.clear();
            d.DVKKuerzel = l.Kuerzel;
            if (l.PGPPassphrase.isEmpty())
                l.PGPPassphrase = d.PGPPassphrase = d.DVKPassword;
            writeBoth(file, d);
            ShowMessageDlg(QStringLiteral("Ihre Daten wurden mit Ihrem Benutzerkennwort gesichert!"), mtInformation, mbOK);
            return true;
        }
        ShowTaskMessageDlg(kTitelVDNS, QStringLiteral("Benutzerkennwort nicht vergeben"), kNichtMoeglich, mtError, mbOK);
        return false;
    }
    // 11. The login. An empty password is never expected: without one in the settings file
    //     the connection file's user password counts; with neither the sign-on is refused.
    const QString expected = !d.DVKPassword.isEmpty() ? d.DVKPassword : l.LKPassword;
    if (!expected.isEmpty() && RunLoginDialog(owner, l.Kuerzel, expected))
        return true;
    ShowTaskMessageDlg(kTitelVDNS, QStringLiteral("Benutzerdaten falsch"), kNichtMoeglich, mtError, mbOK);
    return false;
}

} // namespace wlq
