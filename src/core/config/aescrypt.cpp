/*
 * Wraps OpenSSL's EVP cipher API for the program's AES forms. The string cipher turns text into
 * one byte per UTF-16 unit, encrypts it with AES-128-ECB and returns Base64. Raw AES-256 ECB and
 * CBC work over bytes, RandomBytes draws random bytes, and DecryptFileInPlace streams the
 * decryption of a whole file. Each encrypt and decrypt function checks its key length through
 * keyBytes and signals every failure as CryptError with a German message. Only DecryptFileInPlace
 * catches that error, shows a task dialog and returns false.
 */
#include "core/config/aescrypt.h"

#include "core/services/dialogs.h"
#include "shared/atomicfile.h"
#include "shared/textcodec.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace wlq {

// The Qt text is handed to std::runtime_error as UTF-8; text() decodes it back.
CryptError::CryptError(const QString& message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

namespace {

struct CtxFree {
    // A deleter for unique_ptr, so the cipher context is freed on every throw out of runCipher or
    // DecryptFileInPlace.
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Key text -> key bytes: one byte per character, as the string cipher treats text.
QByteArray keyBytes(const QString& key, int length)
{
    // The length is counted in UTF-16 units, and the conversion yields one byte per unit, so a key
    // of 32 characters always gives 32 key bytes.
    if (key.size() != length)
        throw CryptError(QStringLiteral("Schlüssellänge falsch, erforderlich: %1 Zeichen").arg(length));
    return StringCipherBytes(key);
}

QByteArray runCipher(const EVP_CIPHER* cipher, bool encrypt, const QByteArray& input,
                     const QByteArray& key, const QByteArray& iv)
{
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw CryptError(QStringLiteral("AES nicht verfügbar"));
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    // An empty iv becomes nullptr, which is what the ECB callers pass. The CBC callers have
    // already checked for 16 bytes.
    const auto* v = iv.isEmpty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw CryptError(QStringLiteral("AES nicht verfügbar"));
    // With PKCS#7 padding, encryption always adds 1 to 16 bytes, and decryption checks and strips
    // them in the final call.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    // Input plus 32 leaves room for the extra block that padding can add. For example, 20 plain
    // bytes give 32 cipher bytes, well inside 52.
    QByteArray out(input.size() + 32, Qt::Uninitialized);
    int n1 = 0;
    int n2 = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), o, &n1, reinterpret_cast<const unsigned char*>(input.constData()),
                         int(input.size())) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + n1, &n2) != 1) {
        throw CryptError(encrypt ? QStringLiteral("Verschlüsselung fehlgeschlagen")
                                 : QStringLiteral("Ungültiger Chiffretext oder falscher Schlüssel"));
    }
    // n1 + n2 is the real output length. On decryption the padding is already gone, so 32 cipher
    // bytes of a 20-byte text give 20.
    out.resize(n1 + n2);
    return out;
}

void reportDecryptFailure(const QString& fileName, const QString& error)
{
    // Only DecryptFileInPlace reports to the teacher; the other functions leave the CryptError to
    // their caller.
    ShowTaskMessageDlg(QStringLiteral("Datei entschlüsseln"), QStringLiteral("Fehler beim entschlüsseln"),
                       QStringLiteral("Datei: ") + fileName + QStringLiteral("\r\rFehlermeldung:") + error,
                       mtError, mbOK);
}

void requireBlocks(const QByteArray& cipher)
{
    // Checked before OpenSSL runs, so an empty or truncated cipher text gets this length message
    // rather than a padding error. For example, 31 bytes fail and 32 pass.
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        throw CryptError(QStringLiteral("Ungültige Länge des Chiffretexts"));
}

} // namespace

QByteArray StringCipherBytes(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Units up to 255 are taken as that byte directly. Larger units go through the
        // Windows-1252 lookup, where a negative result means there is no byte.
        const int b = u < 256 ? int(u) : windows1252Byte(u);
        out.append(b < 0 ? '?' : char(b));
    }
    return out;
}

QString StringCipherText(const QByteArray& bytes)
{
    return decodeWindows1252(bytes);
}

QString EncryptStringWithKey(const QString& text, const QString& key16)
{
    // Empty text gives an empty string, not a padding-only cipher text, and DecryptStringWithKey
    // mirrors this.
    if (text.isEmpty())
        return QString();
    const QByteArray cipher = runCipher(EVP_aes_128_ecb(), true, StringCipherBytes(text),
                                        keyBytes(key16, 16), QByteArray());
    return QString::fromLatin1(cipher.toBase64());
}

