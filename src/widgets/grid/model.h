#pragma once
#include "widgets/grid/cellcompare.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace wlq {

// The store behind a Grid: real rows and columns of text cells with their looks.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Cell {
        QString text;
        // Set: an editor starts with this instead of the shown text (a cell showing more
        // than the value it edits); a stored edit or setCell drops it.
        std::optional<QString> editText;
        std::optional<bool> checked; // set: the cell shows a check box
        QColor background, foreground;
        std::optional<QFont> font;
        bool readOnly = false;
    };
    struct Column {
        QString title;
        SortStyle sortStyle = SortStyle::Text;
        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
        bool readOnly = false;
        bool checkBoxes = false; // every row of this column shows a check box
        int maxLength = 0;       // characters a cell editor takes (0: as many as it likes)
    };

    explicit GridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void reset(int rows, int columns);
    void setColumnCountKeep(int columns);
    void setRowCountKeep(int rows);
    void insertColumnAt(int col);
    void insertRowAt(int row);
    void removeRowAt(int row);

    Cell& cell(int row, int col) { return rows_[row][col]; }
    const Cell& cell(int row, int col) const { return rows_[row][col]; }
    const QList<Cell>& row(int row) const { return rows_[row]; }
    Column& column(int col) { return columns_[col]; }
    const Column& column(int col) const { return columns_[col]; }
    void cellChanged(int row, int col, int role = -1);
    void headerChanged(int col);

    // Called for every user edit before it is stored: may change the value, false refuses.
    std::function<bool(int row, int col, QString& value)> validator;
    // Extra edit permission on top of the read-only flags (e.g. the window's own rules).
    std::function<bool(int row, int col)> canEdit;
    // Hint over a cell and over the titles.
    std::function<QString(int row, int col)> toolTip;
    QString titleToolTip;
    // Highlighted cells of the search (real row, real column).
    QSet<QPair<int, int>> highlighted;
    QSet<int> fixedColumns; // real columns drawn in the title colour
    bool editable = false;
    bool showFilterMarks = false;

signals:
    void checkToggled(int row, int col, bool checked);
    void cellEdited(int row, int col, const QString& oldText, const QString& newText);

private:
    QList<QList<Cell>> rows_;
    QList<Column> columns_;
};

} // namespace wlq
