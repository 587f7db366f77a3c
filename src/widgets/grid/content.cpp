/*
 * Builds the grid from a GridModel holding the real rows and columns, a GridProxy over it that
 * takes sort keys and filters, and a GridView showing the proxy. It implements the public calls
 * for content, titles, columns, check boxes, colours, fonts, shown rows, keys, the current cell
 * and the selection. Callers always use real row and column numbers. Shown rows are translated
 * through the proxy's mapToSource and mapFromSource, and visual column order through the
 * horizontal header. Setters silently ignore out-of-range indices. After changing model data they
 * call cellChanged or headerChanged, or repaint the viewport, so that the view shows the change.
 */
#include "widgets/grid/grid.h"

#include "widgets/grid/balloon.h"
#include "widgets/grid/delegate.h"
#include "widgets/grid/frozen.h"
#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"
#include "widgets/grid/view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

// The grid's construction; content (real rows and columns), columns, check boxes and looks;
// shown rows, keys, the current row and the selection.

Grid::Grid(QWidget* parent) : QWidget(parent) {
    model_ = new GridModel(this);
    proxy_ = new GridProxy(model_, this);
    view_ = new GridView(this);
    view_->setModel(proxy_);
    view_->setItemDelegate(new GridDelegate(view_));
    // The view's own sorting stays off; order comes from the proxy's sort keys.
    view_->setSortingEnabled(false);
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed means typing into a cell starts editing it.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->setWordWrap(false);
    QHeaderView* hh = view_->horizontalHeader();
    hh->setSectionsClickable(true);
    hh->setSectionsMovable(false);
    hh->setSortIndicatorShown(false);
    hh->setHighlightSections(false);
    hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The grid filters events of the header viewport, the view and the view's viewport.
    hh->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);

    connect(hh, &QHeaderView::sectionClicked, this, &Grid::onTitleClicked);
    // A section shown again reports its new size (from 0): the moment to fit it.
    connect(hh, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        // Fitting happens only for columns waiting in unfitted_, and only once the column is
        // visible again.
        if (!unfitted_.isEmpty() && unfitted_.contains(logical) && !view_->isColumnHidden(logical))
            fitUnfitted(logical);
    });
    connect(hh, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
        // Example with fixedColumns_ 2: dragging visual column 3 to position 1 gives newVisual 1 <
        // 2, so the move is undone. The blocker keeps that move-back from calling this handler
        // again and from emitting columnMoved.
        if (fixedColumns_ > 0 && (oldVisual < fixedColumns_ || newVisual < fixedColumns_)) {
            // Fixed columns keep their place, and nothing moves in among them.
            QHeaderView* h = view_->horizontalHeader();
            const QSignalBlocker block(h);
            h->moveSection(newVisual, oldVisual);
            return;
        }
        emit columnMoved(logical, oldVisual, newVisual);
    });
    connect(model_, &GridModel::checkToggled, this, &Grid::checkToggled);
    connect(model_, &GridModel::cellEdited, this, &Grid::cellEdited);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // Reports the real row, or -1 when there is no current index.
                emit currentRowChanged(cur.isValid() ? proxy_->mapToSource(cur).row() : -1);
            });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        const QModelIndex s = proxy_->mapToSource(i);
        // Clicks and double-clicks are reported in real row and column numbers.
        emit cellClicked(s.row(), s.column());
    });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        const QModelIndex s = proxy_->mapToSource(i);
        emit cellDoubleClicked(s.row(), s.column());
    });

    // Runs before the layout below, which adds footer_.
    buildSearchFooter();


    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(view_, 1);
    lay->addWidget(footer_);
    // Focus given to the grid goes to the view.
    setFocusProxy(view_);
}

Grid::~Grid()
{
    // QWidget's destructor deletes the views after this part of the object is gone, and
    // their headers still report changes on the way: the fixed-column handlers, which use
    // this object, must not hear them.
    if (view_) {
        QObject::disconnect(view_->horizontalHeader(), nullptr, this, nullptr);
        QObject::disconnect(view_->verticalHeader(), nullptr, this, nullptr);
    }
    delete frozen_;
    frozen_ = nullptr;
}

