#pragma once
// INI files held in memory, and the encrypted INI file of the program (settings,
// connection file, learning-section file, import profiles): the whole INI text is stored
// on disk as one encrypted line ("format v1", docs/formats.md).
//
// Sections and keys keep the order in which they were read or first written; look-ups
// ignore case (any Unicode letters); sections and keys the program does not know are kept
// and written back unchanged.
#include <QList>
#include <QtGlobal>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace wlq {

// Raised when an encrypted INI file cannot be read, decrypted or written. German message,
// never with key material or file content.
class IniError : public std::runtime_error {
public:
    enum class Kind { Access, Damaged };
    IniError(Kind kind, const QString& message);
    Kind kind() const { return m_kind; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    Kind m_kind;
};

// The largest encrypted INI file that is read (the program's own hold a few kilobytes): a
// larger one, from a server or damaged, is refused as damaged before it is read into memory.
inline constexpr qint64 kGroessteIniDatei = qint64(16) << 20;

class IniDocument {
public:
    IniDocument() = default;

    // Parses INI text: lines are trimmed; empty lines and lines starting with ';' are
    // dropped; "[name]" opens a section; "key=value" is split at the first '=' and both
    // sides trimmed; a line without '=' is kept as a key with no value. Lines before the
    // first section are dropped. A section named twice is merged into the first.
    static IniDocument fromText(const QString& text);
    // "[section]" lines, "key=value" lines, an empty line after every section; CR LF.
    QString toText() const;

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    // Decimal (or "$1F"/"0x1F" hexadecimal) 32-bit integer; anything else gives def.
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // ReadInteger with def as 1/0: "0" is false, any other number true, no number def.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // Line breaks inside a value cannot be stored in one INI line: each CR, LF or CR LF
    // becomes one space.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);
    void WriteBool(const QString& section, const QString& key, bool value); // "1"/"0"

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    QStringList ReadSections() const;
    QStringList ReadSection(const QString& section) const; // the keys
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);
    void Clear() { m_sections.clear(); }

private:
    struct Entry {
        QString key;
        QString value;
        bool hasValue = true;
    };
    struct Section {
        QString name;
        QList<Entry> entries;
    };
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& ensureSection(const QString& name);
    static const Entry* findEntry(const Section& s, const QString& key);

    QList<Section> m_sections;
};

// Format v1 line of an INI text: Base64(IV || AES-256-CBC(UTF-8 text, PKCS#7)).
QByteArray EncryptIniText(const QString& plainText, const QString& key32);
// Raises IniError(Damaged) when the line is no format-v1 text of this key.
QString DecryptIniText(const QByteArray& line, const QString& key32);

// Reads the plain INI text of an encrypted INI file. A missing or empty file gives ''.
QString ReadEncryptedIniText(const QString& fileName, const QString& key32);
// Replaces the file atomically by the encryption of plainText.
void WriteEncryptedIniText(const QString& fileName, const QString& key32, const QString& plainText);

// An encrypted INI file: opened (decrypted and parsed) by the constructor, changed in
// memory, written by UpdateFile.
class EncryptedIniFile : public IniDocument {
public:
    // Raises IniError when the file exists but cannot be read or decrypted.
    EncryptedIniFile(const QString& fileName, const QString& key32);
    const QString& fileName() const { return m_fileName; }
    // Raises IniError(Access) when the file cannot be written.
    void UpdateFile() const;

private:
    QString m_fileName;
    QString m_key;
};

} // namespace wlq
