#include "widgets/grid/proxy.h"

#include "widgets/grid/model.h"

#include <algorithm>
#include <numeric>

namespace wlq {

// GridProxy

GridProxy::GridProxy(GridModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model) {
    setSourceModel(model);
    // Edits must not make rows jump away under the user's cursor; sorting and filtering
    // happen when asked for.
    setDynamicSortFilter(false);
}

// The sort that setSortKeys starts compares places worked out beforehand: every sort column's
// distinct texts are parsed, collated and ranked once (names repeat in every subject of a
// pupil), the rows are ordered by those ranks, and each row's place in that order is what the
// proxy's own sort compares. The order is the one CompareCells gives key by key, ties kept in
// the real order.
struct GridProxy::SortCache {
    std::vector<int> place; // per real row
};

GridProxy::~GridProxy() = default;

namespace {

// Per real row, the rank of its text in `col` among the column's distinct texts as the sort
// style compares them (texts that compare equal share a rank).
std::vector<int> sortRanks(const GridModel& model, int col, SortStyle style) {
    const int n = model.rowCount();
    std::vector<int> textOf(std::size_t(n), 0);
    std::vector<const QString*> texts;
    QHash<QString, int> seen;
    const QString* last = nullptr;
    for (int r = 0; r < n; ++r) {
        const QString& text = model.cell(r, col).text;
        // Rows of one pupil or group follow each other: most texts equal the row above.
        if (last && *last == text) {
            textOf[std::size_t(r)] = textOf[std::size_t(r) - 1];
            continue;
        }
        last = &text;
        const auto it = seen.constFind(text);
        if (it != seen.cend()) {
            textOf[std::size_t(r)] = *it;
        } else {
            textOf[std::size_t(r)] = int(texts.size());
            seen.insert(text, int(texts.size()));
            texts.push_back(&text);
        }
    }
    std::vector<CellSortKey> keys;
    keys.reserve(texts.size());
    for (const QString* t : texts)
        keys.push_back(CellSortKeyOf(*t, style));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareSortKeys(keys[std::size_t(a)], keys[std::size_t(b)], style) < 0;
    });
    std::vector<int> rankOf(keys.size());
    int rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && CompareSortKeys(keys[std::size_t(order[i - 1])], keys[std::size_t(order[i])], style) != 0)
            ++rank;
        rankOf[std::size_t(order[i])] = rank;
    }
    std::vector<int> out(textOf.size());
    for (std::size_t r = 0; r < out.size(); ++r)
        out[r] = rankOf[std::size_t(textOf[r])];
    return out;
}

} // namespace

void GridProxy::setSortKeys(const QList<SortKey>& keys) {
    keys_ = keys;
    // The proxy's own column and order only switch sorting on; lessThan applies the keys.
    sort(-1);
    if (keys_.isEmpty())
        return;
    struct Ranked {
        std::vector<int> ranks;
        bool descending;
    };
    std::vector<Ranked> ranked;
    for (const SortKey& k : keys_)
        if (k.column >= 0 && k.column < model_->columnCount())
            ranked.push_back({sortRanks(*model_, k.column, model_->column(k.column).sortStyle),
                              k.order != Qt::AscendingOrder});
    std::vector<int> rows(std::size_t(model_->rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        for (const Ranked& k : ranked) {
            const int ra = k.ranks[std::size_t(a)], rb = k.ranks[std::size_t(b)];
            if (ra != rb)
                return k.descending ? ra > rb : ra < rb;
        }
        return a < b; // stable: ties keep the real order
    });
    auto cache = std::make_unique<SortCache>();
    cache->place.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        cache->place[std::size_t(rows[i])] = int(i);
    cache_ = std::move(cache);
    sort(0, Qt::AscendingOrder);
    cache_.reset();
}

void GridProxy::setColumnFilter(int col, const QSet<QString>& allowed) {
    if (allowed.isEmpty())
        filters_.remove(col);
    else
        filters_[col] = allowed;
    refilter();
}

void GridProxy::clearFilters() {
    filters_.clear();
    refilter();
}

void GridProxy::refilter() {
    invalidateFilter();
    // Rows the filter lets through again come back where they stood in the store (the
    // proxy sorts only when asked): the keys are applied once more, so after every change
    // of filter the rows stand in the chosen order.
    if (!keys_.isEmpty())
        setSortKeys(keys_);
}

bool GridProxy::lessThan(const QModelIndex& a, const QModelIndex& b) const {
    if (cache_)
        return cache_->place[std::size_t(a.row())] < cache_->place[std::size_t(b.row())];
    for (int i = 0; i < keys_.size(); ++i) {
        const SortKey& k = keys_[i];
        if (k.column < 0 || k.column >= model_->columnCount())
            continue;
        const int c = CompareCells(model_->cell(a.row(), k.column).text,
                                   model_->cell(b.row(), k.column).text,
                                   model_->column(k.column).sortStyle);
        if (c != 0)
            return k.order == Qt::AscendingOrder ? c < 0 : c > 0;
    }
    return a.row() < b.row(); // stable: ties keep the real order
}

bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    for (auto it = filters_.cbegin(); it != filters_.cend(); ++it) {
        if (it.key() < 0 || it.key() >= model_->columnCount())
            continue;
        if (!it.value().contains(model_->cell(sourceRow, it.key()).text))
            return false;
    }
    return !rowFilter || rowFilter(sourceRow);
}

} // namespace wlq
