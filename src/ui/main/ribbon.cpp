#include "ui/main/ribbon.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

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

protected:
    void paintEvent(QPaintEvent* e) override
    {
        QToolButton::paintEvent(e);
        if (!hasFocus())
            return;
        // The style draws a flat button's focus only now and then (Fusion: after Tab alone,
        // style sheets: not at all); a teacher working by keyboard must always see it.
        // The highlight colour, darkened where a design's is too near its window colour
        // (light selection colours) to stand out.
        QColor farbe = palette().color(QPalette::Highlight);
        if (std::abs(farbe.lightness() - palette().color(QPalette::Window).lightness()) < 80)
            farbe = farbe.lightness() > 128 ? farbe.darker(250) : farbe.lighter(250);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(farbe, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }
    void focusInEvent(QFocusEvent* e) override
    {
        QToolButton::focusInEvent(e);
        update();
    }
    void focusOutEvent(QFocusEvent* e) override
    {
        QToolButton::focusOutEvent(e);
        update();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        Ribbon* ribbon = nullptr;
        RibbonPage* page = nullptr;
        for (QWidget* w = parentWidget(); w && !ribbon; w = w->parentWidget()) {
            if (!page)
                page = qobject_cast<RibbonPage*>(w);
            ribbon = qobject_cast<Ribbon*>(w);
        }
        if (!page || !ribbon || (e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            QToolButton::keyPressEvent(e);
            return;
        }
        const QList<QToolButton*> buttons = page->reachableButtons();
        const qsizetype at = buttons.indexOf(this);
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: {
            if (buttons.isEmpty())
                break;
            qsizetype next = at;
            if (e->key() == Qt::Key_Home)
                next = 0;
            else if (e->key() == Qt::Key_End)
                next = buttons.size() - 1;
            else
                next = (at + (e->key() == Qt::Key_Right ? 1 : buttons.size() - 1)) % buttons.size();
            buttons[next]->setFocus(Qt::TabFocusReason);
            return;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (isEnabled())
                click();
            return;
        case Qt::Key_Down:
            if (menu()) {
                showMenu();
                return;
            }
            break;
        case Qt::Key_Up:
            ribbon->tabBar()->setFocus(Qt::TabFocusReason);
            return;
        case Qt::Key_Escape:
            ribbon->leave();
            return;
        default:
            break;
        }
        QToolButton::keyPressEvent(e);
    }

public:
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        int text = 0;
        for (const QString& line : this->text().split(u'\n'))
            text = qMax(text, fontMetrics().horizontalAdvance(line));
        // A menu's arrow stands beside the caption (a folded group's button draws it in its
        // corner).
        const bool pfeil = popupMode() == MenuButtonPopup || (popupMode() == InstantPopup && menu());
        s.setWidth(qMax(s.width() - kTrim, text + kKeep + (pfeil ? kArrow : 0)));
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
    auto* label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignCenter);
    label->setObjectName(QStringLiteral("ribbonGroupCaption"));
    col->addWidget(label);
    setObjectName(QStringLiteral("grp_") + caption);
    // The buttons stand in a row of their own, so folding hides them at once.
    m_full = new QWidget(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_full->setLayout(m_row);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_full);
    // The folded group: one large button with the group's caption, its menu filled as it opens
    // (the buttons' enabled state then).
    auto* fold = new RibbonButton(this);
    fold->setObjectName(QStringLiteral("fold_") + caption);
    fold->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    fold->setIconSize(QSize(kRibbonIcon, kRibbonIcon));
    fold->setAutoRaise(true);
    fold->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    fold->setText(ribbonCaption(fold, caption));
    fold->setToolTip(caption);
    m_foldMenu = new QMenu(fold);
    fold->setMenu(m_foldMenu);
    fold->setPopupMode(QToolButton::InstantPopup);
    connect(m_foldMenu, &QMenu::aboutToShow, this, &RibbonGroup::fillFoldMenu);
    fold->hide();
    m_fold = fold;
    row->addWidget(fold);
    col->insertLayout(0, row, 1);
}

int RibbonGroup::widthFor(bool folded) const
{
    const QMargins m = layout()->contentsMargins();
    const int inhalt = folded ? m_fold->sizeHint().width() : m_full->layout()->sizeHint().width();
    const auto* label = findChild<QLabel*>(QStringLiteral("ribbonGroupCaption"), Qt::FindDirectChildrenOnly);
    return m.left() + m.right() + std::max(inhalt, label ? label->sizeHint().width() : 0);
}

void RibbonGroup::setFolded(bool folded)
{
    if (folded == m_folded)
        return;
    m_folded = folded;
    // The folded button shows the first button's drawing.
    if (folded && !m_buttons.isEmpty())
        m_fold->setIcon(m_buttons.first()->icon());
    // The focus on a button that goes away moves to the one that takes its place.
    QWidget* focus = QApplication::focusWidget();
    const bool hatteFokus = focus && (focus == m_fold || m_full->isAncestorOf(focus));
    m_full->setVisible(!folded);
    m_fold->setVisible(folded);
    if (hatteFokus) {
        if (folded)
            m_fold->setFocus(Qt::TabFocusReason);
        else if (const QList<QToolButton*> b = m_buttons; !b.isEmpty())
            b.first()->setFocus(Qt::TabFocusReason);
    }
    layout()->invalidate();
}

