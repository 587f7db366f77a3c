#include "ui/main/ribbon.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// A caption wider than a button should be goes onto two lines, broken at the blank nearest
// its middle (so "Schlüssel testen" stands as large buttons in a ribbon show it); a caption
// without a blank stays on one line.
QString ribbonCaption(const QWidget* button, const QString& caption)
{
    constexpr int kMaxOneLine = 84; // pixels
    const QFontMetrics fm(button->font());
    if (fm.horizontalAdvance(caption) <= kMaxOneLine)
        return caption;
    qsizetype best = -1;
    for (qsizetype i = 0; i < caption.size(); ++i)
        if (caption[i] == u' ' && (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)))
            best = i;
    if (best < 0)
        return caption;
    QString two = caption;
    two[best] = u'\n';
    return two;
}

// The style's tool buttons are padded for a toolbar of a few; a ribbon page holds up to
// fourteen in a row, so its buttons give back part of that padding (the caption itself
// always keeps its full width).
class RibbonButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        int text = 0;
        for (const QString& line : this->text().split(u'\n'))
            text = qMax(text, fontMetrics().horizontalAdvance(line));
        s.setWidth(qMax(s.width() - kTrim, text + kKeep + (popupMode() == MenuButtonPopup ? kArrow : 0)));
        return s;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    static constexpr int kTrim = 6;
    static constexpr int kKeep = 10;
    static constexpr int kArrow = 14;
};

// Large buttons: the icon above the caption.
constexpr int kRibbonIcon = 32;

// A button that follows its action's state (icon, enabled) but may show a caption and hint
// of its own.
QToolButton* makeButton(QWidget* parent, QAction* action, const QString& caption, const QString& hint)
{
    auto* b = new RibbonButton(parent);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(kRibbonIcon, kRibbonIcon));
    b->setAutoRaise(true);
    // Never narrower than its caption: a row too long for the window widens the window
    // instead of cutting captions.
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    const QString plain = caption.isEmpty() ? action->text() : caption;
    b->setProperty("ribbonCaption", plain);
    const QString text = ribbonCaption(b, plain);
    const QString tip = hint.isEmpty() ? action->toolTip() : hint;
    auto sync = [b, action, text, tip] {
        b->setIcon(action->icon()); // the icon set's drawing, large above the caption
        b->setText(text);
        b->setToolTip(tip);
        b->setStatusTip(tip);
        b->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    QObject::connect(b, &QToolButton::clicked, action, [action] { action->trigger(); });
    return b;
}

} // namespace

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_caption(caption)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(4, 2, 4, 2);
    col->setSpacing(2);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    col->addLayout(m_row, 1);
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    col->addWidget(label);
    setObjectName(QStringLiteral("grp_") + caption);
}

QToolButton* RibbonGroup::addButton(QAction* action, const QString& caption, const QString& hint)
{
    QToolButton* b = makeButton(this, action, caption, hint);
    m_row->addWidget(b);
    m_buttons.append(b);
    return b;
}

QToolButton* RibbonGroup::addMenuButton(QAction* action, QMenu* menu, const QString& caption)
{
    QToolButton* b = addButton(action, caption);
    b->setMenu(menu);
    b->setPopupMode(QToolButton::MenuButtonPopup);
    return b;
}

QStringList RibbonGroup::captions() const
{
    QStringList out;
    for (const QToolButton* b : m_buttons)
        out << b->property("ribbonCaption").toString();
    return out;
}

RibbonPage::RibbonPage(QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(0);
    m_row->addStretch(1);
}

RibbonGroup* RibbonPage::addGroup(const QString& caption)
{
    auto* g = new RibbonGroup(caption, this);
    // Groups stand left to right, before the closing stretch, with a thin line between them.
    const int at = m_row->count() - 1;
    if (!m_groups.isEmpty()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        m_row->insertWidget(at, line);
        m_row->insertWidget(at + 1, g);
    } else {
        m_row->insertWidget(at, g);
    }
    m_groups.append(g);
    return g;
}

Ribbon::Ribbon(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("atpSteuerung"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_tabs = new QTabBar(this);
    m_tabs->setDrawBase(true);
    m_tabs->setExpanding(false);
    m_stack = new QStackedWidget(this);
    m_stack->setFrameShape(QFrame::StyledPanel);
    col->addWidget(m_tabs);
    col->addWidget(m_stack);
    connect(m_tabs, &QTabBar::currentChanged, m_stack, &QStackedWidget::setCurrentIndex);
    m_tabs->installEventFilter(this);
}

bool Ribbon::eventFilter(QObject* watched, QEvent* event)
{
    // A double-click on a page tab folds the pages away or brings them back.
    if (watched == m_tabs && event->type() == QEvent::MouseButtonDblClick) {
        setExpanded(!m_expanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Ribbon::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_stack->setVisible(expanded);
}

void Ribbon::setActivePage(int page)
{
    if (page < 0 || page >= count() || !isPageVisible(page))
        return;
    setCurrentIndex(page);
}

RibbonPage* Ribbon::addPage(const QString& title, const QString& objectName)
{
    auto* p = new RibbonPage(m_stack);
    p->setObjectName(objectName);
    m_stack->addWidget(p);
    m_tabs->addTab(title);
    m_pages.append(p);
    return p;
}

int Ribbon::count() const { return int(m_pages.size()); }
RibbonPage* Ribbon::page(int index) const { return m_pages.value(index, nullptr); }
QString Ribbon::pageTitle(int index) const { return m_tabs->tabText(index); }
void Ribbon::setPageVisible(int index, bool visible) { m_tabs->setTabVisible(index, visible); }
bool Ribbon::isPageVisible(int index) const { return m_tabs->isTabVisible(index); }
void Ribbon::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
}
int Ribbon::currentIndex() const { return m_tabs->currentIndex(); }

} // namespace wlq
