/*
 * Tests the Windows-1252 codec, the UTF-8 check, the UTF-7 decoder and the Windows colour
 * conversion of namespace wlq. Most tests run a table of cases through a pair of functions in both
 * directions, so one case checks decoding and encoding, or colorFromWin and winFromColor,
 * together. Failure messages carry the input as hex, so a failing byte sequence can be read from
 * the log.
 */
#include "shared/textcodec.h"
#include "shared/wincolor.h"

#include <gtest/gtest.h>

namespace {

TEST(Windows1252, DecodesTheGermanAndTheSpecialBytes)
{
    // Each case is checked in both directions, so a case only fits here if its bytes and its text
    // map to each other one-to-one.
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {QByteArray("\xE4\xF6\xFC\xC4\xD6\xDC\xDF", 7), QStringLiteral("äöüÄÖÜß")},
        {QByteArray("\x80", 1), QStringLiteral("€")},
        {QByteArray("\x84\x93\x96\x97", 4), QStringLiteral("„“–—")},
        {QByteArray("\x8A\x9A\x9F", 3), QStringLiteral("ŠšŸ")},
        {QByteArray("\xA7\xB2", 2), QStringLiteral("§²")},
        {QByteArray("Abc 123", 7), QStringLiteral("Abc 123")},
    };
    for (const Case& c : cases) {
        // The raw bytes are not printable, so their hex dump goes into the failure message.
        EXPECT_EQ(wlq::decodeWindows1252(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(wlq::encodeWindows1252(c.text), c.bytes) << c.bytes.toHex().constData();
    }
}

TEST(Windows1252, EveryByteSurvivesTheRoundTrip)
{
    // All 256 byte values in ascending order, so a character's index in the decoded text equals
    // its byte value; the checks at 0x81 and 0x9D rely on this.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = wlq::decodeWindows1252(all);
    // ASSERT rather than EXPECT: with any other length the indexed checks below would read the
    // wrong characters.
    ASSERT_EQ(text.size(), 256);
    // Getting the same 256 bytes back shows that decoding loses nothing for any byte, the
    // undefined ones included.
    EXPECT_EQ(wlq::encodeWindows1252(text), all);
    // The undefined bytes stay C1 control characters, as Windows reads them.
    EXPECT_EQ(text[0x81].unicode(), 0x81);
    EXPECT_EQ(text[0x9D].unicode(), 0x9D);
}

TEST(Windows1252, UnencodableCharactersAreReplaced)
{
    // Characters outside the code page become the default '?'. The emoji takes two UTF-16 units
    // yet yields one '?', so replacement works per code point.
    EXPECT_EQ(wlq::encodeWindows1252(u"a\u0142b\U0001F600c"), QByteArray("a?b?c"));
    // The optional second argument takes the place of the default replacement character.
    EXPECT_EQ(wlq::encodeWindows1252(u"\u0142", '_'), QByteArray("_"));
    EXPECT_TRUE(wlq::isWindows1252Encodable(u"Grüße € — „x“"));
    EXPECT_FALSE(wlq::isWindows1252Encodable(u"Łódź"));
}

TEST(Utf8Check, TellsValidMultiByteFromAnsi)
{
    // valid is the expected return value; multi is the flag the function writes through its
    // pointer.
    struct Case { QByteArray bytes; bool valid; bool multi; };
    const Case cases[] = {
        {"plain ascii", true, false},
        {"Gr\xC3\xBC\xC3\x9F" "e", true, true},        // Grüße in UTF-8
        {"Gr\xFC\xDF" "e", false, false},              // Grüße in Windows-1252
        {"\xE2\x82\xAC", true, true},                  // €
        {"\xF0\x9F\x98\x80", true, true},              // emoji
        {"\xC0\xAF", false, false},                    // overlong
        {"\xED\xA0\x80", false, false},                // surrogate
        {"\xE2\x82", false, false},                    // cut short
        {"\xF4\x90\x80\x80", false, false},            // above U+10FFFF
    };
    for (const Case& c : cases) {
        // Initialised, so the comparison below is defined even if the function leaves the flag
        // unchanged.
        bool multi = false;
        EXPECT_EQ(wlq::isValidUtf8(c.bytes, &multi), c.valid) << c.bytes.toHex().constData();
        // The flag is only compared for valid input; these cases set no expectation for it on
        // invalid bytes.
        if (c.valid) {
            EXPECT_EQ(multi, c.multi) << c.bytes.toHex().constData();
        }
    }
}

TEST(Utf7, DecodesDirectAndBase64Runs)
{
    // '+' opens a base64 run of UTF-16 units and '-' closes it, while '+-' is a literal plus. A
    // run also ends at any character outside the base64 alphabet, as the '.' shows. A surrogate
    // pair inside a run decodes to one code point.
    struct Case { QByteArray bytes; QString text; };
    const Case cases[] = {
        {"Hi Mom -+Jjo--!", QStringLiteral("Hi Mom -\u263A-!")},
        {"A+ImIDkQ.", QStringLiteral("A\u2262\u0391.")},
        {"+AOQ-rger", QStringLiteral("ärger")},
        {"1 +- 1", QStringLiteral("1 + 1")},
        {"+2D3eAA-", QString::fromUcs4(U"\U0001F600")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wlq::decodeUtf7(c.bytes), c.text) << c.bytes.constData();
}

TEST(WinColor, LowByteIsRed)
{
    // win holds red in its low byte, green in the next and blue in the third: 0x00ABFEFA gives red
    // 0xFA, green 0xFE, blue 0xAB.
    struct Case { quint32 win; QColor color; };
    const Case cases[] = {
        {0x000000FF, QColor(255, 0, 0)},
        {0x0000FF00, QColor(0, 255, 0)},
        {0x00FF0000, QColor(0, 0, 255)},
        {0x00FAFAFA, QColor(0xFA, 0xFA, 0xFA)},
        {0x00ABFEFA, QColor(0xFA, 0xFE, 0xAB)},
        {0x00E6EAFF, QColor(0xFF, 0xEA, 0xE6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wlq::colorFromWin(c.win), c.color) << std::hex << c.win;
        EXPECT_EQ(wlq::winFromColor(c.color), c.win) << std::hex << c.win;
    }
    // The high byte carries no colour and is not written back.
    EXPECT_EQ(wlq::winFromColor(wlq::colorFromWin(0x1F0000FF)), 0x000000FFu);
    // Colours of other kinds convert through RGB.
    EXPECT_EQ(wlq::winFromColor(QColor::fromHsv(0, 255, 255)), 0x000000FFu);
}

} // namespace
