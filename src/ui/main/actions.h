#pragma once
// The action list of the main window: every command of the ribbon, its menus and its
// shortcuts goes through one QAction with its caption, shortcut and hint. Actions whose
// work is not yet built into this program exist (so the ribbon and the shortcuts are
// complete) but stay disabled until their handler is connected.
#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>

class QAction;
class QWidget;

namespace wlq {

class SvgImageList;

struct ActionDef {
    const char* name;      // "Action_RZTDateiOpen"
    const char16_t* caption;
    const char* shortcut;  // portable text ("Ctrl+A"), '' for none
    const char16_t* hint;
};

// The actions in list order; the order decides who takes a shortcut that two share.
const QList<ActionDef>& ActionTable();

class WLQActions : public QObject {
    Q_OBJECT
public:
    // Creates every action as a child of window and adds it to the window, so its shortcut
    // works anywhere in the window. A shortcut already taken by an earlier action of the list
    // is not registered again (the first action keeps it).
    explicit WLQActions(QWidget* window);

    QAction* get(const QString& name) const; // nullptr for an unknown name
    // The actions' images (32 pixels, for the ribbon's large buttons), a child of the window,
    // so styling the window puts the chosen icon set on every action.
    SvgImageList* images() const { return m_images; }
    const QList<QAction*>& all() const { return m_all; }

    // Connects the action's work; from now on SetActionsEnabled switches it.
    QAction* connectHandler(const QString& name, std::function<void()> handler);
    bool isConnected(const QString& name) const;
    // Names of the actions that are not connected (they stay disabled).
    QStringList notConnected() const;

    // Every connected action := enabled; unconnected ones stay disabled, and an action with
    // a condition is enabled only while that holds too.
    void setAllEnabled(bool enabled);
    // The action is enabled only while `bedingung` holds (and the actions are on at all).
    void setBedingung(const QString& name, std::function<bool()> bedingung);
    // Applies the conditions again after what they read changed (a grade file opened or
    // closed); the actions without one keep their state.
    void pruefeBedingungen();

private:
    bool m_allEnabled = false;
    QHash<QString, std::function<bool()>> m_bedingungen;
    QList<QAction*> m_all;
    QHash<QString, QAction*> m_byName;
    SvgImageList* m_images = nullptr;
};

} // namespace wlq
