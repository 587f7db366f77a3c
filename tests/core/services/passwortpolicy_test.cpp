// Password strength and policy.
#include "core/services/passwortpolicy.h"

#include <gtest/gtest.h>

namespace {

// Reference values worked out independently (entropy by hand-written counting in a separate
// script over the Windows-1252 bytes).
struct StrengthCase {
    const char16_t* password;
    double strength;
    // The bar is the expected PasswortBalkenPosition for the strength. In every row it equals 4 ×
    // round(100 × strength), held at 100. For example, 0.066887 gives 6.69, which rounds to 7 and
    // yields bar 28, while 0.330 would give 132 and is capped at 100.
    int bar;
};

// Each case checks three things: the strength matches the reference to within 1e-9, it lies in [0,
// 1], and the bar position derived from it is right. The second argument is fixed at 8.0, the same
// value the policy test below compares against.
TEST(PasswortPolicy, StrengthMatchesReferenceValues)
{
    const StrengthCase cases[] = {
        {u"", 0.0, 0},
        {u"aaaa", 0.0, 0},             // one repeated character
        {u"ab", 0.0, 0},               // two characters: every difference list has one value
        {u"\u00E4\u00F6", 0.0, 0},
        {u"abc", 0.013083886087, 4},
        {u"qwertz", 0.066887413333, 28},  // neighbouring keys
        {u"1q2w3e4r", 0.177777330848, 72},
        {u"password", 0.241257063614, 96},
        {u"Passwort1!", 0.330441773481, 100},
        {u"\u00C4pfel-Birne7", 0.429994089553, 100},  // umlaut through its Windows-1252 byte and key
        {u"x9Lm#Qa2Vt&Wz", 0.475692593351, 100},
        {u"Zensurwerker2026!\u00E4\u00F6\u00FC", 0.597723771603, 100},  // bar clamped to its range
    };
    for (const auto& c : cases) {
        const QString pw = QString::fromUtf16(c.password);
        const double s = wlq::GetPasswordStrength(pw, 8.0);
        EXPECT_NEAR(s, c.strength, 1e-9) << pw.toStdString();
        EXPECT_GE(s, 0.0);
        EXPECT_LE(s, 1.0);
        EXPECT_EQ(wlq::PasswortBalkenPosition(s), c.bar) << pw.toStdString();
    }
}

// The 200 bytes come from a fixed seed and a fixed multiply-and-add step, so every run tests the
// same input.
TEST(PasswortPolicy, StrengthNeverLeavesZeroToOne)
{
    // Long passwords over many byte values push the raw product far above 1.
    QByteArray all;
    quint32 x = 12345;
    for (int i = 0; i < 200; ++i) {
        x = x * 1103515245u + 12345u;
        // (x >> 16) % 255 lies in 0..254, and the +1 moves it to 1..255, so no byte is ever zero.
        all.append(char(1 + (x >> 16) % 255));
    }
    // Exact equality with 1.0, not EXPECT_NEAR, shows the result is clamped and not just close to
    // the top.
    EXPECT_EQ(wlq::GetPasswordStrength(all, 8.0), 1.0);
    EXPECT_EQ(wlq::PasswortBalkenPosition(1.0), 100);
    EXPECT_EQ(wlq::PasswortBalkenPosition(-0.3), 0);
    EXPECT_EQ(wlq::PasswortBalkenPosition(0.1), 40);
}

// msg is the expected text. Its failure lines are joined by "\r" in a fixed order: length, upper
// case, lower case, digits, special characters.
struct PolicyCase {
    const char16_t* password;
    int minLen, minUpper, minLower, minDigits, minSpecial;
    bool ok;
    const char16_t* msg;
};

// msg starts as "old", so a passing check must clear it to empty. strength starts at -1, so the
// last check proves it is written even when the policy fails.
TEST(PasswortPolicy, MessagesInTheirOrder)
{
    // In the "ABCDEFG1 " row only the lower-case count fails, so the trailing blank meets the
    // special-character minimum. In "Ab1!" only the length of 4 misses 5.
    const PolicyCase cases[] = {
        {u"", 8, 1, 1, 1, 1, false,
         u"Passwort unterschreitet die Mindestlänge (8 Zeichen)\r"
         u"Passwort unterschreitet die Mindestzahl für Großbuchstaben (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Kleinbuchstaben (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Ziffern (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Sonderzeichen (1)"},
        {u"", 0, 0, 0, 0, 0, true, u""},
        {u"Abcdef1!", 8, 1, 1, 1, 1, true, u""},
        {u"abcdefgh", 8, 1, 1, 1, 1, false,
         u"Passwort unterschreitet die Mindestzahl für Großbuchstaben (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Ziffern (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Sonderzeichen (1)"},
        // umlauts and sharp s are special characters, not letters
        {u"\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC\u00DF1", 8, 1, 1, 1, 0, false,
         u"Passwort unterschreitet die Mindestzahl für Großbuchstaben (1)\r"
         u"Passwort unterschreitet die Mindestzahl für Kleinbuchstaben (1)"},
        {u"ABCDEFG1 ", 8, 1, 3, 1, 1, false, u"Passwort unterschreitet die Mindestzahl für Kleinbuchstaben (3)"},
        {u"Ab1!", 5, 0, 0, 0, 0, false, u"Passwort unterschreitet die Mindestlänge (5 Zeichen)"},
    };
    for (const auto& c : cases) {
        const QString pw = QString::fromUtf16(c.password);
        QString msg = QStringLiteral("old");
        double strength = -1;
        const bool ok = wlq::CheckPasswordPolicy(pw, c.minLen, c.minUpper, c.minLower, c.minDigits, c.minSpecial,
                                                 msg, strength);
        EXPECT_EQ(ok, c.ok) << pw.toStdString();
        EXPECT_EQ(msg, QString::fromUtf16(c.msg)) << pw.toStdString();
        EXPECT_DOUBLE_EQ(strength, wlq::GetPasswordStrength(pw, 8.0)) << "strength is always set";
    }
}

} // namespace
