/*
 * Shows a table of texts in a Qt item view with sorting, column filters, search, fixed left
 * columns, fitted widths and heights, a message balloon and printing. GridModel stores the cells
 * by real row and column, and GridProxy sits between it and the view and decides which rows are
 * shown and in what order, so every public Grid call takes real rows and columns and maps them
 * through the proxy to view indexes and back. GridView checks edits before they reach the model,
 * and GridFrozenView paints the fixed columns over the view's left edge, following its scrolling,
 * row heights and delegates. GridDelegate paints simple one-line cells itself. Sort keys, filters
 * and search matches are rebuilt after each change that moves rows, and GridTable carries the
 * shown rows and columns to paintTablePages for printing and page counting.
 */
#include "widgets/grid.h"
#include "core/services/dialogs.h"
#include "widgets/druckausgabe.h"

#include "widgets/formstate.h"
#include "widgets/styling.h"
#include "core/state/records.h"

#include "core/config/sortsettings.h"
#include "widgets/headerstates.h"
#include "widgets/zeilenlayout.h"

#include "shared/clock.h"
#include "shared/speicher.h"

#include <QApplication>
#include <QCheckBox>
#include <QCollator>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QContextMenuEvent>
#include <QStaticText>
#include <QStyleOptionHeader>
#include <QStyle>
#include <QToolBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace wlq {

// ---------------------------------------------------------------------------------------
// Comparing cells

namespace {

// Reads a cell as a number for SortStyle::Number. Blanks around it are dropped and a decimal comma
// counts as a point, so "3,5" gives 3.5. A text that does not parse as a whole gives no value, so
// the sort treats the cell as holding no number; "1.234,5", for instance, becomes "1.234.5" and
// fails.
std::optional<double> parseNumber(const QString& s) {
    QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // isfinite keeps "inf" and "nan" out of the number order.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Reads a cell as a date for SortStyle::Date. It tries day.month.four-digit-year, then
// year-month-day, then a two-digit year, and the first format that gives a valid date wins.
std::optional<QDate> parseDate(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only the date part counts; a time after a blank is ignored.
    const QString d = t.section(QLatin1Char(' '), 0, 0);
    for (const char* fmt : {"d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(d, QLatin1String(fmt));
        if (date.isValid())
            return date;
    }
    QDate date = QDate::fromString(d, QStringLiteral("d.M.yy"));
    if (date.isValid()) {
        // A two-digit year that Qt reads as a year before 1950 is moved a century on: "3.4.25",
        // read as 1925, becomes 2025, while "3.4.67" stays 1967.
        if (date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    return std::nullopt;
}

// One collator for all comparisons, built on first use. It follows German rules, ignores case and
// compares digits as characters, so "Klasse 10" sorts before "Klasse 9". As a function-local
// static it is built exactly once.
const QCollator& textCollator() {
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

// Orders two optional values: a missing value comes before any present one, and two missing values
// are equal. Only operator< of T is used, so T needs no equality operator.
template <typename T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

} // namespace

// One cell as a sort compares it: its number or date where the column sorts so, and its
// collation key for the text comparison (numbers and dates fall back to it when neither
// cell holds one).
struct CellSortKey {
    // Filled only for SortStyle::Number, and empty when the text holds no number.
    std::optional<double> number;
    // Filled only for SortStyle::Date, and empty when the text holds no date.
    std::optional<QDate> date;
    // Built once from the cell's text. Comparing two keys gives the same order as comparing the
    // texts with textCollator, at less cost when one text takes part in many comparisons.
    QCollatorSortKey text;
};

namespace {

// Parses and collates a text once so that it can be compared many times. Only the parse that the
// style needs is done.
CellSortKey cellSortKey(const QString& s, SortStyle style) {
    return {style == SortStyle::Number ? parseNumber(s) : std::nullopt,
            style == SortStyle::Date ? parseDate(s) : std::nullopt, textCollator().sortKey(s)};
}

// CompareCells on prepared keys.
int compareKeys(const CellSortKey& a, const CellSortKey& b, SortStyle style) {
    // Same rule as CompareCells: a number (or date) decides as soon as either cell has one, and a
    // cell without one sorts before a cell with one. Two cells without one fall through to the
    // collated text. Two equal numbers, such as "1,0" and "1.0", compare equal here without the
    // text being looked at.
    if (style == SortStyle::Number) {
        const int c = compareOptional(a.number, b.number);
        if (c != 0 || a.number)
            return c;
    } else if (style == SortStyle::Date) {
        const int c = compareOptional(a.date, b.date);
        if (c != 0 || a.date)
            return c;
    }
    const int c = a.text.compare(b.text);
    // A sort-key comparison may return any negative or positive value. It is narrowed to -1, 0 or
    // 1, so callers can test against 0 or test for equality alike.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace

// Compares two cell texts as the column's sort style says and returns -1, 0 or 1. The proxy's
// key-by-key sort and columnValues use it; sortRanks reaches the same order through prepared keys.
int CompareCells(const QString& a, const QString& b, SortStyle style) {
    switch (style) {
    case SortStyle::Number: {
        // An empty or non-numeric text sorts before every number. In a number column, "", "12" and
        // "abc" come out as "", "abc", "12": the first two have no number and are ordered as text.
        const int c = compareOptional(parseNumber(a), parseNumber(b));
        // Returning when a holds a number also covers two equal numbers. When neither holds one, c
        // is 0 and the text decides.
        if (c != 0 || (parseNumber(a)))
            return c;
        break; // neither is a number: compare as text
    }
    case SortStyle::Date: {
        const int c = compareOptional(parseDate(a), parseDate(b));
        if (c != 0 || (parseDate(a)))
            return c;
        break;
    }
    case SortStyle::Text:
        break;
    }
    const int c = textCollator().compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The texts of one stored row, in column order; r must be a valid row index.
QStringList GridTable::rowTexts(int r) const {
    QStringList out;
    for (const GridExportCell& c : rows.at(r))
        out << c.text;
    return out;
}

// Builds a table from plain texts and pads every row with empty cells to the longest row's length:
// rows of 3 and 5 texts become two rows of 5 cells. headerRows is taken as given.
GridTable GridTable::fromTexts(const QList<QStringList>& texts, int headerRows) {
    GridTable t;
    t.headerRows = headerRows;
    int cols = 0;
    for (const QStringList& r : texts)
        cols = std::max(cols, int(r.size()));
    for (const QStringList& r : texts) {
        QList<GridExportCell> row(cols);
        for (int c = 0; c < r.size(); ++c)
            row[c].text = r[c];
        t.rows << row;
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// GridModel

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

// A flat table: only the invisible root has rows and columns.
int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// Out-of-range indexes get an empty value, so a view asking about a row that was just removed gets
// nothing instead of reading past rows_.
QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const Cell& c = rows_[index.row()][index.column()];
    const Column& col = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::EditRole:
        // The editor starts from editText when the cell has one, and from the shown text
        // otherwise. setCell and setData drop editText when they change the text.
        return c.editText.value_or(c.text);
    case Qt::CheckStateRole:
        // A cell shows a check box when it has a checked value of its own or its column is a
        // check-box column. In the second case a cell that was never set counts as unchecked.
        if (c.checked.has_value() || col.checkBoxes)
            return c.checked.value_or(false) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Search highlighting wins over a cell's own background, and the cell's background wins
        // over the grey of fixed columns.
        if (highlighted.contains({index.row(), index.column()}))
            return QColor(Qt::yellow);
        if (c.background.isValid())
            return c.background;
        // fixedColumns holds real column numbers, which Grid::setFixedColumns fills.
        if (fixedColumns.contains(index.column()))
            return QColor(0xF0, 0xF0, 0xF0);
        return {};
    case Qt::ForegroundRole:
        if (c.foreground.isValid())
            return c.foreground;
        return {};
    case Qt::FontRole:
        if (c.font)
            return *c.font;
        return {};
    case Qt::TextAlignmentRole:
        return int(col.align);
    case Qt::ToolTipRole:
        // The tooltip callback gets the real row and column, because this model is the proxy's
        // source.
        if (toolTip)
            return toolTip(index.row(), index.column());
        return {};
    default:
        return {};
    }
}

// Changes from the view arrive here with source indexes. A check toggles the cell and reports
// checkToggled; an edit stores the text and reports cellEdited with the old and the new text.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    Cell& c = rows_[index.row()][index.column()];
    if (role == Qt::CheckStateRole) {
        // Any value other than Qt::Checked, Qt::PartiallyChecked included, counts as unchecked.
        const bool on = value.toInt() == Qt::Checked;
        c.checked = on;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit checkToggled(index.row(), index.column(), on);
        return true;
    }
    if (role == Qt::EditRole) {
        const QString old = c.text;
        const QString now = value.toString();
        // An unchanged text reports success without any signal, so leaving an editor untouched
        // emits no cellEdited.
        if (old == now)
            return true;
        c.text = now;
        // editText only supplied the editor's starting value. Once the text is set, the editor
        // starts from the new text.
        c.editText.reset();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        emit cellEdited(index.row(), index.column(), old, now);
        return true;
    }
    return false;
}

// Only horizontal sections within range are answered here; everything else goes to the base class.
QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole) {
        // With filter drop-downs on, each title gets a mark after two blanks. autoSizeColumns
        // reads the title through this function, so the mark counts toward the column's width.
        if (showFilterMarks)
            return columns_[section].title + QStringLiteral("  \u25BE");
        return columns_[section].title;
    }
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole && !titleToolTip.isEmpty())
        return titleToolTip;
    return {};
}

// A cell is locked by its own read-only flag, by its column's flag, or by the canEdit callback
// refusing it. Check-box cells never become text-editable; they become checkable unless locked.
// Other cells become editable only while the grid as a whole is editable.
Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Cell& c = rows_[index.row()][index.column()];
    const Column& col = columns_[index.column()];
    const bool locked = c.readOnly || col.readOnly ||
                        (canEdit && !canEdit(index.row(), index.column()));
    if (c.checked.has_value() || col.checkBoxes) {
        if (!locked)
            f |= Qt::ItemIsUserCheckable;
    } else if (editable && !locked) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

// Replaces the whole table with rows times columns of default cells and default column settings. A
// negative column count gives 0 columns, and a negative row count gives no rows. Search highlights
// are dropped as well, since they name old cells.
void GridModel::reset(int rows, int columns) {
    beginResetModel();
    columns_ = QList<Column>(std::max(0, columns));
    rows_.clear();
    for (int r = 0; r < rows; ++r)
        rows_ << QList<Cell>(columns_.size());
    highlighted.clear();
    endResetModel();
}

// Changes the column count and keeps existing cells. The views are told which columns were added
// or removed instead of getting a reset, so header sizes and the current cell survive. Going from
// 5 columns to 3 removes columns 3 and 4; going from 3 to 5 inserts columns 3 and 4 with empty
// cells in every row.
void GridModel::setColumnCountKeep(int columns) {
    columns = std::max(0, columns);
    const int old = int(columns_.size());
    if (columns == old)
        return;
    if (columns > old) {
        beginInsertColumns({}, old, columns - 1);
        columns_.resize(columns);
        for (auto& r : rows_)
            r.resize(columns);
        endInsertColumns();
    } else {
        beginRemoveColumns({}, columns, old - 1);
        columns_.resize(columns);
        for (auto& r : rows_)
            r.resize(columns);
        endRemoveColumns();
    }
}

// Works like setColumnCountKeep, for rows. New rows come at the end with an empty cell for every
// column, and shrinking cuts rows off the end.
void GridModel::setRowCountKeep(int rows) {
    rows = std::max(0, rows);
    const int old = int(rows_.size());
    if (rows == old)
        return;
    if (rows > old) {
        beginInsertRows({}, old, rows - 1);
        while (rows_.size() < rows)
            rows_ << QList<Cell>(columns_.size());
        endInsertRows();
    } else {
        beginRemoveRows({}, rows, old - 1);
        rows_.resize(rows);
        endRemoveRows();
    }
}

// The position is clamped to 0..columnCount, so an index that is too large appends: with 5
// columns, insertColumnAt(99) inserts at 5. Every stored row gets an empty cell at the same place.
void GridModel::insertColumnAt(int col) {
    col = std::clamp(col, 0, int(columns_.size()));
    beginInsertColumns({}, col, col);
    columns_.insert(col, Column{});
    for (auto& r : rows_)
        r.insert(col, Cell{});
    endInsertColumns();
}

// Clamped like insertColumnAt, so -1 inserts at the top and a too large index appends.
void GridModel::insertRowAt(int row) {
    row = std::clamp(row, 0, int(rows_.size()));
    beginInsertRows({}, row, row);
    rows_.insert(row, QList<Cell>(columns_.size()));
    endInsertRows();
}

// Rows out of range are ignored.
void GridModel::removeRowAt(int row) {
    if (row < 0 || row >= rows_.size())
        return;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

// Grid's setters change cells in place and call this afterwards. Role -1 tells the views that any
// role may have changed.
void GridModel::cellChanged(int row, int col, int role) {
    const QModelIndex i = index(row, col);
    if (role < 0)
        emit dataChanged(i, i);
    else
        emit dataChanged(i, i, {role});
}

// Repaints one title after setTitle changed the model's column.
void GridModel::headerChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }

// ---------------------------------------------------------------------------------------
// GridProxy

GridProxy::GridProxy(GridModel* model, QObject* parent)
    : QSortFilterProxyModel(parent), model_(model) {
    // The proxy also reads the model directly through model_ (cells and column settings), not only
    // through the source-model interface.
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
    // Indexed by real row, it holds the row's position in the finished order. It exists only while
    // setSortKeys's own sort() runs.
    std::vector<int> place; // per real row
};

GridProxy::~GridProxy() = default;

namespace {

// Per real row, the rank of its text in `col` among the column's distinct texts as the sort
// style compares them (texts that compare equal share a rank).
std::vector<int> sortRanks(const GridModel& model, int col, SortStyle style) {
    // Texts are numbered in order of first appearance. textOf maps each row to its text's number,
    // texts points at one stored copy of each distinct text, and seen finds a text's number.
    const int n = model.rowCount();
    std::vector<int> textOf(std::size_t(n), 0);
    std::vector<const QString*> texts;
    QHash<QString, int> seen;
    const QString* last = nullptr;
    for (int r = 0; r < n; ++r) {
        const QString& text = model.cell(r, col).text;
        // Rows of one pupil or group follow each other: most texts equal the row above.
        if (last && *last == text) {
            // A row that repeats the row above skips the hash lookup.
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
    // Each distinct text is parsed and collated once, however many rows carry it.
    std::vector<CellSortKey> keys;
    keys.reserve(texts.size());
    for (const QString* t : texts)
        keys.push_back(cellSortKey(*t, style));
    std::vector<int> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        return compareKeys(keys[std::size_t(a)], keys[std::size_t(b)], style) < 0;
    });
    // Neighbours in the sorted order that compare equal share a rank, and the rank grows by one at
    // each change. In a number column, the distinct texts "abc", "9", "09" and "10" get ranks 0,
    // 1, 1 and 2: "abc" has no number and comes first, and "9" and "09" are both 9.
    std::vector<int> rankOf(keys.size());
    int rank = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && compareKeys(keys[std::size_t(order[i - 1])], keys[std::size_t(order[i])], style) != 0)
            ++rank;
        rankOf[std::size_t(order[i])] = rank;
    }
    // Each row takes the rank of its text.
    std::vector<int> out(textOf.size());
    for (std::size_t r = 0; r < out.size(); ++r)
        out[r] = rankOf[std::size_t(textOf[r])];
    return out;
}

} // namespace

// Stores the keys and sorts the shown rows by them. With no keys, sort(-1) alone brings the rows
// back to the stored order. Otherwise each valid key column is ranked, the real rows are sorted by
// those ranks key after key, and the proxy's sort then compares only the precomputed places.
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
    // Keys that name columns which do not exist are skipped, as lessThan skips them.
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
        // The real row number as the last key makes the order total, so rows that are equal in
        // every key keep their stored order.
        return a < b; // stable: ties keep the real order
    });
    auto cache = std::make_unique<SortCache>();
    cache->place.resize(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        cache->place[std::size_t(rows[i])] = int(i);
    cache_ = std::move(cache);
    // Column 0 only switches the proxy's sorting on; lessThan ignores the column while the cache
    // is set. The cache is dropped afterwards, so any later comparison falls back to comparing the
    // cells key by key.
    sort(0, Qt::AscendingOrder);
    cache_.reset();
}

