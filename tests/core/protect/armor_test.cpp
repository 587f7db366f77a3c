// The armour decoder, checked against the OpenPGP library's own: whatever the decoder takes,
// the library must read to the same bytes.
#include "core/protect/armor.h"
#include "core/protect/cryptutils.h"

#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <optional>

using namespace wlq;

namespace {

// The generator is seeded, so each size gives the same bytes on every run.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

// The checksum by its definition, one bit at a time.
quint32 crc24Bitwise(const QByteArray& data, quint32 crc)
{
    // Each byte is XORed into bits 16 to 23 and then shifted out one bit at a time. When a shift
    // carries into bit 24, the polynomial is XORed in, which clears that bit again. The result is
    // masked to 24 bits, and empty data returns the start value masked.
    for (char ch : data) {
        crc ^= quint32(quint8(ch)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

// What the library's own decoder makes of the text; nullopt when it refuses.
std::optional<QByteArray> libraryDearmor(const QByteArray& text)
{
    rnp_input_t in = nullptr;
    rnp_output_t out = nullptr;
    std::optional<QByteArray> result;
    // The memory input, the memory output and the dearmor call must all succeed. A failing step
    // leaves result empty, and both handles are destroyed in every case.
    if (rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), false)
            == RNP_SUCCESS
        && rnp_output_to_memory(&out, 0) == RNP_SUCCESS && rnp_dearmor(in, out) == RNP_SUCCESS) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        // With copy set to false the buffer stays owned by `out`, so it is copied into a
        // QByteArray before `out` is destroyed below.
        if (rnp_output_memory_get_buf(out, &buf, &len, false) == RNP_SUCCESS)
            result = QByteArray(reinterpret_cast<const char*>(buf), qsizetype(len));
    }
    rnp_input_destroy(in);
    rnp_output_destroy(out);
    return result;
}

// The radix-64 lines of `armoured` (ours) wrapped anew at `width`.
QByteArray rewrap(const QByteArray& armoured, int width)
{
    QList<QByteArray> lines = armoured.split('\n');
    QByteArray body;
    QByteArray rest;
    int i = 3;
    for (; i < lines.size() && !lines[i].startsWith('='); ++i)
        body += lines[i].trimmed();
    QByteArray text = "-----BEGIN PGP MESSAGE-----\n\n";
    for (qsizetype p = 0; p < body.size(); p += width)
        text += body.mid(p, width) + '\n';
    for (; i < lines.size(); ++i)
        text += lines[i].trimmed() + (i + 1 < lines.size() ? "\n" : "");
    return text;
}

} // namespace

TEST(CryptArmor, Crc24MatchesItsBitwiseDefinition)
{
    // Sizes around 8 and 16, plus a long one, each checked from four start values; the first is
    // the value pgp::crc24 returns for no data.
    for (int size : {0, 1, 7, 8, 9, 15, 16, 17, 100, 4099}) {
        const QByteArray data = randomBytes(size, quint32(size) + 1);
        for (quint32 start : {0xB704CEu, 0x000000u, 0xFFFFFFu, 0x123456u})
            EXPECT_EQ(pgp::crc24(data, start), crc24Bitwise(data, start)) << "size " << size << " start " << start;
    }
    // Continued in pieces as the armour writer feeds it.
    const QByteArray data = randomBytes(1000, 5);
    // The checksum of the first 13 bytes, used as the start value for the rest, must equal the
    // whole data's checksum. This shows the state carries over between pieces.
    EXPECT_EQ(pgp::crc24(data.mid(13), pgp::crc24(data.left(13))), pgp::crc24(data));
}

