/*
 * Sorting and filtering for the grid, each passed on to the proxy, after which the current cell,
 * header arrows, search matches and signals are brought up to date. sortBy is the single path for
 * every sort: title clicks, stored settings and clearSort all build a key list and call it.
 * Filters come from setColumnFilter, setRowFilter or the popup list that showFilterList builds
 * from a column's distinct values. After each change, matchPos_ is reset before rebuildMatches
 * runs, because shown positions have moved.
 */
#include "widgets/grid/grid.h"

#include "widgets/grid/frozen.h"
#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"
#include "widgets/grid/view.h"

#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QListWidget>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

// --- sorting and filtering ---

void Grid::sortBy(const QList<SortKey>& keys) {
    // The current cell is kept by real row and column, since its shown row changes with the sort;
    // -1 means there is none to restore.
    const int row = currentRealRow();
    const int col = currentRealColumn();
    emit aboutToSort();
    proxy_->setSortKeys(keys);
    if (row >= 0)
        setCurrent(row, col);
    updateSortIndicator();
    matchPos_ = -1;
    rebuildMatches();
    emit sorted();
}

// A single key; clearSort passes an empty list, which makes the proxy return to the stored order.
void Grid::sortBy(int col, Qt::SortOrder order) { sortBy(QList<SortKey>{{col, order}}); }
const QList<SortKey>& Grid::sortKeys() const { return proxy_->sortKeys(); }
void Grid::clearSort() { sortBy(QList<SortKey>{}); }

QString Grid::sortSettings() const { return FormatSortSettings(proxy_->sortKeys()); }

bool Grid::applySortSettings(const QString& settings) {
    const auto keys = ParseSortSettings(settings);
    if (!keys)
        return false;
    // Rejects text that cannot be parsed and any key past the last column; keys below zero pass
    // here, and the proxy skips them.
    for (const SortKey& k : *keys)
        if (k.column >= columnCount())
            return false;
    sortBy(*keys);
    return true;
}

void Grid::updateSortIndicator() {
    // The frozen part's header, when there is one, shows the same arrow; a null entry is skipped.
    for (QHeaderView* h : {view_->horizontalHeader(), frozen_ ? frozen_->horizontalHeader() : nullptr}) {
        if (!h)
            continue;
        if (proxy_->sortKeys().isEmpty()) {
            h->setSortIndicatorShown(false);
            continue;
        }
        h->setSortIndicatorShown(true);
        // Blocked so that moving the arrow to the first key emits no sortIndicatorChanged; only
        // the first key gets an arrow.
        const QSignalBlocker block(h);
        h->setSortIndicator(proxy_->sortKeys().first().column, proxy_->sortKeys().first().order);
    }
}

void Grid::onTitleClicked(int col) {
    emit titleClicked(col);
    // With drop-downs on, a title click opens the value list and does not sort; titleClicked is
    // emitted either way.
    if (filterDropDowns_) {
        showFilterList(col);
        return;
    }
    if (sortOnTitleClick_)
        sortByTitle(col);
}

