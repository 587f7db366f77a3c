/*
 * Builds a tabbed command bar. A Ribbon stacks a tab bar above a stacked widget, and the tab and
 * the stacked page at the same index belong together because addPage adds to both in the same
 * order. A page lays its groups out from left to right, and each group shows a row of tool buttons
 * above its caption. Buttons follow their action's enabled state and pass clicks on to the action.
 * Double-clicking the tab bar hides or shows the page area.
 */
#include "ui/ribbon.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace wlq {

namespace {

// A button that follows its action's state but may show a caption and hint of its own.
QToolButton* makeButton(QWidget* parent, QAction* action, const QString& caption, const QString& hint)
{
    // Named "btn_" plus the action's name, so other code can find the button with findChild
    // (Formulardruck looks for "btn_Action_KlassenArbeitenEdit").
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setMinimumWidth(64);
    const QString text = caption.isEmpty() ? action->text() : caption;
    const QString tip = hint.isEmpty() ? action->toolTip() : hint;
    // Text and tip are captured once, so later changes to the action's text do not reach the
    // button; only the enabled state follows it.
    auto sync = [b, action, text, tip] {
        b->setText(text);
        b->setToolTip(tip);
        b->setStatusTip(tip);
        b->setEnabled(action->isEnabled());
    };
    sync();
    QObject::connect(action, &QAction::changed, b, sync);
    // Passing the click on through trigger, instead of making the action the button's default
    // action, leaves the button's own caption alone.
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
    // The button row takes the stretch, so the caption stays at the bottom.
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
    // 16 extra pixels for the split part of the button that opens the menu.
    b->setMinimumWidth(b->sizeHint().width() + 16);
    return b;
}

RibbonPage::RibbonPage(QWidget* parent)
    : QWidget(parent)
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(2, 2, 2, 2);
    m_row->setSpacing(0);
    // The closing stretch keeps the groups to the left; addGroup inserts before it.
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
        // Only the page area is hidden; the tab bar stays visible. Returning true keeps the
        // double-click from reaching the tab bar.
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
    // Out-of-range or hidden pages are ignored, so the current page stays.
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
// Returns nullptr for an index outside the pages.
RibbonPage* Ribbon::page(int index) const { return m_pages.value(index, nullptr); }
QString Ribbon::pageTitle(int index) const { return m_tabs->tabText(index); }
void Ribbon::setPageVisible(int index, bool visible) { m_tabs->setTabVisible(index, visible); }
bool Ribbon::isPageVisible(int index) const { return m_tabs->isTabVisible(index); }
// Sets both directly so the stack is right even when the tab bar's current index does not change
// and so emits no signal.
void Ribbon::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
}
int Ribbon::currentIndex() const { return m_tabs->currentIndex(); }

} // namespace wlq
