/*
 * Reads and writes the column-state string of a grid. ParseColumnStates splits the string at "#"
 * into a count and three comma lists, checks that each list holds exactly that many integers and
 * that the order is a permutation, and returns nothing on any defect. FormatColumnStates writes
 * the same layout back. SetColumnStatesVisible rewrites only the visibility part, without checking
 * the rest.
 */
#include "core/config/columnstates.h"

#include <QStringList>

namespace wlq {

namespace {

// Entries of a ","-terminated list; a missing final "," counts as present, so "1,2," and
// "1,2" both hold two entries. An empty list holds none.
QStringList entries(const QString& list)
{
    if (list.isEmpty())
        return {};
    QStringList parts = list.split(u',');
    // "1,2," splits into "1", "2" and "", and the trailing empty entry is dropped. "1,2,," keeps
    // one empty entry, which numbers() then rejects as not a number.
    if (list.endsWith(u','))
        parts.removeLast();
    return parts;
}

std::optional<QList<int>> numbers(const QString& list, int n)
{
    const QStringList parts = entries(list);
    if (parts.size() != n)
        return std::nullopt;
    QList<int> out;
    out.reserve(n);
    for (const QString& p : parts) {
        bool ok = false;
        // Spaces around an entry are trimmed away before conversion.
        const int v = p.trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
        out.append(v);
    }
    return out;
}

QString joinTerminated(const QList<int>& values)
{
    QString s;
    for (int v : values)
        s += QString::number(v) + u',';
    return s;
}

} // namespace

std::optional<ColumnStates> ParseColumnStates(const QString& states)
{
    if (states.isEmpty())
        return std::nullopt;
    const QStringList parts = states.split(u'#');
    if (parts.size() != 4)
        return std::nullopt;
    bool ok = false;
    const int n = parts[0].trimmed().toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    const auto widths = numbers(parts[1], n);
    const auto order = numbers(parts[2], n);
    const auto visible = numbers(parts[3], n);
    if (!widths || !order || !visible)
        return std::nullopt;

    // Rejects out-of-range and repeated entries. With n entries and no repeat, every logical
    // column appears once: 1,0,2 passes and 1,1,2 fails.
    QList<bool> seen(n, false);
    for (int logical : *order) {
        if (logical < 0 || logical >= n || seen[logical])
            return std::nullopt;
        seen[logical] = true;
    }
    ColumnStates cs;
    cs.widths = *widths;
    cs.order = *order;
    for (int v : *visible) {
        if (v != 0 && v != 1)
            return std::nullopt;
        cs.visible.append(v == 1);
    }
    return cs;
}

QString FormatColumnStates(const ColumnStates& cs)
{
    QList<int> vis;
    for (bool v : cs.visible)
        vis.append(v ? 1 : 0);
    // The count written is widths.size(), while order and visible are written as they stand. The
    // three lists must have the same length for the result to parse again.
    return QString::number(cs.count()) + u'#' + joinTerminated(cs.widths) + u'#'
        + joinTerminated(cs.order) + u'#' + joinTerminated(vis);
}

QString SetColumnStatesVisible(const QString& states)
{
    if (states.isEmpty())
        return {};
    const QStringList parts = states.split(u'#');
    bool ok = false;
    const int n = parts.value(0).trimmed().toInt(&ok);
    // A count that is not a number or not positive gives an empty visibility part. "3#..." gets
    // "1,1,1,".
    const int count = ok && n > 0 ? n : 0;
    // value() returns an empty string for a missing part, so a string with fewer than four parts
    // still gets all three separators.
    QString out = parts.value(0) + u'#' + parts.value(1) + u'#' + parts.value(2) + u'#';
    for (int i = 0; i < count; ++i)
        out += QStringLiteral("1,");
    return out;
}

} // namespace wlq