void Grid::sortByTitle(int col) {
    QList<SortKey> keys = proxy_->sortKeys();
    // The modifier state is read when the click is handled.
    const bool addKey = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (addKey) {
        // Shift+click adds a further key, or turns an existing key round.
        auto it = std::find_if(keys.begin(), keys.end(), [col](const SortKey& k) { return k.column == col; });
        // With keys {2 asc}, Shift+click on 5 gives {2 asc, 5 asc}, and a further Shift+click on 2
        // gives {2 desc, 5 asc}.
        if (it != keys.end())
            it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            keys << SortKey{col, Qt::AscendingOrder};
    } else {
        Qt::SortOrder order = Qt::AscendingOrder;
        // A plain click replaces all keys: clicking 3 when the keys are {3 asc, 1 desc} gives {3
        // desc}, and clicking 3 again gives {3 asc}.
        if (!keys.isEmpty() && keys.first().column == col && keys.first().order == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        keys = {SortKey{col, order}};
    }
    sortBy(keys);
}

QStringList Grid::columnValues(int col) const {
    QSet<QString> seen;
    QStringList out;
    if (col < 0 || col >= columnCount())
        return out;
    // Stored rows are read, including rows that filters hide, so the list also offers values that
    // other filters hide.
    for (int r = 0; r < rowCount(); ++r) {
        const QString& t = model_->cell(r, col).text;
        if (!seen.contains(t)) {
            seen.insert(t);
            out << t;
        }
    }
    const SortStyle style = model_->column(col).sortStyle;
    // The list is ordered by the column's sort style; stable_sort keeps texts that compare equal
    // in the order they were first met.
    std::stable_sort(out.begin(), out.end(), [style](const QString& a, const QString& b) {
        return CompareCells(a, b, style) < 0;
    });
    return out;
}

void Grid::setColumnFilter(int col, const QStringList& allowed) {
    // An empty list removes the column's filter; the proxy then sorts by its keys again.
    proxy_->setColumnFilter(col, QSet<QString>(allowed.begin(), allowed.end()));
    matchPos_ = -1;
    rebuildMatches();
    emit filterChanged();
}

void Grid::clearColumnFilter(int col) { setColumnFilter(col, {}); }

void Grid::clearFilters() {
    proxy_->clearFilters();
    matchPos_ = -1;
    rebuildMatches();
    emit filterChanged();
}

// A row predicate that is set counts as filtering even if it accepts every row.
bool Grid::filtered() const { return !proxy_->columnFilters().isEmpty() || proxy_->rowFilter; }

void Grid::setRowFilter(std::function<bool(int)> fn) {
    proxy_->rowFilter = std::move(fn);
    proxy_->refilter();
    matchPos_ = -1;
    rebuildMatches();
    emit filterChanged();
}

void Grid::setFilterDropDowns(bool on) {
    filterDropDowns_ = on;
    model_->showFilterMarks = on;
    // max keeps the last section at 0 or above when there are no columns.
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    if (!on && filterPopup_)
        filterPopup_->hide();
}

void Grid::showFilterList(int col) {
    if (col < 0 || col >= columnCount())
        return;
    // The previous popup is deleted; because WA_DeleteOnClose is off, a closed popup stays alive
    // in filterPopup_ until the next call.
    delete filterPopup_;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose, false);
    filterPopup_ = popup;
    popup->setFrameShape(QFrame::Box);
    auto* lay = new QVBoxLayout(popup);
    lay->setContentsMargins(1, 1, 1, 1);
    auto* list = new QListWidget(popup);
    list->setObjectName(QStringLiteral("filterValues"));
    lay->addWidget(list);
    const auto& filters = proxy_->columnFilters();
    const bool active = filters.contains(col);
    auto* all = new QListWidgetItem(allEntryText(), list);
    all->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    // Entry 0 is "all", ticked when the column has no filter.
    all->setCheckState(active ? Qt::Unchecked : Qt::Checked);
    for (const QString& v : columnValues(col)) {
        auto* item = new QListWidgetItem(v, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(active && filters[col].contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, this, [this, list, col](QListWidgetItem* changed) {
        // Blocks itemChanged from this handler's own setCheckState calls.
        const QSignalBlocker block(list);
        QStringList allowed;
        // Ticking or unticking "all" leaves it ticked and clears every value, so allowed stays
        // empty and the filter is removed.
        if (changed == list->item(0)) {
            // "(alle)" clears the column's filter.
            list->item(0)->setCheckState(Qt::Checked);
            for (int i = 1; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        } else {
            for (int i = 1; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked)
                    allowed << list->item(i)->text();
            // When the last value is unticked, "all" is ticked again and the empty list removes
            // the filter.
            list->item(0)->setCheckState(allowed.isEmpty() ? Qt::Checked : Qt::Unchecked);
        }
        setColumnFilter(col, allowed);
    });
    QHeaderView* h = view_->horizontalHeader();
    // The popup opens just below the clicked title, in global coordinates.
    const QPoint at = h->viewport()->mapToGlobal(QPoint(h->sectionViewportPosition(col), h->height()));
    // At least 160 wide; 5 values plus "all" give 24 + 20·6 = 144 pixels high, and 14 or more
    // entries reach the 300 cap.
    popup->resize(std::max(h->sectionSize(col), 160), std::min(300, 24 + 20 * int(list->count())));
    popup->move(at);
    popup->show();
}

QWidget* Grid::filterList() const { return filterPopup_; }

} // namespace wlq
