/*
 * Self-contained readers turn raw server bytes into values. Private helpers read fixed runs of
 * digits, check calendar dates, upper-case ASCII, trim line ends and split on blanks. The public
 * readers build on these helpers and on each other: ParseFtpTimeVal serves both MDTM replies and
 * MLSD modify facts, FtpReplyCode underlies the final-line, PWD and MDTM checks, and
 * ForEachListingEntry cuts a listing into lines for the MLSD or LIST reader. Every byte access is
 * preceded by an index check, and no state is kept between calls.
 */
#include "exchange/serverreplies.h"

#include <algorithm>
#include <cctype>

namespace wlq {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads `count` digits at `pos`; nothing when one is missing.
std::optional<int> digits(std::string_view s, std::size_t pos, std::size_t count)
{
    // The range check comes first, so a short string gives nothing instead of a read past its end.
    // For example, digits("2024", 2, 4) fails because 2 + 4 > 4.
    if (pos + count > s.size())
        return std::nullopt;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!isDigit(s[i]))
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1..12. validTime checks the month before it checks the day, which keeps
    // the table index in range.
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

bool validTime(const RemoteTime& t)
{
    // A second of 60 would pass here, but ParseFtpTimeVal has already turned 60 into 59. Example:
    // 2023-02-29 fails because daysInMonth(2023, 2) is 28, while 2024-02-29 passes.
    return t.year >= 1 && t.month >= 1 && t.month <= 12 && t.day >= 1
        && t.day <= daysInMonth(t.year, t.month) && t.hour <= 23 && t.minute <= 59 && t.second <= 60;
}

std::string upper(std::string_view s)
{
    std::string r(s);
    // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values.
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string_view trimLineEnd(std::string_view s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

std::optional<std::uint64_t> parseSize(std::string_view s)
{
    // At most 19 digits are accepted, so the value stays below 10^19 and cannot overflow a 64-bit
    // unsigned. A 20-digit size is refused.
    if (s.empty() || s.size() > 19)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (!isDigit(c))
            return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// Splits at runs of blanks. `rest` takes what follows the last word: after exactly one
// blank when `einBlank`, else after the whole run of blanks.
std::vector<std::string_view> words(std::string_view s, std::size_t maxWords, std::string_view* rest,
                                    bool einBlank = false)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    // Each pass skips the leading blanks and then takes one word. Only ' ' counts as a blank here;
    // a tab belongs to the word.
    while (out.size() < maxWords) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (i >= s.size())
            break;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        out.push_back(s.substr(i, j - i));
        i = j;
    }
    if (rest) {
        // The rest keeps its inner blanks.
        if (einBlank && i < s.size() && s[i] == ' ')
            ++i;
        else
            while (i < s.size() && s[i] == ' ')
                ++i;
        *rest = i < s.size() ? s.substr(i) : std::string_view();
    }
    return out;
}

} // namespace

std::optional<RemoteTime> ParseFtpTimeVal(std::string_view text)
{
    text = trimBlanks(text);
    if (text.size() < 14)
        return std::nullopt;
    // After the 14 fixed digits, only a dot followed by at least one digit is accepted.
    // "20240131120000.123" passes; "20240131120000." and "20240131120000Z" do not.
    if (text.size() > 14) {
        if (text[14] != '.' || text.size() == 15)
            return std::nullopt;
        for (std::size_t i = 15; i < text.size(); ++i)
            if (!isDigit(text[i]))
                return std::nullopt;
    }
    const auto y = digits(text, 0, 4), mo = digits(text, 4, 2), d = digits(text, 6, 2), h = digits(text, 8, 2),
               mi = digits(text, 10, 2), s = digits(text, 12, 2);
    if (!y || !mo || !d || !h || !mi || !s)
        return std::nullopt;
    RemoteTime t{*y, *mo, *d, *h, *mi, *s};
    if (t.second == 60)
        t.second = 59; // a leap second is not a file time anyone sets
    if (!validTime(t))
        return std::nullopt;
    return t;
}

std::optional<int> FtpReplyCode(std::string_view line)
{
    const auto code = digits(line, 0, 3);
    // A code below 100, as in "099 ...", is not a reply code. After the three digits only a blank,
    // a dash, a line end or nothing may follow, so "2301 x" gives nothing.
    if (!code || *code < 100)
        return std::nullopt;
    if (line.size() > 3 && line[3] != ' ' && line[3] != '-' && line[3] != '\r' && line[3] != '\n')
        return std::nullopt;
    return code;
}

bool IsFinalReplyLine(std::string_view line)
{
    if (!FtpReplyCode(line))
        return false;
    // Only a dash after the code marks a continuation. "211-Features" is not final; "211 End" and
    // a bare "211" are.
    return line.size() == 3 || line[3] != '-';
}

std::optional<std::string> ParsePwdReply(std::string_view line)
{
    if (FtpReplyCode(line) != 257)
        return std::nullopt;
    // Any text before the first quote is skipped. Example: 257 "/a""b" is current gives /a"b,
    // while a line that ends inside the quotes gives nothing.
    const std::size_t open = line.find('"');
    if (open == std::string_view::npos)
        return std::nullopt;
    std::string dir;
    for (std::size_t i = open + 1; i < line.size(); ++i) {
        if (line[i] == '"') {
            if (i + 1 < line.size() && line[i + 1] == '"') {
                dir += '"';
                ++i;
                continue;
            }
            return dir;
        }
        dir += line[i];
    }
    return std::nullopt;
}

std::optional<RemoteTime> ParseMdtmReply(std::string_view line)
{
    line = trimLineEnd(line);
    // A blank must follow 213. The rest, for example "20240101120000", goes to ParseFtpTimeVal,
    // which also trims surrounding blanks.
    if (FtpReplyCode(line) != 213 || line.size() < 5 || line[3] != ' ')
        return std::nullopt;
    return ParseFtpTimeVal(line.substr(4));
}

std::set<std::string> ParseFeatReply(const std::vector<std::string>& lines)
{
    std::set<std::string> features;
    for (const std::string& raw : lines) {
        const std::string_view line = trimLineEnd(raw);
        // Feature lines start with a blank (RFC 2389); the 211 lines frame them.
        if (line.empty() || line[0] != ' ')
            continue;
        // " MLST type*;size*;" gives "MLST". A feature line that holds only blanks gives an empty
        // word and is skipped.
        std::string_view rest = trimBlanks(line);
        const std::size_t end = rest.find(' ');
        const std::string_view word = rest.substr(0, end);
        if (!word.empty())
            features.insert(upper(word));
    }
    return features;
}

std::optional<RemoteEntry> ParseMlsdLine(std::string_view line)
{
    line = trimLineEnd(line);
    // The first blank ends the facts. Everything after it is the name, inner blanks included, and
    // a line with no name after the blank gives nothing.
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos || blank + 1 >= line.size())
        return std::nullopt;
    const std::string_view facts = line.substr(0, blank);
    RemoteEntry e;
    e.name = std::string(line.substr(blank + 1));
    bool haveType = false;
    std::size_t pos = 0;
    while (pos < facts.size()) {
        // A trailing ';' yields an empty fact. Any fact without '=' is skipped instead of refusing
        // the whole line.
        std::size_t end = facts.find(';', pos);
        if (end == std::string_view::npos)
            end = facts.size();
        const std::string_view fact = facts.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = fact.find('=');
        if (eq == std::string_view::npos)
            continue;
        // Only the first '=' splits a fact, so "type=OS.unix=symlink" has the value
        // "OS.unix=symlink", which the symlink branch matches by prefix. Keys and type values are
        // compared in upper case.
        const std::string key = upper(fact.substr(0, eq));
        const std::string_view value = fact.substr(eq + 1);
        if (key == "TYPE") {
            const std::string type = upper(value);
            if (type == "FILE") {
                e.isDir = false;
            } else if (type == "DIR") {
                e.isDir = true;
            } else if (type == "CDIR" || type == "PDIR") {
                return std::nullopt;
            } else if (type.rfind("OS.UNIX=SYMLINK", 0) == 0 || type.rfind("OS.UNIX=SLINK", 0) == 0) {
                e.isDir = false;
            } else {
                return std::nullopt; // devices and the like are no files of ours
            }
            haveType = true;
        } else if (key == "SIZE") {
            // A malformed size leaves size empty but keeps the entry, just as a malformed modify
            // leaves modified empty.
            e.size = parseSize(value);
        } else if (key == "MODIFY") {
            e.modified = ParseFtpTimeVal(value);
        }
    }
    // An entry needs a type fact. When a line holds several, each is applied in turn, so the last
    // one sets isDir.
    if (!haveType)
        return std::nullopt;
    return e;
}

