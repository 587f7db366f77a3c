#include "widgets/statustext.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace wlq {

StatusText::StatusText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QRect StatusText::textRect() const
{
    // As QLabel lays out a plain text: the margin all round, the indent at the sides (half
    // an "x" when the panel has a frame and no indent of its own).
    const int einzug = indent() >= 0 ? indent() : (frameWidth() > 0 ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0);
    return contentsRect().adjusted(margin() + einzug, margin(), -margin() - einzug, -margin());
}

QSize StatusText::minimumSizeHint() const
{
    // A few characters and the ellipsis: the window, not the text, decides how narrow.
    const QSize ganz = QLabel::minimumSizeHint();
    const int wenig = fontMetrics().horizontalAdvance(QStringLiteral("Xx…xX")) + width() - textRect().width();
    return QSize(std::min(ganz.width(), wenig), ganz.height());
}

bool StatusText::ganzGezeigt() const
{
    return gezeigterText() == text();
}

QString StatusText::gezeigterText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, textRect().width()));
}

void StatusText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    drawFrame(&p);
    style()->drawItemText(&p, textRect(), int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), gezeigterText(), foregroundRole());
}

bool StatusText::event(QEvent* ev)
{
    // The whole text as the tool tip while the panel shows less of it (a tool tip of its
    // own goes first).
    if (ev->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (ganzGezeigt()) {
            QToolTip::hideText();
            ev->ignore();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(ev)->globalPos(), text(), this);
        }
        return true;
    }
    return QLabel::event(ev);
}

} // namespace wlq
