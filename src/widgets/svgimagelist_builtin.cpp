// The icons the windows are designed with: the coloured set's drawings
// (tools/wlq-icondb/icons/0-farbig), built into the program as resources. An icon set from
// the icon database replaces them by name when the settings ask for it.
#include "widgets/svgimagelist.h"

#include <QDir>
#include <QFile>
#include <QHash>

namespace wlq {

const QHash<QString, QString>& BuiltinIcons()
{
    static const QHash<QString, QString> icons = [] {
        QHash<QString, QString> out;
        const QDir dir(QStringLiteral(":/icons"));
        for (const QString& file : dir.entryList({QStringLiteral("*.svg")}, QDir::Files)) {
            QFile f(dir.filePath(file));
            if (f.open(QIODevice::ReadOnly))
                out.insert(file.chopped(4), QString::fromUtf8(f.readAll()));
        }
        return out;
    }();
    return icons;
}

} // namespace wlq
