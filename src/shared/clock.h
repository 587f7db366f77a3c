#pragma once
#include <QDateTime>

namespace wlq {

// The one source of the current time. Everything that stamps, logs or compares with
// "now" asks here, so tests can fix the time.
class Clock {
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    // Fixes the time until reset(); an invalid value resets.
    static void setFixed(const QDateTime& when);
    static void reset();
    static bool isFixed();
};

} // namespace wlq
