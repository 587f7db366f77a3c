#pragma once
// Inside the grid (not for callers): the grid's table view, which checks an edit when its
// cell is left. Grid's members that edit live in view.cpp.
#include "widgets/grid/grid.h"
#include "widgets/grid/model.h"
#include "widgets/grid/proxy.h"

#include <QAbstractItemDelegate>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPersistentModelIndex>
#include <QScrollBar>
#include <QTableView>

namespace wlq {

// The view: validation on leaving a cell

class GridView : public QTableView {
public:
    explicit GridView(Grid* grid) : QTableView(grid), grid_(grid) {}
    QPersistentModelIndex editing;
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }

protected:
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
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        if (refused_) {
            // Refused input: the editor stays open with what was typed.
            refused_ = false;
            editor->setFocus();
            return;
        }
        QTableView::closeEditor(editor, hint);
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        const bool started = QTableView::edit(index, trigger, event);
        if (started) {
            editing = index;
            // Whichever delegate made the editor: the column's limit holds for it.
            const QModelIndex src = grid_->proxy_->mapToSource(index);
            const int limit = src.isValid() ? grid_->model_->column(src.column()).maxLength : 0;
            if (auto* le = qobject_cast<QLineEdit*>(indexWidget(index)); le && limit > 0)
                le->setMaxLength(limit);
        }
        return started;
    }
public:
    // Scrolling to a cell never scrolls the fixed columns away, and never leaves a cell of
    // the other columns hidden behind them.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QScrollBar* h = horizontalScrollBar();
        const int fixedWidth = grid_->fixedWidth();
        if (fixedWidth <= 0 || !index.isValid()) {
            QTableView::scrollTo(index, hint);
            return;
        }
        const int before = h->value();
        QTableView::scrollTo(index, hint);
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
    bool refused_ = false;
};

} // namespace wlq
