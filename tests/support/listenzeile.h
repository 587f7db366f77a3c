#pragma once
// A line of the program's composite lists (slLerngruppen, slTLArten, ...) from its fields,
// each followed by the field separator FeldTrenner.
#include "core/state/wlqdat.h"

#include <QString>
#include <QStringList>

namespace wlqtest {

inline QString listenZeile(const QStringList& felder)
{
    QString s;
    for (const QString& f : felder)
        s += f + wlq::FeldTrenner;
    return s;
}

} // namespace wlqtest
