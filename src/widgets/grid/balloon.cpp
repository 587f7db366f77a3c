/*
 * Shows, hides and reports the grid's balloon for refused input. showBalloon creates the balloon
 * on first use and fills it through GridBalloon::set, passing the screen's free width. It then
 * places the balloon below the middle of the cell's bottom edge, moves it above the cell when it
 * would run past the screen's bottom, and clamps it into the free area. The balloon exists only
 * after the first showBalloon, so every accessor checks balloon_ for null first.
 */
#include "widgets/grid/balloon.h"

#include "widgets/grid/view.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace wlq {

// --- the balloon at a cell for refused input ---

void Grid::showBalloon(int row, int col, BalloonIcon icon, const QString& title, const QString& text) {
    if (!balloon_)
        balloon_ = new GridBalloon(this);
    const QModelIndex i = viewIndex(row, col);
    // When viewIndex gives no valid index (the row is out of range or not shown), the balloon is
    // anchored at the viewport's top-left corner instead of at a cell.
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
    // Without any screen, the free area starts at the anchor and has the largest widget size, so
    // the clamping below never moves the balloon; set then limits the width to its own maximum.
    const QRect frei = screen ? screen->availableGeometry() : QRect(at, QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    balloon_->set(icon, title, text, frei.width());
    // Within the screen's free area.
    const QSize s = balloon_->size();
    // Example: the free area ends at y 1079, the anchor is at y 1050 and the balloon is 60 high;
    // 1110 > 1080, so it moves up to oben - 60 and sits above the cell.
    if (at.y() + s.height() > frei.bottom() + 1)
        at.setY(oben - s.height());
    // std::max is applied last, so if the balloon is wider or taller than the free area, its left
    // or top edge stays on screen.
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

} // namespace wlq
