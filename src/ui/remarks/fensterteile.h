#pragma once
// Small pieces the remark windows share.
#include <QString>

#include <utility>

class QToolButton;
class QWidget;

namespace wlq {

// A tool button with its text beside its image, its object name and hint.
QToolButton* TextKnopf(QWidget* parent, const QString& text, const QString& hint, const char* name);

// Puts `neu` into a window's runner slot and returns the one it held.
template <class Runner>
Runner TauscheRunner(Runner& slot, Runner neu)
{
    Runner alt = std::move(slot);
    slot = std::move(neu);
    return alt;
}

} // namespace wlq
