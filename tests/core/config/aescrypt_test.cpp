// String cipher, file cipher and key configuration, checked against the openssl command
// line as an independent peer.
#include "core/config/aescrypt.h"
#include "core/config/keyconfig.h"
#include "core/services/dialogs.h"

#include "support/png.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Runs the openssl command line; the test fails (not skips) when it is missing.
QByteArray openssl(const QStringList& args, const QByteArray& input, int* exitCode = nullptr)
{
    // EXPECT rather than ASSERT lets the helper go on after a failed start, so the caller gets
    // empty output and its own comparison fails as well, instead of the helper returning early.
    QProcess p;
    p.start(QStringLiteral("openssl"), args);
    EXPECT_TRUE(p.waitForStarted()) << "openssl command line missing";
    // Closing the write channel tells openssl its input has ended; without it `enc` would wait for
    // more stdin until the 30-second limit below ran out.
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    // When the caller asks for the exit code it judges the result itself; otherwise any nonzero
    // exit fails the test and prints openssl's error text.
    if (exitCode)
        *exitCode = p.exitCode();
    else
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return p.readAllStandardOutput();
}

// openssl's -K takes the raw key bytes as hex, so each character's Latin-1 byte becomes two hex
// digits; "AB" becomes "4142".
QString hexKey(const QString& key) { return QString::fromLatin1(key.toLatin1().toHex()); }

// openssl's AES-128-ECB/PKCS#7 of the given bytes, as one Base64 line.
QString opensslString(const QByteArray& plain, const QString& key16)
{
    // -nosalt with -K uses the given key directly, ECB needs no IV, -a -A gives Base64 on one
    // line, and trimmed() drops the trailing newline.
    return QString::fromLatin1(
        openssl({"enc", "-aes-128-ecb", "-nosalt", "-a", "-A", "-K", hexKey(key16)}, plain).trimmed());
}

// ASSERT_TRUE in a void helper only returns from the helper; the calling test keeps running and
// fails on its later content checks.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // The sentinel never equals real content, including an empty file, so a file that vanished
    // cannot pass a comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Each test starts from the built-in keys and resets afterwards, so a test that switches key
// configuration cannot change the next one's keys.
class KeyConfigReset : public ::testing::Test {
protected:
    void SetUp() override { SetActiveKeyConfig(BuiltinKeyConfig()); }
    void TearDown() override { ResetActiveKeyConfig(); }
};

using StringCipher = KeyConfigReset;