// An empty set removes the column's filter instead of hiding every row.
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

// With the cache present, one comparison costs two array lookups by source row;
// QSortFilterProxyModel passes source indexes to lessThan.
bool GridProxy::lessThan(const QModelIndex& a, const QModelIndex& b) const {
    if (cache_)
        return cache_->place[std::size_t(a.row())] < cache_->place[std::size_t(b.row())];
    // Without the cache the keys are compared cell by cell in their order, each with its column's
    // sort style, and the first key that differs decides.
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

// A row passes when, in every filtered column that still exists, its stored text is exactly one of
// the allowed texts, and the row filter callback, if set, accepts its real row.
bool GridProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    for (auto it = filters_.cbegin(); it != filters_.cend(); ++it) {
        if (it.key() < 0 || it.key() >= model_->columnCount())
            continue;
        if (!it.value().contains(model_->cell(sourceRow, it.key()).text))
            return false;
    }
    return !rowFilter || rowFilter(sourceRow);
}

// ---------------------------------------------------------------------------------------
// The view: validation on leaving a cell

class GridView : public QTableView {
public:
    // Parented to the Grid, whose model_ and proxy_ it reads to map the edited cell to real
    // coordinates.
    explicit GridView(Grid* grid) : QTableView(grid), grid_(grid) {}
    // Index of the cell whose editor was opened last. It is a persistent index, so it follows the
    // row if the proxy moves it while the editor is open.
    QPersistentModelIndex editing;
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
    // Runs the grid's validator on the editor's value before the value reaches the model. The
    // value is read and written back through the editor's user property, so any editor type works.
    // The validator gets the real row and column and may change the text, and the changed text is
    // what gets committed. A refusal returns before the model sees anything and marks the editor
    // for closeEditor to keep open.
    void commitData(QWidget* editor) override {
        refused_ = false;
        const QModelIndex src = grid_->proxy_->mapToSource(editing);
        if (src.isValid() && grid_->model_->validator) {
            const QByteArray prop = editor->metaObject()->userProperty().name();
            QString value = editor->property(prop.constData()).toString();
            if (!grid_->model_->validator(src.row(), src.column(), value)) {
                refused_ = true;
                return;
            }
            editor->setProperty(prop.constData(), value);
        }
        QTableView::commitData(editor);
    }
    // Qt calls closeEditor after commitData when the editor is left. refused_ links the two calls
    // of one exit; it is cleared here and at the start of every commit.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (refused_) {
            // Refused input: the editor stays open with what was typed.
            refused_ = false;
            editor->setFocus();
            return;
        }
        QTableView::closeEditor(editor, hint);
    }
    // Notes which cell the new editor belongs to, since commitData receives only the editor
    // widget.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        const bool started = QTableView::edit(index, trigger, event);
        if (started) {
            editing = index;
            // Whichever delegate made the editor: the column's limit holds for it.
            const QModelIndex src = grid_->proxy_->mapToSource(index);
            const int limit = src.isValid() ? grid_->model_->column(src.column()).maxLength : 0;
            // indexWidget gives the editor that the view holds for the index. Only line edits get
            // a limit, and a limit of 0 means none.
            if (auto* le = qobject_cast<QLineEdit*>(indexWidget(index)); le && limit > 0)
                le->setMaxLength(limit);
        }
        return started;
    }
public:
    // Scrolling to a cell never scrolls the fixed columns away, and never leaves a cell of
    // the other columns hidden behind them.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        // Example with per-pixel scrolling: the fixed columns are 120 pixels wide and a cell's
        // left edge lands at 80 after the base class has scrolled. The scroll bar is moved back by
        // 40, so the cell starts right at the edge of the fixed columns.
        QScrollBar* h = horizontalScrollBar();
        const int fixedWidth = grid_->fixedWidth();
        if (fixedWidth <= 0 || !index.isValid()) {
            QTableView::scrollTo(index, hint);
            return;
        }
        const int before = h->value();
        QTableView::scrollTo(index, hint);
        // A fixed column is always in view, so scrolling to it would only move the other columns;
        // the old scroll position is put back.
        if (grid_->isFixedColumn(index.column())) {
            h->setValue(before);
            return;
        }
        // The cell's left edge right of the fixed columns: per pixel at once, per column a
        // column at a time (bounded by the number of columns).
        for (int step = 0; step <= model()->columnCount() && h->value() > h->minimum(); ++step) {
            const int left = visualRect(index).left();
            if (left >= fixedWidth)
                break;
            h->setValue(horizontalScrollMode() == ScrollPerPixel ? h->value() - (fixedWidth - left) : h->value() - 1);
        }
    }

protected:
    // Text typed where no editor opens (a locked cell, a grid without editing) is refused:
    // the view's own search would move the current cell to a row whose text begins with it,
    // and the teacher's next entry would land on another pupil.
    void keyboardSearch(const QString&) override {}

private:
    Grid* grid_;
    // Set by commitData when the validator refuses, and read once by the closeEditor call that
    // follows.
    bool refused_ = false;
};

// ---------------------------------------------------------------------------------------
// The fixed columns: a second view over the grid's left edge that shows only them, on the
// same rows, selection and delegates, scrolled up and down with the grid but never sideways.
// It never takes the focus: clicks select through the shared selection model and hand the
// focus to the grid's view; a right click asks the grid's view for its menu.

class GridFrozenView : public QTableView {
public:
    // Parented to the grid's view and placed over its left edge by Grid::placeFixedColumns. It
    // shows the proxy's rows and shares the view's selection model, so a row selected in either
    // view is selected in both.
    explicit GridFrozenView(GridView* main) : QTableView(main), main_(main) {
        setObjectName(QStringLiteral("fixedColumns"));
        setModel(main->model());
        setSelectionModel(main->selectionModel());
        // No focus and no edit triggers: keyboard input and editors stay with the grid's view.
        setFocusPolicy(Qt::NoFocus);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFrameShape(QFrame::NoFrame);
        setWordWrap(false);
        verticalHeader()->hide();
        QHeaderView* hh = horizontalHeader();
        hh->setSectionsMovable(false);
        hh->setSectionsClickable(true);
        hh->setHighlightSections(false);
        hh->setDefaultAlignment(main->horizontalHeader()->defaultAlignment());
        hh->setStretchLastSection(false);
        // The viewport filter below hands focus, right clicks and the wheel over to the grid's
        // view.
        viewport()->installEventFilter(this);
    }

    // Delegates follow the grid's view (windows set theirs after the grid is built).
    void followDelegates() {
        // Compared first so that the usual case, nothing changed, sets nothing on each paint.
        if (itemDelegate() != main_->itemDelegate())
            setItemDelegate(main_->itemDelegate());
        for (int c = 0; c < model()->columnCount(); ++c)
            if (itemDelegateForColumn(c) != main_->itemDelegateForColumn(c))
                setItemDelegateForColumn(c, main_->itemDelegateForColumn(c));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        // Following the delegates on every paint picks up delegates that a window sets later on
        // the grid's view, with no further call needed.
        followDelegates();
        QTableView::paintEvent(e);
    }
    // This view never edits: every editor is the grid's view's. A shared delegate signals
    // each commit and close to every view it serves; here they are not this view's to take
    // (Qt would warn of a foreign editor on each entry).
    void commitData(QWidget*) override {}
    void closeEditor(QWidget*, QAbstractItemDelegate::EndEditHint) override {}
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == viewport()) {
            switch (ev->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                // Focus goes to the grid's view, but the event is not eaten: the press still
                // selects in this view through the shared selection model.
                main_->setFocus(Qt::MouseFocusReason);
                break;
            case QEvent::ContextMenu: {
                auto* ce = static_cast<QContextMenuEvent*>(ev);
                // The position is mapped from the global point into the grid's viewport, so the
                // menu is asked for at the same spot on screen.
                QContextMenuEvent forwarded(ce->reason(), main_->viewport()->mapFromGlobal(ce->globalPos()),
                                            ce->globalPos(), ce->modifiers());
                QCoreApplication::sendEvent(main_->viewport(), &forwarded);
                return true;
            }
            case QEvent::Wheel: {
                // The wheel scrolls the grid (which scrolls these columns with it).
                QCoreApplication::sendEvent(main_->viewport(), ev);
                return true;
            }
            default:
                break;
            }
        }
        return QTableView::eventFilter(obj, ev);
    }

private:
    GridView* main_;
};

// ---------------------------------------------------------------------------------------
// The balloon

