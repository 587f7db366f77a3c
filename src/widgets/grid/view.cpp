/*
 * Grid's editing setters store per-cell and per-column flags, length limits and callbacks on the
 * model, and GridView (view.h) reads them when an editor opens and when it commits. Setters given
 * an out-of-range row or column do nothing instead of touching the model.
 */
#include "widgets/grid/view.h"

#include "widgets/grid/model.h"

#include <algorithm>

namespace wlq {

// --- editing (the view checks an edit when its cell is left) ---

void Grid::setCellReadOnly(int row, int col, bool readOnly) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return;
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

bool Grid::isCellEditable(int row, int col) const {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return false;
    // The answer comes from the model's flags for the index, so it matches what the view itself
    // allows.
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
    // The cast is needed because GridView's protected three-argument edit hides the public
    // one-argument edit. The call still reaches GridView's override, which applies the column's
    // length limit.
    static_cast<QTableView*>(view_)->edit(i);
}

bool Grid::isEditing() const { return view_->isEditing(); }

void Grid::commitEditor() {
    if (!isEditing())
        return;
    // The delegate's signals run the view's commitData and closeEditor. If the validator refuses
    // the value, the editor stays open, so isEditing can still be true after this call.
    if (QWidget* editor = view_->indexWidget(view_->currentIndex())) {
        emit view_->itemDelegate()->commitData(editor);
        emit view_->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

} // namespace wlq
