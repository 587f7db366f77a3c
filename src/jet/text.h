// Text in Jet 4.0 files: UCS-2 little-endian, or the "compressed" form that starts with
// FF FE and then alternates between one-byte characters (high byte zero) and plain UCS-2,
// switching at every 00 byte. The engine hands text out as UTF-8.
#pragma once

#include "jet/bytes.h"

#include <string>
#include <string_view>

namespace jet {

// Decodes stored text (compressed or not) to UTF-8.
std::string decodeText(Bytes stored);
// The same as UCS-2 code units, exactly as stored (index keys are made from these).
std::u16string decodeTextUnits(Bytes stored);
// Decodes plain UCS-2 little-endian (names in table definitions) to UTF-8.
std::string decodeUcs2(Bytes stored);
std::string utf16ToUtf8(std::u16string_view s);
std::u16string utf8ToUtf16(std::string_view s);

// Case-insensitive comparison for names and text as Jet's General order treats letters:
// ASCII and the Latin-1 letters (including the German umlauts) fold to lower case.
char32_t foldCase(char32_t c);
bool equalsNoCase(std::string_view a, std::string_view b);
// <0, 0, >0: compares without regard to case, by code point after folding.
int compareNoCase(std::string_view a, std::string_view b);

// Order of text as Jet's General sort order treats letters and digits: first without
// regard to case and accents (a = A = ä, ß = ss), then accents decide, case never does.
// <0, 0, >0.
int collateGeneral(std::string_view a, std::string_view b);

} // namespace jet