class GridBalloon : public QFrame {
public:
    // A frameless top-level tool-tip window with a fixed light background and black text. The icon
    // is on the left, and a bold title above a wrapped text is on the right.
    explicit GridBalloon(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
        setFrameShape(QFrame::Box);
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        pal.setColor(QPalette::WindowText, Qt::black);
        setPalette(pal);
        auto* lay = new QHBoxLayout(this);
        icon_ = new QLabel(this);
        lay->addWidget(icon_, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        title_ = new QLabel(this);
        QFont f = title_->font();
        f.setBold(true);
        title_->setFont(f);
        text_ = new QLabel(this);
        text_->setWordWrap(true);
        texts->addWidget(title_);
        texts->addWidget(text_);
        lay->addLayout(texts);
    }
    // `breite`: the most the balloon may take (its screen's free width). A title or a word
    // wider than the room it leaves the texts (a long value typed by mistake and echoed
    // back) is shortened in its middle, so its start and end stay in view.
    void set(Grid::BalloonIcon icon, const QString& title, const QString& text, int breite) {
        // Information is the default icon; Warning and Error pick the style's warning and critical
        // icons.
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
        if (icon == Grid::BalloonIcon::Warning)
            sp = QStyle::SP_MessageBoxWarning;
        else if (icon == Grid::BalloonIcon::Error)
            sp = QStyle::SP_MessageBoxCritical;
        icon_->setPixmap(style()->standardIcon(sp).pixmap(32, 32));
        const QMargins m = layout()->contentsMargins();
        // platz is the room left for the texts: the smaller of breite and kHoechstens, minus the
        // icon, the layout spacing, both margins and the frame on both sides, but never less than
        // 40 pixels. With breite 1920 the limit of 480 applies.
        const int platz = std::max(40, std::min(breite, kHoechstens) - icon_->sizeHint().width() - layout()->spacing()
                                           - m.left() - m.right() - 2 * frameWidth());
        // Only texts wider than platz are shortened, and they are shortened in the middle.
        const auto kurz = [platz](const QLabel* l, const QString& t) {
            return l->fontMetrics().horizontalAdvance(t) > platz ? l->fontMetrics().elidedText(t, Qt::ElideMiddle, platz) : t;
        };
        title_->setText(kurz(title_, title));
        // The text is cut into words at single blanks and each word is shortened on its own.
        // Ordinary words still wrap as usual, only an overlong word is shortened, and the words
        // are joined back with single blanks.
        QStringList worte = text.split(QLatin1Char(' '));
        for (QString& w : worte)
            w = kurz(text_, w);
        text_->setText(worte.join(QLatin1Char(' ')));
        // Capping the text label at platz makes it wrap there instead of widening the balloon;
        // adjustSize then fits the balloon to its new contents.
        text_->setMaximumWidth(platz);
        adjustSize();
    }
    QString text() const { return text_->text(); }

private:
    static constexpr int kHoechstens = 480; // a balloon's width at most
    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
};

// ---------------------------------------------------------------------------------------
// GridDelegate

namespace {

// Text the plain paint draws exactly as the style's text layout does: one line of Latin-1
// characters without controls (every font the grids use has them: a character taken from
// another font could make the style's line higher), no trailing blank (a layout leaves
// trailing blanks out when it aligns a line).
bool plainText(const QString& text) {
    // Only printable Latin-1 passes. Codes below 0x20, from 0x7F to 0x9F and above 0xFF send the
    // cell to the style's own painting.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u > 0xFF)
            return false;
    }
    // An empty text counts as plain; paintPlainCell then draws only the background.
    return text.isEmpty() || !text.back().isSpace();
}

// A text advance in the 1/64 pixel steps the text engine computes with.
int inSixtyFourths(qreal v) {
    // Example: an advance of 60.5 pixels gives 3872.
    return qRound(v * 64);
}

} // namespace

// For one font, a cache of prepared static texts and their advances, so a cell text seen before is
// neither laid out nor measured again.
struct GridDelegate::Texte {
    struct Text {
        QStaticText statisch;
        int breite64 = 0; // advance in 1/64 pixels
    };
    QFont font;
    QFontMetricsF fm;
    QHash<QString, Text> texte;
    explicit Texte(const QFont& f) : font(f), fm(f) {}
    const Text& text(const QString& t) {
        auto it = texte.constFind(t);
        if (it == texte.cend()) {
            // Clearing the whole cache at 4096 texts keeps its memory bounded; texts are measured
            // again as they are drawn.
            if (texte.size() >= 4096) // a bound for a grid scrolled through many names
                texte.clear();
            Text neu{QStaticText(t), inSixtyFourths(fm.horizontalAdvance(t))};
            // Plain-text format keeps a cell text that looks like markup from being read as rich
            // text.
            neu.statisch.setTextFormat(Qt::PlainText);
            it = texte.insert(t, neu);
        }
        return *it;
    }
};

GridDelegate::GridDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
GridDelegate::~GridDelegate() = default;

// Fills the option from the model and lets MacheZelleLesbar adjust it. The cell is then painted
// here when paintPlainCell can do it, and through the style otherwise.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    MacheZelleLesbar(&opt);
    if (paintPlainCell(painter, opt))
        return;
    const QWidget* w = opt.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
}

// Draws one cell without the style's text layout. The style draws the panel (background and
// selection), then the text is drawn from a cached QStaticText at the place where the style would
// put it. Returns false without painting when the cell needs anything this path does not copy.
bool GridDelegate::paintPlainCell(QPainter* p, const QStyleOptionViewItem& opt) const {
    constexpr QStyleOptionViewItem::ViewItemFeatures eigene =
        QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::WrapText;
    // The focused cell (one per view) keeps the style's frame and text rects as they are.
    if ((opt.features & eigene) || (opt.state & (QStyle::State_HasFocus | QStyle::State_Editing)) ||
        opt.direction != Qt::LeftToRight || !plainText(opt.text))
        return false;
    const QWidget* w = opt.widget;
    const QStyle* style = w ? w->style() : QApplication::style();
    // save and restore keep the clip, pen and font set here from reaching the next cell.
    p->save();
    p->setClipRect(opt.rect, p->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, p, w);
    if (!opt.text.isEmpty()) {
        QPalette::ColorGroup cg = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
        // Enabled cells of an inactive window take the inactive colors, as the style does.
        if (cg == QPalette::Normal && !(opt.state & QStyle::State_Active))
            cg = QPalette::Inactive;
        p->setPen(opt.palette.color(cg, (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        // The painter would complete a font from its device's font where the font leaves a
        // property open; the style's text layout takes the cell's font as it is.
        QFont schrift = opt.font;
        schrift.setResolveMask(QFont::AllPropertiesResolved);
        p->setFont(schrift);
        // texte_ keeps up to eight font caches. When a ninth font appears (zooming or bold cells
        // bring new fonts), the oldest inserted cache is dropped.
        auto it = std::find_if(texte_.begin(), texte_.end(), [&](const auto& t) { return t->font == schrift; });
        if (it == texte_.end()) {
            if (texte_.size() >= 8)
                texte_.erase(texte_.begin());
            it = texte_.insert(texte_.end(), std::make_unique<Texte>(schrift));
        }
        Texte& t = **it;
        // The same text margin that Grid::textMargins counts: the focus frame margin plus one, on
        // each side.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1;
        const QRect r = opt.rect.adjusted(margin, 0, -margin, 0);
        const Texte::Text* text = &t.text(opt.text);
        // A text wider than the text rect is replaced by its elided form, using the option's elide
        // mode; that form is cached too and drawn instead.
        if (text->breite64 > r.width() * 64) {
            const QString gekuerzt = QFontMetrics(schrift).elidedText(opt.text, opt.textElideMode, r.width());
            text = &t.text(gekuerzt);
        }
        // As the style places the line: aligned in the text rect's width in 1/64 pixels (the
        // text engine's unit), its height (rounded up to whole pixels) aligned in whole pixels
        // as QStyle::alignedRect aligns (halves each rounded down on their own).
        const Qt::Alignment align = QStyle::visualAlignment(opt.direction, opt.displayAlignment);
        // Example: a text rect 100 pixels wide and a text 3872/64 pixels wide. Right alignment
        // gives x64 = 6400 - 3872 = 2528, a left offset of 39.5 pixels; centering gives 1264, or
        // 19.75 pixels.
        int x64 = 0;
        if (align & Qt::AlignRight)
            x64 = r.width() * 64 - text->breite64;
        else if (align & Qt::AlignHCenter)
            x64 = (r.width() * 64 - text->breite64) / 2;
        const int zeile = int(std::ceil(t.fm.ascent() + t.fm.descent()));
        int y = r.top();
        if (align & Qt::AlignBottom)
            y += r.height() - zeile;
        else if (!(align & Qt::AlignTop))
            y += r.height() / 2 - zeile / 2;
        p->drawStaticText(QPointF(r.left() + x64 / 64.0, y), text->statisch);
    }
    p->restore();
    return true;
}

// ---------------------------------------------------------------------------------------
// Grid

Grid::Grid(QWidget* parent) : QWidget(parent) {
    // The model is the proxy's source and the proxy is the view's model. Every signal Grid emits
    // below maps view indexes back to real rows and columns first.
    model_ = new GridModel(this);
    proxy_ = new GridProxy(model_, this);
    view_ = new GridView(this);
    view_->setModel(proxy_);
    // GridDelegate is the default delegate. Windows may set their own, and the fixed columns
    // follow whatever the view holds.
    view_->setItemDelegate(new GridDelegate(view_));
    // The view's own sorting stays off: title clicks go through onTitleClicked and sortBy, which
    // use GridProxy's keys.
    view_->setSortingEnabled(false);
    view_->verticalHeader()->hide();
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed opens the editor on typing. Where no editor opens, GridView's empty
    // keyboardSearch keeps the typed text from moving the current cell.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->setWordWrap(false);
    QHeaderView* hh = view_->horizontalHeader();
    hh->setSectionsClickable(true);
    hh->setSectionsMovable(false);
    hh->setSortIndicatorShown(false);
    hh->setHighlightSections(false);
    hh->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The grid watches the header's viewport, the view and the view's viewport. eventFilter
    // handles keys, the balloon and viewport resizes there.
    hh->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    view_->viewport()->installEventFilter(this);

    // A title click sorts or opens a filter list, depending on setFilterDropDowns.
    connect(hh, &QHeaderView::sectionClicked, this, &Grid::onTitleClicked);
    // A section shown again reports its new size (from 0): the moment to fit it.
    connect(hh, &QHeaderView::sectionResized, this, [this](int logical, int, int) {
        // unfitted_ holds hidden columns waiting for their width (see markUnfitted). A waiting
        // section that is resized while shown has just been shown again.
        if (!unfitted_.isEmpty() && unfitted_.contains(logical) && !view_->isColumnHidden(logical))
            fitUnfitted(logical);
    });
    connect(hh, &QHeaderView::sectionMoved, this, [this](int logical, int oldVisual, int newVisual) {
        // Any move that starts or ends among the first fixedColumns_ visual positions is undone at
        // once. Example with 2 fixed columns: a drag from visual 4 to 1 is moved back from 1 to 4.
        if (fixedColumns_ > 0 && (oldVisual < fixedColumns_ || newVisual < fixedColumns_)) {
            // Fixed columns keep their place, and nothing moves in among them.
            QHeaderView* h = view_->horizontalHeader();
            // Blocking the header's signals keeps the move back from reaching this handler again.
            const QSignalBlocker block(h);
            h->moveSection(newVisual, oldVisual);
            return;
        }
        // Only moves that were kept are reported.
        emit columnMoved(logical, oldVisual, newVisual);
    });
    connect(model_, &GridModel::checkToggled, this, &Grid::checkToggled);
    connect(model_, &GridModel::cellEdited, this, &Grid::cellEdited);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& cur) {
                // Reports -1 when there is no current index.
                emit currentRowChanged(cur.isValid() ? proxy_->mapToSource(cur).row() : -1);
            });
    connect(view_, &QTableView::clicked, this, [this](const QModelIndex& i) {
        const QModelIndex s = proxy_->mapToSource(i);
        emit cellClicked(s.row(), s.column());
    });
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        const QModelIndex s = proxy_->mapToSource(i);
        emit cellDoubleClicked(s.row(), s.column());
    });

    // Search footer: its parts wrap onto further lines where the grid is narrow, so every
    // button stays whole (the edit takes what its line has left).
    footer_ = new QWidget(this);
    auto* fl = new ZeilenLayout(footer_);
    fl->setContentsMargins(2, 2, 2, 2);
    closeButton_ = new QToolButton(footer_);
    closeButton_->setText(QStringLiteral("\u2715"));
    closeButton_->setAutoRaise(true);
    searchEdit_ = new QLineEdit(footer_);
    searchEdit_->setMinimumWidth(120);
    nextButton_ = new QPushButton(footer_);
    prevButton_ = new QPushButton(footer_);
    highlightButton_ = new QPushButton(footer_);
    highlightButton_->setCheckable(true);
    // Enter in a dialog must not press a footer button.
    for (QPushButton* b : {nextButton_, prevButton_, highlightButton_})
        b->setAutoDefault(false);
    caseBox_ = new QCheckBox(footer_);
    resultLabel_ = new QLabel(footer_);
    fl->addWidget(closeButton_);
    fl->addWidget(searchEdit_);
    fl->addWidget(nextButton_);
    fl->addWidget(prevButton_);
    fl->addWidget(highlightButton_);
    fl->addWidget(caseBox_);
    fl->addWidget(resultLabel_);
    // Puts the default texts held in footerTexts_ on the buttons created above.
    setSearchFooterTexts(footerTexts_);
    footer_->hide();
    connect(closeButton_, &QToolButton::clicked, this, [this] { setSearchFooterVisible(false); });
    connect(nextButton_, &QPushButton::clicked, this, [this] { findNext(); });
    connect(prevButton_, &QPushButton::clicked, this, [this] { findPrevious(); });
    connect(highlightButton_, &QPushButton::toggled, this, [this](bool on) { setHighlightMatches(on); });
    connect(caseBox_, &QCheckBox::toggled, this, [this](bool on) { setMatchCase(on); });
    // Each change of the search text starts over, so the next step begins again from the current
    // cell.
    connect(searchEdit_, &QLineEdit::textChanged, this, [this] {
        matchPos_ = -1;
        rebuildMatches();
        updateSearchLabel();
    });
    connect(searchEdit_, &QLineEdit::returnPressed, this, [this] { findNext(); });

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(view_, 1);
    lay->addWidget(footer_);
    // Focus given to the grid goes to its view.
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
    // The fixed view is deleted here, before QWidget's destructor deletes the grid's view and the
    // view's remaining children.
    delete frozen_;
    frozen_ = nullptr;
}