void RibbonGroup::fillFoldMenu()
{
    m_foldMenu->clear();
    for (QToolButton* b : std::as_const(m_buttons)) {
        if (b->isHidden())
            continue;
        const QString caption = b->property("ribbonCaption").toString();
        QPointer<QToolButton> knopf(b);
        const auto klick = [knopf] {
            if (knopf && knopf->isEnabled())
                knopf->click();
        };
        if (QMenu* eigenes = b->menu()) {
            // The button's own action first, then its drop-down menu's.
            QMenu* unter = m_foldMenu->addMenu(b->icon(), caption);
            QAction* a = unter->addAction(b->icon(), caption, this, klick);
            a->setEnabled(b->isEnabled());
            unter->addSeparator();
            unter->addActions(eigenes->actions());
        } else {
            QAction* a = m_foldMenu->addAction(b->icon(), caption, this, klick);
            a->setToolTip(b->toolTip());
            a->setEnabled(b->isEnabled());
        }
    }
}

QToolButton* RibbonGroup::addButton(QAction* action, const QString& caption, const QString& hint)
{
    QToolButton* b = makeButton(m_full, action, caption, hint);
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

QList<QToolButton*> RibbonPage::reachableButtons() const
{
    QList<QToolButton*> out;
    for (const RibbonGroup* g : m_groups) {
        if (g->isHidden())
            continue;
        if (g->isFolded()) {
            if (g->foldButton()->isEnabled())
                out << g->foldButton();
            continue;
        }
        for (QToolButton* b : g->buttons())
            if (!b->isHidden() && b->isEnabled())
                out << b;
    }
    return out;
}

void RibbonPage::fitTo(int width)
{
    QList<RibbonGroup*> shown;
    for (RibbonGroup* g : std::as_const(m_groups))
        if (!g->isHidden())
            shown << g;
    // What the row needs besides its groups: its margins, the lines between the groups.
    const QMargins m = m_row->contentsMargins();
    int rest = m.left() + m.right();
    for (int i = 0; i < m_row->count(); ++i) {
        QWidget* w = m_row->itemAt(i)->widget();
        if (w && !qobject_cast<RibbonGroup*>(w) && !w->isHidden())
            rest += w->sizeHint().width();
    }
    int noetig = rest;
    for (const RibbonGroup* g : std::as_const(shown))
        noetig += g->widthFor(false);
    // The last groups fold first: what the teacher needs most stands on the left.
    qsizetype gefaltet = 0;
    while (noetig > width && gefaltet < shown.size()) {
        const RibbonGroup* g = shown[shown.size() - 1 - gefaltet];
        noetig += g->widthFor(true) - g->widthFor(false);
        ++gefaltet;
    }
    for (qsizetype i = 0; i < shown.size(); ++i)
        shown[i]->setFolded(i >= shown.size() - gefaltet);
}

QSize RibbonPage::minimumSizeHint() const
{
    const QSize s = QWidget::minimumSizeHint();
    const QMargins m = m_row->contentsMargins();
    int breite = m.left() + m.right();
    for (int i = 0; i < m_row->count(); ++i) {
        const QWidget* w = m_row->itemAt(i)->widget();
        if (!w || w->isHidden())
            continue;
        const auto* g = qobject_cast<const RibbonGroup*>(w);
        breite += g ? g->widthFor(true) : w->sizeHint().width();
    }
    return QSize(breite, s.height());
}

void RibbonPage::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitTo(width());
}

void RibbonPage::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    fitTo(width());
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
    // A page's mnemonic (the tab bar holds the shortcuts): open it with the focus on its
    // first button, not only its tab.
    if (watched == m_tabs && event->type() == QEvent::Shortcut) {
        const QKeySequence key = static_cast<QShortcutEvent*>(event)->key();
        for (int i = 0; i < count(); ++i) {
            if (QKeySequence::mnemonic(m_tabs->tabText(i)) == key) {
                enterPage(i); // a hidden page's mnemonic does nothing
                return true;
            }
        }
    }
    // On the tab bar, Down or Enter goes into the page.
    if (watched == m_tabs && event->type() == QEvent::KeyPress) {
        const auto* ke = static_cast<QKeyEvent*>(event);
        if ((ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && (ke->key() == Qt::Key_Down || ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter)) {
            QWidget* before = m_before;
            enterPage(currentIndex());
            m_before = before;
            return true;
        }
        if (ke->key() == Qt::Key_Escape) {
            leave();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool Ribbon::enterPage(int index)
{
    if (index < 0 || index >= count() || !isPageVisible(index))
        return false;
    QWidget* focus = QApplication::focusWidget();
    if (focus && !isAncestorOf(focus))
        m_before = focus;
    setCurrentIndex(index);
    if (!m_expanded)
        setExpanded(true);
    const QList<QToolButton*> buttons = m_pages[index]->reachableButtons();
    if (buttons.isEmpty()) {
        m_tabs->setFocus(Qt::TabFocusReason);
        return false;
    }
    buttons.first()->setFocus(Qt::TabFocusReason);
    return true;
}

void Ribbon::leave()
{
    if (m_before && m_before->isVisible() && m_before->isEnabled())
        m_before->setFocus(Qt::TabFocusReason);
    else
        m_tabs->setFocus(Qt::TabFocusReason);
    m_before = nullptr;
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
QString Ribbon::pageTitle(int index) const
{
    // "&&" stands for a "&" of the caption; a lone "&" marks the mnemonic.
    const QString text = m_tabs->tabText(index);
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        out += text[i];
    }
    return out;
}
void Ribbon::setPageVisible(int index, bool visible) { m_tabs->setTabVisible(index, visible); }
bool Ribbon::isPageVisible(int index) const { return m_tabs->isTabVisible(index); }
void Ribbon::setCurrentIndex(int index)
{
    m_tabs->setCurrentIndex(index);
    m_stack->setCurrentIndex(index);
}
int Ribbon::currentIndex() const { return m_tabs->currentIndex(); }

} // namespace wlq
