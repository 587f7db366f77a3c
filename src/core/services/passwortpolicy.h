#pragma once
// Judging a password the user types: a strength estimate from 0 to 1 and a policy check of
// minimum counts per character class with German messages.
#include <QByteArray>
#include <QString>

namespace wlq {

// Estimate of a password's quality from 0 to 1: entropy of its bytes (bits per byte, scaled
// by ln(length)/ln(base)) times the entropy of the neighbour differences plus the entropy of
// the key distances on a German keyboard, divided by 64. The bytes are Windows-1252.
double GetPasswordStrength(const QByteArray& password, double base);
// The same for typed text (converted to Windows-1252; unrepresentable characters become '?').
double GetPasswordStrength(const QString& password, double base = 8.0);

// Shannon entropy of a byte sequence in bits per value; 0 for an empty sequence.
double ByteEntropy(const QList<int>& values);

// Tests the password against the minimums (0 or less switches a rule off). Msg receives one
// line per broken rule (joined with a carriage return) in the order length, upper case,
// lower case, digits, special characters. Strength is always set. True when no rule broke.
// Classes: "A"-"Z", "a"-"z", "0"-"9"; every other character (umlauts, "ß", blanks) is special.
bool CheckPasswordPolicy(const QString& password, int minLen, int minUpper, int minLower, int minDigits,
                         int minSpecial, QString& msg, double& strength);

// The policy of the sign-on and key dialogs: 8 characters, one of each class.
bool CheckStandardPasswordPolicy(const QString& password, QString& msg, double& strength);

// Position of the strength bar (range 0..100) while the user types: 4 x round(100 x strength),
// kept inside the bar's range.
int PasswortBalkenPosition(double strength);

} // namespace wlq
