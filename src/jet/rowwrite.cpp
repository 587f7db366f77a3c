/*
 * Turns values into the stored bytes of each column type and assembles those bytes into a complete
 * row in the layout rowreader.h decodes. encodeValue checks the type and range for each column,
 * through integerIn and scaledValue, and produces a ColumnData. longValueContent gives the
 * memo/OLE content that the caller stores elsewhere and references. rowColumns recovers ColumnData
 * from an existing row, so an update can change some columns and keep the rest. encodeRow then
 * lays out fixed columns, variable data, the offset table and the null mask; a value that does not
 * fit is refused with kind Conversion, and a row too large for a page with kind Unsupported.
 */
#include "jet/rowwrite.h"

#include "jet/rowreader.h"
#include "jet/text.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace jet {

namespace {

// Never returns: every refused value goes through here, so callers see one error kind and a
// message naming the column.
[[noreturn]] void badValue(const ColumnDef& c, const std::string& why)
{
    throw JetError(ErrorKind::Conversion, "value for column '" + c.name + "': " + why);
}

// Little-endian form of the low n bytes of v, e.g. le(0x1234, 2) gives 34 12. A negative integer
// cast to uint64 keeps its two's-complement low bytes, so le(uint64(-2), 2) gives FE FF.
std::string le(std::uint64_t v, int n)
{
    std::string s(std::size_t(n), '\0');
    for (int i = 0; i < n; ++i)
        s[std::size_t(i)] = char(std::uint8_t(v >> (8 * i)));
    return s;
}

// Doubles and decimals must be finite and whole, and they are range-checked as doubles before the
// cast, so the cast only sees values inside [lo, hi]. Other types go through toInteger and are
// caught by the second test. E.g. 3.0 into a Byte gives 3, 3.5 is refused as not whole, and 300 is
// refused as out of range.
std::int64_t integerIn(const ColumnDef& c, const Value& v, std::int64_t lo, std::int64_t hi)
{
    std::int64_t i = 0;
    if (v.type() == ValueType::Double || v.type() == ValueType::Decimal) {
        double d = v.toDouble();
        if (!std::isfinite(d) || d != std::floor(d))
            badValue(c, "not a whole number");
        if (d < double(lo) || d > double(hi))
            badValue(c, "out of range");
        i = std::int64_t(d);
    } else {
        i = v.toInteger();
    }
    if (i < lo || i > hi)
        badValue(c, std::to_string(i) + " is out of range");
    return i;
}

// Scaled integer of a value with `scale` digits after the point (exact for Decimal
// values, rounded half away from zero for doubles).
// Text of the plain form [+-]digits[.digits] as an exact decimal (no rounding through a
// double, so all 28 digits of a decimal and the whole currency range come through).
bool exactDecimal(const std::string& text, Decimal& out)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    out = Decimal{};
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        out.negative = text[i++] == '-';
    bool digits = false, point = false;
    // Digits run up to the first space. One '.' or ',' marks the point, and each digit after it
    // adds one to scale, e.g. "-12.50" gives negative, magnitude 1250, scale 2.
    for (; i < text.size() && text[i] != ' '; ++i) {
        const char ch = text[i];
        if ((ch == '.' || ch == ',') && !point) {
            point = true;
            continue;
        }
        // Refuses any other character, including a second point, any digit that would overflow the
        // 128-bit magnitude after the multiply and add, and a fractional digit beyond the 38th.
        if (ch < '0' || ch > '9' || out.magnitude > (~(unsigned __int128)0 - 9) / 10 || out.scale >= 38)
            return false;
        out.magnitude = out.magnitude * 10 + unsigned(ch - '0');
        out.scale += point ? 1 : 0;
        digits = true;
    }
    while (i < text.size() && text[i] == ' ')
        ++i;
    // Only spaces may follow, and at least one digit is needed, so "." or "-" alone is refused.
    return digits && i == text.size();
}