// Starts a new table of rows times columns. The balloon is hidden; waiting fits, sort keys,
// filters and search matches are dropped; the model is reset, which returns every column setting
// to its default; and the sort arrow is taken down.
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

// More titles than columns add columns; with fewer titles, the remaining columns keep their
// titles.
void Grid::setTitles(const QStringList& titles) {
    if (titles.size() > columnCount())
        setColumnCount(int(titles.size()));
    for (int c = 0; c < titles.size(); ++c)
        setTitle(c, titles[c]);
}

void Grid::setTitle(int col, const QString& title) {
    if (col < 0 || col >= columnCount())
        return;
    model_->column(col).title = title;
    model_->headerChanged(col);
}

QString Grid::title(int col) const {
    return col >= 0 && col < columnCount() ? model_->column(col).title : QString();
}

// Cells out of range are ignored.
void Grid::setCell(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    GridModel::Cell& c = model_->cell(row, col);
    c.text = text;
    // editText is dropped so that the editor starts from the new text.
    c.editText.reset();
    model_->cellChanged(row, col);
}

QString Grid::cell(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return {};
    return std::as_const(*model_).cell(row, col).text;
}

// Texts beyond the column count are dropped, and columns beyond the texts keep their contents.
void Grid::setRowTexts(int row, const QStringList& texts) {
    for (int c = 0; c < texts.size() && c < columnCount(); ++c)
        setCell(row, c, texts[c]);
}

// Appends an empty row and fills it. Returns the row's real number, which sorting and filtering do
// not change.
int Grid::appendRow(const QStringList& texts) {
    const int row = rowCount();
    model_->insertRowAt(row);
    setRowTexts(row, texts);
    return row;
}

void Grid::insertColumn(int col) { model_->insertColumnAt(col); }
void Grid::removeRow(int row) { model_->removeRowAt(row); }

void Grid::setSortStyle(int col, SortStyle style) {
    if (col >= 0 && col < columnCount())
        model_->column(col).sortStyle = style;
}

SortStyle Grid::sortStyle(int col) const {
    return col >= 0 && col < columnCount() ? model_->column(col).sortStyle : SortStyle::Text;
}

void Grid::setColumnAlignment(int col, Qt::Alignment align) {
    if (col < 0 || col >= columnCount())
        return;
    // An alignment without a vertical part gets vertical centering, so Qt::AlignRight alone
    // becomes right and centered.
    if (!(align & Qt::AlignVertical_Mask))
        align |= Qt::AlignVCenter;
    model_->column(col).align = align;
    // Alignment is read from the model at paint time, so a viewport update is enough.
    view_->viewport()->update();
}

void Grid::setColumnHidden(int col, bool hidden) { view_->setColumnHidden(col, hidden); }
bool Grid::isColumnHidden(int col) const { return view_->isColumnHidden(col); }
void Grid::setColumnsMovable(bool movable) { view_->horizontalHeader()->setSectionsMovable(movable); }

void Grid::moveColumn(int fromVisual, int toVisual) {
    view_->horizontalHeader()->moveSection(fromVisual, toVisual);
}

int Grid::visualColumn(int realCol) const { return view_->horizontalHeader()->visualIndex(realCol); }
int Grid::realColumn(int visualCol) const { return view_->horizontalHeader()->logicalIndex(visualCol); }

// Fixes the first n columns in visual order. The model learns their real numbers for the grey
// background. The fixed view and its connections are made on the first call with n > 0 and kept
// afterwards; n = 0 hides the view through placeFixedColumns.
void Grid::setFixedColumns(int n) {
    fixedColumns_ = std::max(0, n);
    model_->fixedColumns.clear();
    for (int v = 0; v < fixedColumns_ && v < columnCount(); ++v)
        model_->fixedColumns.insert(realColumn(v));
    if (fixedColumns_ > 0 && !frozen_) {
        frozen_ = new GridFrozenView(view_);
        QHeaderView* mh = view_->horizontalHeader();
        QHeaderView* fh = frozen_->horizontalHeader();
        connect(fh, &QHeaderView::sectionClicked, this, &Grid::onTitleClicked);
        // Column resizes and count changes resync the fixed view; header geometry changes place it
        // again.
        connect(mh, &QHeaderView::sectionResized, this, [this] { syncFixedColumns(); });
        connect(mh, &QHeaderView::sectionCountChanged, this, [this] { syncFixedColumns(); });
        connect(mh, &QHeaderView::geometriesChanged, this, [this] { placeFixedColumns(); });
        // A new default height reports every row resized: the fixed view takes the default
        // once (sizing its rows one by one would lay its header out again for each).
        connect(view_->verticalHeader(), &QHeaderView::sectionResized, frozen_, [this](int row, int, int size) {
            // Rows take their heights one at a time from the grid's view, and a change of the
            // default height is copied first.
            const int standard = view_->verticalHeader()->defaultSectionSize();
            if (frozen_->verticalHeader()->defaultSectionSize() != standard)
                frozen_->verticalHeader()->setDefaultSectionSize(standard);
            if (frozen_->rowHeight(row) != size)
                frozen_->setRowHeight(row, size);
        });
        // The two vertical scroll bars follow each other. Setting a scroll bar to the value it
        // already has emits nothing, so the pair does not loop.
        connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, frozen_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_->verticalScrollBar(), &QScrollBar::valueChanged, view_->verticalScrollBar(),
                &QScrollBar::setValue);
        connect(frozen_, &QTableView::clicked, this, [this](const QModelIndex& i) {
            const QModelIndex s = proxy_->mapToSource(i);
            emit cellClicked(s.row(), s.column());
        });
        connect(frozen_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
            const QModelIndex s = proxy_->mapToSource(i);
            emit cellDoubleClicked(s.row(), s.column());
        });
        frozen_->viewport()->installEventFilter(this);
        // Heights and the scroll position are copied once now; later changes arrive through the
        // connections above.
        syncFixedRows();
    }
    syncFixedColumns();
    view_->viewport()->update();
}

// A column counts as fixed by its visual position, not its real number. Hidden columns still take
// places among the first fixedColumns_ positions.
bool Grid::isFixedColumn(int realCol) const {
    const int v = visualColumn(realCol);
    return v >= 0 && v < fixedColumns_;
}

// Width in pixels of the visible fixed columns, or 0 when there is no fixed view or it is hidden.
// GridView::scrollTo keeps cells to the right of this width.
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

// Brings the fixed view in line with the grid's view. Only fixed, visible columns show there, at
// the same widths and in the same visual order, with the same selection settings and delegates;
// then the view is placed.
void Grid::syncFixedColumns() {
    if (!frozen_)
        return;
    QHeaderView* fh = frozen_->horizontalHeader();
    // The fixed header's signals are blocked while it is rearranged, so its resizes and moves
    // reach no handler.
    const QSignalBlocker block(fh);
    for (int c = 0; c < columnCount(); ++c) {
        const bool fixed = isFixedColumn(c);
        frozen_->setColumnHidden(c, !fixed || view_->isColumnHidden(c));
        if (fixed && !view_->isColumnHidden(c) && frozen_->columnWidth(c) != view_->columnWidth(c))
            frozen_->setColumnWidth(c, view_->columnWidth(c));
    }
    // The fixed columns in the grid's visual order.
    for (int v = 0; v < fixedColumns_ && v < columnCount(); ++v) {
        const int from = fh->visualIndex(realColumn(v));
        // Moves the section from where it stands to v, so that after the loop the fixed header's
        // first positions match the grid's.
        if (from != v && from >= 0)
            fh->moveSection(from, v);
    }
    frozen_->setSelectionBehavior(view_->selectionBehavior());
    frozen_->setSelectionMode(view_->selectionMode());
    frozen_->followDelegates();
    placeFixedColumns();
}

// Copies the default row height, each shown row's height and the vertical scroll position to the
// fixed view.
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

// Sizes and places the fixed view over the grid's fixed columns, or hides it when nothing is fixed
// or every fixed column is hidden. It stands right of the frame (and right of the vertical header
// when that is shown), spans the header and the viewport's height, and is never wider than the
// viewport.
void Grid::placeFixedColumns() {
    if (!frozen_)
        return;
    const bool any = fixedColumns_ > 0 && columnCount() > 0;
    int width = 0;
    for (int v = 0; any && v < fixedColumns_ && v < columnCount(); ++v)
        if (!view_->isColumnHidden(realColumn(v)))
            width += view_->columnWidth(realColumn(v));
    if (!any || width <= 0) {
        frozen_->hide();
        return;
    }
    QHeaderView* mh = view_->horizontalHeader();
    // Font and header height are copied so that rows and titles line up with the grid's view after
    // a zoom.
    frozen_->setFont(view_->font());
    setTitleFont(frozen_->horizontalHeader(), mh->font());
    frozen_->horizontalHeader()->setFixedHeight(mh->isHidden() ? 0 : mh->height());
    frozen_->horizontalHeader()->setVisible(!mh->isHidden());
    const int f = view_->frameWidth();
    const int top = mh->isHidden() ? 0 : mh->height();
    frozen_->setGeometry(f + (view_->verticalHeader()->isHidden() ? 0 : view_->verticalHeader()->width()), f,
                         std::min(width, view_->viewport()->width()), view_->viewport()->height() + top);
    frozen_->show();
    // raise keeps the fixed view above the grid's viewport, which it overlaps.
    frozen_->raise();
}

// A width set by hand ends any waiting fit for the column.
void Grid::setColumnWidth(int col, int width) {
    unfitted_.remove(col);
    view_->setColumnWidth(col, width);
}

void Grid::setColumnFitter(std::function<void(int col)> fit) { fitter_ = std::move(fit); }

// Only hidden columns wait for a fit, and only when a fitter is set; a visible column can be
// measured now.
void Grid::markUnfitted(int col) {
    if (fitter_ && col >= 0 && col < columnCount() && view_->isColumnHidden(col))
        unfitted_.insert(col);
}

// Runs the fitter for a column that was waiting. A column that is not waiting returns at once, so
// each column is fitted once per markUnfitted.
void Grid::fitUnfitted(int col) const {
    if (!unfitted_.remove(col) || col >= columnCount())
        return;
    fitter_(col);
    unfitted_.remove(col); // the fitter may have set the width by other means
}
int Grid::columnWidth(int col) const { return view_->columnWidth(col); }

