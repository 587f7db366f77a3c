#pragma once
// Checks on a grid's fitted column widths.
#include "widgets/grid.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionHeader>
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

// The columns whose title does not fit the room its header gives the label (the style's
// label rectangle of a section of the column's width): "column: title" each.
inline QStringList abgeschnitteneTitel(const wlq::Grid& g)
{
    QStringList out;
    const QHeaderView* hh = g.view()->horizontalHeader();
    const QFontMetrics fm(hh->font());
    for (int c = 0; c < g.columnCount(); ++c) {
        if (g.isColumnHidden(c))
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(hh);
        opt.fontMetrics = fm;
        opt.rect = QRect(0, 0, g.columnWidth(c), hh->height());
        opt.text = g.title(c);
        opt.orientation = Qt::Horizontal;
        opt.section = c;
        if (hh->isSortIndicatorShown() && hh->sortIndicatorSection() == c)
            opt.sortIndicator = QStyleOptionHeader::SortDown;
        const QRect label = hh->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, hh);
        if (fm.horizontalAdvance(opt.text) > label.width())
            out << QString::number(c) + QStringLiteral(": ") + opt.text;
    }
    return out;
}

} // namespace wlqtest
