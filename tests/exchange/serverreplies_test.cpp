// Readers of server replies, listings, proxy answers and SSH keys: what they accept and
// what they refuse.
#include "exchange/serverreplies.h"

#include <QByteArray>

#include <cstring>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

} // namespace

namespace wlq {
// Readable failures.
void PrintTo(const RemoteTime& t, std::ostream* os)
{
    *os << t.year << '-' << t.month << '-' << t.day << ' ' << t.hour << ':' << t.minute << ':' << t.second;
}
// gtest looks up PrintTo overloads in the value's own namespace and uses them in failure messages;
// a size or time that is absent prints as '-', so an entry with no size can be told apart from one
// of size 0.
void PrintTo(const RemoteEntry& e, std::ostream* os)
{
    *os << '{' << e.name << (e.isDir ? " dir" : " file") << " size=" << (e.size ? std::to_string(*e.size) : "-")
        << " modified=";
    // The time is optional; when present, it is printed through the RemoteTime overload above so
    // both overloads print the same way.
    if (e.modified)
        PrintTo(*e.modified, os);
    else
        *os << '-';
    *os << '}';
}
} // namespace wlq

namespace {

// The cases show what the time reader accepts: a fraction after the seconds is read and dropped,
// blanks around the value are trimmed, and second 60 is kept as 59. It refuses impossible dates
// (29 February in a non-leap year, month 13, hour 24), too few digits, a bare trailing dot or
// letter, other formats and the empty string.
TEST(ServerReplies, FtpTimeValues)
{
    struct Fall {
        const char* text;
        // std::nullopt marks an input that must be refused.
        std::optional<RemoteTime> erwartet;
    };
    const Fall faelle[] = {
        {"20251103142733", RemoteTime{2025, 11, 3, 14, 27, 33}},
        {"20240229235959.123", RemoteTime{2024, 2, 29, 23, 59, 59}},
        {" 19700101000000 ", RemoteTime{1970, 1, 1, 0, 0, 0}},
        {"20161231235960", RemoteTime{2016, 12, 31, 23, 59, 59}}, // leap second
        {"20230229120000", std::nullopt},                        // no 29 February
        {"20251301120000", std::nullopt},
        {"20251103246000", std::nullopt},
        {"2025110314273", std::nullopt},
        {"20251103142733.", std::nullopt},
        {"20251103142733x", std::nullopt},
        {"2025-11-03 14:27", std::nullopt},
        {"", std::nullopt},
    };
    // Each case's text is streamed into the failure, so a failed case names its input.
    for (const Fall& f : faelle)
        EXPECT_EQ(ParseFtpTimeVal(f.text), f.erwartet) << f.text;
    // Only code 213 followed by a blank is read, and a trailing CRLF is tolerated; code 550 and
    // the continuation form "213-" give nothing.
    EXPECT_EQ(ParseMdtmReply("213 20251103142733\r\n"), (RemoteTime{2025, 11, 3, 14, 27, 33}));
    EXPECT_EQ(ParseMdtmReply("550 20251103142733"), std::nullopt);
    EXPECT_EQ(ParseMdtmReply("213-20251103142733"), std::nullopt);
}

// A reply code is exactly three digits, followed by a blank, a dash or the end of the line. A
// leading blank, a fourth digit or a leading 0 is refused. A line is final only when the code is
// followed by a blank.
TEST(ServerReplies, ReplyLinesAndPwd)
{
    EXPECT_EQ(FtpReplyCode("230 Login successful."), 230);
    EXPECT_EQ(FtpReplyCode("211-Features:"), 211);
    EXPECT_EQ(FtpReplyCode("226"), 226);
    EXPECT_EQ(FtpReplyCode(" MLST type*;"), std::nullopt);
    EXPECT_EQ(FtpReplyCode("2300 x"), std::nullopt);
    EXPECT_EQ(FtpReplyCode("099 x"), std::nullopt);
    EXPECT_TRUE(IsFinalReplyLine("211 End"));
    EXPECT_FALSE(IsFinalReplyLine("211-Features:"));
    EXPECT_FALSE(IsFinalReplyLine(" UTF8"));

    struct Fall {
        const char* zeile;
        std::optional<std::string> ordner;
    };
    // The folder is the text between the opening quote and its closing quote, and a doubled quote
    // inside stands for one quote. Leaving out the closing quote, having no quote, or using a code
    // other than 257 gives nothing.
    const Fall faelle[] = {
        {"257 \"/\" is the current directory.", "/"},
        {"257 \"/Noten \"\"neu\"\"\" ist aktuell", "/Noten \"neu\""},
        {"257 \"/a b/c\"", "/a b/c"},
        {"257 \"/offen", std::nullopt},
        {"257 kein Ordner", std::nullopt},
        {"250 \"/x\"", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ParsePwdReply(f.zeile), f.ordner) << f.zeile;
}

// Each feature line starts with a blank, and only its first word counts, upper-cased ("MLST
// type*;..." gives MLST, "REST STREAM" gives REST). The lines with reply codes are not features,
// and a refused FEAT gives an empty set.
TEST(ServerReplies, FeatListsFeaturesInUpperCase)
{
    const std::set<std::string> f = ParseFeatReply(
        {"211-Features:", " EPRT", " MDTM", " mfmt", " MLST type*;perm*;size*;modify*;", " REST STREAM", " UTF8", "211 End"});
    EXPECT_EQ(f, (std::set<std::string>{"EPRT", "MDTM", "MFMT", "MLST", "REST", "UTF8"}));
    EXPECT_TRUE(ParseFeatReply({"500 FEAT not understood"}).empty());
}

// The facts end at the first "; ", and the name is everything after that one blank, so further
// blanks stay part of the name and a trailing CR is dropped. Fact names are read in any case. A
// symlink counts as a file. An unreadable modify value leaves the time empty. The current and
// parent entries, device entries, a line without a type and a line without a name give nothing.
TEST(ServerReplies, MlsdLines)
{
    struct Fall {
        const char* zeile;
        std::optional<RemoteEntry> eintrag;
    };
    const Fall faelle[] = {
        {"modify=20251103142733;perm=radfwMT;size=1234;type=file;unique=fe00g; Noten Ä.wlq\r",
         RemoteEntry{"Noten Ä.wlq", false, 1234, RemoteTime{2025, 11, 3, 14, 27, 33}}},
        {"Type=Dir;Modify=20240101000000; upload", RemoteEntry{"upload", true, std::nullopt, RemoteTime{2024, 1, 1, 0, 0, 0}}},
        {"type=file;size=0;  zwei Blanks", RemoteEntry{" zwei Blanks", false, 0, std::nullopt}},
        {"type=OS.unix=symlink;size=3; verweis", RemoteEntry{"verweis", false, 3, std::nullopt}},
        {"type=file;modify=20251399000000; schlechte Zeit", RemoteEntry{"schlechte Zeit", false, std::nullopt, std::nullopt}},
        {"type=cdir;modify=20240101000000; .", std::nullopt},
        {"type=pdir; ..", std::nullopt},
        {"type=OS.unix=chr-1/3; null", std::nullopt},
        {"size=12; ohne Typ", std::nullopt},
        {"type=file;", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ParseMlsdLine(f.zeile), f.eintrag) << f.zeile;
}

// Both Unix and DOS listings are read. In these cases the time is never filled. A link's name is
// cut at " -> ", and "." is skipped. A "total" line, a size that is not a number, or a line that
// ends before the name is refused.
TEST(ServerReplies, ListLines)
{
    struct Fall {
        const char* zeile;
        std::optional<RemoteEntry> eintrag;
    };
    const Fall faelle[] = {
        {"-rw-r--r--    1 1001     1001        30000 Dec 12 22:18 big file.bin",
         RemoteEntry{"big file.bin", false, 30000, std::nullopt}},
        {"drwxr-xr-x    2 0        0            4096 Jan 01  2024 upload", RemoteEntry{"upload", true, 4096, std::nullopt}},
        {"lrwxrwxrwx 1 u g 7 Mar 3 10:00 link -> ziel", RemoteEntry{"link", false, 7, std::nullopt}},
        // A name's own leading blanks stay: the name starts one blank after the time or year.
        {"-rw-r--r--    1 1001     1001          12 Dec 12 22:18  mue_2025_1_lead.rzt",
         RemoteEntry{" mue_2025_1_lead.rzt", false, 12, std::nullopt}},
        {"-rw-r--r--    1 1001     1001          12 Jan 01  2024   zwei.rzt", RemoteEntry{"  zwei.rzt", false, 12, std::nullopt}},
        {"12-12-26  10:18PM       <DIR>          Sicherung", RemoteEntry{"Sicherung", true, std::nullopt, std::nullopt}},
        {"12-12-26  10:18PM                 1234 a b.wlq", RemoteEntry{"a b.wlq", false, 1234, std::nullopt}},
        {"drwxr-xr-x 2 0 0 4096 Jan 01 2024 .", std::nullopt},
        {"total 72", std::nullopt},
        {"-rw-r--r-- 1 u g x Dec 12 22:18 keine Zahl", std::nullopt},
        {"-rw-r--r-- 1 u g 12 Dec 12", std::nullopt},
        {"", std::nullopt},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(ParseListLine(f.zeile), f.eintrag) << f.zeile;
}

// A header is a 4-byte big-endian length, then a type byte and a 4-byte id, and rest is the length
// less those 5 bytes. For example, 0x1c = 28 gives 23. A length of 0x00040000 = 262144 gives
// 256*1024-5; one byte more is refused, as is a length of 4 or a header of 8 bytes.
TEST(ServerReplies, SftpReplyHeadersAndStatus)
{
    struct Fall {
        QByteArray bytes;
        // Where rest is empty, the header must be refused, and typ and id are not checked.
        std::optional<std::uint32_t> rest; // length of what follows the id
        std::uint8_t typ = 0;
        std::uint32_t id = 0;
    };
    const Fall faelle[] = {
        {QByteArray("\0\0\0\x1c\x65\0\0\0\x07", 9), 23, 101, 7},
        {QByteArray("\0\0\0\x05\x67\x12\x34\x56\x78", 9), 0, 103, 0x12345678},
        {QByteArray("\0\x04\0\0\x65\0\0\0\x01", 9), 256 * 1024 - 5, 101, 1},
        {QByteArray("\0\x04\0\x01\x65\0\0\0\x01", 9), std::nullopt}, // longer than a packet may be
        {QByteArray("\0\0\0\x04\x65\0\0\0\x01", 9), std::nullopt},   // too short for type and id
        {QByteArray("\0\0\0\x1c\x65\0\0", 8), std::nullopt},           // header cut off
    };
    for (const Fall& f : faelle) {
        const auto k = ParseSftpKopf(reinterpret_cast<const std::uint8_t*>(f.bytes.constData()), std::size_t(f.bytes.size()));
        // ASSERT ends the test on a mismatch, so *f.rest below is only read when the test expects
        // a value.
        ASSERT_EQ(k.has_value(), f.rest.has_value()) << f.bytes.toHex().toStdString();
        if (k) {
            EXPECT_EQ(k->rest, *f.rest);
            EXPECT_EQ(k->typ, f.typ);
            EXPECT_EQ(k->id, f.id);
        }
    }
    // The first four bytes hold the big-endian code 4. Three bytes are too short, and type 103 is
    // not read as a status at all.
    const std::uint8_t status[] = {0, 0, 0, 4, 0, 0, 0, 0};
    EXPECT_EQ(ParseSftpStatus(101, status, 8), 4u);
    EXPECT_EQ(ParseSftpStatus(101, status, 3), std::nullopt);
    EXPECT_EQ(ParseSftpStatus(103, status, 8), std::nullopt);
}

TEST(ServerReplies, HttpConnectAnswers)
{
    // The offset lies just past the blank line, so what follows (here the SSH banner) is left for
    // the next reader. "HTTP/1.1 200 Connection established" has 35 characters, and the CRLF pair
    // makes 39. Bare LFs also count, giving 15+2=17. Headers without a blank line give nothing.
    EXPECT_EQ(HttpHeaderEnd("HTTP/1.1 200 Connection established\r\n\r\nSSH-2.0-x"), std::size_t(39));
    EXPECT_EQ(HttpHeaderEnd("HTTP/1.0 200 OK\n\nSSH"), std::size_t(17));
    EXPECT_EQ(HttpHeaderEnd("HTTP/1.1 200 OK\r\nServer: x\r\n"), std::nullopt);
    EXPECT_EQ(ParseHttpStatusLine("HTTP/1.1 200 Connection established\r\n"), 200);
    EXPECT_EQ(ParseHttpStatusLine("HTTP/1.0 407 Proxy Authentication Required\r\n"), 407);
    // Only HTTP/1.0 and HTTP/1.1 with a three-digit code are accepted.
    EXPECT_EQ(ParseHttpStatusLine("HTTP/1.1 2000 x"), std::nullopt);
    EXPECT_EQ(ParseHttpStatusLine("HTTP/2 200 x\r\n"), std::nullopt);
    EXPECT_EQ(ParseHttpStatusLine("SSH-2.0-OpenSSH"), std::nullopt);
}

// Builds an SSH wire string: a 4-byte big-endian length, followed by the bytes themselves.
std::vector<std::uint8_t> sshString(const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> out = {std::uint8_t(data.size() >> 24), std::uint8_t(data.size() >> 16),
                                     std::uint8_t(data.size() >> 8), std::uint8_t(data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Builds a public-key blob as three wire strings: the type name, the exponent 0x010001 = 65537 and
// the modulus.
std::vector<std::uint8_t> rsaBlob(const char* type, const std::vector<std::uint8_t>& n)
{
    std::vector<std::uint8_t> blob = sshString(std::vector<std::uint8_t>(type, type + std::strlen(type)));
    const auto e = sshString({0x01, 0x00, 0x01});
    blob.insert(blob.end(), e.begin(), e.end());
    const auto nn = sshString(n);
    blob.insert(blob.end(), nn.begin(), nn.end());
    return blob;
}

TEST(ServerReplies, RsaKeySizeFromTheBlob)
{
    // The 385 bytes are one sign byte plus 384 value bytes. With the top bit set that is 384*8 =
    // 3072 bits; a top byte of 1 gives 383*8+1 = 3065.
    std::vector<std::uint8_t> n(385, 0xAB);
    n[0] = 0x00; // mpint sign byte
    n[1] = 0xC3; // 384 bytes with the top bit set: 3072 bits
    auto blob = rsaBlob("ssh-rsa", n);
    EXPECT_EQ(SshRsaModulusBits(blob.data(), blob.size()), 3072);
    n[1] = 0x01; // top byte 1: 3065 bits
    blob = rsaBlob("ssh-rsa", n);
    EXPECT_EQ(SshRsaModulusBits(blob.data(), blob.size()), 3065);
    // A type other than ssh-rsa is refused, even though the layout is the same.
    blob = rsaBlob("ssh-ed25519", n);
    EXPECT_EQ(SshRsaModulusBits(blob.data(), blob.size()), std::nullopt);
    blob = rsaBlob("ssh-rsa", n);
    blob.resize(blob.size() - 1); // modulus cut short
    EXPECT_EQ(SshRsaModulusBits(blob.data(), blob.size()), std::nullopt);
    EXPECT_EQ(SshRsaModulusBits(nullptr, 0), std::nullopt);
}

TEST(ServerReplies, SafeRemoteNames)
{
    // Non-ASCII letters, blanks, a leading dot and characters such as #, ; and % are accepted.
    for (const char* gut : {"MÜL_2025_1.wlq", "prot.dat", "a b", "x.ba1", ".versteckt", "Noten#1;%.wlq"})
        EXPECT_TRUE(IsSafeRemoteName(gut)) << gut;
    // Refused: empty names, "." and "..", either slash, any "..", tab, CR, LF, DEL, and the C1
    // control U+0085 in its UTF-8 form.
    for (const char* schlecht : {"", ".", "..", "../x", "a/b", "a\\b", "a..b", "a\tb", "a\rb", "a\nb", "\x7f", "x\xc2\x85y"})
        EXPECT_FALSE(IsSafeRemoteName(schlecht)) << schlecht;
}

} // namespace