// Order matters: the balloon is hidden, deferred column fits are forgotten, and sorting and
// filtering are emptied before the model is reset. Search matches are then dropped and the sort
// indicator shows the empty keys.
void Grid::clear(int rows, int columns) {
    hideBalloon();
    unfitted_.clear();
    proxy_->setSortKeys({}); // first: clearing the filters would sort by the old keys again
    proxy_->clearFilters();
    model_->reset(rows, columns);
    matches_.clear();
    matchPos_ = -1;
    updateSortIndicator();
}

void Grid::setColumnCount(int columns) { model_->setColumnCountKeep(columns); }
void Grid::setRowCount(int rows) { model_->setRowCountKeep(rows); }
int Grid::columnCount() const { return model_->columnCount(); }
int Grid::rowCount() const { return model_->rowCount(); }

void Grid::setTitles(const QStringList& titles) {
    // More titles than columns adds columns: 3 columns and 5 titles give 5 columns. Fewer titles
    // leave the remaining titles unchanged.
    if (titles.size() > columnCount())
        setColumnCount(int(titles.size()));
    for (int c = 0; c < titles.size(); ++c)
        setTitle(c, titles[c]);
}

void Grid::setTitle(int col, const QString& title) {
    if (col < 0 || col >= columnCount())
        return;
    // column() gives direct access to the column's data, so headerChanged is needed to update the
    // header.
    model_->column(col).title = title;
    model_->headerChanged(col);
}

QString Grid::title(int col) const {
    return col >= 0 && col < columnCount() ? model_->column(col).title : QString();
}

void Grid::setCell(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    GridModel::Cell& c = model_->cell(row, col);
    c.text = text;
    // Any editText the cell held is dropped along with the old text.
    c.editText.reset();
    model_->cellChanged(row, col);
}

QString Grid::cell(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return {};
    // std::as_const picks the const overload of cell for this read.
    return std::as_const(*model_).cell(row, col).text;
}

void Grid::setRowTexts(int row, const QStringList& texts) {
    // Texts beyond the column count are ignored; an invalid row makes every setCell a no-op.
    for (int c = 0; c < texts.size() && c < columnCount(); ++c)
        setCell(row, c, texts[c]);
}

int Grid::appendRow(const QStringList& texts) {
    const int row = rowCount();
    // The new row is appended as the last real row, and its real index is returned.
    model_->insertRowAt(row);
    setRowTexts(row, texts);
    return row;
}

void Grid::insertColumn(int col) { model_->insertColumnAt(col); }
void Grid::removeRow(int row) { model_->removeRowAt(row); }

void Grid::setSortStyle(int col, SortStyle style) {
    // Only the column's stored style changes here; there is no repaint and no new sort.
    if (col >= 0 && col < columnCount())
        model_->column(col).sortStyle = style;
}

SortStyle Grid::sortStyle(int col) const {
    return col >= 0 && col < columnCount() ? model_->column(col).sortStyle : SortStyle::Text;
}

void Grid::setColumnAlignment(int col, Qt::Alignment align) {
    if (col < 0 || col >= columnCount())
        return;
    // An alignment without a vertical part gets AlignVCenter: AlignRight becomes AlignRight |
    // AlignVCenter. The change bypasses the model's signals, so the viewport is repainted.
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignVCenter;
    model_->column(col).align = align;
    view_->viewport()->update();
}

void Grid::setColumnHidden(int col, bool hidden) { view_->setColumnHidden(col, hidden); }
bool Grid::isColumnHidden(int col) const { return view_->isColumnHidden(col); }
void Grid::setColumnsMovable(bool movable) { view_->horizontalHeader()->setSectionsMovable(movable); }

void Grid::moveColumn(int fromVisual, int toVisual) {
    // Uses visual positions. The header reports the move through sectionMoved, so a move into or
    // out of the fixed columns is undone there.
    view_->horizontalHeader()->moveSection(fromVisual, toVisual);
}

int Grid::visualColumn(int realCol) const { return view_->horizontalHeader()->visualIndex(realCol); }
int Grid::realColumn(int visualCol) const { return view_->horizontalHeader()->logicalIndex(visualCol); }

void Grid::setCheckBoxColumn(int col, bool on) {
    if (col < 0 || col >= columnCount())
        return;
    model_->column(col).checkBoxes = on;
    view_->viewport()->update();
}

void Grid::setChecked(int row, int col, bool checked) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    // Setting a value, even false, gives this cell a check box whatever its column's setting,
    // since hasCheckBox tests has_value.
    model_->cell(row, col).checked = checked;
    model_->cellChanged(row, col, Qt::CheckStateRole);
}