std::optional<RemoteEntry> ParseListLine(std::string_view line)
{
    line = trimLineEnd(line);
    if (line.empty())
        return std::nullopt;
    RemoteEntry e;
    const char kind = line[0];
    if (kind == '-' || kind == 'd' || kind == 'l') {
        // perms links owner group size month day time-or-year name. The columns before the
        // name are padded on their left ("Jan 01  2024"), so the name begins after exactly
        // one blank and keeps a leading blank of its own.
        std::string_view rest;
        // Example: "-rw-r--r-- 1 u g 1234 Jan 01  2024  x" gives eight words, and the name " x" is
        // taken after the single blank that follows "2024".
        const auto w = words(line, 8, &rest, true);
        // A first word shorter than the ten-character permission column refuses the line.
        if (w.size() < 8 || rest.empty() || w[0].size() < 10)
            return std::nullopt;
        e.isDir = kind == 'd';
        // A size that is not all digits refuses the whole line, unlike MLSD, where the size may be
        // missing.
        e.size = parseSize(w[4]);
        if (!e.size)
            return std::nullopt;
        std::string_view name = rest;
        if (kind == 'l') {
            // Only symbolic links are cut at " -> ", so a plain file whose name contains that text
            // keeps it whole.
            const std::size_t arrow = name.find(" -> ");
            if (arrow != std::string_view::npos)
                name = name.substr(0, arrow);
        }
        if (name.empty() || name == "." || name == "..")
            return std::nullopt;
        e.name = std::string(name);
        return e;
    }
    if (isDigit(kind)) {
        // MM-DD-YY  HH:MMAM  <DIR>|size  name
        std::string_view rest;
        const auto w = words(line, 3, &rest);
        // The date word needs at least eight characters with a dash at index 2, as in "12-12-26".
        // The name is taken after the whole gap of blanks, so a leading blank of the name is lost
        // in this form.
        if (w.size() < 3 || rest.empty() || w[0].size() < 8 || w[0][2] != '-')
            return std::nullopt;
        if (w[2] == "<DIR>") {
            e.isDir = true;
        } else {
            e.size = parseSize(w[2]);
            if (!e.size)
                return std::nullopt;
        }
        if (rest == "." || rest == "..")
            return std::nullopt;
        e.name = std::string(rest);
        return e;
    }
    return std::nullopt;
}

