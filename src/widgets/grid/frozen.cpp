/*
 * Keeps the fixed-columns view in step with the grid. setFixedColumns creates it on first use and
 * wires the grid's header, row heights, scroll bars and clicks to it; syncFixedColumns shows there
 * only the first fixedColumns_ visual columns, at the grid's widths and order; syncFixedRows
 * copies row heights and scroll position; placeFixedColumns lays it over the grid's left edge. The
 * view is never deleted: without visible fixed columns it is hidden.
 */
#include "widgets/grid/frozen.h"

#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>

#include <algorithm>

namespace wlq {

// --- fixed columns ---

void Grid::setFixedColumns(int n) {
    // Negative counts become 0; the model's set holds the real columns at the first n visual
    // places.
    fixedColumns_ = std::max(0, n);
    model_->fixedColumns.clear();
    for (int v = 0; v < fixedColumns_ && v < columnCount(); ++v)
        model_->fixedColumns.insert(realColumn(v));
    if (fixedColumns_ > 0 && !frozen_) {
        frozen_ = new GridFrozenView(view_);
        QHeaderView* mh = view_->horizontalHeader();
        QHeaderView* fh = frozen_->horizontalHeader();
        connect(fh, &QHeaderView::sectionClicked, this, &Grid::onTitleClicked);
        connect(mh, &QHeaderView::sectionResized, this, [this] { syncFixedColumns(); });
        connect(mh, &QHeaderView::sectionCountChanged, this, [this] { syncFixedColumns(); });
        connect(mh, &QHeaderView::geometriesChanged, this, [this] { placeFixedColumns(); });
        // A new default height reports every row resized: the fixed view takes the default
        // once (sizing its rows one by one would lay its header out again for each).
        connect(view_->verticalHeader(), &QHeaderView::sectionResized, frozen_, [this](int row, int, int size) {
            const int standard = view_->verticalHeader()->defaultSectionSize();
            if (frozen_->verticalHeader()->defaultSectionSize() != standard)
                frozen_->verticalHeader()->setDefaultSectionSize(standard);
            if (frozen_->rowHeight(row) != size)
                frozen_->setRowHeight(row, size);
        });
        // Each bar follows the other; setValue with an unchanged value emits nothing, so the pair
        // settles after one round.
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, view_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_, &QTableView::clicked, this, [this](const QModelIndex& i) {
            // The fixed view shows the proxy's rows, so clicks are mapped to source rows and
            // columns before they are reported.
            const QModelIndex s = proxy_->mapToSource(i);
            emit cellClicked(s.row(), s.column());
        });
        connect(frozen_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
            const QModelIndex s = proxy_->mapToSource(i);
            emit cellDoubleClicked(s.row(), s.column());
        });
        // The grid's event filter then hides the balloon on a key or button press in these columns
        // too.
        frozen_->viewport()->installEventFilter(this);
        // Heights set before the view existed are copied once; later changes arrive through the
        // header connection above.
        syncFixedRows();
    }
    syncFixedColumns();
    view_->viewport()->update();
}

bool Grid::isFixedColumn(int realCol) const {
    const int v = visualColumn(realCol);
    // A column with no visual place (v below 0) is never fixed.
    return v >= 0 && v < fixedColumns_;
}

int Grid::fixedWidth() const {
    if (!frozen_ || frozen_->isHidden())
        return 0;
    int width = 0;
    for (int v = 0; v < fixedColumns_ && v < columnCount(); ++v)
        if (!view_->isColumnHidden(realColumn(v)))
            width += view_->columnWidth(realColumn(v));
    return width;
}

QTableView* Grid::fixedColumnsView() const { return frozen_; }

void Grid::syncFixedColumns() {
    if (!frozen_)
        return;
    QHeaderView* fh = frozen_->horizontalHeader();
    // While the blocker lives, the fixed header's signals from the changes below reach no
    // receiver.
    const QSignalBlocker block(fh);
    for (int c = 0; c < columnCount(); ++c) {
        const bool fixed = isFixedColumn(c);
        frozen_->setColumnHidden(c, !fixed || view_->isColumnHidden(c));
        if (fixed && !view_->isColumnHidden(c) && frozen_->columnWidth(c) != view_->columnWidth(c))
            frozen_->setColumnWidth(c, view_->columnWidth(c));
    }
    // The fixed columns in the grid's visual order.
    for (int v = 0; v < fixedColumns_ && v < columnCount(); ++v) {
        // Walking v upward, each move lands a column at v and shifts only later sections, so
        // earlier places stay: if real column 3 sits at place 5 and the grid shows it first,
        // moveSection(5, 0).
        const int from = fh->visualIndex(realColumn(v));
        if (from != v && from >= 0)
            fh->moveSection(from, v);
    }
    frozen_->setSelectionBehavior(view_->selectionBehavior());
    frozen_->setSelectionMode(view_->selectionMode());
    frozen_->followDelegates();
    placeFixedColumns();
}

void Grid::syncFixedRows() {
    if (!frozen_)
        return;
    QHeaderView* vh = view_->verticalHeader();
    QHeaderView* fvh = frozen_->verticalHeader();
    if (fvh->defaultSectionSize() != vh->defaultSectionSize())
        fvh->setDefaultSectionSize(vh->defaultSectionSize());
    for (int v = 0; v < proxy_->rowCount(); ++v)
        if (frozen_->rowHeight(v) != view_->rowHeight(v))
            frozen_->setRowHeight(v, view_->rowHeight(v));
    frozen_->verticalScrollBar()->setValue(view_->verticalScrollBar()->value());
}

void Grid::placeFixedColumns() {
    if (!frozen_)
        return;
    const bool any = fixedColumns_ > 0 && columnCount() > 0;
    int width = 0;
    for (int v = 0; any && v < fixedColumns_ && v < columnCount(); ++v)
        if (!view_->isColumnHidden(realColumn(v)))
            width += view_->columnWidth(realColumn(v));
    // No fixed columns, or only hidden or zero-width ones, hide the view rather than leave an
    // empty strip.
    if (!any || width <= 0) {
        frozen_->hide();
        return;
    }
    QHeaderView* mh = view_->horizontalHeader();
    frozen_->setFont(view_->font());
    setTitleFont(frozen_->horizontalHeader(), mh->font());
    // Its header takes the grid header's height so the rows of both views line up.
    frozen_->horizontalHeader()->setFixedHeight(mh->isHidden() ? 0 : mh->height());
    frozen_->horizontalHeader()->setVisible(!mh->isHidden());
    const int f = view_->frameWidth();
    const int top = mh->isHidden() ? 0 : mh->height();
    // Placed inside the frame, right of the row header, over the grid's column header; the width
    // never passes the viewport's, and the height adds the header's.
    frozen_->setGeometry(f + (view_->verticalHeader()->isHidden() ? 0 : view_->verticalHeader()->width()), f,
                         std::min(width, view_->viewport()->width()), view_->viewport()->height() + top);
    frozen_->show();
    frozen_->raise();
}

} // namespace wlq
