// Value conversions, dates, decimals and Jet text decoding.
#include "jet/csvexport.h"
#include "jet/error.h"
#include "jet/text.h"
#include "jet/value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using jet::Value;

TEST(Values, ConversionsAsTheGradeFileExpects)
{
    jet::Decimal d;
    d.negative = true;
    d.magnitude = 12345;
    d.scale = 4;
    struct Case {
        Value v;
        std::string text;
        std::int64_t integer;
        bool boolean;
    } cases[] = {
        {Value(), "", 0, false},
        {Value::boolean(true), "True", 1, true},
        {Value::integer(-7), "-7", -7, true},
        {Value::real(2.5), "2.5", 2, true},   // rounds half to even like Jet
        {Value::real(3.5), "3.5", 4, true},
        {Value::decimal(d), "-1.2345", -1, true},
        {Value::text(" 42 "), " 42 ", 42, true},
        {Value::text("0"), "0", 0, false},
        {Value::text("True"), "True", -1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.toText(), c.text);
        if (c.v.type() == jet::ValueType::Text && c.text == "True") {
            EXPECT_THROW(c.v.toInteger(), jet::JetError);
        } else {
            EXPECT_EQ(c.v.toInteger(), c.integer) << c.text;
        }
        EXPECT_EQ(c.v.toBoolean(), c.boolean) << c.text;
    }
    EXPECT_THROW(Value::text("zwölf").toInteger(), jet::JetError);
    EXPECT_THROW(Value::text("vielleicht").toBoolean(), jet::JetError);
    EXPECT_EQ(Value::text("3,25").toDouble(), 3.25);
}

TEST(Values, DatesBothWaysIncludingBefore1899)
{
    struct Case {
        double jet;
        jet::DateTime dt;
    } cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0, 0}},
        {1.5, {1899, 12, 31, 12, 0, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0, 0}},
        {27293.0, {1974, 9, 21, 0, 0, 0, 0}},
        {45658.75, {2025, 1, 1, 18, 0, 0, 0}},
        {36526.0 + 1.0 / 86400, {2000, 1, 1, 0, 0, 1, 0}},
        {-36522.0, {1800, 1, 1, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jet::dateTimeFromJet(c.jet), c.dt) << c.jet;
        EXPECT_NEAR(jet::dateTimeToJet(c.dt), c.jet, 1e-9) << c.jet;
    }
    jet::DateTime dt;
    EXPECT_TRUE(jet::parseDateTime("24.12.2025 18:30", dt));
    EXPECT_EQ(dt, (jet::DateTime{2025, 12, 24, 18, 30, 0, 0}));
    for (const char* bad : {"31.02.2025", "2025-13-01", "gestern", "2025-01-01x", ""})
        EXPECT_FALSE(jet::parseDateTime(bad, dt)) << bad;
    EXPECT_EQ(Value().toDateTime(), (jet::DateTime{1899, 12, 30, 0, 0, 0, 0}));
}