TEST(CryptArmor, DecoderTakesOnlyWhatTheLibraryReadsTheSame)
{
    const QByteArray data = randomBytes(1000, 7);
    const QByteArray ours = pgp::armorMessage(data);
    QByteArray lf = ours;
    lf.replace("\r\n", "\n");
    QByteArray badCrc = ours;
    // The character after "\r\n=" is the checksum's first radix-64 digit. Switching it between 'A'
    // and 'B' changes it whatever it was.
    badCrc[badCrc.indexOf("\r\n=") + 3] = badCrc[badCrc.indexOf("\r\n=") + 3] == 'A' ? 'B' : 'A';
    QByteArray noCrc = ours;
    // Removes 7 bytes starting just past the CR LF: the '=', the four checksum digits and the
    // line's own CR LF.
    noCrc.remove(noCrc.indexOf("\r\n=") + 2, 7);
    QByteArray badChar = ours;
    // Byte 100 lies in the first body line, past the 51 bytes of begin line, header and empty
    // line.
    badChar[100] = '*';
    // 998 = 3*332 + 2, so the last group is padded with one '='. The insert lands right before the
    // checksum line.
    QByteArray afterPadding = pgp::armorMessage(data.left(998)); // ends in "xxx="
    afterPadding.insert(afterPadding.indexOf("=\r\n=") + 3, "AAAA\r\n");
    QByteArray looseBits = pgp::armorMessage(QByteArray(1, '\0')); // "AA==": "AB==" leaves a bit set
    looseBits.replace("AA==", "AB==");

    struct Case {
        const char* what;
        QByteArray text;
        bool taken;
    } cases[] = {
        {"ours", ours, true},
        {"line ends LF", lf, true},
        {"gpg's header and comment", QByteArray(ours).replace("Version: WLQ-Admin", "Version: GnuPG v2\r\nComment: x y"), true},
        {"no header", QByteArray(ours).replace("Version: WLQ-Admin\r\n", ""), true},
        {"spaces at line ends", QByteArray(ours).replace("\r\n", " \t\r\n"), false},
        {"lines of 76", rewrap(ours, 76), true},
        {"groups across lines", rewrap(ours, 61), true},
        {"one byte", pgp::armorMessage(QByteArray(1, 'x')), true},
        {"two bytes", pgp::armorMessage(QByteArrayLiteral("xy")), true},
        {"empty lines after the end", ours + "\r\n\r\n", true},
        {"lines of 77", rewrap(ours, 77), false},
        {"wrong checksum", badCrc, false},
        {"no checksum", noCrc, false},
        {"character outside the alphabet", badChar, false},
        {"data after the padding", afterPadding, false},
        {"padding with bits left over", looseBits, false},
        {"unknown header", QByteArray(ours).replace("Version: WLQ-Admin", "Foo: bar"), false},
        {"header without value", QByteArray(ours).replace("Version: WLQ-Admin", "Version:"), false},
        {"no empty line after the headers", QByteArray(ours).replace("Version: WLQ-Admin\r\n\r\n", "Version: WLQ-Admin\r\n"), false},
        {"text before", "Hallo\r\n" + ours, false},
        {"text after", ours + "Hallo\r\n", false},
        {"no end line", ours.left(ours.indexOf("-----END")), false},
        {"signature block", QByteArray(ours).replace("PGP MESSAGE", "PGP SIGNATURE"), false},
        {"no data", "-----BEGIN PGP MESSAGE-----\r\n\r\n=twTO\r\n-----END PGP MESSAGE-----\r\n", false},
        {"binary", data, false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        // Starting non-empty shows that a refusal clears the output.
        QByteArray binary = "left over";
        const bool taken = pgp::dearmorMessage(c.text, binary);
        EXPECT_EQ(taken, c.taken) << c.what;
        if (!taken) {
            EXPECT_TRUE(binary.isEmpty()) << c.what;
            continue;
        }
        // Every text the decoder takes is also decoded by the library, and the two results must be
        // equal.
        const std::optional<QByteArray> library = libraryDearmor(c.text);
        ASSERT_TRUE(library.has_value()) << c.what << ": the library refuses what the decoder takes";
        EXPECT_EQ(binary, *library) << c.what;
        if (c.text == ours || c.text == lf) {
            EXPECT_EQ(binary, data) << c.what;
        }
    }
}

TEST(CryptArmor, OurArmourReadsBackForEveryLength)
{
    // Every size from 1 to 199, which covers each remainder modulo 3 and several line breaks.
    for (int size = 1; size < 200; ++size) {
        const QByteArray data = randomBytes(size, quint32(size) * 31);
        QByteArray binary;
        ASSERT_TRUE(pgp::dearmorMessage(pgp::armorMessage(data), binary)) << "size " << size;
        EXPECT_EQ(binary, data) << "size " << size;
    }
}
