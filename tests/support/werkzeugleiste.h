#pragma once
// Checks on a shown tool bar: every action has its button (or widget) in the bar itself,
// none is left to the bar's overflow menu.
#include <QAction>
#include <QStringList>
#include <QToolBar>
#include <QWidget>

namespace wlqtest {

// The visible actions of the bar that are not shown whole inside it: "text (why)" each,
// and "»« (overflow button shown)" when the bar's extension button is visible. Empty when
// every action stands in the bar.
inline QStringList versteckteAktionen(const QToolBar& leiste)
{
    QStringList out;
    for (QAction* a : leiste.actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QWidget* w = leiste.widgetForAction(a);
        QString name = a->text().isEmpty() ? a->toolTip() : a->text();
        if (name.isEmpty() && w)
            name = QString::fromLatin1(w->metaObject()->className());
        if (!w)
            out << name + QStringLiteral(" (no widget)");
        else if (!w->isVisibleTo(&leiste))
            out << name + QStringLiteral(" (hidden)");
        else if (!leiste.rect().contains(w->geometry()))
            out << name + QStringLiteral(" (outside the bar)");
    }
    for (const QWidget* w : leiste.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (QByteArray(w->metaObject()->className()) == "QToolBarExtension" && w->isVisibleTo(&leiste))
            out << QStringLiteral("»« (overflow button shown)");
    return out;
}

} // namespace wlqtest
