#pragma once
#include <QColor>
#include <QtGlobal>

namespace wlq {

// Colours are stored (settings file, records) as Windows colour numbers $00BBGGRR:
// red in the low byte, blue in the third. Only the low three bytes carry the colour;
// the high byte is dropped on reading and written as 0. These two helpers are the only
// place that knows the byte order.

inline QColor colorFromWin(quint32 value)
{
    return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                  static_cast<int>((value >> 16) & 0xFF));
}

inline quint32 winFromColor(const QColor& color)
{
    const QColor c = color.toRgb();
    return static_cast<quint32>(c.red()) | (static_cast<quint32>(c.green()) << 8)
        | (static_cast<quint32>(c.blue()) << 16);
}

} // namespace wlq
