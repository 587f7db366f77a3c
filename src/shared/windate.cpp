#include "shared/windate.h"

#include <cmath>

namespace wlq {

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Beyond these the value is no date any Windows date routine accepts (years 1 ... 9999).
constexpr double kMinWinDate = -693593.0;
constexpr double kMaxWinDate = 2958466.0;
} // namespace

double toWinDate(QDate date)
{
    if (!date.isValid())
        return 0.0;
    return static_cast<double>(winDateEpoch().daysTo(date));
}

double toWinDate(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    const double days = toWinDate(value.date());
    const double frac = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromWinDate(double value)
{
    if (value == 0.0 || !std::isfinite(value) || value < kMinWinDate || value >= kMaxWinDate)
        return {};
    double whole = std::trunc(value);
    qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    if (ms >= kMsPerDay) { // rounding reached the next midnight: one calendar day later
        ms -= kMsPerDay;
        whole += 1;
    }
    const QDate date = winDateEpoch().addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate dateFromWinDate(double value)
{
    const QDateTime dt = fromWinDate(value);
    return dt.isValid() ? dt.date() : QDate();
}

} // namespace wlq
