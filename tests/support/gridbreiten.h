#pragma once
// Checks on a grid's fitted column widths, and on what a label shows of its text.
#include "widgets/grid/grid.h"
#include "widgets/statustext.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QSlider>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace wlqtest {

// The columns whose widest text does not fit, measured as a cell draws it: in the font its
// cell is drawn in, to the 1/64 pixel (a text wider by a fraction of a pixel is cut with
// "…"), within the column less the cell's text margins: one entry "column: text" per such
// column. Hidden columns are left out.
inline QStringList abgeschnitteneSpalten(const wlq::Grid& g)
{
    QStringList out;
    for (int c = 0; c < g.columnCount(); ++c) {
        if (g.isColumnHidden(c))
            continue;
        for (int r = 0; r < g.rowCount(); ++r) {
            const QFont font = g.model()->cell(r, c).font.value_or(g.view()->font());
            if (qRound(QFontMetricsF(font).horizontalAdvance(g.cell(r, c)) * 64) > (g.columnWidth(c) - g.textMargins()) * 64) {
                out << QString::number(c) + QStringLiteral(": ") + g.cell(r, c);
                break;
            }
        }
    }
    return out;
}

// Whether a title (of one line or several) fits the room a header gives a section's label:
// its widest line across the style's label rectangle (a sort arrow takes its part), its
// lines down the label rectangle without the arrow (the style moves the arrow's rectangle
// out of the way, not the text).
inline bool passtInKopf(const QHeaderView& hh, int section, int breite, const QString& text)
{
    // The header paints on its viewport with the viewport's font: that font, not the
    // header's own, is what the teacher sees.
    const QFontMetrics fm(hh.viewport()->font());
    QStyleOptionHeader opt;
    opt.initFrom(&hh);
    opt.fontMetrics = fm;
    opt.rect = QRect(0, 0, breite, hh.height());
    opt.text = text;
    opt.orientation = Qt::Horizontal;
    opt.section = section;
    const QRect ohnePfeil = hh.style()->subElementRect(QStyle::SE_HeaderLabel, &opt, &hh);
    if (hh.isSortIndicatorShown() && hh.sortIndicatorSection() == section)
        opt.sortIndicator = QStyleOptionHeader::SortDown;
    const QRect label = hh.style()->subElementRect(QStyle::SE_HeaderLabel, &opt, &hh);
    int weiteste = 0;
    const QStringList zeilen = text.split(QLatin1Char('\n'));
    for (const QString& z : zeilen)
        weiteste = std::max(weiteste, fm.horizontalAdvance(z));
    return weiteste <= label.width() && int(zeilen.size()) * fm.height() <= ohnePfeil.height() + fm.leading() + 1;
}

// The titles a header does not show whole: "column: title" each. `spalten` picks the
// columns to look at (all shown ones when empty).
inline QStringList abgeschnitteneKopfTitel(const QHeaderView& hh, const QList<int>& spalten = {})
{
    QStringList out;
    const QAbstractItemModel* m = hh.model();
    if (!m)
        return out;
    for (int c = 0; c < hh.count(); ++c) {
        if (hh.isSectionHidden(c) || (!spalten.isEmpty() && !spalten.contains(c)))
            continue;
        const QString text = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!passtInKopf(hh, c, hh.sectionSize(c), text))
            out << QString::number(c) + QStringLiteral(": ") + text;
    }
    return out;
}

// The columns whose title does not fit the room its header gives the label (the style's
// label rectangle of a section of the column's width): "column: title" each.
inline QStringList abgeschnitteneTitel(const wlq::Grid& g)
{
    QStringList out;
    const QHeaderView* hh = g.view()->horizontalHeader();
    for (int c = 0; c < g.columnCount(); ++c)
        if (!g.isColumnHidden(c) && !passtInKopf(*hh, c, g.columnWidth(c), g.title(c)))
            out << QString::number(c) + QStringLiteral(": ") + g.title(c);
    // The fixed columns are drawn by a view of their own over the grid's left edge: its
    // header is what the teacher sees of their titles.
    if (const QTableView* fest = g.fixedColumnsView(); fest && fest->isVisible()) {
        QList<int> feste;
        for (int c = 0; c < g.columnCount(); ++c)
            if (g.isFixedColumn(c) && !g.isColumnHidden(c))
                feste << c;
        for (const QString& t : abgeschnitteneKopfTitel(*fest->horizontalHeader(), feste))
            out << QStringLiteral("fixed ") + t;
    }
    return out;
}

// Every step of a window's zoom slider from its lowest to its highest value: the titles of
// the grids that are not whole, "zoom z, grid: column: title" each. The slider is left at
// the value it had.
inline QStringList abgeschnitteneTitelBeiJedemZoom(QSlider& zoom, const QList<const wlq::Grid*>& grids)
{
    QStringList out;
    const int vorher = zoom.value();
    for (int z = zoom.minimum(); z <= zoom.maximum(); ++z) {
        zoom.setValue(z);
        QApplication::processEvents();
        for (const wlq::Grid* g : grids)
            for (const QString& t : abgeschnitteneTitel(*g))
                out << QStringLiteral("zoom %1, %2: %3").arg(z).arg(g->objectName(), t);
    }
    zoom.setValue(vorher);
    QApplication::processEvents();
    return out;
}

} // namespace wlqtest

namespace wlqtest {

// What a label shows of its one-line text, in the font it paints with: a status panel that
// shortens its text shows that (StatusText), a plain label the part that fits its room (it
// clips the rest).
inline QString gezeigterText(const QLabel& l)
{
    if (const auto* s = qobject_cast<const wlq::StatusText*>(&l))
        return s->gezeigterText();
    const QFontMetrics fm(l.font());
    const int einzug = l.indent() >= 0 ? l.indent() : (l.frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    const int platz = l.contentsRect().width() - 2 * l.margin() - 2 * einzug;
    QString t = l.text();
    while (!t.isEmpty() && fm.horizontalAdvance(t) > platz)
        t.chop(1);
    return t;
}

} // namespace wlqtest