std::optional<std::size_t> HttpHeaderEnd(std::string_view data)
{
    // When both terminators occur, the earlier one wins. Example: "HTTP/1.1 200 OK\r\n\r\nbody"
    // has "\r\n\r\n" at 15 and gives 19, the first byte of the body.
    const std::size_t crlf = data.find("\r\n\r\n");
    const std::size_t lf = data.find("\n\n");
    if (crlf == std::string_view::npos && lf == std::string_view::npos)
        return std::nullopt;
    if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf))
        return crlf + 4;
    return lf + 2;
}

std::optional<int> ParseHttpStatusLine(std::string_view data)
{
    // "HTTP/1.x NNN" needs twelve bytes. After the code only a blank, a line end or the end may
    // follow, so "HTTP/1.1 2000" gives nothing.
    if (data.size() < 12 || data.substr(0, 7) != "HTTP/1.")
        return std::nullopt;
    if (!isDigit(data[7]) || data[8] != ' ')
        return std::nullopt;
    const auto code = digits(data, 9, 3);
    if (!code || *code < 100)
        return std::nullopt;
    if (data.size() > 12 && data[12] != ' ' && data[12] != '\r' && data[12] != '\n')
        return std::nullopt;
    return code;
}

std::optional<int> SshRsaModulusBits(const std::uint8_t* blob, std::size_t size)
{
    std::size_t pos = 0;
    // Reads one SSH string: a big-endian uint32 length, then that many bytes. pos never passes
    // size, so size - pos cannot wrap, and a length beyond the remaining bytes fails.
    auto readString = [&](const std::uint8_t*& data, std::size_t& len) -> bool {
        if (size - pos < 4)
            return false;
        const std::uint32_t n = (std::uint32_t(blob[pos]) << 24) | (std::uint32_t(blob[pos + 1]) << 16)
            | (std::uint32_t(blob[pos + 2]) << 8) | std::uint32_t(blob[pos + 3]);
        pos += 4;
        if (n > size - pos)
            return false;
        data = blob + pos;
        len = n;
        pos += n;
        return true;
    };
    if (!blob)
        return std::nullopt;
    const std::uint8_t* type = nullptr;
    std::size_t typeLen = 0;
    if (!readString(type, typeLen) || std::string_view(reinterpret_cast<const char*>(type), typeLen) != "ssh-rsa")
        return std::nullopt;
    const std::uint8_t* e = nullptr;
    std::size_t eLen = 0;
    const std::uint8_t* n = nullptr;
    std::size_t nLen = 0;
    if (!readString(e, eLen) || !readString(n, nLen))
        return std::nullopt;
    // An mpint carries a leading zero byte when its top bit is set. Such zero bytes are dropped
    // before counting.
    while (nLen > 0 && *n == 0) {
        ++n;
        --nLen;
    }
    // A modulus longer than 8192 bytes (65536 bits) is refused.
    if (nLen == 0 || nLen > 8192)
        return std::nullopt;
    // The bit count is the byte count times eight, less the leading zero bits of the first byte.
    // Example: 256 bytes starting with 0xC3 give 2048, and starting with 0x40 give 2047. The loop
    // ends because the first byte is nonzero after the strip.
    int bits = static_cast<int>(nLen) * 8;
    for (std::uint8_t top = *n; (top & 0x80) == 0; top = static_cast<std::uint8_t>(top << 1))
        --bits;
    return bits;
}

