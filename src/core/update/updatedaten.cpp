/*
 * Supplies the file-system and settings side of the update: the folder it works in, a file's
 * SHA-256 digest, the update settings from the encrypted settings file and the update log. These
 * read WLQDat's WLQPath and IniPath and the program ini key, so they give meaningful results only
 * after those are filled at program start.
 */
#include "core/update/updatedaten.h"

#include "core/config/inifile.h"
#include "core/config/keyconfig.h"
#include "core/config/settings.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unistd.h>

namespace wlq {

QString BenutzerProgrammOrdner()
{
    QString home = QDir::homePath();
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home + QStringLiteral(".local/share/WLQ-Zensurwerker/");
}

QString UpdateOrdnerFuer(const QString& programmOrdner)
{
    QString ordner = programmOrdner;
    if (!ordner.isEmpty() && !ordner.endsWith(QLatin1Char('/')))
        ordner += QLatin1Char('/');
    // The process must be able to create entries in the folder (write and search rights); an empty
    // or unusable program folder falls back to the user's own folder.
    if (!ordner.isEmpty() && QFileInfo(ordner).isDir()
        && ::access(QFile::encodeName(ordner).constData(), W_OK | X_OK) == 0)
        return ordner;
    const QString eigener = BenutzerProgrammOrdner();
    // The result of mkpath is not checked; the path is returned even when the folder could not be
    // created.
    QDir().mkpath(eigener);
    return eigener;
}

QByteArray Sha256Datei(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    // The whole file is read through the device; a read error yields empty, which never equals a
    // 64-character digest.
    if (!h.addData(&f))
        return {};
    return h.result().toHex();
}

UpdateEinstellungen LeseUpdateEinstellungen()
{
    UpdateEinstellungen e;
    e.server = QString::fromLatin1(kStandardUpdateServer);
    e.schluesselDatei = WLQDat.WLQPath + QStringLiteral("wlq-update.pub");
    // Defaults are set before reading, so a missing key or an unreadable file leaves them in
    // place; caDatei stays empty, meaning the system's CAs.
    try {
        const EncryptedIniFile ini(SettingsFileName(WLQDat), ProgramIniKey());
        e.server = ini.ReadString(QStringLiteral("Update"), QStringLiteral("Server"), e.server);
        e.caDatei = ini.ReadString(QStringLiteral("Update"), QStringLiteral("CADatei"), e.caDatei);
        e.schluesselDatei = ini.ReadString(QStringLiteral("Update"), QStringLiteral("Schluessel"), e.schluesselDatei);
    } catch (const std::exception&) {
        // No settings file (first start) or one the settings reader reports itself: defaults.
    }
    return e;
}

void UpdateLog(const QString& text)
{
    if (WLQDat.IniPath.isEmpty())
        return;
    // Without a settings folder there is nowhere to log, so the line is dropped.
    QFile f(WLQDat.IniPath + QLatin1String(kUpdateLogName));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString zeile = Clock::now().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral("  ") + text
        + QLatin1Char('\n');
    f.write(zeile.toUtf8());
}

} // namespace wlq
