#pragma once
// The one key configuration of the program: the string key (16 characters) that protects
// credential values, and the 32-character key of the encrypted INI files and of update
// packages. Keys are never stored whole: the string key is kept masked (every character
// of code 32 or more XOR 0x11), the INI and update keys as string-cipher texts
// (64 Base64 characters) that the string key decrypts at run time.
//
// Where the configuration comes from, first match wins:
//   1. the file named by the environment variable WLQ_KEYCONFIG,
//   2. "wlq-keys.conf" in the program folder,
//   3. /etc/wlq/keys.conf,
//   4. the built-in defaults of this project.
// File format (UTF-8, '#' starts a comment line):
//   StringKeyMasked = <16 characters; may be put in double quotes to keep spaces>
//   IniKeyEncoded   = <64 Base64 characters>
//   UpdateKeyEncoded = <64 Base64 characters>   (optional; default: IniKeyEncoded)
// Every reader and writer of our files (including the administration side) must use the
// same values. Nothing in the program logs or shows a key.
#include <QString>
#include <stdexcept>

namespace wlq {

class KeyConfigError : public std::runtime_error {
public:
    explicit KeyConfigError(const QString& message);
    QString text() const { return QString::fromUtf8(what()); }
};

struct KeyConfig {
    QString stringKeyMasked;  // 16 characters
    QString iniKeyEncoded;    // string-cipher text of the 32-character INI key
    QString updateKeyEncoded; // string-cipher text of the 32-character update key
    QString source;           // "eingebaut" or the file it came from (never a key)
};

// The built-in defaults.
KeyConfig BuiltinKeyConfig();

// Parses a key configuration file; raises KeyConfigError (German, without key material)
// when it cannot be read, lacks a key or a key does not decrypt to the right length.
KeyConfig LoadKeyConfigFile(const QString& fileName);

// The configuration in force: found as described above on first use.
const KeyConfig& ActiveKeyConfig();
// Replaces the configuration in force (tests, tools); an empty source means "eingebaut".
void SetActiveKeyConfig(const KeyConfig& config);
// Forgets the configuration in force, so the next use looks it up again.
void ResetActiveKeyConfig();

// Every character of code 32 or more becomes the character of its code XOR 17; lower
// characters stay. Applying it twice gives the text back.
QString UnmaskKeyText(const QString& s);

// The string key (16 characters), the INI key and the update key (32 characters each).
QString GetStringCryptKey();
QString GetIniSchluessel();
QString GetUpdateSchluessel();

// The string cipher (aescrypt.h) with the configured string key: encrypt (true) or
// decrypt (false). Empty in, empty out; decrypting raises CryptError on anything that is
// not a cipher text of that key.
QString CryptString(const QString& s, bool encrypt);
QString EncryptString(const QString& s);
QString DecryptString(const QString& s);

// Fills the program-wide IniSchluessel and UpdateSchluessel (wlqdat.h) from the
// configuration in force. Called once at program start; raises KeyConfigError when the
// configuration is broken.
void InitSchluessel();
// IniSchluessel, filled first when it is still empty.
const QString& ProgramIniKey();

} // namespace wlq