TEST(Values, JetTextPlainAndCompressed)
{
    struct Case {
        std::vector<std::uint8_t> stored;
        std::string text;
    } cases[] = {
        {{'A', 0, 0xFC, 0}, "A\xC3\xBC"},                           // UCS-2 "Aü"
        {{0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},                        // compressed
        {{0xFF, 0xFE, 'G', 0, 0xAC, 0x20, 0, '!'}, "G\xE2\x82\xAC!"}, // switch to UCS-2 for € and back
        {{0xFF, 0xFE, 0, 0x41}, ""},                                  // dangling half character
        {{0x3D, 0xD8, 0x00, 0xDE}, "\xF0\x9F\x98\x80"},              // surrogate pair
        {{0x00, 0xD8}, "\xEF\xBF\xBD"},                              // lone surrogate
        {{0xFF, 0xFE, 'M', 0xFC, 'l', 'l'}, "M\xC3\xBCll"},             // compressed Latin-1
        {{0xFF, 0xFE, 0, 0x3D, 0xD8, 0, 0, 0x01, 0xDE}, "\xF0\x9F\x98\x81"}, // pair across two switches
        {{0xFF, 0xFE, 0, 0x3D, 0xD8, 0, 'x'}, "\xEF\xBF\xBDx"},        // high surrogate, then a byte character
        {{0x00, 0xDE, 'a', 0, 'b'}, "\xEF\xBF\xBD" "a"},               // lone low surrogate, odd byte dropped
        {{0x3D, 0xD8}, "\xEF\xBF\xBD"},                              // high half at the end
        {{0x00, 0xDE, 0x3D, 0xD8, 0x00, 0xDE}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"}, // low half first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jet::decodeText(c.stored), c.text);
        EXPECT_EQ(jet::decodeText(c.stored), jet::utf16ToUtf8(jet::decodeTextUnits(c.stored)));
    }
    // The direct decoding agrees with the one through UCS-2 units on arbitrary bytes: short
    // runs of a small alphabet so that switches, surrogate halves and odd ends all occur.
    std::uint32_t seed = 12345;
    const std::uint8_t alphabet[] = {0, 'a', 0xE4, 0xD8, 0xDC, 0x3D, 0xFF, 0xFE, 0x20, 0xAC};
    for (int n = 0; n < 3000; ++n) {
        std::vector<std::uint8_t> b;
        const bool compressed = n % 2 == 0;
        if (compressed)
            b = {0xFF, 0xFE};
        seed = seed * 1103515245u + 12345u;
        const int len = int(seed >> 16) % 12;
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            b.push_back(alphabet[(seed >> 16) % std::size(alphabet)]);
        }
        ASSERT_EQ(jet::decodeText(b), jet::utf16ToUtf8(jet::decodeTextUnits(b))) << n;
    }
    EXPECT_TRUE(jet::equalsNoCase("ÄRGER", "ärger"));
    EXPECT_FALSE(jet::equalsNoCase("Ärger", "Arger"));
}

// Text is decoded straight to UTF-8; it must read exactly as its UTF-16 code units converted
// (the form the index keys and the writer use): seeded random stored bytes, both forms, with
// switches, surrogates and odd lengths.
TEST(Values, JetTextDecodesAsItsCodeUnits)
{
    std::mt19937 rng(16);
    const std::uint8_t pick[] = {0, 'a', 'Z', ' ', '"', 0x7F, 0x80, 0xFC, 0xFF, 0xFE, 0xD8, 0xDB, 0xDC, 0xDF, 0x20, 0x3D};
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> stored;
        if (round % 2)
            stored = {0xFF, 0xFE};
        const std::size_t n = rng() % 24;
        for (std::size_t i = 0; i < n; ++i)
            stored.push_back(rng() % 3 ? pick[rng() % std::size(pick)] : std::uint8_t(rng()));
        jet::Bytes b(stored.data(), stored.size());
        ASSERT_EQ(jet::decodeText(b), jet::utf16ToUtf8(jet::decodeTextUnits(b))) << "round " << round;
    }
}

TEST(Values, ExportNumberForms)
{
    struct Case {
        double v;
        bool single;
        const char* text;
    } cases[] = {
        // mdb-export's form (8 or 16 significant digits) where it reads back exactly ...
        {444.555, false, "444.555"}, {0, false, "0"}, {-2.5, false, "-2.5"}, {0.1f, true, "0.1"},
        {1234567.0f, true, "1234567"}, {100, false, "100"}, {1e-5, false, "1e-05"}, {2.5e10, false, "25000000000"},
        {double(1.0f / 3), true, "0.33333334"}, {double(1e20f), true, "1e+20"}, {0.1, false, "0.1"},
        {1.0 / 3, false, "0.3333333333333333"},
        // ... and 9 or 17 digits where it would lose the last bit.
        {0.1 + 0.2, false, "0.30000000000000004"}, {std::nextafter(1.0 / 3, 1.0), false, "0.33333333333333337"},
        {double(16777215.0f), true, "16777215"}, {double(0.3f), true, "0.30000001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jet::formatExportFloat(c.v, c.single), c.text) << c.v;
}

// Every exported Single and Double reads back as the stored value.
TEST(Values, ExportedNumbersReadBackExactly)
{
    std::mt19937_64 rng(20260101);
    for (int i = 0; i < 200000; ++i) {
        std::uint64_t bits = rng();
        double d;
        std::memcpy(&d, &bits, 8);
        float f;
        std::uint32_t fbits = std::uint32_t(bits >> 11);
        std::memcpy(&f, &fbits, 4);
        if (std::isfinite(d)) {
            std::string s = jet::formatExportFloat(d, false);
            ASSERT_EQ(std::strtod(s.c_str(), nullptr), d) << s;
        }
        if (std::isfinite(f)) {
            std::string s = jet::formatExportFloat(f, true);
            ASSERT_EQ(std::strtof(s.c_str(), nullptr), f) << s;
        }
    }
}