bool scaledValue(const Value& v, int scale, bool& negative, unsigned __int128& mag)
{
    Decimal exact;
    if (v.type() == ValueType::Text && exactDecimal(v.asString(), exact))
        return scaledValue(Value::decimal(exact), scale, negative, mag);
    if (v.type() == ValueType::Decimal) {
        Decimal d = v.asDecimal();
        negative = d.negative;
        mag = d.magnitude;
        int s = d.scale;
        const unsigned __int128 limit = ~(unsigned __int128)0 / 10;
        // Scaling up stops with false once another multiply by 10 could overflow 128 bits.
        while (s < scale) {
            if (mag > limit)
                return false;
            mag *= 10;
            ++s;
        }
        // Scaling down truncates digit by digit and rounds on the last digit dropped, which is the
        // most significant one. E.g. 1.2350 (12350, scale 4) to scale 2 goes 1235, then 123 with
        // remainder 5, giving 124.
        while (s > scale) {
            unsigned __int128 rem = mag % 10;
            mag /= 10;
            --s;
            if (s == scale && rem >= 5)
                ++mag;
        }
        return true;
    }
    if (v.type() == ValueType::Integer || v.type() == ValueType::Boolean) {
        std::int64_t i = v.toInteger();
        negative = i < 0;
        // The negation is done in __int128 so that the smallest int64 keeps its exact magnitude.
        mag = negative ? (unsigned __int128)(-(__int128)i) : (unsigned __int128)i;
        for (int k = 0; k < scale; ++k)
            mag *= 10;
        return true;
    }
    double d = v.toDouble();
    if (!std::isfinite(d))
        return false;
    negative = d < 0;
    // The scaling is done in long double, and adding 0.5 before floor rounds the absolute value
    // half away from zero. E.g. 1.23456 at scale 4 becomes 12345.6 and then 12346.
    long double x = std::fabs((long double)d);
    for (int k = 0; k < scale; ++k)
        x *= 10;
    x = std::floor(x + 0.5L);
    // This bound keeps x below the 128-bit limit (about 3.4e38) before the cast.
    if (x >= 1e38L)
        return false;
    mag = (unsigned __int128)x;
    return true;
}

} // namespace

std::string encodeStoredText(std::u16string_view text, bool compress)
{
    // Stored plain, a text starting with U+FEFF would start with FF FE, the mark of the
    // compressed form, and every reader would read another text: the invisible mark is
    // left out.
    while (!text.empty() && text.front() == 0xFEFF)
        text.remove_prefix(1);
    // Compression needs more than two characters: the two-byte FF FE mark plus n single bytes
    // beats 2n bytes only when n > 2. E.g. 3 characters take 5 bytes instead of 6.
    bool can = compress && text.size() > 2;
    // NUL and any character above U+00FF cannot be stored as one byte, so a single such character
    // makes the whole text plain.
    for (char16_t ch : text)
        if (ch == 0 || ch > 0xFF)
            can = false;
    std::string out;
    if (can) {
        out.reserve(text.size() + 2);
        out.push_back(char(0xFF));
        out.push_back(char(0xFE));
        for (char16_t ch : text)
            out.push_back(char(std::uint8_t(ch)));
        return out;
    }
    out.reserve(text.size() * 2);
    // Low byte first, e.g. U+20AC is stored as AC 20.
    for (char16_t ch : text) {
        out.push_back(char(std::uint8_t(ch)));
        out.push_back(char(std::uint8_t(ch >> 8)));
    }
    return out;
}

std::string longValueContent(const ColumnDef& c, const Value& v)
{
    // Memo content is UTF-8 text converted and encoded like a text column. OLE takes the bytes of
    // a Bytes or Text value as they are, and every other type is refused.
    if (c.type == std::uint8_t(ColumnType::Memo))
        return encodeStoredText(utf8ToUtf16(v.toText()), c.compressedText());
    if (v.type() == ValueType::Bytes)
        return v.asString();
    if (v.type() == ValueType::Text)
        return v.asString();
    badValue(c, std::string("a ") + valueTypeName(v.type()) + " value cannot be stored in an OLE column");
}

