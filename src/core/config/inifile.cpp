#include "core/config/inifile.h"

#include "core/config/aescrypt.h"
#include "shared/atomicfile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// The plain INI document is in inidocument.cpp.

namespace wlq {

IniError::IniError(Kind kind, const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
    , m_kind(kind)
{
}

// ---- format v1 -------------------------------------------------------------------------

QByteArray EncryptIniText(const QString& plainText, const QString& key32)
{
    try {
        const QByteArray iv = RandomBytes(16);
        return (iv + EncryptBytesCbc256(plainText.toUtf8(), key32, iv)).toBase64();
    } catch (const CryptError& e) {
        throw IniError(IniError::Kind::Access, e.text());
    }
}

QString DecryptIniText(const QByteArray& line, const QString& key32)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const auto damaged = [] {
        return IniError(IniError::Kind::Damaged, QStringLiteral("Die Datei lässt sich nicht entschlüsseln."));
    };
    const auto raw = QByteArray::fromBase64Encoding(
        trimmed, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() < 32 || raw.decoded.size() % 16 != 0)
        throw damaged();
    QByteArray plain;
    try {
        plain = DecryptBytesCbc256(raw.decoded.mid(16), key32, raw.decoded.left(16));
    } catch (const CryptError&) {
        throw damaged();
    }
    // A wrong key passes the padding check now and then; its output is practically never
    // UTF-8 without NUL bytes, which every text we write is.
    if (plain.startsWith("\xEF\xBB\xBF"))
        plain.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(plain);
    if (decoder.hasError() || plain.contains('\0'))
        throw damaged();
    return text;
}

QString ReadEncryptedIniText(const QString& fileName, const QString& key32)
{
    QFileInfo info(fileName);
    if (!info.exists())
        return QString();
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw IniError(IniError::Kind::Access, QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(f.errorString()));
    if (f.size() > kGroessteIniDatei)
        throw IniError(IniError::Kind::Damaged,
                       QStringLiteral("Die Datei ist größer als %1 MB und damit keine Datei dieses Programms.")
                           .arg(kGroessteIniDatei >> 20));
    // Only the first line carries the text; whatever follows is ignored. The bound holds also
    // for a file that grows while it is read.
    QByteArray line = f.readLine(kGroessteIniDatei);
    if (f.error() != QFileDevice::NoError)
        throw IniError(IniError::Kind::Access, QStringLiteral("Die Datei kann nicht gelesen werden: %1").arg(f.errorString()));
    return DecryptIniText(line, key32);
}

void WriteEncryptedIniText(const QString& fileName, const QString& key32, const QString& plainText)
{
    const QByteArray line = EncryptIniText(plainText, key32);
    // Settings and connection files hold passwords and the passphrase: the teacher's alone,
    // whatever the umask. The old file stays whole unless the new one is.
    QString error;
    if (!AtomicFile::writeWhole(fileName, line, 0600, &error))
        throw IniError(IniError::Kind::Access, QStringLiteral("Die Datei kann nicht geschrieben werden: %1").arg(error));
}

// ---- EncryptedIniFile --------------------------------------------------------------------

EncryptedIniFile::EncryptedIniFile(const QString& fileName, const QString& key32)
    : m_fileName(fileName)
    , m_key(key32)
{
    static_cast<IniDocument&>(*this) = IniDocument::fromText(ReadEncryptedIniText(fileName, key32));
}

void EncryptedIniFile::UpdateFile() const
{
    WriteEncryptedIniText(m_fileName, m_key, toText());
}

} // namespace wlq
