#include "jet/text.h"

#include <cstring>

namespace jet {

namespace {

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Next code point of UTF-8 text; invalid sequences yield U+FFFD and advance one byte.
char32_t nextUtf8(std::string_view s, std::size_t& i)
{
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t v = c & (0x3F >> (len - 1));
    for (int k = 1; k < len; ++k) {
        unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        v = (v << 6) | (d & 0x3F);
    }
    i += len;
    return v;
}

} // namespace

std::string utf16ToUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::u16string utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = nextUtf8(s, i);
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
    }
    return out;
}

namespace {

std::u16string decodeUcs2Units(Bytes b)
{
    std::u16string u;
    u.reserve(b.size() / 2);
    for (std::size_t i = 0; i + 1 < b.size(); i += 2)
        u.push_back(char16_t(b[i] | (b[i + 1] << 8)));
    return u;
}

} // namespace

std::string decodeUcs2(Bytes b) { return utf16ToUtf8(decodeUcs2Units(b)); }

std::u16string decodeTextUnits(Bytes b)
{
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        std::u16string u;
        u.reserve(b.size());
        bool compressed = true;
        std::size_t i = 2;
        while (i < b.size()) {
            if (b[i] == 0) {
                compressed = !compressed;
                ++i;
                continue;
            }
            if (compressed) {
                u.push_back(char16_t(b[i]));
                ++i;
            } else {
                if (i + 1 >= b.size())
                    break;
                u.push_back(char16_t(b[i] | (b[i + 1] << 8)));
                i += 2;
            }
        }
        return u;
    }
    return decodeUcs2Units(b);
}

namespace {

// Writes UTF-8 straight into a buffer sized for the worst case; the code units arrive one by
// one and a high surrogate waits for its partner (as utf16ToUtf8 pairs them).
class Utf8Sink {
public:
    explicit Utf8Sink(char* at) : p_(at) {}
    // A run of ASCII characters, copied as they are.
    void ascii(const std::uint8_t* s, std::size_t n)
    {
        flushPending();
        std::memcpy(p_, s, n);
        p_ += n;
    }
    void unit(char16_t u)
    {
        if (pending_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                put(0x10000 + ((char32_t(pending_) - 0xD800) << 10) + (u - 0xDC00));
                pending_ = 0;
                return;
            }
            flushPending();
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            pending_ = u;
        else
            put(u >= 0xDC00 && u <= 0xDFFF ? char32_t(0xFFFD) : char32_t(u));
    }
    char* finish()
    {
        flushPending();
        return p_;
    }

private:
    void flushPending()
    {
        if (pending_) {
            put(0xFFFD);
            pending_ = 0;
        }
    }
    void put(char32_t c)
    {
        if (c < 0x80) {
            *p_++ = char(c);
        } else if (c < 0x800) {
            *p_++ = char(0xC0 | (c >> 6));
            *p_++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p_++ = char(0xE0 | (c >> 12));
            *p_++ = char(0x80 | ((c >> 6) & 0x3F));
            *p_++ = char(0x80 | (c & 0x3F));
        } else {
            *p_++ = char(0xF0 | (c >> 18));
            *p_++ = char(0x80 | ((c >> 12) & 0x3F));
            *p_++ = char(0x80 | ((c >> 6) & 0x3F));
            *p_++ = char(0x80 | (c & 0x3F));
        }
    }
    char* p_;
    char16_t pending_ = 0;
};

} // namespace

// The same text as utf16ToUtf8(decodeTextUnits(b)), without the UTF-16 copy in between: every
// text and memo value read passes here. Runs of ASCII in the compressed form are copied whole.
// Output bound: a stored byte gives at most two bytes of UTF-8 (a compressed Latin-1
// character; a unit of two bytes gives at most three, a lone high surrogate's U+FFFD three
// for its two bytes, a pair four for four).
std::string decodeText(Bytes b)
{
    std::string out(2 * b.size() + 4, '\0');
    Utf8Sink sink(out.data());
    const std::uint8_t* d = b.data();
    const std::size_t n = b.size();
    if (n >= 2 && d[0] == 0xFF && d[1] == 0xFE) {
        bool compressed = true;
        std::size_t i = 2;
        while (i < n) {
            if (d[i] == 0) { // switches between one-byte and two-byte characters
                compressed = !compressed;
                ++i;
                continue;
            }
            if (compressed) {
                std::size_t j = i;
                while (j < n && d[j] != 0 && d[j] < 0x80)
                    ++j;
                if (j > i) {
                    sink.ascii(d + i, j - i);
                    i = j;
                } else {
                    sink.unit(char16_t(d[i]));
                    ++i;
                }
            } else {
                if (i + 1 >= n)
                    break;
                sink.unit(char16_t(d[i] | (d[i + 1] << 8)));
                i += 2;
            }
        }
    } else {
        for (std::size_t i = 0; i + 1 < n; i += 2)
            sink.unit(char16_t(d[i] | (d[i + 1] << 8)));
    }
    out.resize(std::size_t(sink.finish() - out.data()));
    return out;
}

char32_t foldCase(char32_t c)
{
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    return c;
}

int compareNoCase(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = foldCase(nextUtf8(a, i));
        char32_t y = foldCase(nextUtf8(b, j));
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    // Names are looked up per row and column: settle plain ASCII without decoding.
    std::size_t i = 0;
    for (; i < a.size() && i < b.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 0x80 || y >= 0x80)
            return compareNoCase(a, b) == 0;
        if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
            return false;
    }
    return a.size() == b.size();
}

namespace {

// Base letter(s) and accent class of a case-folded Latin-1 character.
void baseOf(char32_t c, std::u32string& base, std::u32string& accent)
{
    static const char* const latin1 = // U+00E0 .. U+00FF after folding
        "aaaaaaaceeeeiiiidnooooo/ouuuuyty";
    if (c >= 0xE0 && c <= 0xFF && c != 0xF7) {
        base.push_back(char32_t(latin1[c - 0xE0]));
        accent.push_back(c);
        if (c == 0xE6) { // æ
            base.push_back('e');
            accent.push_back(c);
        }
        return;
    }
    if (c == 0xDF) { // ß
        base.append(U"ss");
        accent.append(U"\u00DF\u00DF");
        return;
    }
    base.push_back(c);
    accent.push_back(0);
}

} // namespace

int collateGeneral(std::string_view a, std::string_view b)
{
    std::u32string ba, aa, bb, ab;
    for (std::size_t i = 0; i < a.size();)
        baseOf(foldCase(nextUtf8(a, i)), ba, aa);
    for (std::size_t i = 0; i < b.size();)
        baseOf(foldCase(nextUtf8(b, i)), bb, ab);
    if (int c = ba.compare(bb))
        return c < 0 ? -1 : 1;
    if (int c = aa.compare(ab))
        return c < 0 ? -1 : 1;
    return 0;
}

} // namespace jet