bool Grid::isChecked(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    // A cell never given a value counts as unchecked.
    return model_->cell(row, col).checked.value_or(false);
}

bool Grid::hasCheckBox(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    return model_->cell(row, col).checked.has_value() || model_->column(col).checkBoxes;
}

void Grid::setCellColors(int row, int col, const QColor& background, const QColor& foreground) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    model_->cell(row, col).background = background;
    model_->cell(row, col).foreground = foreground;
    model_->cellChanged(row, col);
}

void Grid::setRowColors(int row, const QColor& background, const QColor& foreground) {
    // Sends one cellChanged per column.
    for (int c = 0; c < columnCount(); ++c)
        setCellColors(row, c, background, foreground);
}

void Grid::setCellFont(int row, int col, const QFont& font) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    model_->cell(row, col).font = font;
    model_->cellChanged(row, col);
}

int Grid::shownRowCount() const { return proxy_->rowCount(); }

int Grid::realRow(int shownRow) const {
    if (shownRow < 0 || shownRow >= proxy_->rowCount())
        return -1;
    // The row is mapped through the index in column 0.
    return proxy_->mapToSource(proxy_->index(shownRow, 0)).row();
}

int Grid::shownRow(int realRow) const {
    // With no columns there is no index to map, so -1 is returned. A row the proxy doesn't show
    // maps to an invalid index, and its row() is -1.
    if (realRow < 0 || realRow >= rowCount() || columnCount() == 0)
        return -1;
    return proxy_->mapFromSource(model_->index(realRow, 0)).row();
}

// An invalid shown row yields -1 from realRow, so cell returns an empty string.
QString Grid::keyOfShownRow(int shown) const { return cell(realRow(shown), keyColumn_); }

int Grid::realRowOfKey(const QString& key) const {
    // A linear scan; with duplicate keys, the first real row wins.
    for (int r = 0; r < rowCount(); ++r)
        if (model_->cell(r, keyColumn_).text == key)
            return r;
    return -1;
}

int Grid::currentRealRow() const {
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? proxy_->mapToSource(i).row() : -1;
}

int Grid::currentRealColumn() const {
    const QModelIndex i = view_->currentIndex();
    return i.isValid() ? proxy_->mapToSource(i).column() : -1;
}

QString Grid::currentKey() const { return cell(currentRealRow(), keyColumn_); }

QModelIndex Grid::viewIndex(int realRow, int realCol) const {
    if (realRow < 0 || realCol < 0 || realRow >= rowCount() || realCol >= columnCount())
        return {};
    return proxy_->mapFromSource(model_->index(realRow, realCol));
}

void Grid::setCurrent(int realRow, int realCol) {
    // Without a column, the current column is kept if it is visible; otherwise the first visible
    // column in visual order is used. Example: with real column 0 hidden and visual order [0, 2,
    // 1], real column 2 is chosen.
    if (realCol < 0) {
        realCol = currentRealColumn();
        if (realCol < 0 || isColumnHidden(realCol)) {
            realCol = -1;
            for (int v = 0; v < columnCount() && realCol < 0; ++v)
                if (!isColumnHidden(realColumn(v)))
                    realCol = realColumn(v);
        }
    }
    const QModelIndex i = viewIndex(realRow, realCol);
    // A row that is not shown or is out of range leaves the current cell and selection unchanged.
    if (!i.isValid())
        return;
    // ClearAndSelect replaces the previous selection; in row mode the whole row is selected.
    const auto flags = view_->selectionBehavior() == QAbstractItemView::SelectRows
                           ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::ClearAndSelect;
    view_->selectionModel()->setCurrentIndex(i, flags);
    view_->scrollTo(i);
}

QList<int> Grid::selectedRealRows() const {
    QList<int> shown;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        shown << i.row();
    // Sorting by shown position lists the real rows in their on-screen order, not in ascending
    // real order.
    std::sort(shown.begin(), shown.end());
    QList<int> out;
    for (int s : shown)
        out << realRow(s);
    return out;
}

void Grid::setRowSelection(bool rows, bool multi) {
    view_->setSelectionBehavior(rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    view_->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection
                                  : QAbstractItemView::SingleSelection);
    // syncFixedColumns runs after the new selection settings are in place.
    syncFixedColumns();
}

QTableView* Grid::view() const { return view_; }

} // namespace wlq
