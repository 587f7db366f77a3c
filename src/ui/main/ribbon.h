#pragma once
// A small ribbon: a tab bar of pages, each page a row of captioned groups of large tool
// buttons. By keyboard: a page title holds its mnemonic ("&Datei": Alt+D opens the page
// and puts the focus on its first button); Left and Right move between the page's buttons,
// Enter or Space presses one, Down opens a button's menu, Up goes to the tab bar and Escape
// back to where the focus was before. The focused button is framed in the highlight colour
// in every design. A button follows its action (enabled state, hint, trigger) but may show its own
// caption and hint; a button may carry a drop-down menu of further actions. The pages can be
// folded away (double-click on a page tab) so only the tabs remain; the window record keeps
// the active page and the fold through the ToolbarPagerState interface. A page wider than
// its window folds its last groups, one by one, into a single button each whose menu holds
// the group's buttons with their whole captions, so no caption is ever cut.
#include "widgets/formstate.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QString>
#include <QWidget>

class QAction;
class QGroupBox;
class QHBoxLayout;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace wlq {

class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    RibbonGroup(const QString& caption, QWidget* parent);
    QString caption() const { return m_caption; }
    // Adds a button for action; caption/hint '' = the action's own.
    QToolButton* addButton(QAction* action, const QString& caption = QString(), const QString& hint = QString());
    // Adds a button with a drop-down menu: clicking the button runs action, the arrow opens the menu.
    QToolButton* addMenuButton(QAction* action, QMenu* menu, const QString& caption = QString());
    const QList<QToolButton*>& buttons() const { return m_buttons; }
    // The buttons' captions as given (a long one shows on two lines on its button).
    QStringList captions() const;

    // Folded, the group shows one button with its caption instead of its buttons; that
    // button's menu holds the shown buttons (one with a drop-down menu as a submenu).
    void setFolded(bool folded);
    bool isFolded() const { return m_folded; }
    QToolButton* foldButton() const { return m_fold; }
    // The group's width folded or not, whichever it shows now.
    int widthFor(bool folded) const;

private:
    void fillFoldMenu();

    QString m_caption;
    QWidget* m_full = nullptr; // holds the buttons' row
    QHBoxLayout* m_row = nullptr;
    QToolButton* m_fold = nullptr;
    QMenu* m_foldMenu = nullptr;
    QList<QToolButton*> m_buttons;
    bool m_folded = false;
};

class RibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPage(QWidget* parent);
    RibbonGroup* addGroup(const QString& caption);
    const QList<RibbonGroup*>& groups() const { return m_groups; }
    // The buttons a key can reach, left to right: shown and enabled (a folded group's one
    // button in place of its buttons).
    QList<QToolButton*> reachableButtons() const;
    // Folds the last groups until the page fits `width` (all of them at most), unfolds the
    // rest.
    void fitTo(int width);
    // As narrow as the page gets with every group folded.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QHBoxLayout* m_row = nullptr;
    QList<RibbonGroup*> m_groups;
};

class Ribbon : public QWidget, public ToolbarPagerState {
    Q_OBJECT
public:
    explicit Ribbon(QWidget* parent);
    // title: the caption with its mnemonic marked by "&".
    RibbonPage* addPage(const QString& title, const QString& objectName);
    int count() const;
    RibbonPage* page(int index) const;
    QString pageTitle(int index) const; // without the mnemonic mark
    // Opens the page (unfolding the ribbon) and puts the focus on its first reachable button;
    // the focus Escape goes back to is the one held before. False when the page cannot be
    // shown or has no such button.
    bool enterPage(int index);
    // Back to the control that had the focus before the ribbon took it (the tab bar when
    // that is gone).
    void leave();
    // Hidden pages keep their index; their tab disappears.
    void setPageVisible(int index, bool visible);
    bool isPageVisible(int index) const;
    void setCurrentIndex(int index);
    int currentIndex() const;
    QTabBar* tabBar() const { return m_tabs; }

    // ToolbarPagerState. Folded, only the tab bar shows; a page that is hidden or does not
    // exist is never made active.
    bool isExpanded() const override { return m_expanded; }
    void setExpanded(bool expanded) override;
    int activePage() const override { return currentIndex(); }
    void setActivePage(int page) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTabBar* m_tabs = nullptr;
    QStackedWidget* m_stack = nullptr;
    QList<RibbonPage*> m_pages;
    bool m_expanded = true;
    QPointer<QWidget> m_before; // focus before the ribbon took it
};

} // namespace wlq
