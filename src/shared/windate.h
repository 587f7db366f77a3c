#pragma once
#include <QDate>
#include <QDateTime>

namespace wlq {

// Windows date numbers: days since 1899-12-30 as a double, the fraction being the time of
// day. For days before 1899-12-30 the integer part is negative while the fraction still
// counts forward from midnight (-1.25 is 1899-12-29 06:00). The value 0 means "no date".
// Date numbers carry no time zone: they convert to and from local QDateTime values by
// their calendar fields. Times are rounded to the millisecond.

constexpr double kNoWinDate = 0.0;

double toWinDate(const QDateTime& value); // invalid -> 0
double toWinDate(QDate date);             // invalid -> 0
QDateTime fromWinDate(double value);      // 0, NaN or out of range -> invalid
QDate dateFromWinDate(double value);      // the calendar day of a date number; 0 -> invalid

// 1899-12-30, day 0 of the date numbers.
inline QDate winDateEpoch() { return QDate(1899, 12, 30); }

} // namespace wlq
