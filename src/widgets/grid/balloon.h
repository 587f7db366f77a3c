#pragma once
// Inside the grid (not for callers): the balloon shown at a cell for refused input. Grid's
// members that show and hide it live in balloon.cpp.
#include "widgets/grid/grid.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

// The balloon

class GridBalloon : public QFrame {
public:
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
        QStyle::StandardPixmap sp = QStyle::SP_MessageBoxInformation;
        if (icon == Grid::BalloonIcon::Warning)
            sp = QStyle::SP_MessageBoxWarning;
        else if (icon == Grid::BalloonIcon::Error)
            sp = QStyle::SP_MessageBoxCritical;
        icon_->setPixmap(style()->standardIcon(sp).pixmap(32, 32));
        const QMargins m = layout()->contentsMargins();
        const int platz = std::max(40, std::min(breite, kHoechstens) - icon_->sizeHint().width() - layout()->spacing()
                                           - m.left() - m.right() - 2 * frameWidth());
        const auto kurz = [platz](const QLabel* l, const QString& t) {
            return l->fontMetrics().horizontalAdvance(t) > platz ? l->fontMetrics().elidedText(t, Qt::ElideMiddle, platz) : t;
        };
        title_->setText(kurz(title_, title));
        QStringList worte = text.split(QLatin1Char(' '));
        for (QString& w : worte)
            w = kurz(text_, w);
        text_->setText(worte.join(QLatin1Char(' ')));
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

} // namespace wlq
