/*
 * Converts between a grid's sort keys and their "n#col:dir," text; parsing rejects anything not
 * exactly of that shape.
 */
#include "core/config/sortsettings.h"

#include <QSet>
#include <QStringList>

namespace wlq {

// Example: "2#3:A,0:D" gives column 3 ascending, then column 0 descending; "0#" gives an empty
// list, not nullopt.
std::optional<QList<SortKey>> ParseSortSettings(const QString& settings)
{
    if (settings.isEmpty())
        return std::nullopt;
    const QStringList parts = settings.split(u'#');
    if (parts.size() != 2)
        return std::nullopt;
    bool ok = false;
    const int n = parts[0].trimmed().toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    QStringList entries;
    if (!parts[1].isEmpty()) {
        entries = parts[1].split(u',');
        // Split leaves one empty entry after a final ","; "1#3:A,," keeps a second one and fails
        // the count.
        if (parts[1].endsWith(u','))
            entries.removeLast();
    }
    if (entries.size() != n)
        return std::nullopt;

    QList<SortKey> keys;
    QSet<int> seen;
    for (const QString& e : entries) {
        const QStringList f = e.split(u':');
        if (f.size() != 2)
            return std::nullopt;
        const int col = f[0].trimmed().toInt(&ok);
        if (!ok || col < 0 || seen.contains(col))
            return std::nullopt;
        const QString dir = f[1].trimmed();
        Qt::SortOrder order;
        if (dir == u"A")
            order = Qt::AscendingOrder;
        else if (dir == u"D")
            order = Qt::DescendingOrder;
        else
            return std::nullopt;
        seen.insert(col);
        keys.append(SortKey{col, order});
    }
    return keys;
}

QString FormatSortSettings(const QList<SortKey>& keys)
{
    // No keys give "0#".
    QString s = QString::number(keys.size()) + u'#';
    for (const SortKey& k : keys)
        s += QString::number(k.column) + QLatin1String(k.order == Qt::AscendingOrder ? ":A," : ":D,");
    return s;
}

} // namespace wlq
