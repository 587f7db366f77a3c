/*
 * GridModel holds a table of cells: rows_ is a list of rows with one Cell per column, and columns_
 * holds each column's settings. data() and flags() work out what a view shows from the cell, its
 * column and the model's public fields, while setData() stores user edits and check clicks and
 * reports them through signals. The resize and insert methods grow or shrink every row together
 * with columns_, so that each row always has one cell per column, and wrap each change in Qt's
 * begin/end calls so attached views stay in step. Code that changes a cell or column directly
 * through cell() or column() calls cellChanged() or headerChanged() afterwards so views repaint.
 */
#include "widgets/grid/model.h"

#include <algorithm>

namespace wlq {

// GridModel

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

int GridModel::rowCount(const QModelIndex& parent) const {
    // A table has only top-level items, so a valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size() || index.column() >= columns_.size())
        return {};
    const Cell& c = rows_[index.row()][index.column()];
    const Column& col = columns_[index.column()];
    switch (role) {
    case Qt::DisplayRole:
        return c.text;
    case Qt::EditRole:
        // An editor opens on editText when it is set, otherwise on the shown text.
        return c.editText.value_or(c.text);
    case Qt::CheckStateRole:
        // A cell with no checked value in a checkBoxes column shows as unchecked.
        if (c.checked.has_value() || col.checkBoxes)
            return c.checked.value_or(false) ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::BackgroundRole:
        // Backgrounds go in order: search highlight, then the cell's own colour, then light grey
        // for fixed columns, else the view's default.
        if (highlighted.contains({index.row(), index.column()}))
            return QColor(Qt::yellow);
        if (c.background.isValid())
            return c.background;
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
        if (toolTip)
            return toolTip(index.row(), index.column());
        return {};
    default:
        return {};
    }
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid())
        return false;
    Cell& c = rows_[index.row()][index.column()];
    if (role == Qt::CheckStateRole) {
        // Any state other than Qt::Checked, partially checked included, stores false.
        const bool on = value.toInt() == Qt::Checked;
        c.checked = on;
        emit dataChanged(index, index, {Qt::CheckStateRole});
        emit checkToggled(index.row(), index.column(), on);
        return true;
    }
    if (role == Qt::EditRole) {
        const QString old = c.text;
        const QString now = value.toString();
        // Unchanged text returns success without signals, so cellEdited fires only on a real
        // change.
        if (old == now)
            return true;
        c.text = now;
        // Dropping editText makes the next editor start from the stored text.
        c.editText.reset();
        emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
        emit cellEdited(index.row(), index.column(), old, now);
        return true;
    }
    return false;
}

QVariant GridModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= columns_.size())
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole) {
        // The title gets two spaces and a down triangle as the filter mark.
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

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Cell& c = rows_[index.row()][index.column()];
    const Column& col = columns_[index.column()];
    const bool locked = c.readOnly || col.readOnly ||
                        (canEdit && !canEdit(index.row(), index.column()));
    // Check-box cells can only be checkable, never text-editable, whatever editable says.
    if (c.checked.has_value() || col.checkBoxes) {
        if (!locked)
            f |= Qt::ItemIsUserCheckable;
    } else if (editable && !locked) {
        f |= Qt::ItemIsEditable;
    }
    return f;
}

void GridModel::reset(int rows, int columns) {
    beginResetModel();
    // All column settings return to their defaults and every cell is new. Search highlights are
    // cleared because their positions no longer mean anything.
    columns_ = QList<Column>(std::max(0, columns));
    rows_.clear();
    for (int r = 0; r < rows; ++r)
        rows_ << QList<Cell>(columns_.size());
    highlighted.clear();
    endResetModel();
}

void GridModel::setColumnCountKeep(int columns) {
    columns = std::max(0, columns);
    const int old = int(columns_.size());
    if (columns == old)
        return;
    if (columns > old) {
        // For example, growing from 3 to 5 columns announces columns 3..4; shrinking to 2 removes
        // column 2 and its cells.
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

void GridModel::insertColumnAt(int col) {
    // Out-of-range positions are clamped: with 5 columns, col 9 appends at 5 and -1 inserts at 0.
    col = std::clamp(col, 0, int(columns_.size()));
    beginInsertColumns({}, col, col);
    columns_.insert(col, Column{});
    for (auto& r : rows_)
        r.insert(col, Cell{});
    endInsertColumns();
}

void GridModel::insertRowAt(int row) {
    row = std::clamp(row, 0, int(rows_.size()));
    beginInsertRows({}, row, row);
    rows_.insert(row, QList<Cell>(columns_.size()));
    endInsertRows();
}

void GridModel::removeRowAt(int row) {
    // An out-of-range row is ignored.
    if (row < 0 || row >= rows_.size())
        return;
    beginRemoveRows({}, row, row);
    rows_.removeAt(row);
    endRemoveRows();
}

void GridModel::cellChanged(int row, int col, int role) {
    const QModelIndex i = index(row, col);
    // A negative role tells views that every role of the cell changed.
    if (role < 0)
        emit dataChanged(i, i);
    else
        emit dataChanged(i, i, {role});
}

void GridModel::headerChanged(int col) { emit headerDataChanged(Qt::Horizontal, col, col); }

} // namespace wlq
