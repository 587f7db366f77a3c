/*
 * Converts values between Jet's stored forms and what callers use. A date is a double count of
 * days from 1899-12-30, which is turned into a civil date through day counts relative to
 * 1970-01-01. Text is parsed into dates and integers, decimals are formatted as strings, and each
 * Value conversion switches on the stored type. Date conversions of a Value all pass through
 * toJetDays. A value that cannot convert throws a JetError of kind Conversion.
 */
#include "jet/value.h"

#include "jet/error.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace jet {

namespace {

// Days from 0001-01-01 (proleptic Gregorian) for a civil date, and back.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // Counting the year from March puts February and its leap day at the end of the year. Worked
    // example: 1970-01-01 gives y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468; // days since 1970-01-01
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d)
{
    // This is the inverse of daysFromCivil: z=0 yields 1970-01-01, and a negative z counts
    // backwards through earlier eras.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

// A negative day count relative to 1970-01-01 (-25569); Jet day 0 maps here.
const std::int64_t kJetEpoch = daysFromCivil(1899, 12, 30);

bool parseInt(const std::string& s, std::int64_t& out)
{
    // Leading and trailing spaces and tabs are trimmed; blank or empty text is rejected.
    std::size_t b = s.find_first_not_of(" \t");
    std::size_t e = s.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    const char* first = s.data() + b;
    const char* last = s.data() + e + 1;
    // A '+' is skipped because from_chars does not accept it. A lone "+" still fails, since the
    // range left is empty.
    if (*first == '+')
        ++first;
    auto r = std::from_chars(first, last, out);
    // All of the trimmed text must be consumed, so "12x" and values outside int64 give false.
    return r.ec == std::errc() && r.ptr == last;
}

} // namespace

DateTime dateTimeFromJet(double v)
{
    DateTime dt;
    // Values that are not finite or lie beyond 3e6 days return the default DateTime, 1899-12-30
    // 00:00:00.
    if (!std::isfinite(v) || v > 3e6 || v < -3e6)
        return dt;
    // The time of day comes from the absolute fraction. Example: -1.25 gives day -1 and
    // 0.25*86400000 = 21600000 ms, that is 1899-12-29 06:00.
    double dayPart = std::trunc(v);
    double frac = std::fabs(v - dayPart);
    std::int64_t ms = std::llround(frac * 86400000.0);
    std::int64_t days = std::int64_t(dayPart);
    if (ms >= 86400000) { // rounded up to the next midnight: the time counts forward from
        ms -= 86400000;   // the day's start, before 1899-12-30 as after it
        days += 1;
    }
    civilFromDays(kJetEpoch + days, dt.year, dt.month, dt.day);
    // 21600000 ms gives hour 6, minute 0, second 0 and msec 0.
    dt.hour = int(ms / 3600000);
    dt.minute = int(ms / 60000 % 60);
    dt.second = int(ms / 1000 % 60);
    dt.msec = int(ms % 1000);
    return dt;
}

double dateTimeToJet(const DateTime& dt)
{
    double days = double(daysFromCivil(dt.year, unsigned(dt.month), unsigned(dt.day)) - kJetEpoch);
    double frac = (dt.hour * 3600000.0 + dt.minute * 60000.0 + dt.second * 1000.0 + dt.msec) / 86400000.0;
    // A negative day part subtracts the time, mirroring dateTimeFromJet: 1899-12-29 06:00 gives
    // days=-1 and frac=0.25, so -1.25.
    return days < 0 ? days - frac : days + frac;
}

std::string formatDateTime(const DateTime& dt)
{
    char buf[64];
    // Milliseconds are left out.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day, dt.hour, dt.minute, dt.second);
    return buf;
}

