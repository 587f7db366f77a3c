#include "jet/indexkey.h"

#include "jet/text.h"

#include <array>

namespace jet {

namespace {

constexpr std::uint8_t kFlagValue = 0x7F;
constexpr std::uint8_t kFlagNull = 0x00;
constexpr std::uint8_t kEndText = 0x01;
constexpr std::uint8_t kEndKey = 0x00;

// Code of a character of the General sort order (0 = unknown; letters share the code of
// their lower-case form). Characters with a "position" code are listed in unprintable().
std::uint8_t inlineCode(char16_t c)
{
    static const std::array<std::uint8_t, 26> letters = {
        0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
        0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
    if (c >= u'a' && c <= u'z')
        return letters[std::size_t(c - u'a')];
    if (c >= u'A' && c <= u'Z')
        return letters[std::size_t(c - u'A')];
    if (c >= u'0' && c <= u'9')
        return std::uint8_t(0x36 + 2 * (c - u'0'));
    switch (c) {
    case u' ': return 0x07;
    default: return 0;
    }
}

// Characters coded with two inline bytes.
bool inlinePair(char16_t c, std::uint8_t& a, std::uint8_t& b)
{
    switch (c) {
    case u'_': a = 0x2B; b = 0x03; return true;
    default: return false;
    }
}

std::uint8_t unprintableCode(char16_t c)
{
    switch (c) {
    case u'-': return 0x82;
    default: return 0;
    }
}

std::size_t fixedSize(const ColumnDef& c) { return fixedColumnSize(c); }

[[noreturn]] void unsupportedKey(const ColumnDef& c, const std::string& why)
{
    throw JetError(ErrorKind::Unsupported, "index on column '" + c.name + "': " + why);
}

void appendNumber(const ColumnDef& c, const std::string& le, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> be(le.rbegin(), le.rend());
    switch (ColumnType(c.type)) {
    case ColumnType::Byte: break; // unsigned: stored as it is
    case ColumnType::Integer:
    case ColumnType::Long:
    case ColumnType::Currency: be[0] ^= 0x80; break;
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
        if (be[0] & 0x80)
            for (auto& b : be)
                b = std::uint8_t(~b);
        else
            be[0] ^= 0x80;
        break;
    default: unsupportedKey(c, std::string("keys of type ") + columnTypeName(c.type) + " are not supported for writing");
    }
    out.insert(out.end(), be.begin(), be.end());
}

} // namespace

std::vector<std::uint8_t> encodeTextKey(std::u16string_view text)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> unprintable;
    std::size_t inlineCount = 0;
    for (char16_t ch : text) {
        std::uint8_t a = 0, b = 0;
        if (std::uint8_t code = inlineCode(ch)) {
            out.push_back(code);
            ++inlineCount;
        } else if (inlinePair(ch, a, b)) {
            out.push_back(a);
            out.push_back(b);
            ++inlineCount;
        } else if (std::uint8_t u = unprintableCode(ch)) {
            std::uint16_t pos = std::uint16_t(0x8000 | (7 + 4 * inlineCount));
            unprintable.push_back(std::uint8_t(pos >> 8));
            unprintable.push_back(std::uint8_t(pos));
            unprintable.push_back(0x06);
            unprintable.push_back(u);
        } else {
            std::string s = utf16ToUtf8(std::u16string(1, ch));
            char buf[16];
            std::snprintf(buf, sizeof buf, "U+%04X", unsigned(ch));
            throw JetError(ErrorKind::Unsupported, "the character '" + s + "' (" + buf
                                                       + ") has no known index code; the indexed text cannot be written");
        }
    }
    out.push_back(kEndText);
    if (!unprintable.empty()) {
        out.push_back(kEndText);
        out.push_back(kEndText);
        out.push_back(kEndText);
        out.insert(out.end(), unprintable.begin(), unprintable.end());
    }
    out.push_back(kEndKey);
    return out;
}

bool indexKeyIsNull(const TableDef& def, const RealIndex& index, const std::vector<ColumnData>& row)
{
    for (const auto& ic : index.columns)
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].number == ic.columnNumber && !row[i].null
                && def.columns[i].type != std::uint8_t(ColumnType::Boolean))
                return false;
    return true;
}

std::vector<std::uint8_t> encodeIndexKey(const TableDef& def, const RealIndex& index, const std::vector<ColumnData>& row)
{
    std::vector<std::uint8_t> key;
    for (const auto& ic : index.columns) {
        int ci = -1;
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (def.columns[i].number == ic.columnNumber)
                ci = int(i);
        if (ci < 0)
            corrupt("an index refers to a missing column");
        const ColumnDef& c = def.columns[std::size_t(ci)];
        const ColumnData& d = row[std::size_t(ci)];
        std::size_t start = key.size();
        if (d.null) {
            key.push_back(kFlagNull);
        } else {
            key.push_back(kFlagValue);
            if (c.type == std::uint8_t(ColumnType::Text)) {
                if (!ic.ascending)
                    unsupportedKey(c, "descending text keys are not supported for writing");
                std::string utf8 = decodeText(Bytes(reinterpret_cast<const std::uint8_t*>(d.bytes.data()), d.bytes.size()));
                std::vector<std::uint8_t> t = encodeTextKey(utf8ToUtf16(utf8));
                key.insert(key.end(), t.begin(), t.end());
            } else {
                if (c.type == std::uint8_t(ColumnType::Binary) || c.type == std::uint8_t(ColumnType::Memo)
                    || c.type == std::uint8_t(ColumnType::Ole) || c.type == std::uint8_t(ColumnType::Guid) || c.type == std::uint8_t(ColumnType::Decimal))
                    unsupportedKey(c, std::string("keys of type ") + columnTypeName(c.type) + " are not supported for writing");
                if (d.bytes.size() < fixedSize(c))
                    corrupt("a key column's value is shorter than its type");
                appendNumber(c, d.bytes.substr(0, fixedSize(c)), key);
            }
        }
        if (!ic.ascending)
            for (std::size_t k = start; k < key.size(); ++k)
                key[k] = std::uint8_t(~key[k]);
    }
    return key;
}

} // namespace jet
