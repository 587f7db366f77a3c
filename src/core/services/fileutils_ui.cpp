/*
 * Adds dialogs to file checks: the titled IsFileInUse reports a shared-access conflict, and
 * OpenTextFile opens a text file read-only (mode 1) or for writing with truncation (any other
 * mode), checking for a conflict in mode 2 only and reporting a failed open.
 */
#include "core/services/fileutils_ui.h"

#include "core/services/dialogs.h"

#include <QFileInfo>

namespace wlq {

bool IsFileInUse(const QString& fileName, const QString& title, bool showMessage)
{
    const bool inUse = IsFileInUse(fileName);
    if (inUse && showMessage) {
        // An empty title becomes "Konflikt"; the message shows only the file name, not its folder.
        ShowTaskMessageDlg(title.isEmpty() ? QStringLiteral("Konflikt") : title,
                           QStringLiteral("Fehler: Gemeinsamer Dateizugriff!"),
                           QStringLiteral("Die Datei ") + QFileInfo(fileName).fileName()
                               + QStringLiteral(" wird bereits verwendet!"),
                           mtError, mbOK);
    }
    return inUse;
}

bool OpenTextFile(const QString& fileName, QFile& file, int mode)
{
    if (file.isOpen())
        file.close();
    // The conflict check comes before setFileName, so a refusal leaves the file closed under its
    // old name.
    if (mode == 2 && IsFileInUse(fileName, QStringLiteral("Datei öffnen"), true))
        return false;
    file.setFileName(fileName);
    // An empty name fails without trying to open; the "\r" in the message below becomes line
    // breaks on display.
    const bool ok = !fileName.isEmpty()
        && file.open(mode == 1 ? QIODevice::ReadOnly : QIODevice::WriteOnly | QIODevice::Truncate);
    if (!ok)
        ShowMessageDlg(QStringLiteral("Die Datei\r") + fileName + QStringLiteral("\rkann nicht geöffnet werden!"),
                       mtError, mbOK);
    return ok;
}

} // namespace wlq
