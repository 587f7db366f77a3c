// A key held down as a real keyboard delivers it: one press to the window that has the
// focus, then, while the key stays down, repeated presses and at last the release to
// whichever window has the focus by then (the window that took the first press may be gone).
// The events enter at the window, as the platform's do, so every filter sees them first there.
#pragma once

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QString>
#include <QTest>
#include <QWindow>

namespace wlqtest {

inline QString tastenText(Qt::Key taste) { return taste == Qt::Key_Escape ? QString(QChar(0x1b)) : QString(); }

// The first press of `taste`, to `fenster`.
inline void drueckeTaste(QWindow* fenster, Qt::Key taste)
{
    qt_handleKeyEvent(fenster, QEvent::KeyPress, taste, Qt::NoModifier, tastenText(taste), false);
}

// How the platform sends the repeats of a held key.
enum class Wiederholung {
    Markiert,      // presses marked as auto-repeated
    AlsPaarDesX11, // X's way: each repeat a release and a press with one time stamp, unmarked
};

// `wiederholungen` repeats of the held `taste` and its release, each to the window that has
// the focus when it comes.
inline void halteTasteUndLass(Qt::Key taste, Wiederholung art = Wiederholung::Markiert, int wiederholungen = 3)
{
    const QString text = tastenText(taste);
    static quint64 zeit = quint64(1) << 32; // far from the time stamps of other test events
    for (int i = 0; i < wiederholungen; ++i) {
        zeit += 40;
        if (art == Wiederholung::Markiert) {
            if (QWindow* w = QGuiApplication::focusWindow())
                qt_handleKeyEvent(w, QEvent::KeyPress, taste, Qt::NoModifier, text, true);
        } else {
            for (QEvent::Type typ : {QEvent::KeyRelease, QEvent::KeyPress}) {
                if (QWindow* w = QGuiApplication::focusWindow()) {
                    QKeyEvent ke(typ, taste, Qt::NoModifier, text, false);
                    ke.setTimestamp(zeit);
                    QCoreApplication::sendEvent(w, &ke);
                }
            }
        }
        QCoreApplication::processEvents();
    }
    // The release with its own time stamp, so that a press right after it is a new one.
    if (QWindow* w = QGuiApplication::focusWindow()) {
        QKeyEvent ke(QEvent::KeyRelease, taste, Qt::NoModifier, text, false);
        ke.setTimestamp(zeit += 20);
        QCoreApplication::sendEvent(w, &ke);
    }
    QCoreApplication::processEvents();
}

} // namespace wlqtest
