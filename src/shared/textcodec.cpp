/*
 * Converts between bytes and text for the code pages that text files may use: a table codec for
 * Windows-1252, a UTF-7 decoder and a UTF-8 well-formedness test. Decoding and encoding
 * Windows-1252 share one table, kHigh, that covers only bytes 80..9F; every other byte is its own
 * code point. windows1252Byte serves both the encoder and the encodability test. The UTF-7 decoder
 * reads its base64 runs through base64Value.
 */
#include "shared/textcodec.h"

#include <array>

namespace wlq {

namespace {

// Bytes 80..9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// Returns the 6-bit value of one character of the base64 alphabet, or -1 for any other character;
// -1 ends a UTF-7 run.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    QString out;
    // Each byte gives exactly one UTF-16 unit, so the output is as long as the input; for example,
    // byte 0x80 becomes U+20AC through kHigh[0].
    out.resize(bytes.size());
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = (b >= 0x80 && b <= 0x9F) ? QChar(kHigh[b - 0x80]) : QChar(b);
    }
    return out;
}

int windows1252Byte(char32_t cp)
{
    // For code points in the table, a linear search over its 32 entries; for example, U+2026 sits
    // at index 5 and gives byte 0x85.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == cp)
            return 0x80 + i;
    return -1;
}

QByteArray encodeWindows1252(QStringView text, char replacement)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t cp = text[i].unicode();
        // A valid surrogate pair is read as one code point. It has no byte, so it yields a single
        // replacement, not two.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        const int b = windows1252Byte(cp);
        out.append(b < 0 ? replacement : static_cast<char>(b));
    }
    return out;
}

bool isWindows1252Encodable(QStringView text)
{
    for (QChar c : text)
        if (windows1252Byte(c.unicode()) < 0)
            return false;
    return true;
}

QString decodeUtf7(QByteArrayView bytes)
{
    QString out;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (c != '+') {
            // Bytes outside a base64 run are taken as Latin-1 code points.
            out.append(QChar(static_cast<unsigned char>(c)));
            ++i;
            continue;
        }
        ++i;
        if (i < n && bytes[i] == '-') { // "+-" is a plain '+'
            out.append(QLatin1Char('+'));
            ++i;
            continue;
        }
        // Modified base64 run of UTF-16 code units, ended by any non-base64 byte;
        // a '-' ending the run is swallowed.
        quint32 bits = 0;
        int nbits = 0;
        while (i < n) {
            const int v = base64Value(bytes[i]);
            if (v < 0)
                break;
            // Bits gather six at a time, and each time 16 are ready they form one UTF-16 unit
            // while the rest carry over. For example, "+AKQ-" gives 0, 10 and 16, then
            // (10<<6|16)>>2 = 0xA4, so the result is U+00A4.
            bits = (bits << 6) | static_cast<quint32>(v);
            nbits += 6;
            if (nbits >= 16) {
                nbits -= 16;
                out.append(QChar(static_cast<char16_t>((bits >> nbits) & 0xFFFF)));
            }
            ++i;
        }
        if (i < n && bytes[i] == '-')
            ++i;
    }
    return out;
}

bool isValidUtf8(QByteArrayView bytes, bool* multiByte)
{
    bool multi = false;
    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        // C0, C1 and F5..FF are never valid lead bytes: C0 and C1 could only start overlong forms.
        if (b0 >= 0xC2 && b0 <= 0xDF) { len = 2; cp = b0 & 0x1F; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { len = 3; cp = b0 & 0x0F; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { len = 4; cp = b0 & 0x07; }
        else return false;
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b & 0x3F);
        }
        // For example, E0 80 80 decodes to 0, which is below 0x800, so it is rejected as overlong.
        if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multi = true;
        i += len;
    }
    // When the function returns false, *multiByte stays unchanged.
    if (multiByte)
        *multiByte = multi;
    return true;
}

} // namespace wlq
