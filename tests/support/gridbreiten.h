#pragma once
// Checks on a grid's fitted column widths.
#include "widgets/grid.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTableView>

namespace wlqtest {

// The columns whose widest text does not fit, measured in the font its cell is drawn in,
// with the cell's text margins: one entry "column: text" per such column. Hidden columns
// are left out.
inline QStringList abgeschnitteneSpalten(const wlq::Grid& g)
{
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c) {
        if (g.isColumnHidden(c))
            continue;
        for (int r = 0; r < g.rowCount(); ++r) {
            const QFont font = g.model()->cell(r, c).font.value_or(g.view()->font());
            if (QFontMetrics(font).horizontalAdvance(g.cell(r, c)) + g.textMargins() > g.columnWidth(c)) {
                out << QString::number(c) + QStringLiteral(": ") + g.cell(r, c);
                break;
            }
        }
    }
    return out;
}

} // namespace wlqtest