ColumnData encodeValue(const ColumnDef& c, const Value& v)
{
    ColumnData d;
    // A Yes/No column never holds NULL, because its value lives in the null mask; a NULL value is
    // written as false.
    if (c.type == std::uint8_t(ColumnType::Boolean)) {
        d.null = false;
        d.boolValue = v.isNull() ? false : v.toBoolean();
        return d;
    }
    // A NULL of any other type leaves d.null set and no bytes.
    if (v.isNull())
        return d;
    d.null = false;
    switch (ColumnType(c.type)) {
    case ColumnType::Byte: d.bytes = le(std::uint64_t(integerIn(c, v, 0, 255)), 1); break;
    case ColumnType::Integer: d.bytes = le(std::uint64_t(integerIn(c, v, -32768, 32767)), 2); break;
    case ColumnType::Long:
        d.bytes = le(std::uint64_t(integerIn(c, v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())), 4);
        break;
    case ColumnType::Currency: {
        bool neg = false;
        unsigned __int128 mag = 0;
        // Two's complement: the negative side reaches one further (-922337203685477.5808).
        const bool scaled = scaledValue(v, 4, neg, mag);
        // mag is the amount times 10000, e.g. 1.5 gives 15000, and 12.34567 rounds to 123457.
        if (!scaled || mag > (unsigned __int128)std::numeric_limits<std::int64_t>::max() + (neg ? 1 : 0))
            badValue(c, "out of the range of a currency");
        // Negating in uint64 gives the two's-complement pattern, e.g. -1.5 is stored as 2^64 -
        // 15000.
        const std::uint64_t u = neg ? std::uint64_t(0) - std::uint64_t(mag) : std::uint64_t(mag);
        d.bytes = le(u, 8);
        break;
    }
    case ColumnType::Single: {
        double x = v.toDouble();
        // Only finite doubles beyond float's largest value are refused; infinities and NaN go on
        // to the conversion.
        if (std::isfinite(x) && std::fabs(x) > double(std::numeric_limits<float>::max()))
            badValue(c, "out of the range of a single");
        float f = float(x);
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        d.bytes = le(u, 4);
        break;
    }
    case ColumnType::Double:
    case ColumnType::DateTime: {
        // A DateTime is stored as the double that toJetDays gives. Both types go through memcpy
        // and le, so the 8 bytes are little-endian whatever the host.
        double x = c.type == std::uint8_t(ColumnType::DateTime) ? v.toJetDays() : v.toDouble();
        std::uint64_t u;
        std::memcpy(&u, &x, 8);
        d.bytes = le(u, 8);
        break;
    }
    case ColumnType::Guid: {
        std::array<std::uint8_t, 16> g{};
        if (v.type() == ValueType::Guid) {
            g = v.asGuid();
        } else {
            // Every non-hex character is dropped, so braces and dashes are accepted as long as
            // exactly 32 hex digits remain.
            std::string t = v.toText();
            std::string hex;
            for (char ch : t)
                if (std::isxdigit(static_cast<unsigned char>(ch)))
                    hex.push_back(ch);
            if (hex.size() != 32)
                badValue(c, "'" + t + "' is not a GUID");
            std::uint8_t b[16];
            for (int i = 0; i < 16; ++i)
                b[i] = std::uint8_t(std::stoi(hex.substr(std::size_t(2 * i), 2), nullptr, 16));
            // The first three groups are stored little-endian.
            const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            // b holds the bytes in written order. E.g. text beginning 00112233-4455-6677 is stored
            // as 33 22 11 00 55 44 77 66, and the last 8 bytes stay as written.
            for (int i = 0; i < 16; ++i)
                g[std::size_t(i)] = b[order[i]];
        }
        d.bytes.assign(reinterpret_cast<const char*>(g.data()), 16);
        break;
    }
    case ColumnType::Decimal: {
        bool neg = false;
        unsigned __int128 mag = 0;
        if (!scaledValue(v, c.scale, neg, mag))
            badValue(c, "out of the range of the decimal column");
        // A precision of 0 counts as 28 digits. The scaled magnitude must stay below 10^precision,
        // e.g. precision 5 with scale 2 accepts up to 999.99 (99999).
        unsigned __int128 limit = 1;
        for (int k = 0; k < (c.precision ? c.precision : 28); ++k)
            limit *= 10;
        if (mag >= limit)
            badValue(c, "more digits than the column's precision");
        // The value takes 17 bytes: a sign byte (0x80 for negative, never for zero), then the
        // magnitude as four 32-bit words. The most significant word comes first, and each word is
        // little-endian.
        d.bytes.assign(17, '\0');
        d.bytes[0] = char(neg && mag != 0 ? 0x80 : 0x00);
        for (int k = 0; k < 4; ++k) {
            std::uint32_t part = std::uint32_t(mag >> (32 * (3 - k)));
            for (int b = 0; b < 4; ++b)
                d.bytes[std::size_t(1 + 4 * k + b)] = char(std::uint8_t(part >> (8 * b)));
        }
        break;
    }
    case ColumnType::Text: {
        std::u16string u = utf8ToUtf16(v.toText());
        // c.length counts bytes and is checked at two per character before any compression, e.g.
        // length 100 allows 50 UTF-16 units whether or not the text compresses.
        if (c.length && u.size() * 2 > c.length)
            badValue(c, "the text has " + std::to_string(u.size()) + " characters, the column allows "
                            + std::to_string(c.length / 2));
        d.bytes = encodeStoredText(u, c.compressedText());
        break;
    }
    case ColumnType::Binary:
    case ColumnType::SystemBinary: {
        // A non-Bytes value is stored as the bytes of its text.
        std::string b = v.type() == ValueType::Bytes ? v.asString() : v.toText();
        if (c.length && b.size() > c.length)
            badValue(c, "more bytes than the column allows");
        d.bytes = b;
        break;
    }
    // Memo and OLE columns reach this as well, since their content is written through
    // longValueContent instead.
    default: badValue(c, "the column type cannot be written directly");
    }
    return d;
}

