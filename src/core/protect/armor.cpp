#include "core/protect/armor.h"

#include <QBuffer>

#include <algorithm>
#include <array>
#include <cstring>

namespace wlq::pgp {

namespace {

// CRC-24 (polynomial 0x864CFB, most significant bit first) eight bytes at a time. The 24-bit
// register is kept in the top of a 32-bit word, so the usual MSB-first slicing tables apply:
// t[k][b] is the register after byte b followed by k zero bytes.
struct Crc24Tables {
    std::array<std::array<quint32, 256>, 8> t{};
};

const Crc24Tables& crc24Tables()
{
    static const Crc24Tables tables = [] {
        Crc24Tables x;
        constexpr quint32 poly = 0x864CFBu << 8;
        for (quint32 b = 0; b < 256; ++b) {
            quint32 c = b << 24;
            for (int i = 0; i < 8; ++i)
                c = (c & 0x80000000u) ? (c << 1) ^ poly : c << 1;
            x.t[0][b] = c;
        }
        for (size_t k = 1; k < 8; ++k)
            for (size_t b = 0; b < 256; ++b) {
                const quint32 p = x.t[k - 1][b];
                x.t[k][b] = (p << 8) ^ x.t[0][p >> 24];
            }
        return x;
    }();
    return tables;
}

// The radix-64 value of every byte; 0xFF for bytes outside the alphabet ("=" included).
constexpr std::array<quint8, 256> kRadix64 = [] {
    std::array<quint8, 256> v{};
    for (auto& x : v)
        x = 0xFF;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (quint8 i = 0; i < 64; ++i)
        v[quint8(alphabet[i])] = i;
    return v;
}();

const QByteArrayView kBegin(kArmorBegin);
constexpr char kArmorEnd[] = "-----END PGP MESSAGE-----";
const QByteArrayView kEnd(kArmorEnd);
constexpr char kEol[] = "\r\n";
constexpr qsizetype kMaxDataLine = 76; // the longest radix-64 line the format allows
constexpr qsizetype kMaxHeaderLine = 200;
constexpr int kMaxHeaders = 16;

// Lines of the text, each without its LF and a CR before it.
class Lines {
public:
    explicit Lines(QByteArrayView text) : p_(text.data()), end_(text.data() + text.size()) {}
    bool next(QByteArrayView& line)
    {
        if (p_ >= end_)
            return false;
        const char* start = p_;
        const auto* nl = static_cast<const char*>(std::memchr(p_, '\n', size_t(end_ - p_)));
        const char* stop = nl ? nl : end_;
        p_ = nl ? nl + 1 : end_;
        if (stop > start && stop[-1] == '\r')
            --stop;
        line = QByteArrayView(start, stop - start);
        return true;
    }
    const char* position() const { return p_; }

private:
    const char* p_;
    const char* end_;
};

// The line without the blanks (spaces, tabs) and CRs around it.
QByteArrayView trimBlanks(QByteArrayView line)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    qsizetype b = 0;
    qsizetype e = line.size();
    while (b < e && blank(line[b]))
        ++b;
    while (e > b && blank(line[e - 1]))
        --e;
    return line.sliced(b, e - b);
}

constexpr char kBom[] = "\xEF\xBB\xBF";

// Where the line after the begin line starts, for a text that starts as armour; -1 otherwise.
qsizetype afterBeginLine(QByteArrayView text)
{
    const QByteArrayView look = text.first(std::min(text.size(), kArmorLookahead));
    const qsizetype skip = look.startsWith(QByteArrayView(kBom)) ? 3 : 0;
    Lines lines(look.sliced(skip));
    QByteArrayView line;
    while (lines.next(line)) {
        const QByteArrayView s = trimBlanks(line);
        if (s.isEmpty())
            continue;
        return s == kBegin ? qsizetype(lines.position() - text.data()) : -1;
    }
    return -1;
}

// "Key: value" with a key of printable characters: an armour header line of any key and
// value. (A radix-64 line never holds a colon.)
bool looksLikeHeader(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    for (char c : line.first(colon))
        if (quint8(c) <= 0x20 || quint8(c) >= 0x7F)
            return false;
    return true;
}

bool isHeaderLine(QByteArrayView line)
{
    static const QByteArrayView keys[] = {"Version: ", "Comment: ", "Hash: ", "Charset: ", "MessageID: "};
    if (line.size() > kMaxHeaderLine)
        return false;
    for (char c : line)
        if (quint8(c) < 0x20 || c == 0x7F)
            return false;
    for (QByteArrayView key : keys)
        if (line.size() > key.size() && line.startsWith(key))
            return true;
    return false;
}

// Decodes the four checksum characters; false for anything else.
bool checksumOf(QByteArrayView chars, quint32& crc)
{
    if (chars.size() != 4)
        return false;
    crc = 0;
    for (char c : chars) {
        const quint8 v = kRadix64[quint8(c)];
        if (v == 0xFF)
            return false;
        crc = (crc << 6) | v;
    }
    return true;
}

bool dearmor(QByteArrayView text, QByteArray& binary)
{
    Lines lines(text);
    QByteArrayView line;
    if (!lines.next(line) || line != kBegin)
        return false;
    for (int headers = 0;; ++headers) {
        if (!lines.next(line) || headers > kMaxHeaders)
            return false;
        if (line.isEmpty())
            break;
        if (!isHeaderLine(line))
            return false;
    }

    binary.resize(text.size() / 4 * 3 + 3);
    auto* out = reinterpret_cast<quint8*>(binary.data());
    qsizetype n = 0;
    quint32 quad = 0; // radix-64 digits of an unfinished group, spread over lines
    int have = 0;
    bool padded = false;
    while (true) {
        if (!lines.next(line) || line.isEmpty() || line.size() > kMaxDataLine)
            return false;
        if (line.front() == '=' && have == 0)
            break; // the checksum line
        if (padded)
            return false; // data after the padding
        const auto* s = reinterpret_cast<const quint8*>(line.data());
        const qsizetype len = line.size();
        qsizetype i = 0;
        if (have == 0) { // whole groups, the common case
            for (; i + 4 <= len; i += 4) {
                const quint32 a = kRadix64[s[i]], b = kRadix64[s[i + 1]], c = kRadix64[s[i + 2]], d = kRadix64[s[i + 3]];
                if ((a | b | c | d) & 0x80)
                    break;
                const quint32 v = (a << 18) | (b << 12) | (c << 6) | d;
                out[n] = quint8(v >> 16);
                out[n + 1] = quint8(v >> 8);
                out[n + 2] = quint8(v);
                n += 3;
            }
        }
        for (; i < len; ++i) {
            if (s[i] == '=') {
                // "xx==" or "xxx=" closes the data, at the end of its line; the bits the
                // padding leaves over must be zero (one spelling per message).
                const qsizetype pads = len - i;
                if (have < 2 || pads != 4 - have || line.sliced(i).count('=') != pads)
                    return false;
                if (have == 2) {
                    if (quad & 0xF)
                        return false;
                    out[n++] = quint8(quad >> 4);
                } else {
                    if (quad & 0x3)
                        return false;
                    out[n++] = quint8(quad >> 10);
                    out[n++] = quint8(quad >> 2);
                }
                have = 0;
                padded = true;
                break;
            }
            const quint8 v = kRadix64[s[i]];
            if (v == 0xFF)
                return false;
            quad = (quad << 6) | v;
            if (++have == 4) {
                out[n] = quint8(quad >> 16);
                out[n + 1] = quint8(quad >> 8);
                out[n + 2] = quint8(quad);
                n += 3;
                quad = 0;
                have = 0;
            }
        }
    }
    quint32 crc = 0;
    if (n == 0 || !checksumOf(line.sliced(1), crc))
        return false;
    binary.resize(n);
    if (crc24(binary) != crc)
        return false;
    if (!lines.next(line) || line != kEnd)
        return false;
    while (lines.next(line))
        if (!line.isEmpty())
            return false;
    return true;
}

} // namespace

