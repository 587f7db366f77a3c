// The grade file on disk while the data module works with it: the marker of an open file,
// the test for another instance holding it, protecting a file left plain by an abnormal
// end, and access rights.
#include "core/data/datamodule.h"

#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace wlq {

bool InAnderemFensterGeoeffnet(const QString& file)
{
    const QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return false;
    // The engine holds an exclusive lock on a file it has open for writing; a shared probe
    // fails only against such a lock.
    FileLock probe;
    return !probe.lock(file, FileLock::Shared) && (probe.error() == EAGAIN || probe.error() == EACCES);
}

QString OffenMarke(const QString& file)
{
    const QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".offen");
}

bool OffenMarkeVorhanden(const QString& file) { return QFileInfo::exists(OffenMarke(file)); }

void SetzeOffenMarke(const QString& file, bool offen)
{
    const QString marke = OffenMarke(file);
    if (!offen) {
        QFile::remove(marke);
        return;
    }
    QFile f(marke);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) // no marker: the notice is lost, nothing else
        f.close();
}

bool SchuetzeVerlassenDatei(const QString& file)
{
    if (!EncryptNotendatei(file))
        return false;
    const QString name = QuotedStr(QFileInfo(file).fileName());
    WriteProtokoll(QStringLiteral("Notendatei ") + name
                   + QStringLiteral(" nach einem unerwarteten Programmende ungeschützt vorgefunden und wieder geschützt"));
    ShowTaskMessageDlg(QStringLiteral("Notendatei"),
                       QStringLiteral("Die Notendatei %1 wurde nach einem unerwarteten Programmende ungeschützt "
                                      "vorgefunden.")
                           .arg(name),
                       QStringLiteral("Sie ist jetzt wieder verschlüsselt."), mtWarning, mbOK);
    return true;
}

} // namespace wlq
