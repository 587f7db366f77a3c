#include "widgets/grid/grid.h"

#include "widgets/grid/balloon.h"
#include "widgets/grid/frozen.h"
#include "widgets/grid/view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>

namespace wlq {

// --- events ---

void Grid::setContextMenu(QMenu* menu) {
    contextMenu_ = menu;
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        if (contextMenu_)
            contextMenu_->popup(view_->viewport()->mapToGlobal(pos));
    });
}

QMenu* Grid::contextMenu() const { return contextMenu_; }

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
    if (frozen_ && obj == view_->viewport() && ev->type() == QEvent::Resize)
        placeFixedColumns();
    if (obj == view_ && ev->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(ev);
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        // The context-menu key and Shift+F10 open the grid's menu at the current cell.
        if ((ke->key() == Qt::Key_Menu && mods == Qt::NoModifier) || (ke->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
            openContextMenuByKey();
            return true;
        }
        // Tab moves between cells; Ctrl+Tab (with Shift: backwards) leaves the grid.
        const bool ctrlTab = (ke->key() == Qt::Key_Tab && mods == Qt::ControlModifier)
                             || (ke->key() == Qt::Key_Backtab && (mods == (Qt::ControlModifier | Qt::ShiftModifier)));
        if (ctrlTab && leaveByKey(ke->key() == Qt::Key_Tab))
            return true;
    }
    if (balloon_ && balloon_->isVisible() &&
        (ev->type() == QEvent::KeyPress || ev->type() == QEvent::MouseButtonPress)) {
        if (obj == view_ || obj == view_->viewport() || (frozen_ && obj == frozen_->viewport()))
            balloon_->hide();
    }
    return QWidget::eventFilter(obj, ev);
}

} // namespace wlq