bool parseDateTime(const std::string& text, DateTime& out)
{
    DateTime dt;
    int n = 0, consumed = 0;
    const char* s = text.c_str();
    // %n stores how many characters the scan consumed. Dotted text fails the ISO scan at its '.'
    // and falls through to the second form.
    if (std::sscanf(s, "%4d-%2d-%2d%n", &dt.year, &dt.month, &dt.day, &consumed) == 3) {
        n = consumed;
    } else if (std::sscanf(s, "%2d.%2d.%4d%n", &dt.day, &dt.month, &dt.year, &consumed) == 3) {
        n = consumed;
    } else {
        return false;
    }
    const char* rest = s + n;
    // The time part is optional and is introduced by a space or 'T'. Without seconds, the seconds
    // stay 0.
    if (*rest == ' ' || *rest == 'T') {
        int c2 = 0;
        if (std::sscanf(rest + 1, "%2d:%2d:%2d%n", &dt.hour, &dt.minute, &dt.second, &c2) == 3) {
            rest += 1 + c2;
        } else if (std::sscanf(rest + 1, "%2d:%2d%n", &dt.hour, &dt.minute, &c2) == 2) {
            rest += 1 + c2;
        } else {
            return false;
        }
    }
    // Any text left over after the date or time rejects the whole input.
    if (*rest != '\0')
        return false;
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > 31 || dt.hour > 23 || dt.minute > 59 || dt.second > 59
        || dt.year < 100 || dt.year > 9999)
        return false;
    // Reject days that do not exist in the month (31.02.).
    int y, m, d;
    // Day counts normalise an impossible date. Day 31 of month 2 comes back in March, so the month
    // check fails.
    civilFromDays(daysFromCivil(dt.year, unsigned(dt.month), unsigned(dt.day)), y, m, d);
    if (d != dt.day || m != dt.month)
        return false;
    out = dt;
    return true;
}

std::string Decimal::toString() const
{
    char buf[64];
    char* end = buf + sizeof buf;
    char* p = end;
    // Digits are written from the right, least significant first. The scale is clamped to 0..38,
    // and 64 bytes hold 39 digits plus a point and a sign.
    unsigned __int128 m = magnitude;
    int digits = 0;
    const int sc = scale < 0 ? 0 : (scale > 38 ? 38 : scale);
    // At least scale+1 digits are written, so a leading zero appears. Magnitude 5 with scale 1
    // writes '5', then '.', then '0', giving "0.5".
    while (m > 0 || digits <= sc) {
        if (digits == sc && sc > 0)
            *--p = '.';
        *--p = char('0' + int(m % 10));
        m /= 10;
        ++digits;
    }
    // A zero magnitude never gets a '-', even when the sign is set.
    if (negative && magnitude != 0)
        *--p = '-';
    return std::string(p, end);
}

double Decimal::toDouble() const
{
    // The value is divided by 10 once per scale digit; a negative scale leaves it unscaled.
    double v = double(magnitude);
    for (int i = 0; i < scale; ++i)
        v /= 10.0;
    return negative ? -v : v;
}

const char* valueTypeName(ValueType t)
{
    switch (t) {
    case ValueType::Null: return "NULL";
    case ValueType::Boolean: return "Boolean";
    case ValueType::Integer: return "Integer";
    case ValueType::Double: return "Double";
    case ValueType::Decimal: return "Decimal";
    case ValueType::Text: return "Text";
    case ValueType::DateTime: return "DateTime";
    case ValueType::Bytes: return "Bytes";
    case ValueType::Guid: return "GUID";
    }
    return "?";
}