QString DecryptStringWithKey(const QString& cipherBase64, const QString& key16)
{
    if (cipherBase64.isEmpty())
        return QString();
    // The key is checked first, so a wrong key length is reported even when the cipher text is
    // malformed.
    const QByteArray key = keyBytes(key16, 16);
    // toLatin1 would change characters above 127 without notice, so any such character is rejected
    // before decoding.
    for (QChar c : cipherBase64) {
        if (c.unicode() > 127)
            throw CryptError(QStringLiteral("Ungültiger Chiffretext (kein Base64)"));
    }
    // AbortOnBase64DecodingErrors makes invalid characters fail the decode instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(
        cipherBase64.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CryptError(QStringLiteral("Ungültiger Chiffretext (kein Base64)"));
    requireBlocks(*decoded);
    return StringCipherText(runCipher(EVP_aes_128_ecb(), false, *decoded, key, QByteArray()));
}

QByteArray EncryptBytesEcb256(const QByteArray& plain, const QString& key32)
{
    return runCipher(EVP_aes_256_ecb(), true, plain, keyBytes(key32, 32), QByteArray());
}

QByteArray DecryptBytesEcb256(const QByteArray& cipher, const QString& key32)
{
    // The key is checked before the cipher length, so the key error wins when both are wrong.
    const QByteArray key = keyBytes(key32, 32);
    requireBlocks(cipher);
    return runCipher(EVP_aes_256_ecb(), false, cipher, key, QByteArray());
}

QByteArray EncryptBytesCbc256(const QByteArray& plain, const QString& key32, const QByteArray& iv)
{
    if (iv.size() != 16)
        throw CryptError(QStringLiteral("Ungültiger Initialisierungsvektor"));
    return runCipher(EVP_aes_256_cbc(), true, plain, keyBytes(key32, 32), iv);
}

QByteArray DecryptBytesCbc256(const QByteArray& cipher, const QString& key32, const QByteArray& iv)
{
    const QByteArray key = keyBytes(key32, 32);
    if (iv.size() != 16)
        throw CryptError(QStringLiteral("Ungültiger Initialisierungsvektor"));
    requireBlocks(cipher);
    return runCipher(EVP_aes_256_cbc(), false, cipher, key, iv);
}

QByteArray RandomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    // RAND_bytes returns 1 only on success; any other result throws, so no uninitialised bytes are
    // returned.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw CryptError(QStringLiteral("Zufallszahlen nicht verfügbar"));
    return out;
}

bool DecryptFileInPlace(const QString& fileName, const QString& key)
{
    // A missing path or a folder returns false before the try, so nothing is reported and no
    // temporary file is opened.
    if (!QFileInfo(fileName).isFile())
        return false;
    try {
        const QByteArray keyRaw = keyBytes(key, 32);
        QFile in(fileName);
        if (!in.open(QIODevice::ReadOnly))
            throw CryptError(in.errorString());
        // Writes into a temporary file in the same folder; the original is replaced only
        // by the final rename, so every failure before it leaves the file as it was.
        AtomicFile out(fileName);
        if (!out.open())
            throw CryptError(out.errorString());

        CtxPtr ctx(EVP_CIPHER_CTX_new());
        if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr,
                                       reinterpret_cast<const unsigned char*>(keyRaw.constData()),
                                       nullptr) != 1)
            throw CryptError(QStringLiteral("AES nicht verfügbar"));
        EVP_CIPHER_CTX_set_padding(ctx.get(), 1);

        // Reads 64 KiB at a time, so a package is never held in memory whole. buf has 32 bytes
        // more than a chunk because an update can output up to one block more than it receives.
        constexpr qint64 kChunk = 1 << 16;
        QByteArray buf(kChunk + 32, Qt::Uninitialized);
        qint64 total = 0;
        while (true) {
            const QByteArray chunk = in.read(kChunk);
            // An empty read means either end of file or a read error; only error() tells them
            // apart.
            if (chunk.isEmpty()) {
                if (in.error() != QFileDevice::NoError)
                    throw CryptError(in.errorString());
                break;
            }
            total += chunk.size();
            int n = 0;
            if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(buf.data()), &n,
                                  reinterpret_cast<const unsigned char*>(chunk.constData()),
                                  int(chunk.size())) != 1)
                throw CryptError(QStringLiteral("Ungültiger Chiffretext oder falscher Schlüssel"));
            if (out.write(buf.constData(), n) != n)
                throw CryptError(out.errorString());
        }
        // The total is only known after streaming, so the length check comes here. commit has not
        // run yet, so the original stays as it was.
        if (total == 0 || total % 16 != 0)
            throw CryptError(QStringLiteral("Ungültige Länge des Chiffretexts"));
        int n = 0;
        // The final call checks and strips the padding of the last block, where a wrong key or
        // damaged data is rejected.
        if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(buf.data()), &n) != 1)
            throw CryptError(QStringLiteral("Ungültiger Chiffretext oder falscher Schlüssel"));
        if (out.write(buf.constData(), n) != n)
            throw CryptError(out.errorString());
        // The input is closed before commit, so no open handle remains on the file being replaced.
        in.close();
        if (!out.commit())
            throw CryptError(out.errorString());
        return true;
    } catch (const CryptError& e) {
        reportDecryptFailure(fileName, e.text());
        return false;
    }
}

} // namespace wlq
