#pragma once
// The contrast and the colour of a table cell's text as drawn on the screen.
#include "widgets/styling.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QString>

#include <algorithm>

namespace wlqtest {

// A drawn cell: its most frequent colour is its background, the pixel of the most contrast
// against it a stroke of its text (the background itself for a cell without text).
struct GezeichneteZelle {
    QColor grund, schrift;
    double kontrast = 1;
};

inline GezeichneteZelle gezeichneteZelle(const QImage& bild, const QRect& zelle)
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
    GezeichneteZelle z{QColor(grund), QColor(grund), 1};
    for (auto it = anzahl.cbegin(); it != anzahl.cend(); ++it) {
        const double k = wlq::Kontrast(QColor(it.key()), QColor(grund));
        if (k > z.kontrast) {
            z.kontrast = k;
            z.schrift = QColor(it.key());
        }
    }
    return z;
}

inline double gezeichneterKontrast(const QImage& bild, const QRect& zelle)
{
    return gezeichneteZelle(bild, zelle).kontrast;
}

// What a colour says to the eye: "rot", "grün", or "" for neither (black, grey, white, blue,
// a colour too pale to tell).
inline QString farbton(const QColor& c)
{
    if (!c.isValid())
        return {};
    const QColor rgb = c.toRgb();
    const int bunt = std::max({rgb.red(), rgb.green(), rgb.blue()}) - std::min({rgb.red(), rgb.green(), rgb.blue()});
    if (bunt < 48)
        return {};
    const int h = rgb.hsvHue();
    if (h <= 20 || h >= 340)
        return QStringLiteral("rot");
    if (h >= 90 && h <= 150)
        return QStringLiteral("grün");
    return {};
}

} // namespace wlqtest