quint32 crc24(QByteArrayView data, quint32 crc)
{
    const auto& t = crc24Tables().t;
    quint32 c = (crc & 0xFFFFFFu) << 8;
    const auto* p = reinterpret_cast<const quint8*>(data.data());
    qsizetype n = data.size();
    for (; n >= 8; p += 8, n -= 8) {
        const quint32 a = c ^ ((quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3]);
        c = t[7][a >> 24] ^ t[6][(a >> 16) & 0xFF] ^ t[5][(a >> 8) & 0xFF] ^ t[4][a & 0xFF] ^ t[3][p[4]]
            ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; n > 0; ++p, --n)
        c = (c << 8) ^ t[0][(c >> 24) ^ *p];
    return c >> 8;
}

ArmorWriter::ArmorWriter(QIODevice* out) : out_(out)
{
    write(QByteArray(kArmorBegin) + kEol + kVersionLine + kEol + kEol);
}

bool ArmorWriter::add(const char* data, size_t len)
{
    crc_ = crc24(QByteArrayView(data, qsizetype(len)), crc_);
    pending_.append(data, qsizetype(len));
    const qsizetype full = pending_.size() / 48 * 48;
    if (full > 0) {
        QByteArray lines;
        lines.reserve(full / 48 * 66);
        for (qsizetype i = 0; i < full; i += 48)
            lines += pending_.mid(i, 48).toBase64() + kEol;
        pending_.remove(0, full);
        write(lines);
    }
    return ok_;
}

