#pragma once
// The contrast of a table cell's text as drawn on the screen.
#include "widgets/styling.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>

#include <algorithm>

namespace wlqtest {

// The cell's most frequent colour is its background, the pixel of the most contrast
// against it a stroke of its text (1 for a cell without text).
inline double gezeichneterKontrast(const QImage& bild, const QRect& zelle)
{
    QHash<QRgb, int> anzahl;
    const QRect r = zelle.adjusted(1, 1, -1, -1).intersected(bild.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ++anzahl[bild.pixel(x, y)];
    QRgb grund = 0;
    int meist = -1;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        if (it.value() > meist) {
            meist = it.value();
            grund = it.key();
        }
    double best = 1;
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it)
        best = std::max(best, wlq::Kontrast(QColor(it.key()), QColor(grund)));
    return best;
}

} // namespace wlqtest