std::vector<ColumnData> rowColumns(const TableDef& def, Bytes row)
{
    // The slices are copied so the result owns its bytes and outlives the page holding row.
    // Memo/OLE keep their 12-byte references, so an update that leaves them alone writes the same
    // reference back.
    std::vector<ColumnSlice> slices;
    sliceRow(def, row, slices);
    std::vector<ColumnData> out(def.columns.size());
    for (std::size_t i = 0; i < slices.size(); ++i) {
        out[i].null = slices[i].null;
        out[i].boolValue = slices[i].boolValue;
        out[i].bytes.assign(reinterpret_cast<const char*>(slices[i].data.data()), slices[i].data.size());
        // A fixed column stored by an older row layout may be shorter: pad to its size.
        const ColumnDef& c = def.columns[i];
        if (c.isFixed() && !out[i].null && out[i].bytes.size() < fixedColumnSize(c))
            out[i].bytes.resize(fixedColumnSize(c), '\0');
    }
    return out;
}

std::vector<std::uint8_t> encodeRow(const TableDef& def, const std::vector<ColumnData>& cols)
{
    // The column count is the largest of maxColumns and every column number plus one, so the null
    // mask covers every numbered column. fixedEnd is the end of the furthest fixed column, e.g. a
    // Long at offset 4 and a Byte at 0 give 8.
    std::size_t numCols = def.maxColumns;
    std::size_t fixedEnd = 0;
    int maxVar = -1;
    for (const auto& c : def.columns) {
        numCols = std::max<std::size_t>(numCols, std::size_t(c.number) + 1);
        if (c.isFixed())
            fixedEnd = std::max<std::size_t>(fixedEnd, std::size_t(c.fixedOffset) + fixedColumnSize(c));
        else
            maxVar = std::max<int>(maxVar, c.varIndex);
    }
    const bool hasVar = maxVar >= 0;
    // varCount is at least the table's variableColumns, so trailing variable slots still get
    // offsets. With no variable column at all, neither the offset table nor the count is written.
    const std::size_t varCount = hasVar ? std::max<std::size_t>(def.variableColumns, std::size_t(maxVar) + 1) : 0;
    const std::size_t maskLen = (numCols + 7) / 8;

    // The fixed area starts zero-filled, so NULL fixed columns and gaps between columns stay zero.
    std::vector<std::uint8_t> row(2 + fixedEnd, 0);
    wr16(row.data(), std::uint16_t(numCols));
    std::vector<std::uint8_t> mask(maskLen, 0);
    std::vector<const ColumnData*> byVar(varCount, nullptr);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const ColumnDef& c = def.columns[i];
        const ColumnData& d = cols[i];
        // A Yes/No column sets only its mask bit, and only when true; it takes no bytes.
        if (c.type == std::uint8_t(ColumnType::Boolean)) {
            if (d.boolValue)
                mask[c.number / 8] |= std::uint8_t(1 << (c.number % 8));
            continue;
        }
        if (d.null)
            continue;
        mask[c.number / 8] |= std::uint8_t(1 << (c.number % 8));
        if (c.isFixed()) {
            // Bytes beyond the column's size are cut off, and shorter data leaves the zero fill.
            std::size_t n = std::min(d.bytes.size(), fixedColumnSize(c));
            std::memcpy(row.data() + 2 + c.fixedOffset, d.bytes.data(), n);
        } else {
            // Variable data is ordered by varIndex, not by position in the definition.
            byVar[c.varIndex] = &d;
        }
    }
    if (hasVar) {
        std::vector<std::uint16_t> starts(varCount);
        for (std::size_t v = 0; v < varCount; ++v) {
            // Each start is the row size at that point, so a NULL variable column gets the same
            // start as the next one, that is, zero length.
            starts[v] = std::uint16_t(row.size());
            if (byVar[v])
                row.insert(row.end(), byVar[v]->bytes.begin(), byVar[v]->bytes.end());
        }
        std::uint16_t eod = std::uint16_t(row.size());
        // Offsets table, stored backwards: eod, start[v-1], ..., start[0], count.
        std::size_t at = row.size();
        // varCount + 2 words go here. E.g. two columns starting at 10 and 13 with eod 16 are
        // written as 16, 13, 10, 2 from at onward, so start 0 sits just before the count.
        row.resize(at + 2 * (varCount + 2));
        wr16(row.data() + at, eod);
        for (std::size_t v = 0; v < varCount; ++v)
            wr16(row.data() + at + 2 * (varCount - v), starts[v]);
        wr16(row.data() + at + 2 * (varCount + 1), std::uint16_t(varCount));
    }
    // The mask goes last, where the reader expects it at the row's end.
    row.insert(row.end(), mask.begin(), mask.end());
    // A data page holds a row of up to its size less the 14-byte header and one offset
    // (Access's own system rows, MSysAccessObjects, come close to that).
    if (row.size() > kPageSize - 14 - 2)
        throw JetError(ErrorKind::Unsupported, "the row is too large for a data page (" + std::to_string(row.size()) + " bytes)");
    return row;
}

} // namespace jet
