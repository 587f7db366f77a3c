#pragma once
// Inside the grid (not for callers): the view of the fixed columns. Grid's members that
// keep it in step with the grid live in frozen.cpp.
#include "widgets/grid/view.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QTableView>

namespace wlq {

// The fixed columns: a second view over the grid's left edge that shows only them, on the
// same rows, selection and delegates, scrolled up and down with the grid but never sideways.
// It never takes the focus: clicks select through the shared selection model and hand the
// focus to the grid's view; a right click asks the grid's view for its menu.

class GridFrozenView : public QTableView {
public:
    explicit GridFrozenView(GridView* main) : QTableView(main), main_(main) {
        setObjectName(QStringLiteral("fixedColumns"));
        setModel(main->model());
        setSelectionModel(main->selectionModel());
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
        viewport()->installEventFilter(this);
    }

    // Delegates follow the grid's view (windows set theirs after the grid is built).
    void followDelegates() {
        if (itemDelegate() != main_->itemDelegate())
            setItemDelegate(main_->itemDelegate());
        for (int c = 0; c < model()->columnCount(); ++c)
            if (itemDelegateForColumn(c) != main_->itemDelegateForColumn(c))
                setItemDelegateForColumn(c, main_->itemDelegateForColumn(c));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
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
                main_->setFocus(Qt::MouseFocusReason);
                break;
            case QEvent::ContextMenu: {
                auto* ce = static_cast<QContextMenuEvent*>(ev);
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

} // namespace wlq
