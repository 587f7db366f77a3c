/*
 * Scores a password from 0 to 1 and checks it against minimum counts per character class.
 * GetPasswordStrength turns the text into Windows-1252 bytes, then combines three ByteEntropy
 * results: of the bytes, of the differences between neighbouring bytes, and of the differences
 * between neighbouring key positions. CheckPasswordPolicy counts the classes, collects one German
 * line per broken minimum and always computes the strength with base 8. PasswortBalkenPosition
 * maps that strength to the bar.
 */
#include "core/services/passwortpolicy.h"

#include "shared/textcodec.h"
#include "shared/textutils.h"

#include <QList>

#include <array>
#include <algorithm>
#include <cmath>

namespace wlq {

namespace {

// The keys of a German keyboard row by row, unshifted then shifted. A character's key
// position is its 1-based index here (first occurrence, case-sensitive).
const QString& keyboardString()
{
    static const QString s = QStringLiteral("^1234567890\u00DF\u00B4" "qwertzuiop\u00FC+" "asdfghjkl\u00F6\u00E4#"
                                            "<yxcvbnm,.-" "\u00B0!\"\u00A7$%&/()=?`" "QWERTZUIOP\u00DC*"
                                            "ASDFGHJKL\u00D6\u00C4'" ">YXCVBNM;:_");
    return s;
}

// Yields one value fewer than the input, so it is empty for zero or one value.
QList<int> neighbourDifferences(const QList<int>& v)
{
    QList<int> d;
    for (qsizetype i = 1; i < v.size(); ++i)
        d.append(std::abs(v[i - 1] - v[i]));
    return d;
}

} // namespace

double ByteEntropy(const QList<int>& values)
{
    const qsizetype m = values.size();
    if (m <= 0)
        return 0.0;
    std::array<int, 512> counts{};
    for (int v : values)
        ++counts[size_t(v) & 511u];
    double e = 0.0;
    for (int c : counts) {
        if (c > 0) {
            const double p = double(c) / double(m);
            e -= p * std::log2(p);
        }
    }
    return e;
}

double GetPasswordStrength(const QByteArray& password, double base)
{
    const qsizetype n = password.size();
    QList<int> bytes;
    bytes.reserve(n);
    for (char c : password)
        bytes.append(int(uchar(c)));
    double h = ByteEntropy(bytes);
    // Zero for an empty password or one whose bytes are all equal ("aaaa").
    if (h == 0.0)
        return 0.0;
    // Scales by length: with base 8 and 8 distinct bytes, 3 bits x ln 8 / ln 8 = 3.
    h = h * std::log(double(n)) / std::log(base);

    const double hd = ByteEntropy(neighbourDifferences(bytes));

    QList<int> keys;
    keys.reserve(n);
    const QString decoded = decodeWindows1252(password);
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype pos = keyboardString().indexOf(decoded.at(i));
        // A character not in the keyboard string, such as a blank, uses its byte value in place of
        // a key position.
        keys.append(pos >= 0 ? int(pos) + 1 : bytes[i]);
    }
    const double hk = ByteEntropy(neighbourDifferences(keys));

    // Two characters give one difference each, with entropy 0, so d and the result are 0. Every
    // password of up to two characters therefore scores 0.
    double d = hk + hd;
    if (d != 0.0)
        d /= 64.0;
    double s = h * d;
    if (s < 0.0)
        s = -s;
    if (s > 1.0)
        s = 1.0;
    return s;
}

double GetPasswordStrength(const QString& password, double base)
{
    return GetPasswordStrength(encodeWindows1252(password), base);
}

bool CheckPasswordPolicy(const QString& password, int minLen, int minUpper, int minLower, int minDigits,
                         int minSpecial, QString& msg, double& strength)
{
    msg.clear();
    int upper = 0, lower = 0, digits = 0, special = 0;
    // Counts by UTF-16 unit. Only ASCII letters and digits count as such; everything else,
    // including each half of a surrogate pair, adds to special.
    for (QChar c : password) {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            ++digits;
        else if (u >= u'A' && u <= u'Z')
            ++upper;
        else if (u >= u'a' && u <= u'z')
            ++lower;
        else
            ++special;
    }
    const QString cr = QStringLiteral("\r");
    auto add = [&](const QString& line) { msg = AppendWithSeparator(msg, line, cr, true, false); };
    // Example: "Abc1" under the standard policy breaks the length and special rules, giving two
    // lines joined by "\r".
    if (minLen > 0 && password.size() < minLen)
        add(QStringLiteral("Passwort unterschreitet die Mindestlänge (%1 Zeichen)").arg(minLen));
    if (minUpper > 0 && upper < minUpper)
        add(QStringLiteral("Passwort unterschreitet die Mindestzahl für Großbuchstaben (%1)").arg(minUpper));
    if (minLower > 0 && lower < minLower)
        add(QStringLiteral("Passwort unterschreitet die Mindestzahl für Kleinbuchstaben (%1)").arg(minLower));
    if (minDigits > 0 && digits < minDigits)
        add(QStringLiteral("Passwort unterschreitet die Mindestzahl für Ziffern (%1)").arg(minDigits));
    if (minSpecial > 0 && special < minSpecial)
        add(QStringLiteral("Passwort unterschreitet die Mindestzahl für Sonderzeichen (%1)").arg(minSpecial));
    // Computed after the checks, whatever their outcome.
    strength = GetPasswordStrength(password, 8.0);
    return msg.isEmpty();
}

bool CheckStandardPasswordPolicy(const QString& password, QString& msg, double& strength)
{
    return CheckPasswordPolicy(password, 8, 1, 1, 1, 1, msg, strength);
}

int PasswortBalkenPosition(double strength)
{
    // Halves round to even, as the bar always did.
    const long long pos = 4LL * (long long)std::nearbyint(100.0 * strength);
    // Strength 0.1 gives 4 x 10 = 40. Any strength of 0.25 or more fills the bar at 100.
    return int(std::clamp<long long>(pos, 0, 100));
}

} // namespace wlq
