#pragma once
// The hint of a control: its tool tip and the status tip that the window's caption shows.
#include <QString>

namespace wlq {

template <class W>
W* MitHinweis(W* w, const QString& hinweis)
{
    if (!hinweis.isEmpty()) {
        w->setToolTip(hinweis);
        w->setStatusTip(hinweis);
    }
    return w;
}

} // namespace wlq