std::string formatGuid(const std::array<std::uint8_t, 16>& g)
{
    char buf[48];
    // The first three groups are printed byte-reversed (bytes 3..0, 5..4 and 7..6); the last eight
    // bytes are printed in order.
    std::snprintf(buf, sizeof buf, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g[3], g[2], g[1], g[0],
                  g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return buf;
}

std::string Value::toText() const
{
    switch (type_) {
    case ValueType::Null: return {};
    case ValueType::Boolean: return i_ ? "True" : "False";
    case ValueType::Integer: return std::to_string(i_);
    case ValueType::Double: {
        char buf[64];
        // to_chars without a format gives the shortest text that reads back as the same double.
        auto r = std::to_chars(buf, buf + sizeof buf, d_);
        return std::string(buf, r.ptr);
    }
    case ValueType::Decimal: return dec_.toString();
    case ValueType::Text:
    case ValueType::Bytes: return s_;
    // Milliseconds are lost here, through formatDateTime.
    case ValueType::DateTime: return formatDateTime(dateTimeFromJet(d_));
    case ValueType::Guid: return formatGuid(g_);
    }
    return {};
}

std::int64_t Value::toInteger() const
{
    switch (type_) {
    case ValueType::Null: return 0;
    case ValueType::Boolean:
    case ValueType::Integer: return i_;
    case ValueType::Double:
    case ValueType::DateTime:
    case ValueType::Decimal: {
        double d = type_ == ValueType::Decimal ? dec_.toDouble() : d_;
        // The bound stays just inside the int64 range (about 9.22e18), so the cast after rounding
        // cannot overflow.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            throw JetError(ErrorKind::Conversion, "number out of integer range");
        // nearbyint uses the current rounding mode; under the default mode, 2.5 becomes 2.
        return std::int64_t(std::nearbyint(d));
    }
    case ValueType::Text: {
        std::int64_t v;
        if (parseInt(s_, v))
            return v;
        throw JetError(ErrorKind::Conversion, "'" + s_ + "' is not a valid integer");
    }
    // Bytes and Guid values reach this branch.
    default: throw JetError(ErrorKind::Conversion, std::string("a ") + valueTypeName(type_) + " value is not an integer");
    }
}

double Value::toDouble() const
{
    switch (type_) {
    case ValueType::Null: return 0;
    case ValueType::Boolean:
    case ValueType::Integer: return double(i_);
    case ValueType::Double:
    case ValueType::DateTime: return d_;
    case ValueType::Decimal: return dec_.toDouble();
    case ValueType::Text: {
        // A comma is taken as the decimal point, so "1,5" gives 1.5.
        std::string t = s_;
        for (char& c : t)
            if (c == ',')
                c = '.';
        double d = 0;
        auto b = t.find_first_not_of(" \t");
        auto e = t.find_last_not_of(" \t");
        if (b != std::string::npos) {
            auto r = std::from_chars(t.data() + b, t.data() + e + 1, d);
            if (r.ec == std::errc() && r.ptr == t.data() + e + 1)
                return d;
        }
        throw JetError(ErrorKind::Conversion, "'" + s_ + "' is not a valid number");
    }
    default: throw JetError(ErrorKind::Conversion, std::string("a ") + valueTypeName(type_) + " value is not a number");
    }
}

bool Value::toBoolean() const
{
    switch (type_) {
    case ValueType::Null: return false;
    case ValueType::Boolean:
    case ValueType::Integer: return i_ != 0;
    case ValueType::Double: return d_ != 0;
    case ValueType::Decimal: return dec_.magnitude != 0;
    case ValueType::Text: {
        // Spaces are removed and ASCII letters lower-cased, so " Yes " matches "yes". English and
        // German words are accepted before falling back to an integer.
        std::string t;
        for (char c : s_)
            if (c != ' ')
                t.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
        if (t == "true" || t == "yes" || t == "ja" || t == "wahr")
            return true;
        if (t == "false" || t == "no" || t == "nein" || t == "falsch")
            return false;
        std::int64_t v;
        if (parseInt(t, v))
            return v != 0;
        throw JetError(ErrorKind::Conversion, "'" + s_ + "' is not a valid Boolean");
    }
    default: throw JetError(ErrorKind::Conversion, std::string("a ") + valueTypeName(type_) + " value is not a Boolean");
    }
}

// A Boolean, Bytes or Guid value falls to the default branch and throws. An integer counts as
// whole days.
double Value::toJetDays() const
{
    switch (type_) {
    case ValueType::Null: return 0;
    case ValueType::DateTime:
    case ValueType::Double: return d_;
    case ValueType::Integer: return double(i_);
    case ValueType::Decimal: return dec_.toDouble();
    case ValueType::Text: {
        DateTime dt;
        if (parseDateTime(s_, dt))
            return dateTimeToJet(dt);
        throw JetError(ErrorKind::Conversion, "'" + s_ + "' is not a valid date");
    }
    default: throw JetError(ErrorKind::Conversion, std::string("a ") + valueTypeName(type_) + " value is not a date");
    }
}

// Because this goes through toJetDays, text in either accepted date form also converts here.
DateTime Value::toDateTime() const { return dateTimeFromJet(toJetDays()); }

} // namespace jet
