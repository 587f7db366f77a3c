// Typed values read from (and later written to) Jet tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace jet {

// Calendar date-time. Jet stores it as a double: days since 1899-12-30; the sign gives the
// direction of the day part, the fraction (always positive) the time of day.
struct DateTime {
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    bool operator==(const DateTime&) const = default;
};
DateTime dateTimeFromJet(double days);
double dateTimeToJet(const DateTime& dt);
// "YYYY-MM-DD HH:MM:SS"
std::string formatDateTime(const DateTime& dt);
// Accepts "YYYY-MM-DD[ HH:MM[:SS]]" and "DD.MM.YYYY[ HH:MM[:SS]]"; false when malformed.
bool parseDateTime(const std::string& text, DateTime& out);

// Exact decimal: an unsigned 128-bit magnitude, a sign and a scale (digits after the point).
struct Decimal {
    bool negative = false;
    unsigned __int128 magnitude = 0;
    int scale = 0;
    std::string toString() const; // "-12.340" keeps all scale digits, "0.5", "7"
    double toDouble() const;
};

enum class ValueType { Null, Boolean, Integer, Double, Decimal, Text, DateTime, Bytes, Guid };
const char* valueTypeName(ValueType t);

class Value {
public:
    Value() = default;
    static Value boolean(bool b) { Value v; v.type_ = ValueType::Boolean; v.i_ = b ? 1 : 0; return v; }
    static Value integer(std::int64_t i) { Value v; v.type_ = ValueType::Integer; v.i_ = i; return v; }
    static Value real(double d) { Value v; v.type_ = ValueType::Double; v.d_ = d; return v; }
    static Value decimal(const Decimal& d) { Value v; v.type_ = ValueType::Decimal; v.dec_ = d; return v; }
    static Value text(std::string s) { Value v; v.type_ = ValueType::Text; v.s_ = std::move(s); return v; }
    static Value dateTime(double jetDays) { Value v; v.type_ = ValueType::DateTime; v.d_ = jetDays; return v; }
    static Value bytes(std::string raw) { Value v; v.type_ = ValueType::Bytes; v.s_ = std::move(raw); return v; }
    static Value guid(const std::array<std::uint8_t, 16>& g) { Value v; v.type_ = ValueType::Guid; v.g_ = g; return v; }

    ValueType type() const { return type_; }
    bool isNull() const { return type_ == ValueType::Null; }

    // Raw access; valid for the matching type only.
    bool asBool() const { return i_ != 0; }
    std::int64_t asInt() const { return i_; }
    double asDouble() const { return d_; }           // Double; DateTime: Jet days
    const Decimal& asDecimal() const { return dec_; }
    const std::string& asString() const { return s_; } // Text (UTF-8) or Bytes (raw)
    const std::array<std::uint8_t, 16>& asGuid() const { return g_; }

    // Conversions as readers of the grade file expect them. NULL gives "", 0, false and
    // the zero date (1899-12-30). Text that does not convert throws a Conversion error.
    std::string toText() const;
    std::int64_t toInteger() const;
    double toDouble() const;
    bool toBoolean() const;
    DateTime toDateTime() const;
    // Jet days of a date value (also converts text); 0 for NULL.
    double toJetDays() const;

private:
    ValueType type_ = ValueType::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    Decimal dec_;
    std::string s_;
    std::array<std::uint8_t, 16> g_{};
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" as Windows shows a GUID (first three groups
// stored little-endian).
std::string formatGuid(const std::array<std::uint8_t, 16>& g);

} // namespace jet
