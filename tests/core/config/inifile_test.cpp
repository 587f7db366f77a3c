// The INI layer and the encrypted INI file (format v1), the latter checked against the
// openssl command line, and the wlq-inicrypt tool.
#include "core/config/aescrypt.h"
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>


#include <gtest/gtest.h>

namespace {

using namespace wlq;

// Gives empty bytes when the file cannot be opened, so a missing file and an empty file look the
// same to the caller.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// An ASSERT inside a void helper returns only from this helper. The calling test goes on, with the
// failure recorded.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

struct ProcResult {
    int exitCode;
    QByteArray out;
    QByteArray err;
};

// Input is written to the child's stdin, and the write channel is then closed, so a reader such as
// openssl sees the end of its input. The wait lasts at most 30 seconds. If the start fails, the
// failure is recorded but the result is still returned.
ProcResult run(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted()) << program.toStdString() << " missing";
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

// The sample exercises the parser's edge cases. It has a comment line, a key before any section,
// spaces around a key and its value, a key containing a space and a slash, an empty value, a line
// without '=', a value containing '=', and a second header that differs from the first only in
// case.
const QString kSample = QStringLiteral(
    "; Kommentar\r\n"
    "verloren=vor der ersten Sektion\r\n"
    "[Darstellung]\r\n"
    "  Höhe = 600  \r\n"
    "Klassenübersicht N/P=1\r\n"
    "Leer=\r\n"
    "OhneGleich\r\n"
    "\r\n"
    "[Zukunft]\r\n"
    "NeuerSchluessel=a=b\r\n"
    "[darstellung]\r\n"
    "Nachzuegler=7\r\n");

TEST(IniDocument, ParsesAndWritesInOrderIgnoringCase)
{
    IniDocument doc = IniDocument::fromText(kSample);
    // "[darstellung]" merges into "Darstellung", so "Nachzuegler" becomes that section's last key.
    // The key before the first header belongs to no section.
    EXPECT_EQ(doc.ReadSections(), (QStringList{"Darstellung", "Zukunft"}));
    EXPECT_EQ(doc.ReadSection("DARSTELLUNG"),
              (QStringList{"Höhe", "Klassenübersicht N/P", "Leer", "OhneGleich", "Nachzuegler"}));
    EXPECT_EQ(doc.ReadString("darstellung", "HÖHE", "x"), "600");
    EXPECT_EQ(doc.ReadString("Darstellung", "klassenÜbersicht n/p", "x"), "1");
    EXPECT_EQ(doc.ReadString("Darstellung", "Leer", "x"), "");
    // A line without '=' is listed as a key, but reading it returns the default.
    EXPECT_EQ(doc.ReadString("Darstellung", "OhneGleich", "x"), "x");
    EXPECT_EQ(doc.ReadString("Zukunft", "NeuerSchluessel", ""), "a=b");
    EXPECT_FALSE(doc.ValueExists("Darstellung", "verloren"));

    // Changing one value keeps the place of everything else; a new key goes last.
    doc.WriteInteger("DARSTELLUNG", "höhe", 700);
    doc.WriteString("Zukunft", "Zeilen", "eins\r\nzwei\ndrei");
    doc.WriteBool("Neu", "An", true);
    EXPECT_EQ(doc.toText(), QStringLiteral("[Darstellung]\r\nHöhe=700\r\nKlassenübersicht N/P=1\r\nLeer=\r\n"
                                           "OhneGleich\r\nNachzuegler=7\r\n\r\n"
                                           "[Zukunft]\r\nNeuerSchluessel=a=b\r\nZeilen=eins zwei drei\r\n\r\n"
                                           "[Neu]\r\nAn=1\r\n\r\n"));
    // Parsing the written text and writing it again gives identical text.
    EXPECT_EQ(IniDocument::fromText(doc.toText()).toText(), doc.toText());

    doc.DeleteKey("darstellung", "LEER");
    doc.EraseSection("zukunft");
    EXPECT_EQ(doc.ReadSections(), (QStringList{"Darstellung", "Neu"}));
    EXPECT_FALSE(doc.ValueExists("Darstellung", "Leer"));
}

// ReadInteger accepts decimal with surrounding spaces, and hex with "$" or "0x". "$FFFFFFFF" wraps
// to -1, while 2147483648 does not fit in an int and gives the default. ReadBool returns true for
// every integer other than 0, and the default for anything that is not an integer.
TEST(IniDocument, NumbersAndBooleansReadLikeTheOldInifiles)
{
    struct Case {
        const char* stored; // nullptr: key missing
        int asInt;          // with default 77
        bool asBoolDefFalse;
        bool asBoolDefTrue;
    };
    const Case cases[] = {
        {"1", 1, true, true},
        {"0", 0, false, false},
        {"2", 2, true, true},
        {"-1", -1, true, true},
        {" 42 ", 42, true, true},
        {"$FF", 255, true, true},
        {"0x10", 16, true, true},
        {"$FFFFFFFF", -1, true, true},
        {"-2147483648", -2147483647 - 1, true, true},
        {"2147483648", 77, false, true},
        {"true", 77, false, true},
        {"False", 77, false, true},
        {"", 77, false, true},
        {"1.5", 77, false, true},
        {"١", 77, false, true}, // a non-ASCII digit is no number here
        {nullptr, 77, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "<missing>");
        IniDocument doc;
        if (c.stored)
            doc.WriteString("S", "K", QString::fromUtf8(c.stored));
        EXPECT_EQ(doc.ReadInteger("S", "K", 77), c.asInt);
        EXPECT_EQ(doc.ReadBool("S", "K", false), c.asBoolDefFalse);
        EXPECT_EQ(doc.ReadBool("S", "K", true), c.asBoolDefTrue);
    }
    // WriteBool stores "1" and "0" rather than words.
    IniDocument doc;
    doc.WriteBool("S", "An", true);
    doc.WriteBool("S", "Aus", false);
    EXPECT_EQ(doc.ReadString("S", "An", ""), "1");
    EXPECT_EQ(doc.ReadString("S", "Aus", ""), "0");
}

// Activates the built-in key configuration and takes the INI key from it. TearDown restores the
// active configuration, so later tests start from the same state.
class EncryptedIni : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetActiveKeyConfig(BuiltinKeyConfig());
        key = GetIniSchluessel();
    }
    void TearDown() override { ResetActiveKeyConfig(); }
    QTemporaryDir dir;
    QString key;
};