namespace {
std::uint32_t u32(const std::uint8_t* d)
{
    // Reads four bytes as a big-endian uint32. Callers check the length first.
    return (std::uint32_t(d[0]) << 24) | (std::uint32_t(d[1]) << 16) | (std::uint32_t(d[2]) << 8) | std::uint32_t(d[3]);
}
} // namespace

std::optional<SftpKopf> ParseSftpKopf(const std::uint8_t* kopf, std::size_t size)
{
    if (!kopf || size < 9)
        return std::nullopt;
    const std::uint32_t laenge = u32(kopf);
    // The length counts the type byte and the id, so it is at least 5 and rest is laenge - 5.
    // Example: a length of 13 leaves 8 bytes after the id.
    if (laenge < 5 || laenge > 256 * 1024)
        return std::nullopt;
    return SftpKopf{kopf[4], u32(kopf + 5), laenge - 5};
}

std::optional<std::uint32_t> ParseSftpStatus(std::uint8_t typ, const std::uint8_t* rest, std::size_t size)
{
    if (typ != 101 || !rest || size < 4)
        return std::nullopt;
    // The status code is the first uint32 after the id; any further bytes are not read.
    return u32(rest);
}

bool ForEachListingEntry(std::string_view data, bool mlsd, const std::function<bool(RemoteEntry&&)>& eintrag)
{
    std::size_t start = 0;
    // A last line without '\n' is still read, while a trailing '\n' ends the loop without an empty
    // line. A CR is left for the line readers to trim.
    while (start < data.size()) {
        std::size_t end = data.find('\n', start);
        if (end == std::string_view::npos)
            end = data.size();
        const std::string_view line = data.substr(start, end - start);
        start = end + 1;
        auto e = mlsd ? ParseMlsdLine(line) : ParseListLine(line);
        // When the callback answers false, reading stops at once and the false is passed on. Lines
        // that give no entry never reach the callback.
        if (e && !eintrag(std::move(*e)))
            return false;
    }
    return true;
}

bool IsTeilDateiName(std::string_view name)
{
    constexpr std::string_view vorn = ".wlq-", hinten = ".part";
    // Example: ".wlq-0a1b2c3d.part" is 5 + 8 + 5 = 18 bytes long and passes. Upper-case hex digits
    // or any other length fail.
    if (name.size() != vorn.size() + 8 + hinten.size() || name.substr(0, vorn.size()) != vorn
        || name.substr(vorn.size() + 8) != hinten)
        return false;
    const std::string_view hex = name.substr(vorn.size(), 8);
    return std::all_of(hex.begin(), hex.end(), [](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); });
}

bool IsSafeRemoteName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // Any ".." inside the name is refused as well, so "a..b" fails just as ".." does.
    if (name.find("..") != std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        // Bytes from 0x80 upward pass, except the C1 pairs checked below, so non-ASCII letters in
        // UTF-8 or Windows-1252 stay allowed.
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
        // UTF-8 of U+0080..U+009F: C2 80..C2 9F.
        if (c == 0xC2 && i + 1 < name.size()) {
            const auto next = static_cast<unsigned char>(name[i + 1]);
            if (next >= 0x80 && next <= 0x9F)
                return false;
        }
    }
    return true;
}

} // namespace wlq