// Collects candidates for the widest text cheaply: each text gets an estimate from per-character
// advances, and texts far below the widest estimate so far are dropped at once.
void WidestText::add(const QString& text) {
    if (text.isEmpty())
        return;
    const int e = estimate(text);
    // Example: with a highest estimate of 200, texts estimated below 200 * 8 / 10 - 4 = 156 are
    // not kept.
    if (e < highest_ * 8 / 10 - 4) // far below the widest estimate: never the widest text
        return;
    highest_ = std::max(highest_, e);
    candidates_.emplace_back(e, text);
}

// Measures the candidates exactly, widest estimate first, and returns the widest measured advance,
// or atLeast if that is larger. It stops at the first estimate below 80% of the width found so far
// minus 4, or after 32 distinct texts. The state is then cleared, so the same object serves the
// next column.
int WidestText::take(int atLeast) {
    std::sort(candidates_.begin(), candidates_.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int w = atLeast;
    QSet<QString> measured;
    constexpr qsizetype kHoechstens = 32;
    for (const auto& [e, text] : candidates_) {
        if (e < w * 8 / 10 - 4 || measured.size() >= kHoechstens)
            break;
        // A text that occurs several times counts once toward the 32.
        if (!measured.contains(text)) {
            measured.insert(text);
            w = std::max(w, int(std::ceil(genau_.horizontalAdvance(text))));
        }
    }
    candidates_.clear();
    highest_ = 0;
    return w;
}

// A sum of per-character advances that ignores kerning and shaping; take measures the likely
// widest texts exactly afterwards.
int WidestText::estimate(const QString& text) {
    int sum = 0;
    for (const QChar ch : text) {
        if (ch.unicode() < latin1_.size()) {
            // Entries of latin1_ store the advance plus 1, so 0 marks a character not yet measured
            // even when its advance is 0.
            int& a = latin1_[ch.unicode()];
            if (a == 0)
                a = fm_.horizontalAdvance(ch) + 1;
            sum += a - 1;
            continue;
        }
        auto it = chars_.constFind(ch.unicode());
        if (it == chars_.cend())
            it = chars_.insert(ch.unicode(), ch.isSurrogate() ? fm_.maxWidth() : fm_.horizontalAdvance(ch));
        sum += *it;
    }
    return sum;
}

// Sets each column to fit its widest content: the largest of the title's advance, the widest plain
// text and the widest boxed text plus the box, plus padding, but never narrower than the header's
// own size for the title. Waiting fits are dropped since every column is measured now, and the row
// heights are fitted afterwards.
void Grid::autoSizeColumns(int padding) {
    // A cell keeps its text margins beside the text whatever the padding asked for: less
    // room than that, and the view cuts the widest text with "…".
    padding = std::max(padding, textMargins());
    const QFontMetrics fm(view_->font());
    const QFontMetrics hfm(view_->horizontalHeader()->font());
    // Room for a check box: the style's indicator width plus 8 pixels.
    const int box = view_->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 8;
    // The sort arrow takes its room from the title of the column it stands in.
    const QHeaderView* hh = view_->horizontalHeader();
    // The sort arrow's room is added only to the column that shows the arrow, which is the first
    // sort key's column.
    const int pfeilSpalte = hh->isSortIndicatorShown() ? hh->sortIndicatorSection() : -1;
    const int pfeil = hh->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, hh)
        + hh->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, hh);
    WidestText plain(fm), boxed(fm);
    for (int c = 0; c < columnCount(); ++c) {
        // headerData's display text includes the filter mark while filter drop-downs are on.
        const int w = hfm.horizontalAdvance(model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString())
            + (c == pfeilSpalte ? pfeil : 0);
        bool anyBox = false;
        for (int r = 0; r < rowCount(); ++r) {
            const GridModel::Cell& cell = std::as_const(*model_).cell(r, c);
            // Texts of cells with and without a box are kept apart, because only the first kind
            // needs the box's room.
            const bool withBox = cell.checked.has_value() || model_->column(c).checkBoxes;
            anyBox = anyBox || withBox;
            (withBox ? boxed : plain).add(cell.text);
        }
        // A check box beside its text: the widest boxed cell is its text plus the box.
        const int boxedWidth = boxed.take();
        const int mitBox = anyBox ? boxedWidth + box : 0;
        unfitted_.remove(c);
        // The title as its header draws it (its font, margins and the style sheet's padding).
        QStyleOptionHeader kopfOpt;
        kopfOpt.fontMetrics = hfm;
        kopfOpt.text = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        kopfOpt.orientation = Qt::Horizontal;
        kopfOpt.section = c;
        const int kopf = hh->style()->sizeFromContents(QStyle::CT_HeaderSection, &kopfOpt, QSize(), hh).width()
            + (c == pfeilSpalte ? pfeil : 0);
        // Example: title 60, widest plain text 90, no boxed cells, padding 8 and header size 70
        // give a width of max(90 + 8, 70) = 98.
        view_->setColumnWidth(c, std::max(std::max({w, plain.take(), mitBox}) + padding, kopf));
    }
    fitRowHeights();
}

// Both text margins, as paintPlainCell keeps them on each side of the text.
int Grid::textMargins() const {
    return 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1);
}

void Grid::fitRowHeights() {
    // As QTableView::resizeRowsToContents, without asking the delegate about every cell of
    // every row: a row of one-line texts in the view's font is as high as any other such row,
    // and so is a row with a check box as any other with one. The first row of each kind is
    // measured; the more frequent kind's height becomes the header's default size (sizing
    // rows one by one costs a relayout of the header each), the rows of the other kind take
    // theirs. Rows with a line break or a font of other line height (bold grades keep it)
    // are measured each afterwards. Hidden columns take no part in a row's height.
    const int zeilenHoehe = QFontMetrics(view_->font()).height();
    // For each font that cells carry, records once whether its line height differs from the view's
    // font.
    std::vector<std::pair<QFont, bool>> andereHoehe; // the few fonts cells carry
    std::vector<int> gezeigt;
    for (int c = 0; c < columnCount(); ++c)
        if (!view_->isColumnHidden(c))
            gezeigt.push_back(c);
    const auto umbruch = [](const QString& t) {
        for (const QChar ch : t)
            if (ch == QLatin1Char('\n') || ch == QChar::LineSeparator)
                return true;
        return false;
    };
    enum Art : char { Schlicht, MitKaestchen, Eigen };
    // A row is Eigen (measured on its own) at the first visible cell with a line break or a font
    // of another height. It is MitKaestchen when any visible cell has a box, and Schlicht
    // otherwise.
    const auto art = [&](int r) {
        const QList<GridModel::Cell>& zeile = model_->row(r);
        Art a = Schlicht;
        for (int c : gezeigt) {
            const GridModel::Cell& cell = zeile[c];
            if (umbruch(cell.text))
                return Eigen;
            if (cell.checked || model_->column(c).checkBoxes)
                a = MitKaestchen;
            if (cell.font) {
                auto it = std::find_if(andereHoehe.begin(), andereHoehe.end(),
                                       [&](const auto& f) { return f.first == *cell.font; });
                if (it == andereHoehe.end())
                    it = andereHoehe.insert(andereHoehe.end(),
                                            {*cell.font, QFontMetrics(*cell.font).height() != zeilenHoehe});
                if (it->second)
                    return Eigen;
            }
        }
        return a;
    };
    // The rows in the order they are stored (the shown order jumps through memory); only
    // the rows of their own kind are found in the shown order afterwards.
    std::vector<char> artDerZeile(static_cast<std::size_t>(rowCount()));
    std::vector<int> eigene;
    std::array<int, 2> anzahl{};
    // One pass over the stored rows records each row's kind, lists the Eigen rows and counts the
    // rows of the other two kinds.
    for (int r = 0; r < rowCount(); ++r) {
        const Art a = art(r);
        artDerZeile[std::size_t(r)] = a;
        if (a == Eigen)
            eigene.push_back(r);
        else
            ++anzahl[std::size_t(a)];
    }
    const int n = proxy_->rowCount();
    std::array<int, 2> hoehe = {-1, -1};
    // In shown order, the delegate sizes the first row of each kind and its height is taken; the
    // loop stops once both kinds are measured. Rows that are filtered out are never measured.
    for (int v = 0; v < n && (hoehe[0] < 0 || hoehe[1] < 0); ++v) {
        const char a = artDerZeile[std::size_t(realRow(v))];
        if (a != Eigen && hoehe[std::size_t(a)] < 0) {
            view_->resizeRowToContents(v);
            hoehe[std::size_t(a)] = view_->rowHeight(v);
        }
    }
    // Example: 300 plain rows and 20 rows with boxes. The plain height becomes the default, and
    // the 20 rows get the box height one at a time. When the more frequent kind has no shown row,
    // the other kind's height is used; with no shown rows nothing is measured and standard stays
    // -1.
    const int standard = hoehe[anzahl[1] > anzahl[0] ? 1 : 0] >= 0 ? hoehe[anzahl[1] > anzahl[0] ? 1 : 0]
                                                                     : std::max(hoehe[0], hoehe[1]);
    QHeaderView* vh = view_->verticalHeader();
    if (standard >= 0 && standard != vh->defaultSectionSize())
        vh->setDefaultSectionSize(standard);
    if (standard >= 0)
        for (int v = 0; v < n; ++v) { // rows of the other kind, and rows sized otherwise before
            const char a = artDerZeile[std::size_t(realRow(v))];
            // Eigen rows, and rows of a kind whose height was not measured, are left out here.
            const int soll = a == Eigen || hoehe[std::size_t(a)] < 0 ? -1 : hoehe[std::size_t(a)];
            if (soll >= 0 && view_->rowHeight(v) != soll)
                view_->setRowHeight(v, soll);
        }
    for (int r : eigene) {
        // Eigen rows are mapped from real to shown rows here; v is -1 for a row that is filtered
        // out.
        const int v = proxy_->mapFromSource(model_->index(r, 0)).row();
        if (v >= 0) // not filtered out
            view_->resizeRowToContents(v);
    }
    // Heights are copied to the fixed view once, at the end.
    syncFixedRows();
}

QString Grid::columnStates(bool allVisible) const {
    // The widths of hidden columns are read as well: those waiting for their fit get it now.
    for (const int c : QList<int>(unfitted_.cbegin(), unfitted_.cend()))
        fitUnfitted(c);
    // The loop above runs over a copy because fitUnfitted removes entries from unfitted_.
    return GetColumnStates(view_, allVisible);
}

bool Grid::applyColumnStates(const QString& states) { return ApplyColumnStates(view_, states); }

void Grid::setCheckBoxColumn(int col, bool on) {
    if (col < 0 || col >= columnCount())
        return;
    model_->column(col).checkBoxes = on;
    view_->viewport()->update();
}

// Sets one cell's check value. This gives the cell a box even in a column without check boxes.
void Grid::setChecked(int row, int col, bool checked) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    model_->cell(row, col).checked = checked;
    model_->cellChanged(row, col, Qt::CheckStateRole);
}

bool Grid::isChecked(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    return model_->cell(row, col).checked.value_or(false);
}

// The same rule GridModel::data uses for CheckStateRole.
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
    for (int c = 0; c < columnCount(); ++c)
        setCellColors(row, c, background, foreground);
}

void Grid::setCellFont(int row, int col, const QFont& font) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    model_->cell(row, col).font = font;
    model_->cellChanged(row, col);
}

void Grid::setCellReadOnly(int row, int col, bool readOnly) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
    // No repaint: the read-only state takes effect through flags when editing starts.
    model_->cell(row, col).readOnly = readOnly;
}

void Grid::setColumnReadOnly(int col, bool readOnly) {
    if (col >= 0 && col < columnCount())
        model_->column(col).readOnly = readOnly;
}

void Grid::setColumnMaxLength(int col, int maxLength) {
    if (col >= 0 && col < columnCount())
        model_->column(col).maxLength = std::max(0, maxLength);
}

void Grid::setEditable(bool editable) { model_->editable = editable; }

// Reads the model's flags, so check-box cells answer false here even when they can be checked.
bool Grid::isCellEditable(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    return model_->flags(model_->index(row, col)) & Qt::ItemIsEditable;
}

void Grid::setValidator(std::function<bool(int, int, QString&)> fn) { model_->validator = std::move(fn); }
void Grid::setEditPermission(std::function<bool(int, int)> fn) { model_->canEdit = std::move(fn); }

void Grid::setToolTips(std::function<QString(int, int)> cellHint, const QString& titleHint) {
    model_->toolTip = std::move(cellHint);
    model_->titleToolTip = titleHint;
}

