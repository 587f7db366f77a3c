#pragma once
#include "core/config/sortsettings.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QString>

#include <functional>
#include <memory>

namespace wlq {

class GridModel;

// Sorting by several keys with each column's sort style, and filtering by allowed values
// per column plus an optional row predicate. Sorting is stable: ties keep the real order.
class GridProxy : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit GridProxy(GridModel* model, QObject* parent = nullptr);
    ~GridProxy() override;
    void setSortKeys(const QList<SortKey>& keys);
    const QList<SortKey>& sortKeys() const { return keys_; }
    void setColumnFilter(int col, const QSet<QString>& allowed); // empty set: no filter
    void clearFilters();
    const QHash<int, QSet<QString>>& columnFilters() const { return filters_; }
    std::function<bool(int realRow)> rowFilter;
    // Filters again (after the row predicate's conditions changed) and sorts again by the
    // keys, so rows shown again stand in the chosen order.
    void refilter();

protected:
    bool lessThan(const QModelIndex& a, const QModelIndex& b) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    GridModel* model_;
    QList<SortKey> keys_;
    QHash<int, QSet<QString>> filters_;
    // Each row's place in the order of the sort that setSortKeys starts, worked out from the
    // sort columns' texts parsed and collated once each (a comparison would otherwise parse
    // numbers and collate texts again each time); empty outside it, so a sort Qt starts by
    // itself compares the cells as they are then.
    struct SortCache;
    std::unique_ptr<SortCache> cache_;
};

} // namespace wlq