TEST_F(EncryptedIni, FormatV1IsReadableWithOpenssl)
{
    const QString path = dir.filePath("WLQ.ini");
    {
        // The scope closes the object after UpdateFile and before the file is read back.
        EncryptedIniFile ini(path, key);
        ini.WriteString("Darstellung", "BildschirmFont", "Segoe UI");
        ini.WriteInteger("Benutzer-Höhe", "Höhe", 600);
        ini.UpdateFile();
    }
    // The whole file is one base64 line with no line break.
    const QByteArray line = readFile(path);
    EXPECT_FALSE(line.contains('\n'));
    const QByteArray raw = QByteArray::fromBase64(line);
    // At least 32 bytes means the 16-byte IV plus at least one cipher block. The size must be a
    // whole number of 16-byte blocks.
    ASSERT_GE(raw.size(), 32);
    ASSERT_EQ(raw.size() % 16, 0);
    // An independent reader: IV = first 16 bytes, then AES-256-CBC, the key's characters
    // as bytes, PKCS#7; the plain text is UTF-8 with CR LF line ends.
    const ProcResult r = run("openssl", {"enc", "-d", "-aes-256-cbc", "-nosalt", "-K",
                                  QString::fromLatin1(key.toLatin1().toHex()), "-iv",
                                  QString::fromLatin1(raw.left(16).toHex())},
                      raw.mid(16));
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(QString::fromUtf8(r.out),
              QStringLiteral("[Darstellung]\r\nBildschirmFont=Segoe UI\r\n\r\n[Benutzer-Höhe]\r\nHöhe=600\r\n\r\n"));

    // And a file made by the peer opens here.
    const QByteArray iv = RandomBytes(16);
    const ProcResult made = run("openssl", {"enc", "-aes-256-cbc", "-nosalt", "-K",
                                     QString::fromLatin1(key.toLatin1().toHex()), "-iv",
                                     QString::fromLatin1(iv.toHex())},
                         QStringLiteral("[Import]\nFN=Datei für Ärger.csv\n").toUtf8());
    // Stored the way this format expects: base64 of the IV plus the cipher text, then CR LF.
    writeFile(path, (iv + made.out).toBase64() + "\r\n");
    EXPECT_EQ(EncryptedIniFile(path, key).ReadString("import", "fn", ""), "Datei für Ärger.csv");
}

TEST_F(EncryptedIni, RoundTripKeepsUnknownAndUsesFreshIv)
{
    const QString path = dir.filePath("profil.szp");
    // The sample is encrypted directly, so the file starts out holding the stray key, the unknown
    // section and the late lower-case section.
    writeFile(path, EncryptIniText(kSample, key));
    {
        EncryptedIniFile ini(path, key);
        ini.WriteString("Darstellung", "Höhe", "1");
        ini.UpdateFile();
    }
    const QByteArray first = readFile(path);
    EncryptedIniFile again(path, key);
    // After a change and a reopen, the unknown section and the key from the second "[darstellung]"
    // header are still there.
    EXPECT_EQ(again.ReadString("Zukunft", "NeuerSchluessel", ""), "a=b");
    EXPECT_EQ(again.ReadString("Darstellung", "Nachzuegler", ""), "7");
    EXPECT_EQ(again.ReadString("Darstellung", "Höhe", ""), "1");
    again.UpdateFile();
    // The content is unchanged, yet the bytes differ, because each write draws a new IV.
    EXPECT_NE(readFile(path), first) << "every write draws a new IV";
    EXPECT_EQ(ReadEncryptedIniText(path, key), again.toText());
}