void Grid::editCell(int row, int col) {
    const QModelIndex i = viewIndex(row, col);
    if (!i.isValid())
        return;
    view_->setCurrentIndex(i);
    // The cast to QTableView reaches the one-argument edit, which GridView's three-argument
    // override hides. That edit calls the virtual three-argument one, so GridView still notes the
    // cell and applies the maximum length.
    static_cast<QTableView*>(view_)->edit(i);
}

bool Grid::isEditing() const { return view_->isEditing(); }

// Ends the open editor the way leaving it would. The delegate's signals reach GridView's
// commitData and closeEditor, so the validator runs and a refused value keeps the editor open. The
// fixed view receives the signals too and ignores them.
void Grid::commitEditor() {
    if (!isEditing())
        return;
    if (QWidget* editor = view_->indexWidget(view_->currentIndex())) {
        emit view_->itemDelegate()->commitData(editor);
        emit view_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

// Shows a message balloon under the middle of a cell given by real row and column, or at the
// viewport's top-left corner when the cell is not shown.
void Grid::showBalloon(int row, int col, BalloonIcon icon, const QString& title, const QString& text) {
    if (!balloon_)
        balloon_ = new GridBalloon(this);
    const QModelIndex i = viewIndex(row, col);
    QPoint at = view_->viewport()->mapToGlobal(QPoint(0, 0));
    int oben = at.y(); // the cell's top: the balloon goes above it where there is no room below
    if (i.isValid()) {
        const QRect r = view_->visualRect(i);
        at = view_->viewport()->mapToGlobal(QPoint(r.left() + r.width() / 2, r.bottom()));
        oben = view_->viewport()->mapToGlobal(r.topLeft()).y();
    }
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = window()->screen();
    // With no screen at all the free area is unbounded, so the width and placement checks below
    // leave the balloon where it is.
    const QRect frei = screen ? screen->availableGeometry() : QRect(at, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    balloon_->set(icon, title, text, frei.width());
    // Within the screen's free area.
    const QSize s = balloon_->size();
    // Example: a balloon 60 pixels high, a cell bottom at 1050 and a free area ending at 1039. The
    // balloon is put at the cell's top minus 60, and the clamps below keep it wholly inside the
    // free area.
    if (at.y() + s.height() > frei.bottom() + 1)
        at.setY(oben - s.height());
    at.setX(std::max(frei.left(), std::min(at.x(), frei.right() + 1 - s.width())));
    at.setY(std::max(frei.top(), std::min(at.y(), frei.bottom() + 1 - s.height())));
    balloon_->move(at);
    balloon_->show();
    balloon_->raise();
}

void Grid::hideBalloon() {
    if (balloon_)
        balloon_->hide();
}

bool Grid::balloonVisible() const { return balloon_ && balloon_->isVisible(); }
QString Grid::balloonText() const { return balloon_ ? balloon_->text() : QString(); }
QWidget* Grid::balloon() const { return balloon_; }

int Grid::shownRowCount() const { return proxy_->rowCount(); }

// Maps a shown row to its real row, or returns -1 when the shown row is out of range.
int Grid::realRow(int shownRow) const {
    if (shownRow < 0 || shownRow >= proxy_->rowCount())
        return -1;
    return proxy_->mapToSource(proxy_->index(shownRow, 0)).row();
}

// A model index needs a column, so a table without columns has no rows to map.
int Grid::shownRow(int realRow) const {
    if (realRow < 0 || realRow >= rowCount() || columnCount() == 0)
        return -1;
    return proxy_->mapFromSource(model_->index(realRow, 0)).row();
}

QString Grid::keyOfShownRow(int shown) const { return cell(realRow(shown), keyColumn_); }

// Returns the first real row whose key-column text equals key; the search is linear in the row
// count.
int Grid::realRowOfKey(const QString& key) const {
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

// realCol < 0 keeps the current column; when there is none or it is hidden, the first visible
// column in visual order is taken. With row selection the whole row is selected, and the cell is
// then scrolled into view.
void Grid::setCurrent(int realRow, int realCol) {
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
    if (!i.isValid())
        return;
    const auto flags = view_->selectionBehavior() == QAbstractItemView::SelectRows
                           ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                           : QItemSelectionModel::ClearAndSelect;
    view_->selectionModel()->setCurrentIndex(i, flags);
    view_->scrollTo(i);
}

// Rows come back in shown order (sorted by shown position, then mapped), not in ascending real
// order.
QList<int> Grid::selectedRealRows() const {
    QList<int> shown;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        shown << i.row();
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
    // The fixed view takes the same selection settings.
    syncFixedColumns();
}

// Sorts and keeps the current cell: its real row and column are noted first and made current again
// after the rows have moved. The search restarts from there, and aboutToSort and sorted frame the
// change.
void Grid::sortBy(const QList<SortKey>& keys) {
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

void Grid::sortBy(int col, Qt::SortOrder order) { sortBy(QList<SortKey>{{col, order}}); }
const QList<SortKey>& Grid::sortKeys() const { return proxy_->sortKeys(); }
void Grid::clearSort() { sortBy(QList<SortKey>{}); }

QString Grid::sortSettings() const { return FormatSortSettings(proxy_->sortKeys()); }

// Parses stored sort settings. Fails without sorting when they do not parse or name a column
// beyond the current ones.
bool Grid::applySortSettings(const QString& settings) {
    const auto keys = ParseSortSettings(settings);
    if (!keys)
        return false;
    for (const SortKey& k : *keys)
        if (k.column >= columnCount())
            return false;
    sortBy(*keys);
    return true;
}

// Both headers show the arrow of the first key only; further keys get no mark. Signals are blocked
// so that setting the arrow reports no change.
void Grid::updateSortIndicator() {
    for (QHeaderView* h : {view_->horizontalHeader(), frozen_ ? frozen_->horizontalHeader() : nullptr}) {
        if (!h)
            continue;
        if (proxy_->sortKeys().isEmpty()) {
            h->setSortIndicatorShown(false);
            continue;
        }
        h->setSortIndicatorShown(true);
        const QSignalBlocker block(h);
        h->setSortIndicator(proxy_->sortKeys().first().column, proxy_->sortKeys().first().order);
    }
}

// titleClicked is emitted first in every case. With filter drop-downs on, the click opens the
// filter list and never sorts.
void Grid::onTitleClicked(int col) {
    emit titleClicked(col);
    if (filterDropDowns_) {
        showFilterList(col);
        return;
    }
    if (sortOnTitleClick_)
        sortByTitle(col);
}

// Example: with keys [column 2 ascending], a click on 2 gives [2 descending] and a further click
// gives [2 ascending]. Shift+click on 3 gives [2 ascending, 3 ascending], and Shift+click on 2
// then turns only that key round.
void Grid::sortByTitle(int col) {
    QList<SortKey> keys = proxy_->sortKeys();
    const bool addKey = QApplication::keyboardModifiers() & Qt::ShiftModifier;
    if (addKey) {
        // Shift+click adds a further key, or turns an existing key round.
        auto it = std::find_if(keys.begin(), keys.end(), [col](const SortKey& k) { return k.column == col; });
        if (it != keys.end())
            it->order = it->order == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        else
            keys << SortKey{col, Qt::AscendingOrder};
    } else {
        Qt::SortOrder order = Qt::AscendingOrder;
        if (!keys.isEmpty() && keys.first().column == col && keys.first().order == Qt::AscendingOrder)
            order = Qt::DescendingOrder;
        keys = {SortKey{col, order}};
    }
    sortBy(keys);
}

// Distinct texts of a column, the empty text included, sorted as the column sorts. stable_sort
// keeps texts that compare equal (such as "1,0" and "1.0" in a number column) in the order they
// were first met.
QStringList Grid::columnValues(int col) const {
    QSet<QString> seen;
    QStringList out;
    if (col < 0 || col >= columnCount())
        return out;
    for (int r = 0; r < rowCount(); ++r) {
        const QString& t = model_->cell(r, col).text;
        if (!seen.contains(t)) {
            seen.insert(t);
            out << t;
        }
    }
    const SortStyle style = model_->column(col).sortStyle;
    std::stable_sort(out.begin(), out.end(), [style](const QString& a, const QString& b) {
        return CompareCells(a, b, style) < 0;
    });
    return out;
}

// Filters change which rows are shown, so the search matches are rebuilt from the start.
void Grid::setColumnFilter(int col, const QStringList& allowed) {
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

// Any row filter counts, even one that accepts every row.
bool Grid::filtered() const { return !proxy_->columnFilters().isEmpty() || proxy_->rowFilter; }

void Grid::setRowFilter(std::function<bool(int)> fn) {
    proxy_->rowFilter = std::move(fn);
    proxy_->refilter();
    matchPos_ = -1;
    rebuildMatches();
    emit filterChanged();
}

// Every title is announced as changed so that it is drawn with or without the filter mark.
void Grid::setFilterDropDowns(bool on) {
    filterDropDowns_ = on;
    model_->showFilterMarks = on;
    emit model_->headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
    if (!on && filterPopup_)
        filterPopup_->hide();
}

// Builds a new popup each time and deletes the one before. Item 0 stands for all values; the other
// items are the column's distinct values, checked when an active filter allows them. With no
// filter on the column, only item 0 is checked.
void Grid::showFilterList(int col) {
    if (col < 0 || col >= columnCount())
        return;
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
    all->setCheckState(active ? Qt::Unchecked : Qt::Checked);
    for (const QString& v : columnValues(col)) {
        auto* item = new QListWidgetItem(v, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(active && filters[col].contains(v) ? Qt::Checked : Qt::Unchecked);
    }
    connect(list, &QListWidget::itemChanged, this, [this, list, col](QListWidgetItem* changed) {
        // Blocking the list's signals keeps the check changes below from calling this handler
        // again.
        const QSignalBlocker block(list);
        QStringList allowed;
        if (changed == list->item(0)) {
            // "(alle)" clears the column's filter.
            list->item(0)->setCheckState(Qt::Checked);
            for (int i = 1; i < list->count(); ++i)
                list->item(i)->setCheckState(Qt::Unchecked);
        } else {
            for (int i = 1; i < list->count(); ++i)
                if (list->item(i)->checkState() == Qt::Checked)
                    allowed << list->item(i)->text();
            // Unchecking the last checked value leaves nothing allowed, which removes the filter
            // and checks item 0 again.
            list->item(0)->setCheckState(allowed.isEmpty() ? Qt::Checked : Qt::Unchecked);
        }
        setColumnFilter(col, allowed);
    });
    QHeaderView* h = view_->horizontalHeader();
    const QPoint at = h->viewport()->mapToGlobal(QPoint(h->sectionViewportPosition(col), h->height()));
    // At least as wide as the column and at least 160 pixels; 24 pixels plus 20 per item high, at
    // most 300.
    popup->resize(std::max(h->sectionSize(col), 160), std::min(300, 24 + 20 * int(list->count())));
    popup->move(at);
    popup->show();
}

QWidget* Grid::filterList() const { return filterPopup_; }

// --- search footer ---

void Grid::setSearchFooterVisible(bool visible) { footer_->setVisible(visible); }
bool Grid::searchFooterVisible() const { return !footer_->isHidden(); }
QLineEdit* Grid::searchEdit() const { return searchEdit_; }
QWidget* Grid::searchFooter() const { return footer_; }

void Grid::setSearchFooterTexts(const SearchFooterTexts& texts) {
    footerTexts_ = texts;
    nextButton_->setText(texts.next);
    prevButton_->setText(texts.previous);
    highlightButton_->setText(texts.highlight);
    caseBox_->setText(texts.matchCase);
    closeButton_->setToolTip(texts.closeHint);
    nextButton_->setToolTip(texts.nextHint);
    prevButton_->setToolTip(texts.previousHint);
    highlightButton_->setToolTip(texts.highlightHint);
    updateSearchLabel();
}

// The check box is set with its signals blocked when the change comes from code, so this function
// runs once per change.
void Grid::setMatchCase(bool on) {
    matchCase_ = on;
    if (caseBox_->isChecked() != on) {
        const QSignalBlocker block(caseBox_);
        caseBox_->setChecked(on);
    }
    matchPos_ = -1;
    rebuildMatches();
    updateSearchLabel();
}

void Grid::setHighlightMatches(bool on) {
    highlight_ = on;
    if (highlightButton_->isChecked() != on) {
        const QSignalBlocker block(highlightButton_);
        highlightButton_->setChecked(on);
    }
    rebuildMatches();
}

// Collects the cells whose text starts with the search text, row by row in shown order and column
// by column in visual order, skipping hidden columns; matches_ keeps real rows and columns. With
// highlighting on, the matches go into the model's highlighted set, which data() paints yellow. A
// position beyond the new list is reset.
void Grid::rebuildMatches() {
    matches_.clear();
    const QString needle = searchEdit_->text();
    if (!needle.isEmpty()) {
        const Qt::CaseSensitivity cs = matchCase_ ? Qt::CaseSensitive : Qt::CaseInsensitive;
        for (int s = 0; s < shownRowCount(); ++s) {
            const int r = realRow(s);
            for (int v = 0; v < columnCount(); ++v) {
                const int c = realColumn(v);
                if (isColumnHidden(c))
                    continue;
                if (model_->cell(r, c).text.startsWith(needle, cs))
                    matches_ << qMakePair(r, c);
            }
        }
    }
    model_->highlighted.clear();
    if (highlight_)
        for (const auto& m : matches_)
            model_->highlighted.insert(m);
    view_->viewport()->update();
    if (matchPos_ >= matches_.size())
        matchPos_ = -1;
}

// Moves to the next (dir +1) or previous (dir -1) match and makes it current. The first step after
// a reset starts from the current cell, and later steps cycle through the list. Example with 5
// matches: forward from position 4 gives 0, and backward from 0 gives (0 - 1 + 5) % 5 = 4.
bool Grid::stepMatch(int dir) {
    rebuildMatches();
    if (matches_.isEmpty()) {
        matchPos_ = -1;
        updateSearchLabel();
        return false;
    }
    if (matchPos_ < 0) {
        // Start from the current cell: the first match after (or before) it.
        const int curShown = shownRow(currentRealRow());
        const int curVis = currentRealColumn() >= 0 ? visualColumn(currentRealColumn()) : -1;
        int pick = -1;
        const int n = int(matches_.size());
        for (int k = 0; k < n; ++k) {
            const int i = dir > 0 ? k : n - 1 - k;
            const int s = shownRow(matches_[i].first);
            const int v = visualColumn(matches_[i].second);
            // The order is shown row, then visual column, as rebuildMatches lists them. With no
            // current cell, curShown and curVis are -1 and every match counts as after it.
            const bool after = s > curShown || (s == curShown && v > curVis);
            const bool before = s < curShown || (s == curShown && v < curVis);
            if ((dir > 0 && after) || (dir < 0 && before)) {
                pick = i;
                break;
            }
        }
        // When no match lies after (or before) the current cell, the search wraps to the first (or
        // last) match.
        matchPos_ = pick >= 0 ? pick : (dir > 0 ? 0 : n - 1);
    } else {
        matchPos_ = (matchPos_ + dir + int(matches_.size())) % int(matches_.size());
    }
    const auto m = matches_[matchPos_];
    const QModelIndex i = viewIndex(m.first, m.second);
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                    (view_->selectionBehavior() == QAbstractItemView::SelectRows
                                                         ? QItemSelectionModel::Rows
                                                         : QItemSelectionModel::NoUpdate));
    view_->scrollTo(i);
    updateSearchLabel();
    return true;
}

bool Grid::findNext() { return stepMatch(+1); }
bool Grid::findPrevious() { return stepMatch(-1); }
int Grid::matchCount() const { return int(matches_.size()); }

// The first %d in resultFormat takes the 1-based position and the second takes the count: "%d /
// %d" at position 2 of 7 gives "3 / 7". The text stays empty before the first step.
QString Grid::searchResultText() const {
    if (matches_.isEmpty() || matchPos_ < 0)
        return {};
    QString s = footerTexts_.resultFormat;
    const int a = s.indexOf(QLatin1String("%d"));
    if (a >= 0)
        s.replace(a, 2, QString::number(matchPos_ + 1));
    const int b = s.indexOf(QLatin1String("%d"));
    if (b >= 0)
        s.replace(b, 2, QString::number(matches_.size()));
    return s;
}

void Grid::updateSearchLabel() { resultLabel_->setText(searchResultText()); }

// --- zoom ---

void Grid::setTitleFont(QHeaderView* header, const QFont& font) {
    // The header paints its titles on its viewport, in the viewport's font. Under a style
    // sheet a font set on the header does not reach the viewport (the sheet resolves the
    // child's font from its own rules and keeps the old size), so the titles would be drawn
    // in the old size while their sections are measured in the new one: cut at a smaller
    // zoom. The viewport gets the font itself.
    if (header->font() != font)
        header->setFont(font);
    if (header->viewport()->font() != font)
        header->viewport()->setFont(font);
}

void Grid::reapplyZoom() {
    // zoomPt_ stays 0 until setZoom has been called once; only then is a zoom applied again.
    if (zoomPt_ > 0)
        setZoom(zoomPt_);
}

// Holds the point size to 6..40. The default row height is set from the font first; fitRowHeights
// then measures the rows and may replace it, and the fixed view follows.
void Grid::setZoom(int pointSize) {
    pointSize = std::clamp(pointSize, 6, 40);
    zoomPt_ = pointSize;
    QFont f = view_->font();
    f.setPointSize(pointSize);
    view_->setFont(f);
    setTitleFont(view_->horizontalHeader(), f);
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(f).height() + 6);
    fitRowHeights();
    syncFixedColumns();
}

int Grid::zoom() const { return view_->font().pointSize(); }

// --- output ---

GridTable Grid::shownTable(bool withTitles,
                           const std::function<QString(int, int, const QString&)>& displayText) const {
    // Copies what the view shows: the visible columns in visual order with their widths, the shown
    // rows in shown order, and a bold title row if asked for. displayText may change a cell's
    // text, given its real row and column.
    GridTable t;
    t.headerRows = withTitles ? 1 : 0;
    QList<int> cols;
    for (int v = 0; v < columnCount(); ++v)
        if (!isColumnHidden(realColumn(v)))
            cols << realColumn(v);
    for (int c : cols)
        t.columnWidths << columnWidth(c);
    if (withTitles) {
        QList<GridExportCell> row;
        for (int c : cols) {
            GridExportCell x;
            x.text = title(c);
            x.bold = true;
            row << x;
        }
        t.rows << row;
    }
    for (int s = 0; s < shownRowCount(); ++s) {
        const int r = realRow(s);
        QList<GridExportCell> row;
        for (int c : cols) {
            const GridModel::Cell& cell = model_->cell(r, c);
            GridExportCell x;
            x.text = displayText ? displayText(r, c, cell.text) : cell.text;
            if (cell.checked.has_value() || model_->column(c).checkBoxes) {
                // A check box goes out as a mark, so exports and printouts keep the ticks.
                const bool on = cell.checked.value_or(false);
                // A check-box cell with no stored text exports X when checked and nothing
                // otherwise, replacing what displayText returned. A check-box cell with text keeps
                // its text.
                if (cell.text.isEmpty())
                    x.text = on ? QStringLiteral("X") : QString();
            }
            x.background = cell.background;
            x.foreground = cell.foreground;
            if (cell.font) {
                // Only bold and italic are carried over from a cell's font.
                x.bold = cell.font->bold();
                x.italic = cell.font->italic();
            }
            x.align = model_->column(c).align;
            row << x;
        }
        t.rows << row;
    }
    return t;
}

namespace {

// Lays the table out on pages of the given area and paints page `only` (or every page,
// calling newPage between them, when only < 0). Returns the number of pages.
int paintTablePages(QPainter* p, const QRect& pageArea, const GridTable& shown, const QString& title,
                    const std::function<void()>& newPage, int only, const GridPrintLayout& layout) {
    // Texts stored with Windows line ends (remarks) break their lines at CR LF or CR alike.
    GridTable table = shown;
    // Example: "a\r\nb\rc" becomes "a\nb\nc".
    for (auto& row : table.rows)
        for (GridExportCell& cell : row)
            if (cell.text.contains(QLatin1Char('\r')))
                cell.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Sans Serif at 9 points is the base font. A layout font family is tried first, with the base
    // family as fallback, and titles use 13 points bold.
    QFont base(QStringLiteral("Sans Serif"), 9);
    if (!layout.fontFamily.isEmpty())
        base.setFamilies({layout.fontFamily, base.family()});
    QFont bold = base;
    bold.setBold(true);
    QFont head = base;
    head.setPointSize(13);
    head.setBold(true);
    p->save();
    p->setFont(base);
    const QFontMetrics fm = p->fontMetrics();
    p->setFont(head);
    // The title band holds the title line plus one base line of space.
    const int headH = p->fontMetrics().height() + fm.height();
    p->setFont(base);
    const int lineH = fm.height();
    const int footH = fm.height() * 2;
    // Cell padding is half the average character width, at least 2.
    const int pad = std::max(2, fm.averageCharWidth() / 2);

    // Every printed cell shows its whole text. A column is as wide as its widest line; where
    // the table is wider than the page, the widest columns wrap their texts at word breaks
    // (never narrower than their longest word) and their rows grow to the tallest cell; what
    // is still too wide is drawn smaller as a whole.
    const int cols = table.columnCount();
    const QFontMetrics bfm(bold, p->device());
    // Header rows and bold cells are measured in the bold font.
    const auto metrics = [&](int r, const GridExportCell& cell) -> const QFontMetrics& {
        return r < table.headerRows || cell.bold ? bfm : fm;
    };
    QList<double> natural(cols, 0.0), longestWord(cols, 0.0);
    for (int c = 0; c < cols; ++c) {
        int w = 0, word = 0;
        for (int r = 0; r < table.rows.size(); ++r) {
            const GridExportCell& cell = table.rows[r][c];
            const QFontMetrics& m = metrics(r, cell);
            for (const QString& line : cell.text.split(QLatin1Char('\n'))) {
                w = std::max(w, m.horizontalAdvance(line));
                for (const QString& part : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                    word = std::max(word, m.horizontalAdvance(part));
            }
        }
        // One pixel to spare: a text exactly as wide as its box may wrap its last letter.
        natural[c] = w + 2 * pad + 1;
        longestWord[c] = word + 2 * pad + 1;
    }
    // The width of each column for a cap: its natural width, or the cap if that is narrower, but
    // never less than its longest word. Columns narrower than the cap are left as they are.
    const auto widthsFor = [&](double cap) {
        QList<double> w(cols);
        for (int c = 0; c < cols; ++c)
            w[c] = std::min(natural[c], std::max(cap, longestWord[c]));
        return w;
    };
    const auto sum = [](const QList<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); };
    QList<double> widths = natural;
    // When the natural widths exceed the page, a binary search finds the widest cap at which the
    // widths fit. Example with short words: page 1000, natural widths 300, 200 and 900, minCap
    // 320. Cap 320 gives 820, cap 900 gives 1400, and the search settles near cap 500 (300 + 200 +
    // 500 = 1000).
    if (sum(widths) > pageArea.width()) {
        // The widest cap that fits. Only long texts (remarks) wrap: names, titles and numbers
        // stay on their line, and the table is drawn smaller instead.
        const double minCap = 40.0 * fm.averageCharWidth();
        double lo = minCap, hi = std::max(minCap, *std::max_element(natural.begin(), natural.end()));
        // Even at the smallest cap the table is too wide, so that cap is kept and the scaling
        // below shrinks the whole table.
        if (sum(widthsFor(lo)) > pageArea.width()) {
            hi = lo;
        } else {
            // At most 30 halvings, stopping once the range is below half a pixel; lo always fits.
            for (int i = 0; i < 30 && hi - lo > 0.5; ++i) {
                const double mid = (lo + hi) / 2;
                (sum(widthsFor(mid)) <= pageArea.width() ? lo : hi) = mid;
            }
        }
        widths = widthsFor(lo);
    }
    const double total = sum(widths);
    QRect area = pageArea;
    // Example: a total of 1200 on a page 1000 wide gives a factor of 0.833. The page is then laid
    // out as 1200 wide and 1.2 times as high, so rows per page grow in the same proportion.
    if (total > pageArea.width()) {
        const double f = pageArea.width() / total;
        p->translate(pageArea.topLeft());
        p->scale(f, f);
        area = QRect(0, 0, int(pageArea.width() / f), int(pageArea.height() / f));
    }

    // A row is as high as its tallest cell: lines of its own (LF) and lines wrapped.
    const int textFlags = Qt::TextWordWrap;
    QList<int> rowHeights;
    rowHeights.reserve(table.rows.size());
    for (int r = 0; r < table.rows.size(); ++r) {
        int h = lineH;
        for (int c = 0; c < cols; ++c) {
            const GridExportCell& cell = table.rows[r][c];
            if (cell.text.isEmpty())
                continue;
            // A column at its full width never wraps: its lines are the text's own.
            if (widths[c] >= natural[c]) {
                h = std::max(h, int(cell.text.count(QLatin1Char('\n')) + 1) * lineH);
                continue;
            }
            const int inner = std::max(1, int(widths[c]) - 2 * pad);
            // The height of the wrapped text at the cell's inner width, measured in a box tall
            // enough that nothing is cut.
            h = std::max(h, metrics(r, cell).boundingRect(QRect(0, 0, inner, 1 << 24), textFlags, cell.text).height());
        }
        // Each row gets a third of a line extra.
        rowHeights << h + lineH / 3;
    }

    const int headerRows = std::min(table.headerRows, int(table.rows.size()));
    int headerHeight = 0;
    for (int h = 0; h < headerRows; ++h)
        headerHeight += rowHeights[h];
    // Body room per page after the title band, the footer and the header rows, at least 1.
    const int usable = std::max(1, area.height() - headH - footH - headerHeight);
    // First body row of each page; a row taller than a page gets a page of its own.
    QList<int> pageStarts{headerRows};
    for (int r = headerRows, y = 0; r < table.rows.size(); ++r) {
        // y > 0 means a row always goes onto the page when it is the page's first. A row taller
        // than the page therefore gets a page of its own, with no empty page before it.
        if (y > 0 && y + rowHeights[r] > usable) {
            pageStarts << r;
            y = 0;
        }
        y += rowHeights[r];
    }
    // An empty body still gives one page with the title and the header rows.
    const int pages = int(pageStarts.size());
    const QDateTime now = Clock::now();
    const QString date = now.date().toString(QStringLiteral("dd.MM.yyyy"));
    const QString time = now.time().toString(QStringLiteral("hh:mm:ss"));

    auto paintRow = [&](const QList<GridExportCell>& row, int y, int rowH, bool isHeader, int bodyRow) {
        // Row colors come from the layout by body row number. A cell's own color wins over them,
        // and the grey header wins over both.
        const QColor rowColor = !isHeader && layout.rowBackground ? layout.rowBackground(bodyRow) : QColor();
        double x = area.left();
        for (int c = 0; c < cols; ++c) {
            const QRectF cellRect(x, y, widths[c], rowH);
            const GridExportCell& cell = row[c];
            if (isHeader)
                p->fillRect(cellRect, QColor(0xE0, 0xE0, 0xE0));
            else if (cell.background.isValid())
                p->fillRect(cellRect, cell.background);
            else if (rowColor.isValid())
                p->fillRect(cellRect, rowColor);
            p->setPen(QColor(0x80, 0x80, 0x80));
            p->drawRect(cellRect);
            QFont f = isHeader || cell.bold ? bold : base;
            f.setItalic(cell.italic);
            p->setFont(f);
            p->setPen(!isHeader && cell.foreground.isValid() ? cell.foreground : QColor(Qt::black));
            // Header cells are always left-aligned. Body cells take their column's horizontal
            // alignment, and every cell is vertically centered.
            const Qt::Alignment h = isHeader ? Qt::AlignLeft : (cell.align & Qt::AlignHorizontal_Mask);
            p->drawText(cellRect.adjusted(pad, 0, -pad, 0), int(h | Qt::AlignVCenter) | textFlags, cell.text);
            x += widths[c];
        }
    };

    for (int page = 0; page < pages; ++page) {
        // only >= 0 paints just that page. A value beyond the last page paints nothing, which
        // printPageCount uses to count pages.
        if (only >= 0 && page != only)
            continue;
        // newPage is called between pages only, never before the first.
        if (only < 0 && page > 0 && newPage)
            newPage();
        p->setFont(head);
        p->setPen(Qt::black);
        p->drawText(QRect(area.left(), area.top(), area.width(), headH - fm.height() / 2),
                    Qt::AlignLeft | Qt::AlignTop, title);
        p->setFont(base);
        // The date goes to the top right unless the layout puts it in the footer.
        if (!layout.dateBottomRight && !layout.dateTimeBottom)
            p->drawText(QRect(area.left(), area.top(), area.width(), headH), Qt::AlignRight | Qt::AlignTop, date);
        int y = area.top() + headH;
        for (int h = 0; h < headerRows; ++h) {
            paintRow(table.rows[h], y, rowHeights[h], true, -1);
            y += rowHeights[h];
        }
        const int first = pageStarts[page];
        const int last = page + 1 < pages ? pageStarts[page + 1] : int(table.rows.size());
        for (int r = first; r < last; ++r) {
            paintRow(table.rows[r], y, rowHeights[r], false, r - headerRows);
            y += rowHeights[r];
        }
        p->setFont(base);
        p->setPen(Qt::black);
        const QRect foot(area.left(), area.bottom() - footH, area.width(), footH);
        p->drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
        if (layout.dateTimeBottom) {
            p->drawText(foot, Qt::AlignLeft | Qt::AlignBottom, date);
            p->drawText(foot, Qt::AlignRight | Qt::AlignBottom, time);
        } else if (layout.dateBottomRight) {
            p->drawText(foot, Qt::AlignRight | Qt::AlignBottom, date);
        }
    }
    p->restore();
    return pages;
}

} // namespace

// Public entry to the page painter for tables built elsewhere.
int PaintGridTable(QPainter* painter, const QRect& area, const GridTable& table, const QString& title,
                   const std::function<void()>& newPage, int onlyPage, const GridPrintLayout& layout) {
    return paintTablePages(painter, area, table, title, newPage, onlyPage, layout);
}

// Prints the shown table with its titles. The callback returns an empty string on success and an
// error text when the painter cannot begin or end.
QString Grid::print(QPrinter* printer, const QString& title) const {
    // Onto the printer, or into the PDF file it was set to write (checked, as every file).
    const int dpi = printer->resolution();
    return DruckeAuf(*printer, [&](QPagedPaintDevice& device) {
        QPainter p;
        if (!p.begin(&device))
            return QStringLiteral("Die Druckausgabe lässt sich nicht beginnen.");
        // The page's paint rect at the printer's resolution gives the area in device pixels.
        const QRect area(QPoint(0, 0), device.pageLayout().paintRectPixels(dpi).size());
        paintTablePages(&p, area, shownTable(true, printLayout_.displayText), title, [&device] { device.newPage(); },
                        -1, printLayout_);
        return p.end() ? QString() : QStringLiteral("Die Druckausgabe lässt sich nicht abschließen.");
    });
}

// Counts pages without printing. The layout runs on a 1x1 image set to the printer's resolution
// (dpi / 0.0254 dots per meter, so 1200 dpi gives 47244), so point-size fonts measure as on the
// printer. A page number no table reaches keeps anything from being painted.
int Grid::printPageCount(QPrinter* printer, const QString& title) const {
    QImage dummy(1, 1, QImage::Format_RGB32);
    dummy.setDotsPerMeterX(int(printer->resolution() / 0.0254));
    dummy.setDotsPerMeterY(int(printer->resolution() / 0.0254));
    QPainter p(&dummy);
    const QRect area(QPoint(0, 0), printer->pageLayout().paintRectPixels(printer->resolution()).size());
    return paintTablePages(&p, area, shownTable(true, printLayout_.displayText), title, {}, 1 << 30, printLayout_);
}

// Opens a modal print preview, and every repaint the dialog asks for prints the shown table again.
// The printer and the dialog live in an inner block, so their pages are freed before
// ReleaseFreedMemory runs. A given place sets the dialog's position and size and receives its
// final geometry.
void Grid::printPreview(const QString& title, QWidget* parent, tFormular* place) {
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(printLayout_.jobName.isEmpty() ? title : printLayout_.jobName);
        if (printLayout_.landscape)
            printer.setPageOrientation(QPageLayout::Landscape);
        QPrintPreviewDialog dlg(&printer, parent ? parent : this);
        dlg.setWindowTitle(printLayout_.previewCaption.isEmpty() ? QStringLiteral("Druckvorschau")
                                                                : printLayout_.previewCaption);
        if (auto* leiste = dlg.findChild<QToolBar*>()) {
            // Closing has a button of its own, as in the program's other previews (Escape and
            // the close box do the same).
            leiste->addSeparator();
            QAction* schliessen = leiste->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                                    QStringLiteral("Schließen"));
            schliessen->setToolTip(QStringLiteral("Vorschau schließen"));
            connect(schliessen, &QAction::triggered, &dlg, &QDialog::reject);
            if (auto* knopf = qobject_cast<QToolButton*>(leiste->widgetForAction(schliessen)))
                knopf->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            GanzeWerkzeugleiste(&dlg, leiste);
        }
        EinSymbolJeAktion(&dlg);
        PlaceFormular(&dlg, place ? *place : tFormular(), ErsteGroesse::Inhalt, QSize(1000, 900));
        connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this, title](QPrinter* pr) {
            if (const QString fehler = print(pr, title); !fehler.isEmpty())
                ShowMessageDlg(fehler, mtError, mbOK);
        });
        // exec blocks until the preview is closed.
        dlg.exec();
        if (place) {
            place->L = dlg.pos().x();
            place->T = dlg.pos().y();
            place->W = dlg.width();
            place->H = dlg.height();
        }
    }
    // The preview held every page (a list of thousands of rows: hundreds of pages); they are
    // freed with it, and the memory goes back to the system.
    ReleaseFreedMemory();
}

QTableView* Grid::view() const { return view_; }

// --- events ---

void Grid::setContextMenu(QMenu* menu) {
    // Right clicks on the view ask for a custom menu, which pops up at the click's position on
    // screen.
    contextMenu_ = menu;
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (contextMenu_)
            contextMenu_->popup(view_->viewport()->mapToGlobal(pos));
    });
}

