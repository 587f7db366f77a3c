/*
 * Hands out the current local time, or a time a test fixed, until reset clears it.
 */
#include "shared/clock.h"

namespace wlq {

namespace {
QDateTime g_fixed;
}

QDateTime Clock::now()
{
    return g_fixed.isValid() ? g_fixed : QDateTime::currentDateTime();
}

void Clock::setFixed(const QDateTime& when) { g_fixed = when; }
void Clock::reset() { g_fixed = QDateTime(); }
bool Clock::isFixed() { return g_fixed.isValid(); }

} // namespace wlq