TEST_F(StringCipher, KnownAnswersAgainstOpenssl)
{
    const QString key = GetStringCryptKey();
    // A 16-character key gives the 16 key bytes of AES-128.
    ASSERT_EQ(key.size(), 16);
    struct Case {
        QString text;
        QByteArray plainBytes; // what the cipher must see
        int base64Length;
    };
    // PKCS#7 always adds 1 to 16 bytes, so 15 bytes pad to 16 (24 Base64 characters), 16 and 31
    // bytes pad to 32 (44), and 32 pad to 48 (64). Non-ASCII text is first turned into
    // Windows-1252 bytes, so "€" is the single byte 0x80.
    const Case cases[] = {
        {QString(15, QLatin1Char('a')), QByteArray(15, 'a'), 24},
        {QString(16, QLatin1Char('b')), QByteArray(16, 'b'), 44},
        {QString(31, QLatin1Char('c')), QByteArray(31, 'c'), 44},
        {QString(32, QLatin1Char('d')), QByteArray(32, 'd'), 64},
        {QStringLiteral("€"), QByteArray("\x80"), 24},
        {QStringLiteral("Müßiggänger ÄÖÜ"), QByteArray("M\xFC\xDFigg\xE4nger \xC4\xD6\xDC"), 24},
        {QStringLiteral("Œuvre – “x” ™"), QByteArray("\x8Cuvre \x96 \x93x\x94 \x99"), 24},
        // No Windows-1252 byte for this letter: it becomes '?'.
        {QStringLiteral("Łódź"), QByteArray("?\xF3" "d?"), 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Checking the bytes on their own keeps an encoding difference apart from a cipher
        // difference.
        EXPECT_EQ(StringCipherBytes(c.text), c.plainBytes);
        const QString mine = EncryptString(c.text);
        EXPECT_EQ(mine.size(), c.base64Length);
        EXPECT_EQ(mine, opensslString(c.plainBytes, key));
        EXPECT_EQ(EncryptString(c.text), mine) << "ECB has no random element";
    }
}

TEST_F(StringCipher, DecryptsWhatOpensslWroteAndRoundTrips)
{
    const QString key = GetStringCryptKey();
    // Cipher texts from a peer (the administration side writes values like these).
    struct Case {
        QByteArray peerBytes;
        QString text;
    };
    // Bytes with no Windows-1252 letter, such as 0x81 and 0x8D, come back as the code point of the
    // same value.
    const Case cases[] = {
        {QByteArray("\x80 Preis"), QStringLiteral("€ Preis")},
        {QByteArray("Stra\xDF" "e"), QStringLiteral("Straße")},
        {QByteArray(16, 'x'), QString(16, QLatin1Char('x'))},
        {QByteArray("\x81\x8D"), QString() + QChar(0x81) + QChar(0x8D)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecryptString(opensslString(c.peerBytes, key)), c.text);

    // 47 characters pad to 48 bytes, three blocks, so the round trip crosses block boundaries.
    for (const QString& t : {QStringLiteral("Kennwort!"), QStringLiteral("Grüße, Ärger & Öl €"), QString(47, QLatin1Char('z'))})
        EXPECT_EQ(DecryptString(EncryptString(t)), t);
    // Empty text maps to empty text both ways, with no cipher text and no error.
    EXPECT_EQ(EncryptString(QString()), QString());
    EXPECT_EQ(DecryptString(QString()), QString());
}

TEST_F(StringCipher, ForeignCipherTextRaises)
{
    const QString foreignKey = QStringLiteral("0123456789abcdef");
    const QString foreign = opensslString("Geheimnis des Nachbarn", foreignKey);
    // The 22-byte foreign plain text gives 44 Base64 characters; its first 24 decode to 18 bytes,
    // not a whole number of blocks, as do the 3 bytes of "QUJD".
    const QString notOurs[] = {
        foreign,                        // another key: padding does not check out
        QStringLiteral("abc$"),         // not Base64
        QStringLiteral("QUJD"),         // Base64, but 3 bytes
        QStringLiteral("Müller"),       // plain text that was never encrypted
        foreign.left(24),               // truncated
    };
    for (const QString& s : notOurs) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_THROW(DecryptString(s), CryptError);
    }
    // A key of the wrong length raises instead of being padded or cut.
    EXPECT_THROW(EncryptStringWithKey(QStringLiteral("x"), QStringLiteral("kurz")), CryptError);
}

using FileCipher = KeyConfigReset;

TEST_F(FileCipher, DecryptFileInPlace)
{
    QTemporaryDir dir;
    const QString key = GetUpdateSchluessel();
    // The update key has 32 characters, so files use AES-256.
    ASSERT_EQ(key.size(), 32);
    // More than 200000 bytes makes the file span many blocks; without -a openssl writes raw
    // binary, as an update file is stored.
    const QByteArray plain = QByteArray("Update-Paket\n") + QByteArray(200000, '\x5A') + "Ende";
    const QByteArray cipher = openssl({"enc", "-aes-256-ecb", "-nosalt", "-K", hexKey(key)}, plain);

    // The responder is created before the first call so that every dialog shown is recorded.
    ScriptedDialogResponder dialogs;

    // Missing file: false, nothing created, nothing shown.
    const QString missing = dir.filePath("fehlt.zip");
    EXPECT_FALSE(DecryptFileInPlace(missing, key));
    // Hidden files are listed too, so a leftover temporary of any name would show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 0);

    // Good file: decrypted in place.
    const QString good = dir.filePath("update.zip");
    writeFile(good, cipher);
    EXPECT_TRUE(DecryptFileInPlace(good, key));
    EXPECT_EQ(readFile(good), plain);
    EXPECT_TRUE(dialogs.shown().isEmpty());

    // Every kind of failure leaves the original bytes in place and no temporary behind.
    struct Bad {
        const char* what;
        QByteArray content;
        QString key;
    };
    QByteArray flippedLast = cipher;
    // XOR with 0x55 changes the last cipher byte, which garbles the whole last plain block and
    // with it the padding.
    flippedLast[flippedLast.size() - 1] = char(flippedLast[flippedLast.size() - 1] ^ 0x55);
    const Bad bad[] = {
        {"wrong key", cipher, QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")},
        {"truncated", cipher.left(cipher.size() - 5), key},
        {"last block damaged", flippedLast, key},
        {"empty file", QByteArray(), key},
        {"key of wrong length", cipher, QStringLiteral("zu kurz")},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const QString f = dir.filePath("bad.upd");
        writeFile(f, b.content);
        // Each failure must show exactly one dialog, so the record is cleared and an OK answer
        // queued for each case.
        dialogs.clearShown();
        dialogs.answer(mrOK);
        EXPECT_FALSE(DecryptFileInPlace(f, b.key));
        EXPECT_EQ(readFile(f), b.content);
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.shown()[0].title, "Datei entschlüsseln");
        EXPECT_EQ(dialogs.shown()[0].instruction, "Fehler beim entschlüsseln");
        EXPECT_TRUE(dialogs.shown()[0].content.startsWith("Datei: " + f + "\n\nFehlermeldung:"))
            << dialogs.shown()[0].content.toStdString();
        EXPECT_EQ(dialogs.shown()[0].icon, tiError);
        // Only the two test files may remain, which shows that no temporary file is left after a
        // failure.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"bad.upd", "update.zip"}));
    }
}

TEST_F(FileCipher, ByteRoutinesMatchOpenssl)
{
    // "ä" is one Latin-1 byte, so this key is 32 characters and 32 bytes for openssl.
    const QString key = QStringLiteral("Schluessel-mit-32-Zeichen-Länge!");
    ASSERT_EQ(key.size(), 32);
    const QByteArray plain("Grundlage fuer die Paketdatei");
    EXPECT_EQ(EncryptBytesEcb256(plain, key),
              openssl({"enc", "-aes-256-ecb", "-nosalt", "-K", hexKey(key)}, plain));
    // openssl gets the same random IV as hex, so both sides encrypt with identical parameters.
    const QByteArray iv = RandomBytes(16);
    const QByteArray cbc = EncryptBytesCbc256(plain, key, iv);
    EXPECT_EQ(cbc, openssl({"enc", "-aes-256-cbc", "-nosalt", "-K", hexKey(key), "-iv",
                            QString::fromLatin1(iv.toHex())},
                           plain));
    EXPECT_EQ(DecryptBytesCbc256(cbc, key, iv), plain);
}

// There is no fixture here, so the test sets the built-in configuration itself and resets it at
// the end.
TEST(KeyConfiguration, BuiltinAndFileForms)
{
    // Built-in: a 16-character string key that unmasks to something else, 32-character
    // INI and update keys; all equal across calls.
    SetActiveKeyConfig(BuiltinKeyConfig());
    const QString sk = GetStringCryptKey();
    EXPECT_EQ(sk.size(), 16);
    EXPECT_NE(sk, BuiltinKeyConfig().stringKeyMasked);
    // Unmasking is its own inverse, which is why the file below stores UnmaskKeyText of the key as
    // its masked form.
    EXPECT_EQ(UnmaskKeyText(UnmaskKeyText(sk)), sk);
    // A fixed answer pins the mapping; the first two control characters pass through unchanged.
    EXPECT_EQ(UnmaskKeyText(QStringLiteral("\x01\x1f A")), QStringLiteral("\x01\x1f" "1P"));
    EXPECT_EQ(GetIniSchluessel().size(), 32);
    EXPECT_EQ(GetUpdateSchluessel(), GetIniSchluessel());

    // A file of our own: the keys change, and every cipher follows.
    QTemporaryDir dir;
    const QString ownStringKey = QStringLiteral("Eigeme Schl. 16!");
    const QString ownIniKey = QStringLiteral("iiiiiiiiiiiiiiiiiiiiiiiiiiiiiii1");
    // The INI key is stored encrypted with the file's own string key, so loading must unmask that
    // key first and then decrypt with it.
    const QString encoded = EncryptStringWithKey(ownIniKey, ownStringKey);
    const QString path = dir.filePath("keys.conf");
    // The comment line, the quotes and the spaces around '=' check that the loader accepts these
    // written forms.
    writeFile(path, QStringLiteral("# Schlüssel der Schule\nStringKeyMasked = \"%1\"\nIniKeyEncoded=%2\n")
                        .arg(UnmaskKeyText(ownStringKey), encoded).toUtf8());
    const KeyConfig fromFile = LoadKeyConfigFile(path);
    SetActiveKeyConfig(fromFile);
    EXPECT_EQ(GetStringCryptKey(), ownStringKey);
    EXPECT_EQ(GetIniSchluessel(), ownIniKey);
    EXPECT_EQ(GetUpdateSchluessel(), ownIniKey);

    // Broken files raise, naming the file but never a key.
    const QString broken[] = {
        QStringLiteral("StringKeyMasked = zu kurz\nIniKeyEncoded=%1\n").arg(encoded),
        QStringLiteral("StringKeyMasked = \"%1\"\nIniKeyEncoded=QUJD\n").arg(UnmaskKeyText(ownStringKey)),
        QStringLiteral("StringKeyMasked = \"%1\"\nIniKeyEncoded=%2\n")
            .arg(UnmaskKeyText(ownStringKey), EncryptStringWithKey(QStringLiteral("nur 16 Zeichen!!"), ownStringKey)),
        QStringLiteral("StringKeyMasked = \"%1\"\n").arg(UnmaskKeyText(ownStringKey)),
        QStringLiteral("Unbekannt = 1\n"),
    };
    // The cases are a masked key of wrong length, an INI key that decodes to 3 bytes, one of 16
    // characters, a missing INI key, and only an unknown key; each error must name the file but
    // contain neither form of the key.
    for (const QString& content : broken) {
        writeFile(path, content.toUtf8());
        try {
            // If no exception comes, ADD_FAILURE records it; an exception of another type escapes
            // the try block and fails the test.
            LoadKeyConfigFile(path);
            ADD_FAILURE() << "accepted: " << content.toStdString();
        } catch (const KeyConfigError& e) {
            EXPECT_TRUE(e.text().contains(path));
            EXPECT_FALSE(e.text().contains(ownStringKey));
            EXPECT_FALSE(e.text().contains(UnmaskKeyText(ownStringKey)));
        }
    }
    EXPECT_THROW(LoadKeyConfigFile(dir.filePath("fehlt.conf")), KeyConfigError);

    // The environment variable names the file in force.
    writeFile(path, QStringLiteral("StringKeyMasked = \"%1\"\nIniKeyEncoded=%2\n")
                        .arg(UnmaskKeyText(ownStringKey), encoded).toUtf8());
    // ResetActiveKeyConfig loads again from the file named by the variable, and `source` reports
    // that path.
    qputenv("WLQ_KEYCONFIG", path.toUtf8());
    ResetActiveKeyConfig();
    EXPECT_EQ(ActiveKeyConfig().source, path);
    EXPECT_EQ(GetIniSchluessel(), ownIniKey);
    // Unsetting and resetting again returns to the built-in keys, so tests that run later are not
    // affected.
    qunsetenv("WLQ_KEYCONFIG");
    ResetActiveKeyConfig();
}

} // namespace