bool ArmorWriter::finish()
{
    QByteArray tail;
    if (!pending_.isEmpty())
        tail += pending_.toBase64() + kEol;
    pending_.clear();
    const char c[3] = {char((crc_ >> 16) & 0xff), char((crc_ >> 8) & 0xff), char(crc_ & 0xff)};
    tail += "=" + QByteArray(c, 3).toBase64() + kEol + kArmorEnd + kEol;
    write(tail);
    return ok_;
}

void ArmorWriter::write(const QByteArray& b)
{
    if (ok_ && out_->write(b) != b.size())
        ok_ = false;
}

QByteArray armorMessage(const QByteArray& binary)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    ArmorWriter w(&buf);
    w.add(binary.constData(), size_t(binary.size()));
    w.finish();
    return out;
}

bool dearmorMessage(QByteArrayView text, QByteArray& binary)
{
    if (dearmor(text, binary))
        return true;
    binary.clear();
    return false;
}

bool startsAsArmor(QByteArrayView text) { return afterBeginLine(text) >= 0; }

QByteArray decodeArmorStart(QByteArrayView text, qsizetype maxBytes)
{
    const qsizetype after = afterBeginLine(text);
    if (after < 0 || maxBytes <= 0)
        return {};
    // Header lines are few and short: what lies further than this from the start is not read.
    const QByteArrayView rest = text.sliced(after);
    Lines lines(rest.first(std::min(rest.size(), kArmorLookahead + 2 * maxBytes)));
    QByteArray out;
    quint32 quad = 0;
    int have = 0;
    bool headers = true;
    bool end = false;
    QByteArrayView line;
    while (!end && out.size() < maxBytes && lines.next(line)) {
        const QByteArrayView s = trimBlanks(line);
        if (headers) {
            if (s.isEmpty()) {
                headers = false;
                continue;
            }
            if (looksLikeHeader(s))
                continue;
            headers = false; // the data begin without an empty line
        }
        for (char c : s) {
            const quint8 v = kRadix64[quint8(c)];
            if (v == 0xFF) { // padding, the checksum, the end line, or anything else
                end = true;
                break;
            }
            quad = (quad << 6) | v;
            if (++have == 4) {
                out += char(quad >> 16);
                out += char(quad >> 8);
                out += char(quad);
                quad = 0;
                have = 0;
            }
        }
    }
    if (have == 2)
        out += char(quad >> 4);
    else if (have == 3) {
        out += char(quad >> 10);
        out += char(quad >> 2);
    }
    if (out.size() > maxBytes)
        out.truncate(maxBytes);
    return out;
}

QByteArray trimArmorLines(QByteArrayView text)
{
    if (text.startsWith(QByteArrayView(kBom)))
        text = text.sliced(3);
    QByteArray out;
    out.reserve(text.size());
    Lines lines(text);
    QByteArrayView line;
    bool begun = false; // blank lines before the begin line go
    while (lines.next(line)) {
        const QByteArrayView s = trimBlanks(line);
        if (!begun && s.isEmpty())
            continue;
        begun = true;
        out += s;
        out += '\n';
    }
    return out;
}

} // namespace wlq::pgp
