#pragma once
// AES helpers of the program:
//  - the string cipher that protects single credential values inside the settings and
//    connection files (AES-128-ECB, PKCS#7, one byte per UTF-16 unit, one-line Base64);
//  - the raw file cipher of update packages (AES-256-ECB, PKCS#7, no header);
//  - the low-level AES-256-CBC used by the encrypted INI files (inifile.h).
// The byte layout of both text forms is described in docs/formats.md.
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace wlq {

// Raised when a cipher text cannot be decrypted (not Base64, wrong length, wrong key,
// bad padding) or a key has the wrong length. The message is German and never contains
// key material or plain text.
class CryptError : public std::runtime_error {
public:
    explicit CryptError(const QString& message);
    QString text() const { return QString::fromUtf8(what()); }
};

// Plain bytes of a text as the string cipher sees them: one byte per UTF-16 unit; units
// below 256 are that byte, units of 256 and more the Windows-1252 byte of that character
// ('?' when Windows-1252 has none).
QByteArray StringCipherBytes(const QString& text);
// The reverse: bytes read as Windows-1252 (0x80 is "€"; the five unassigned bytes stay
// the control characters of the same number).
QString StringCipherText(const QByteArray& bytes);

// The string cipher with an explicit key of 16 characters (one byte each).
// Empty in, empty out. DecryptStringWithKey raises CryptError on anything that is not a
// cipher text of this key.
QString EncryptStringWithKey(const QString& text, const QString& key16);
QString DecryptStringWithKey(const QString& cipherBase64, const QString& key16);

// The string cipher with the configured string key: CryptString, EncryptString and
// DecryptString (keyconfig.h).

// Raw AES-256-ECB with PKCS#7 over bytes; the key is a text of 32 characters.
QByteArray EncryptBytesEcb256(const QByteArray& plain, const QString& key32);
QByteArray DecryptBytesEcb256(const QByteArray& cipher, const QString& key32);

// AES-256-CBC with PKCS#7; key of 32 characters, iv of 16 bytes.
QByteArray EncryptBytesCbc256(const QByteArray& plain, const QString& key32, const QByteArray& iv);
QByteArray DecryptBytesCbc256(const QByteArray& cipher, const QString& key32, const QByteArray& iv);

// Cryptographically random bytes (OpenSSL's generator); raises CryptError on failure.
QByteArray RandomBytes(int count);

// Decrypts an update package (raw AES-256-ECB, PKCS#7) in place. A missing file gives
// false and creates nothing. The plain text is written beside the file and moved over it
// only after the whole file decrypted, so on every failure the original file stays as it
// was; failures are reported with a task dialog and give false.
bool DecryptFileInPlace(const QString& fileName, const QString& key);

} // namespace wlq
