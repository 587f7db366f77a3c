#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace wlq {

// Windows-1252 ("ANSI" of a German Windows). Text files of the school and of older
// program versions that carry no BOM are in this code page, never in the Linux locale.
//
// Our own table codec, so it works whether or not Qt was built with ICU. The five bytes
// that Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) map to the C1 control characters
// U+0081 ... U+009D, as Windows itself does; so every byte string survives
// decode -> encode unchanged, which the UTF-8 repair of text lines relies on.

QString decodeWindows1252(QByteArrayView bytes);

// Characters that Windows-1252 cannot hold become `replacement`.
QByteArray encodeWindows1252(QStringView text, char replacement = '?');

// True when every character of text has a Windows-1252 byte.
bool isWindows1252Encodable(QStringView text);

// The Windows-1252 byte of one character, or -1.
int windows1252Byte(char32_t codePoint);

// UTF-7 (RFC 2152) decoding, for the rare text file that starts with a UTF-7 BOM.
QString decodeUtf7(QByteArrayView bytes);

// True when bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing above
// U+10FFFF). multiByte is set when at least one sequence is longer than one byte.
bool isValidUtf8(QByteArrayView bytes, bool* multiByte = nullptr);

} // namespace wlq
