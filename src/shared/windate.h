#pragma once
#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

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

// A day as typed into a date field: "01.02.2026", "1.2.2026", "1.2.26", "01022026" or
// "010226" (a two-digit year is one of 2000 to 2099); blanks and "_" (the empty places of
// a masked field) are ignored. Gives the empty result for a text without digits (no date);
// nothing (nullopt) for a text that is no real day of the years 1900 to 9999.
struct DatumEingabe {
    bool leer = true;
    QDate datum;
};
std::optional<DatumEingabe> LeseDatumEingabe(const QString& text);

// 1899-12-30, day 0 of the date numbers.
inline QDate winDateEpoch() { return QDate(1899, 12, 30); }

} // namespace wlq