TEST_F(EncryptedIni, MissingEmptyAndDamagedFiles)
{
    // A missing file opens empty, and reading does not create it.
    EncryptedIniFile missing(dir.filePath("fehlt.ini"), key);
    EXPECT_TRUE(missing.ReadSections().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("fehlt.ini")));

    const QString path = dir.filePath("x.ini");
    writeFile(path, "");
    EXPECT_TRUE(EncryptedIniFile(path, key).ReadSections().isEmpty());

    const QByteArray good = EncryptIniText(QStringLiteral("[A]\r\nB=1\r\n"), key);
    QByteArray flipped = QByteArray::fromBase64(good);
    // Changing the last byte garbles the final decrypted block.
    flipped[flipped.size() - 1] = char(flipped[flipped.size() - 1] ^ 1);
    const QString otherKey = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    // Each entry must make the constructor throw IniError of kind Damaged. The entries are a plain
    // INI file, text that is not base64, a cut-off file, the altered last byte, a file encrypted
    // with another key, and 64 'A's. If the constructor returns, ADD_FAILURE marks the case.
    const QByteArray damaged[] = {
        "[Benutzer]\r\nDVKKuerzel=abc\r\n", // a plain INI file
        "!!!",
        QByteArray::fromBase64(good).toBase64().left(40),
        flipped.toBase64(),
        EncryptIniText(QStringLiteral("[A]\r\nB=1\r\n"), otherKey),
        QByteArray(64, 'A'),
    };
    for (const QByteArray& d : damaged) {
        SCOPED_TRACE(d.toStdString());
        writeFile(path, d);
        try {
            EncryptedIniFile ini(path, key);
            ADD_FAILURE() << "opened";
        } catch (const IniError& e) {
            EXPECT_EQ(e.kind(), IniError::Kind::Damaged);
        }
    }

    // Far larger than any of the program's INI files (one that a server sent, say): refused
    // before it is read, however well it decrypts.
    writeFile(path, EncryptIniText(QStringLiteral("[A]\r\nB=") + QString(kGroessteIniDatei, u'x'), key));
    ASSERT_GT(QFileInfo(path).size(), kGroessteIniDatei);
    try {
        EncryptedIniFile ini(path, key);
        ADD_FAILURE() << "opened";
    } catch (const IniError& e) {
        EXPECT_EQ(e.kind(), IniError::Kind::Damaged);
        EXPECT_EQ(e.text(), QStringLiteral("Die Datei ist größer als 16 MB und damit keine Datei dieses Programms."));
    }

    // A target that cannot be written (a folder stands where the file should go): the
    // writer raises and the folder stays as it was.
    const QString blocked = dir.filePath("blockiert.ini");
    // Creating blocked/inhalt makes "blocked" a directory that is not empty.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inhalt"));
    EncryptedIniFile ini(dir.filePath("anderswo.ini"), key);
    ini.WriteString("A", "B", "2");
    bool raised = false;
    try {
        // The write must throw IniError of kind Access, and the directory and its content must
        // remain.
        WriteEncryptedIniText(blocked, key, ini.toText());
    } catch (const IniError& e) {
        raised = e.kind() == IniError::Kind::Access;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(QFileInfo(blocked + "/inhalt").isDir());
}

TEST_F(EncryptedIni, ToolMakesAndShowsFiles)
{
    // The tool is taken from the build's binary directory.
    const QString tool = QStringLiteral(WLQ_BIN_DIR "/wlq-inicrypt");
    const QString plain = dir.filePath("plain.ini");
    const QString enc = dir.filePath("wlq_vd.ini");
    // The plain input has a UTF-8 BOM, LF line ends and spaces around '=', and "enc" must still
    // read it.
    writeFile(plain, "\xEF\xBB\xBF[FTP]\nUseFTP=1\nHost = server.schule.example\n[Benutzer]\nBenutzernachname=M\xC3\xBCller\n");

    ProcResult r = run(tool, {"enc", plain, enc});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EncryptedIniFile ini(enc, key);
    EXPECT_EQ(ini.ReadString("FTP", "Host", ""), "server.schule.example");
    EXPECT_EQ(ini.ReadString("Benutzer", "Benutzernachname", ""), "Müller");

    r = run(tool, {"dec", enc});
    ASSERT_EQ(r.exitCode, 0);
    // "dec" prints exactly the text the class produces.
    EXPECT_EQ(QString::fromUtf8(r.out), ini.toText());

    r = run(tool, {"str", "Grüße €"});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(r.out).trimmed(), EncryptString("Grüße €"));
    // "unstr" takes several cipher texts and prints one plain text per line.
    r = run(tool, {"unstr", EncryptString("Grüße €"), EncryptString("zwei")});
    EXPECT_EQ(QString::fromUtf8(r.out), "Grüße €\nzwei\n");

    // Failures: non-zero exit, a German message, and the key never on any channel.
    const QStringList bad[] = {{"unstr", "kein-chiffrat"}, {"dec", plain}, {"dec", dir.filePath("fehlt")}, {"bogus"}};
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = run(tool, args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.isEmpty());
        // Neither key may appear on stdout or stderr.
        EXPECT_FALSE((r.out + r.err).contains(key.toUtf8()));
        EXPECT_FALSE((r.out + r.err).contains(GetStringCryptKey().toUtf8()));
    }
}

} // namespace
