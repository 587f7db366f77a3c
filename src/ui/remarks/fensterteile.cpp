/*
 * Builds the shared parts of the grid windows and runs their modal round: a text tool button, a
 * status bar with two text panels and a zoom slider, the window body layout, the window-wide keys
 * for help and zoom, and the step that keeps a window's bounds and zoom when it closes.
 * GridFensterTaste finds zoom keys through ZoomTastenSchritt and hands the step to the caller's
 * callback, which ZoomSchritt can serve by moving the slider.
 */
#include "ui/remarks/fensterteile.h"

#include "core/services/help.h"
#include "core/services/sitzungsende.h"
#include "core/state/records.h"
#include "widgets/formstate.h"
#include "widgets/grid/grid.h"
#include "widgets/statustext.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace wlq {

QToolButton* TextKnopf(QWidget* parent, const QString& text, const QString& hint, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return b;
}

QStatusBar* GridStatusleiste(QWidget* parent, QLabel*& panel0, QLabel*& panel1, QSlider*& zoom)
{
    auto* bar = new QStatusBar(parent);
    panel0 = new QLabel(bar);
    panel1 = new StatusText(bar);
    zoom = new QSlider(Qt::Horizontal, bar);
    zoom->setObjectName(QStringLiteral("atb_Zoom"));
    zoom->setRange(-5, 5);
    zoom->setPageStep(1);
    zoom->setFixedWidth(120);
    zoom->setToolTip(QStringLiteral("Tabellendaten vergrößern / verkleinern (Strg + Numpad \"+\" /  \"- \")"));
    // The file's path with its date and time: whole at first size where the screen has room
    // (PlaceFormular), its path shortened in the middle where not.
    bar->addWidget(panel0);
    // Stretch 1 lets the second panel take the width the first leaves, while the slider stays
    // fixed at the right end.
    bar->addWidget(panel1, 1);
    bar->addPermanentWidget(zoom);
    return bar;
}

void GridFensterLayout(QWidget* fenster, QWidget* leiste, QWidget* grid, QStatusBar* status)
{
    auto* lay = new QVBoxLayout(fenster);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(leiste);
    lay->addWidget(grid, 1);
    lay->addWidget(status);
}

bool GridFensterTaste(const QWidget* fenster, QObject* obj, QEvent* ev, const QString& hilfeThema,
                      const std::function<void(int)>& zoomen)
{
    if (ev->type() != QEvent::KeyPress)
        return false;
    auto* w = qobject_cast<QWidget*>(obj);
    // The filter may see keys of every window, so keys of widgets in other windows pass on
    // untouched.
    if (!w || w->window() != fenster)
        return false;
    const auto* ke = static_cast<const QKeyEvent*>(ev);
    // The keypad flag is masked out, so F1 counts only without Shift, Ctrl or Alt.
    if (ke->key() == Qt::Key_F1 && (ke->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        OpenHelp(hilfeThema);
        return true;
    }
    if (const int schritt = ZoomTastenSchritt(ke)) {
        zoomen(schritt);
        return true;
    }
    return false;
}

void ZoomSchritt(QSlider* zoom, int schritt)
{
    // Clamped to the slider's range: at 5 a step of +1 leaves 5, at -5 a step of -1 leaves -5.
    zoom->setValue(std::clamp(zoom->value() + schritt, zoom->minimum(), zoom->maximum()));
}

int ZoomTastenSchritt(const QKeyEvent* ke)
{
    const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
    // The key must come from the keypad and Ctrl must be the only other modifier; the main
    // keyboard's plus, or Ctrl+Shift with the keypad plus, gives 0.
    if (!ke->modifiers().testFlag(Qt::KeypadModifier) || mods != Qt::ControlModifier)
        return 0;
    return ke->key() == Qt::Key_Plus ? 1 : ke->key() == Qt::Key_Minus ? -1 : 0;
}

void LaufeGridFenster(QDialog& dlg, Grid* grid, QSlider* zoom, tFormular& fenster, const std::function<void()>& runde)
{
    const auto fensterdaten = [&] {
        GetFormBounds(fenster, &dlg);
        fenster.ZoomFaktor = zoom->value();
    };
    // The editor is committed before the record is taken, so its value is checked and written
    // first.
    const OffeneEingabe beimEnde([&] {
        grid->commitEditor();
        fensterdaten();
    });
    if (runde)
        runde();
    else
        dlg.exec();
    // After a normal end the bounds and zoom are read again from the dialog's final state.
    fensterdaten();
}

} // namespace wlq
