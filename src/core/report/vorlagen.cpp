/*
 * Serves the two built-in report templates from the program's resources and copies any that are
 * missing into a folder. InstallReportVorlagen reads each template through ReportVorlage and
 * writes it with AtomicFile.
 */
#include "core/report/vorlagen.h"

#include "shared/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Resources of a static library are registered by hand before their first use.
static void initVorlagenResource() { Q_INIT_RESOURCE(vorlagen); }

namespace wlq::report {

QByteArray ReportVorlage(const QString& name)
{
    initVorlagenResource();
    // Only the two known names are looked up; any other name, or a resource that cannot be opened,
    // gives empty bytes.
    if (name != kLDVorlage && name != kKLVorlage)
        return {};
    QFile f(QStringLiteral(":/wlq/vorlagen/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList InstallReportVorlagen(const QString& folder, QString* error)
{
    QStringList written;
    QStringList failed;
    const QDir dir(folder);
    for (const QString& name : {kLDVorlage, kKLVorlage}) {
        const QString target = dir.filePath(name);
        // An existing file is kept whatever its content. Empty template text, a missing folder or
        // a failed write adds the path to the failures, and the loop goes on with the next
        // template.
        if (QFileInfo::exists(target))
            continue;
        const QByteArray text = ReportVorlage(name);
        if (text.isEmpty() || !dir.exists() || !AtomicFile::writeWhole(target, text)) {
            failed << target;
            continue;
        }
        written << name;
    }
    // When given, the error is set even on success (to empty); several failed paths are joined
    // with ", ".
    if (error)
        *error = failed.isEmpty() ? QString()
                                  : QStringLiteral("Die Vorlagendatei %1 konnte nicht angelegt werden.")
                                        .arg(failed.join(QStringLiteral(", ")));
    return written;
}

} // namespace wlq::report
