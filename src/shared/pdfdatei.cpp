#include "shared/pdfdatei.h"

#include "shared/atomicfile.h"

#include <QPdfWriter>

namespace wlq {

QString WritePdfFile(const QString& fileName, const std::function<QString(QPdfWriter& pdf)>& paint)
{
    AtomicFile file(fileName, 0600);
    if (!file.open())
        return QStringLiteral("Die Datei %1 kann nicht angelegt werden: %2").arg(fileName, file.errorString());
    QString error;
    {
        // The writer ignores a failed write of its device; the file keeps the first failure.
        QPdfWriter pdf(&file);
        error = paint(pdf);
    }
    if (file.errorNumber() == 0 && !error.isEmpty()) {
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(fileName, file.errorString());
    return {};
}

} // namespace wlq