QMenu* Grid::contextMenu() const { return contextMenu_; }

// Builds a keyboard context-menu event at the middle of the visible part of the current cell, or
// at the viewport's top-left pixel, and sends it to the viewport, so it takes the same path as a
// right click.
void Grid::openContextMenuByKey() {
    // At the current cell (the top left of the cells without one), as a click would ask.
    const QModelIndex current = view_->currentIndex();
    QRect r = current.isValid() ? view_->visualRect(current) : QRect();
    if (!r.isValid() || !view_->viewport()->rect().intersects(r))
        r = QRect(QPoint(0, 0), QSize(1, 1));
    const QPoint pos = r.intersected(view_->viewport()->rect()).center();
    QContextMenuEvent e(QContextMenuEvent::Keyboard, pos, view_->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(view_->viewport(), &e);
}

// Walks the focus chain from the grid's view, skipping widgets inside the grid and widgets of
// other windows, and focuses the first visible, enabled widget that takes Tab focus and has no
// focus proxy. Returns false when the walk comes back to the view or the chain ends; the guard
// bounds the walk.
bool Grid::leaveByKey(bool forward) {
    // The next (previous) control in the window's focus chain that is not part of the grid.
    QWidget* w = view_;
    for (int guard = 0; guard < 10000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == view_)
            return false;
        if (isAncestorOf(w) || w == this || w->window() != window())
            continue;
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) {
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return false;
}

bool Grid::eventFilter(QObject* obj, QEvent* ev) {
    // Viewport resizes, such as a scroll bar appearing, move and resize the fixed view.
    if (frozen_ && obj == view_->viewport() && ev->type() == QEvent::Resize)
        placeFixedColumns();
    if (obj == view_ && ev->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(ev);
        // The keypad flag is ignored, so keys on the number block count as the same keys.
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        // The context-menu key and Shift+F10 open the grid's menu at the current cell.
        if ((ke->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (ke->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            openContextMenuByKey();
            return true;
        }
        // Tab moves between cells; Ctrl+Tab (with Shift: backwards) leaves the grid.
        const bool ctrlTab = (ke->key() == Qt::Key_Tab && mods == Qt::ControlModifier)
                             || (ke->key() == Qt::Key_Backtab && (mods == (Qt::ControlModifier | Qt::ShiftModifier)));
        // When nothing outside the grid takes the focus, Ctrl+Tab goes on to the view.
        if (ctrlTab && leaveByKey(ke->key() == Qt::Key_Tab))
            return true;
    }
    // Any key or mouse press in the grid's views closes the balloon, and the event itself goes on.
    if (balloon_ && balloon_->isVisible() &&
        (ev->type() == QEvent::KeyPress || ev->type() == QEvent::MouseButtonPress)) {
        if (obj == view_ || obj == view_->viewport() || (frozen_ && obj == frozen_->viewport()))
            balloon_->hide();
    }
    return QWidget::eventFilter(obj, ev);
}

} // namespace wlq
