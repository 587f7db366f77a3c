#include "jet/indexkey.h"

#include <cstring>

#include "jet/rowreader.h"
#include "jet/sortorder.h"
#include "jet/text.h"

#include <algorithm>
#include <cstdio>

namespace jet {

namespace {

using sortorder::CharKind;

constexpr std::uint8_t kFlagValue = 0x7F;
constexpr std::uint8_t kFlagNull = 0x00;
constexpr std::uint8_t kEndSection = 0x01;
constexpr std::uint8_t kEndText = 0x00;
constexpr std::uint8_t kNoAccent = 0x02;
constexpr std::uint8_t kUnprintableMark = 0x06;
constexpr std::uint8_t kKanaNormal = 0x3;
constexpr std::uint8_t kKanaSmall = 0x2;
constexpr std::uint8_t kKanaSuffix[] = {0xFF, 0x02, 0x80, 0xFF, 0x80};
constexpr std::uint8_t kKanaBeforeUnprintable = 0xFF;
constexpr std::uint8_t kBinaryMore = 0x09;
constexpr std::uint16_t kGeneralSortOrder = 0x0409;

[[noreturn]] void unsupportedKey(const ColumnDef& c, const std::string& why)
{
    throw JetError(ErrorKind::Unsupported, "index on column '" + c.name + "': " + why);
}

void appendNumber(const ColumnDef& c, std::string_view le, std::vector<std::uint8_t>& out)
{
    std::vector<std::uint8_t> be(le.rbegin(), le.rend());
    // A date in (-1, 0) is 1899-12-30 at the time its fraction says, the same moment as its
    // positive twin (-0.25 and 0.25 are both 06:00 that day): it is keyed as the twin, so a
    // seek for that moment finds it. The stored value stays as it was given.
    if (ColumnType(c.type) == ColumnType::DateTime && le.size() == 8) {
        double v = 0;
        std::memcpy(&v, le.data(), 8);
        if (v > -1.0 && v < 0.0) {
            v = -v;
            std::uint8_t twin[8];
            std::memcpy(twin, &v, 8);
            be.assign(std::rbegin(twin), std::rend(twin));
        }
    }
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

Bytes asBytes(std::string_view s) { return Bytes(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()); }

// Binary values (and GUIDs): the bytes in groups of 8, the last one padded with zeros,
// each followed by 09 when another group follows, else by the number of bytes it holds.
// A descending column inverts the bytes and the final count, not the 09 between groups.
void appendBinaryKey(std::string_view b, bool ascending, std::vector<std::uint8_t>& out)
{
    const std::uint8_t invert = ascending ? 0x00 : 0xFF;
    out.push_back(kFlagValue ^ invert);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(8, b.size() - at);
        for (std::size_t i = 0; i < 8; ++i)
            out.push_back(std::uint8_t((i < n ? std::uint8_t(b[at + i]) : 0) ^ invert));
        at += n;
        if (at < b.size())
            out.push_back(kBinaryMore);
        else
            out.push_back(std::uint8_t(n ^ invert));
    } while (at < b.size());
}

// Decimal (stored: sign byte 0x80 = negative, then four 32-bit little-endian parts of the
// magnitude, the most significant first): a sign byte FF for values from zero up, 00 below
// zero, then the magnitude big-endian, inverted below zero. A descending column inverts the
// magnitude but keeps the sign byte.
void appendDecimalKey(std::string_view b, bool ascending, std::vector<std::uint8_t>& out)
{
    if (b.size() < 17)
        corrupt("a decimal value is shorter than 17 bytes");
    std::uint8_t magnitude[16];
    bool zero = true;
    for (std::size_t part = 0; part < 4; ++part)
        for (std::size_t i = 0; i < 4; ++i) {
            magnitude[4 * part + i] = std::uint8_t(b[1 + 4 * part + (3 - i)]);
            zero = zero && magnitude[4 * part + i] == 0;
        }
    const bool negative = (std::uint8_t(b[0]) & 0x80) && !zero;
    out.push_back(ascending ? kFlagValue : std::uint8_t(~kFlagValue));
    out.push_back(negative ? 0x00 : 0xFF);
    const std::uint8_t invert = (negative == ascending) ? 0xFF : 0x00;
    for (std::uint8_t m : magnitude)
        out.push_back(std::uint8_t(m ^ invert));
}

} // namespace

void appendTextKey(std::u16string_view text, bool ascending, std::vector<std::uint8_t>& out)
{
    if (text.size() > kMaxTextKeyChars)
        text = text.substr(0, kMaxTextKeyChars);
    while (!text.empty() && text.back() == u' ')
        text.remove_suffix(1);
    const std::size_t start = out.size();
    out.push_back(kFlagValue);
    // One accent byte per "accent slot": a coded character takes one slot (two for the
    // few whose accent has two bytes, like Ǣ and Ǆ); a character with an accent but no
    // primary code (a combining mark) adds its accent to the slot before it, or takes a
    // slot of its own at the start (sums wrap around a byte). Trailing slots of 02 or less
    // are left out. Positions of characters without a primary code count the slots of
    // coded characters only.
    std::vector<std::uint8_t> accents, unprintable, kana;
    std::size_t position = 0;
    for (char16_t ch : text) {
        const sortorder::CharCode cc = sortorder::generalLegacy(ch);
        switch (cc.kind) {
        case CharKind::Ignored: break;
        case CharKind::Unprintable: {
            const std::uint16_t at = std::uint16_t(0x8000 + 7 + 4 * position);
            unprintable.push_back(std::uint8_t(at >> 8));
            unprintable.push_back(std::uint8_t(at));
            unprintable.push_back(kUnprintableMark);
            unprintable.push_back(cc.own);
            break;
        }
        case CharKind::Coded:
        case CharKind::Kana:
        case CharKind::SmallKana:
            if (cc.primaryLength == 0) {
                if (accents.empty())
                    accents.push_back(cc.accent[0]);
                else
                    accents.back() = std::uint8_t(accents.back() + cc.accent[0]);
                break;
            }
            out.insert(out.end(), cc.primary, cc.primary + cc.primaryLength);
            if (cc.accentLength) {
                accents.insert(accents.end(), cc.accent, cc.accent + cc.accentLength);
                position += cc.accentLength;
            } else {
                accents.push_back(kNoAccent);
                ++position;
            }
            if (cc.kind != CharKind::Coded)
                kana.push_back(cc.kind == CharKind::SmallKana ? kKanaSmall : kKanaNormal);
            break;
        }
    }
    while (!accents.empty() && accents.back() <= kNoAccent)
        accents.pop_back();
    out.push_back(kEndSection);
    out.insert(out.end(), accents.begin(), accents.end());
    if (!unprintable.empty() || !kana.empty()) {
        out.push_back(kEndSection);
        out.push_back(kEndSection);
        if (!kana.empty()) {
            // Two bits per kana (other characters take none), three to a byte after the
            // bits 10; trailing normal forms are left out.
            while (!kana.empty() && kana.back() == kKanaNormal)
                kana.pop_back();
            for (std::size_t i = 0; i < kana.size(); i += 3) {
                std::uint8_t b = 0x80;
                for (std::size_t k = 0; k < 3 && i + k < kana.size(); ++k)
                    b = std::uint8_t(b | (kana[i + k] << (4 - 2 * k)));
                out.push_back(b);
            }
            out.insert(out.end(), std::begin(kKanaSuffix), std::end(kKanaSuffix));
            if (!unprintable.empty())
                out.push_back(kKanaBeforeUnprintable);
        }
        if (!unprintable.empty()) {
            out.push_back(kEndSection);
            out.insert(out.end(), unprintable.begin(), unprintable.end());
        }
    }
    out.push_back(kEndText);
    if (!ascending) {
        for (std::size_t k = start; k < out.size(); ++k)
            out[k] = std::uint8_t(~out[k]);
        out.push_back(kEndText);
    }
}

std::vector<std::uint8_t> textKey(std::u16string_view text, bool ascending)
{
    std::vector<std::uint8_t> out;
    appendTextKey(text, ascending, out);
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

std::vector<std::uint8_t> encodeIndexKey(PageFile& file, const TableDef& def, const RealIndex& index,
                                         const std::vector<ColumnData>& row)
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
        const auto type = ColumnType(c.type);
        if (type == ColumnType::Boolean) {
            key.push_back(ic.ascending ? kFlagValue : std::uint8_t(~kFlagValue));
            key.push_back(d.boolValue == ic.ascending ? 0x00 : 0xFF);
            continue;
        }
        if (d.null) {
            key.push_back(ic.ascending ? kFlagNull : std::uint8_t(~kFlagNull));
            continue;
        }
        if ((type == ColumnType::Text || type == ColumnType::Memo) && c.sortOrder != kGeneralSortOrder && c.sortOrder != 0) {
            char id[8];
            std::snprintf(id, sizeof id, "%04X", unsigned(c.sortOrder));
            unsupportedKey(c, std::string("text keys in sort order ") + id + " are not supported (only General, 0409)");
        }
        if ((type == ColumnType::Text || type == ColumnType::Memo) && c.sortVersion != 0)
            unsupportedKey(c, "text keys in version " + std::to_string(c.sortVersion)
                                  + " of the General sort order are not supported (only the legacy version 0 of Access 2000-2003)");
        const std::string_view bytes(d.bytes);
        switch (type) {
        case ColumnType::Text:
            appendTextKey(decodeTextUnits(asBytes(bytes)), ic.ascending, key);
            break;
        case ColumnType::Memo: {
            const std::string content = readLongValue(file, asBytes(bytes));
            appendTextKey(decodeTextUnits(asBytes(content)), ic.ascending, key);
            break;
        }
        case ColumnType::Binary: appendBinaryKey(bytes, ic.ascending, key); break;
        case ColumnType::Guid: {
            // Keys hold a GUID as its text reads: the first three groups big-endian.
            if (bytes.size() < 16)
                corrupt("a GUID value is shorter than 16 bytes");
            static constexpr std::size_t order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
            std::string g(16, '\0');
            for (std::size_t i = 0; i < 16; ++i)
                g[i] = bytes[order[i]];
            appendBinaryKey(g, ic.ascending, key);
            break;
        }
        case ColumnType::Decimal: appendDecimalKey(bytes, ic.ascending, key); break;
        case ColumnType::Ole:
            unsupportedKey(c, "OLE objects cannot be indexed");
        default: {
            const std::size_t start = key.size();
            key.push_back(kFlagValue);
            const std::size_t size = fixedColumnSize(c);
            if (bytes.size() < size)
                corrupt("a key column's value is shorter than its type");
            appendNumber(c, bytes.substr(0, size), key);
            if (!ic.ascending)
                for (std::size_t k = start; k < key.size(); ++k)
                    key[k] = std::uint8_t(~key[k]);
        }
        }
    }
    return key;
}

} // namespace jet
