#include "widgets/rollbereich.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

namespace {

// Of a direction that scrolls, this much of the contents at least stays in view.
constexpr QSize kWenigstens(160, 96);

} // namespace

Rollbereich::Rollbereich(QWidget* inhalt, Qt::Orientations richtungen, QWidget* parent)
    : QScrollArea(parent), richtungen_(richtungen)
{
    setObjectName(QStringLiteral("Rollbereich"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(richtungen.testFlag(Qt::Horizontal) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(richtungen.testFlag(Qt::Vertical) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // The window's own background shows through, as around contents without the area.
    setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    inhalt->setAutoFillBackground(false);
    setWidget(inhalt);
    // A scroll bar coming or going changes the room the area needs the other way (the area
    // shows and hides the bars' containers).
    verticalScrollBar()->parentWidget()->installEventFilter(this);
    horizontalScrollBar()->parentWidget()->installEventFilter(this);
}

bool Rollbereich::leisteDa(Qt::Orientation o) const
{
    const QScrollBar* b = o == Qt::Vertical ? verticalScrollBar() : horizontalScrollBar();
    return !b->isHidden() && b->parentWidget() && !b->parentWidget()->isHidden();
}

QSize Rollbereich::inhaltsGroesse() const
{
    const QWidget* w = widget();
    return w ? w->sizeHint().expandedTo(w->minimumSizeHint()).expandedTo(w->minimumSize()) : QSize(0, 0);
}

QSize Rollbereich::sizeHint() const
{
    if (!widget())
        return QScrollArea::sizeHint();
    // QScrollArea caps its hint at a few dozen lines of text; the contents' own size is
    // what a window opens with where there is room.
    QSize s = inhaltsGroesse();
    if (leisteDa(Qt::Vertical))
        s.rwidth() += verticalScrollBar()->sizeHint().width();
    if (leisteDa(Qt::Horizontal))
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

QSize Rollbereich::minimumSizeHint() const
{
    const QWidget* w = widget();
    if (!w)
        return QScrollArea::minimumSizeHint();
    const QSize inhalt = w->minimumSizeHint().expandedTo(w->minimumSize());
    QSize s = inhalt;
    // The other way, the contents and the scroll bar while one stands there.
    if (richtungen_.testFlag(Qt::Horizontal))
        s.setWidth(std::min(inhalt.width(), kWenigstens.width()));
    else if (leisteDa(Qt::Vertical))
        s.rwidth() += verticalScrollBar()->sizeHint().width();
    if (richtungen_.testFlag(Qt::Vertical))
        s.setHeight(std::min(inhalt.height(), kWenigstens.height()));
    else if (leisteDa(Qt::Horizontal))
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

bool Rollbereich::eventFilter(QObject* obj, QEvent* ev)
{
    // The contents laid out anew (a control grew, a grid got its width): the area's hints
    // follow, and the window's layout asks for them again.
    if (obj == widget() && ev->type() == QEvent::LayoutRequest)
        updateGeometry();
    if ((obj == verticalScrollBar()->parentWidget() || obj == horizontalScrollBar()->parentWidget())
        && (ev->type() == QEvent::Show || ev->type() == QEvent::Hide))
        updateGeometry();
    return QScrollArea::eventFilter(obj, ev);
}

void MacheRollbar(QWidget* fenster)
{
    QLayout* alt = fenster ? fenster->layout() : nullptr;
    if (!alt || fenster->findChild<Rollbereich*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The layout moves to the new contents widget with everything it holds (setLayout takes
    // it from the window); the window gets a layout of its own around the area.
    auto* inhalt = new QWidget;
    inhalt->setLayout(alt);
    auto* lay = new QVBoxLayout(fenster);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* bereich = new Rollbereich(inhalt, Qt::Horizontal | Qt::Vertical, fenster);
    lay->addWidget(bereich);
    // A window being shown (its show event) would show the area only later, from the event
    // loop: until then the window's layout holds nothing, its hints are empty, and the window
    // is placed and drawn at a size its contents do not have. Shown now, the window's
    // layout (and with it the window's least size, which the old layout had set to the whole
    // contents) is right at once.
    if (fenster->isVisible())
        bereich->show();
    lay->activate();
}

QSize MitRollleisten(const QWidget* fenster, QSize groesse, QSize platz)
{
    const int leiste = fenster->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fenster);
    const bool hoch = groesse.height() > platz.height();
    const bool breit = groesse.width() > platz.width();
    if (hoch)
        groesse.rwidth() += leiste;
    if (breit || groesse.width() > platz.width())
        groesse.rheight() += leiste;
    return groesse.boundedTo(platz);
}

} // namespace wlq
