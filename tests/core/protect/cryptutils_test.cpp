// OpenPGP protection of grade files, checked against gpg as the independent peer.
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "support/gpg.h"
#include "support/protectfiles.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace wlq;
using wlqtest::Gpg;

namespace {

// Passphrases of the fixture key pairs that SetUp copies in: kPass opens MUE.skr and kOtherPass
// opens XYZ.skr.
const QString kPass = QStringLiteral("Zensur-Test 1"); // fixture key MUE
const QString kOtherPass = QStringLiteral("Anderer Schlüssel"); // fixture key XYZ

using wlqtest::fixture;
using wlqtest::readAll;
using wlqtest::writeAll;

// Seeded, so a given size and seed always give the same content and a failure can be repeated.
QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b)
        c = char(gen.bounded(256));
    return b;
}

// Sets both access and modification time to secs plus nsec through utimensat. ASSERT_EQ returns
// from this helper only, so the calling test goes on after a failure here.
void setMtime(const QString& path, qint64 secs, long nsec)
{
    timespec t[2] = {{secs, nsec}, {secs, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0), 0);
}

// Returns whole seconds only, so a nanosecond part set by setMtime is not compared. Gives -1 when
// the path cannot be stat'ed, which never equals a real time.
qint64 mtimeSecs(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mtim.tv_sec;
}

// Only the permission bits (mask 07777), or -1 when the file is missing.
int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QStringList filesIn(const QString& dir)
{
    // Hidden and system entries are listed too, so leftover temporary files count. The list is
    // sorted by name, so two listings compare as lists.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Each test gets a new case directory with both fixture key pairs copied in, so a test may
// overwrite or delete rings. The clock is fixed to 2026-05-04 10:11:12 UTC. Unlocked keys are
// forgotten before and after each test, so a ring opened by one test never serves another.
class CryptFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        for (const char* name : {"MUE.pkr", "MUE.skr", "XYZ.pkr", "XYZ.skr"})
            ASSERT_TRUE(QFile::copy(fixture(QString::fromLatin1(name)), path(QString::fromLatin1(name))));
        pkr = path(QStringLiteral("MUE.pkr"));
        skr = path(QStringLiteral("MUE.skr"));
        Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12), Qt::UTC));
        pgp::forgetUnlockedKeys();
    }
    void TearDown() override
    {
        pgp::forgetUnlockedKeys();
        Clock::reset();
    }
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }

    QString dir, pkr, skr;
    // Each dialog a call shows must have its answer queued with answer() beforehand.
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

// ---------------------------------------------------------------------------------------
// Armour

TEST(CryptArmor, Crc24MatchesKnownValues)
{
    // With no data the checksum is the start value itself; "123456789" is the usual check input.
    struct Case {
        QByteArray data;
        quint32 crc;
    } cases[] = {
        {QByteArray(), 0xB704CEu},
        {QByteArrayLiteral("123456789"), 0x21CF02u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pgp::crc24(c.data), c.crc) << c.data.toStdString();
}

TEST(CryptArmor, GpgDearmorsOurArmourForEveryLineBoundary)
{
    // Sizes on both sides of 48 and at 96 bytes, with 1000 and 4099 beyond, so the data ends
    // before, on and after the points where a body line fills.
    Gpg gpg;
    const QString dir = wlqtest::caseDir();
    for (int size : {1, 2, 47, 48, 49, 96, 1000, 4099}) {
        const QByteArray data = randomBytes(size, quint32(size));
        const QByteArray armoured = pgp::armorMessage(data);
        // Splitting at LF leaves each line's CR in place. So the header lines end in "\r", and the
        // limit of 65 below allows 64 characters plus that CR.
        const QList<QByteArray> lines = armoured.split('\n');
        ASSERT_GE(lines.size(), 6);
        EXPECT_EQ(lines[0], "-----BEGIN PGP MESSAGE-----\r");
        EXPECT_EQ(lines[1], "Version: WLQ-Admin\r");
        EXPECT_EQ(lines[2], "\r");
        for (int i = 3; i < lines.size(); ++i)
            EXPECT_LE(lines[i].size(), 65) << "line " << i << " size " << size;
        EXPECT_TRUE(armoured.endsWith("-----END PGP MESSAGE-----\r\n"));

        const QString in = dir + QStringLiteral("/a.asc"), out = dir + QStringLiteral("/a.bin");
        writeAll(in, armoured);
        QFile::remove(out);
        // gpg decodes the armour on its own. A zero exit and output equal to the input show that
        // gpg reads each of these layouts.
        Gpg::Run r = gpg.run({QStringLiteral("--dearmor"), QStringLiteral("-o"), out, in});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_EQ(readAll(out), data) << "size " << size;
    }
}

namespace {

// The checksum by its definition, one bit at a time.
quint32 crc24Bitwise(const QByteArray& data, quint32 crc)
{
    // The same bitwise definition as in the armour test: the byte goes into bits 16 to 23, then
    // eight shifts, with the polynomial XORed in when bit 24 is reached, and the result masked to
    // 24 bits.
    for (char ch : data) {
        crc ^= quint32(quint8(ch)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000u)
                crc ^= 0x1864CFBu;
        }
    }
    return crc & 0xFFFFFFu;
}

// What the library's own decoder makes of the text; nullopt when it refuses.
std::optional<QByteArray> libraryDearmor(const QByteArray& text)
{
    rnp_input_t in = nullptr;
    rnp_output_t out = nullptr;
    std::optional<QByteArray> result;
    // Any failing step leaves the optional empty. Both handles are destroyed whether or not the
    // steps succeeded.
    if (rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(text.constData()), size_t(text.size()), false)
            == RNP_SUCCESS
        && rnp_output_to_memory(&out, 0) == RNP_SUCCESS && rnp_dearmor(in, out) == RNP_SUCCESS) {
        uint8_t* buf = nullptr;
        size_t len = 0;
        // With copy set to false the buffer stays with `out`, so the QByteArray copy is taken
        // before `out` is destroyed.
        if (rnp_output_memory_get_buf(out, &buf, &len, false) == RNP_SUCCESS)
            result = QByteArray(reinterpret_cast<const char*>(buf), qsizetype(len));
    }
    rnp_input_destroy(in);
    rnp_output_destroy(out);
    return result;
}

// The radix-64 lines of `armoured` (ours) wrapped anew at `width`.
QByteArray rewrap(const QByteArray& armoured, int width)
{
    QList<QByteArray> lines = armoured.split('\n');
    QByteArray body;
    QByteArray rest;
    int i = 3;
    for (; i < lines.size() && !lines[i].startsWith('='); ++i)
        body += lines[i].trimmed();
    QByteArray text = "-----BEGIN PGP MESSAGE-----\n\n";
    for (qsizetype p = 0; p < body.size(); p += width)
        text += body.mid(p, width) + '\n';
    for (; i < lines.size(); ++i)
        text += lines[i].trimmed() + (i + 1 < lines.size() ? "\n" : "");
    return text;
}

} // namespace

// The armour decoder, checked against the OpenPGP library's own: whatever the decoder takes,
// the library must read to the same bytes.
TEST(CryptArmor, Crc24MatchesItsBitwiseDefinition)
{
    // Each size is checked from four start values, among them the default one and the extremes 0
    // and 0xFFFFFF.
    for (int size : {0, 1, 7, 8, 9, 15, 16, 17, 100, 4099}) {
        const QByteArray data = randomBytes(size, quint32(size) + 1);
        for (quint32 start : {0xB704CEu, 0x000000u, 0xFFFFFFu, 0x123456u})
            EXPECT_EQ(pgp::crc24(data, start), crc24Bitwise(data, start)) << "size " << size << " start " << start;
    }
    // Continued in pieces as the armour writer feeds it.
    const QByteArray data = randomBytes(1000, 5);
    // Continuing from the checksum of the first 13 bytes must give the checksum of the whole data.
    EXPECT_EQ(pgp::crc24(data.mid(13), pgp::crc24(data.left(13))), pgp::crc24(data));
}

TEST(CryptArmor, DecoderTakesOnlyWhatTheLibraryReadsTheSame)
{
    const QByteArray data = randomBytes(1000, 7);
    const QByteArray ours = pgp::armorMessage(data);
    QByteArray lf = ours;
    lf.replace("\r\n", "\n");
    QByteArray badCrc = ours;
    // Toggles the checksum's first digit between 'A' and 'B'.
    badCrc[badCrc.indexOf("\r\n=") + 3] = badCrc[badCrc.indexOf("\r\n=") + 3] == 'A' ? 'B' : 'A';
    QByteArray noCrc = ours;
    // Removes the '=', the four digits and the CR LF: the whole checksum line.
    noCrc.remove(noCrc.indexOf("\r\n=") + 2, 7);
    QByteArray badChar = ours;
    badChar[100] = '*';
    QByteArray afterPadding = pgp::armorMessage(data.left(998)); // ends in "xxx="
    // With one '=' pad at the body's end, "=\r\n=" marks that pad and the checksum's start. The
    // insert puts a data line between them.
    afterPadding.insert(afterPadding.indexOf("=\r\n=") + 3, "AAAA\r\n");
    QByteArray looseBits = pgp::armorMessage(QByteArray(1, '\0')); // "AA==": "AB==" leaves a bit set
    // One zero byte armours as "AA==". "AB==" sets a bit that the single decoded byte cannot hold.
    looseBits.replace("AA==", "AB==");

    struct Case {
        const char* what;
        QByteArray text;
        bool taken;
    } cases[] = {
        {"ours", ours, true},
        {"line ends LF", lf, true},
        {"gpg's header and comment", QByteArray(ours).replace("Version: WLQ-Admin", "Version: GnuPG v2\r\nComment: x y"), true},
        {"no header", QByteArray(ours).replace("Version: WLQ-Admin\r\n", ""), true},
        {"spaces at line ends", QByteArray(ours).replace("\r\n", " \t\r\n"), false},
        {"lines of 76", rewrap(ours, 76), true},
        {"groups across lines", rewrap(ours, 61), true},
        {"one byte", pgp::armorMessage(QByteArray(1, 'x')), true},
        {"two bytes", pgp::armorMessage(QByteArrayLiteral("xy")), true},
        {"empty lines after the end", ours + "\r\n\r\n", true},
        {"lines of 77", rewrap(ours, 77), false},
        {"wrong checksum", badCrc, false},
        {"no checksum", noCrc, false},
        {"character outside the alphabet", badChar, false},
        {"data after the padding", afterPadding, false},
        {"padding with bits left over", looseBits, false},
        {"unknown header", QByteArray(ours).replace("Version: WLQ-Admin", "Foo: bar"), false},
        {"header without value", QByteArray(ours).replace("Version: WLQ-Admin", "Version:"), false},
        {"no empty line after the headers", QByteArray(ours).replace("Version: WLQ-Admin\r\n\r\n", "Version: WLQ-Admin\r\n"), false},
        {"text before", "Hallo\r\n" + ours, false},
        {"text after", ours + "Hallo\r\n", false},
        {"no end line", ours.left(ours.indexOf("-----END")), false},
        {"signature block", QByteArray(ours).replace("PGP MESSAGE", "PGP SIGNATURE"), false},
        {"no data", "-----BEGIN PGP MESSAGE-----\r\n\r\n=twTO\r\n-----END PGP MESSAGE-----\r\n", false},
        {"binary", data, false},
        {"empty", QByteArray(), false},
    };
    for (const Case& c : cases) {
        // Non-empty at the start, so a refused text must leave the output cleared, not
        // half-written.
        QByteArray binary = "left over";
        const bool taken = pgp::dearmorMessage(c.text, binary);
        EXPECT_EQ(taken, c.taken) << c.what;
        if (!taken) {
            EXPECT_TRUE(binary.isEmpty()) << c.what;
            continue;
        }
        // Only texts the decoder takes go to the library, which must take them too and give the
        // same bytes.
        const std::optional<QByteArray> library = libraryDearmor(c.text);
        ASSERT_TRUE(library.has_value()) << c.what << ": the library refuses what the decoder takes";
        EXPECT_EQ(binary, *library) << c.what;
        // For the unchanged armour and its LF form, the bytes must also equal the original data.
        if (c.text == ours || c.text == lf) {
            EXPECT_EQ(binary, data) << c.what;
        }
    }
}

TEST(CryptArmor, OurArmourReadsBackForEveryLength)
{
    // Every length from 1 to 199, so every padding case and many line-break positions are read
    // back.
    for (int size = 1; size < 200; ++size) {
        const QByteArray data = randomBytes(size, quint32(size) * 31);
        QByteArray binary;
        ASSERT_TRUE(pgp::dearmorMessage(pgp::armorMessage(data), binary)) << "size " << size;
        EXPECT_EQ(binary, data) << "size " << size;
    }
}

// ---------------------------------------------------------------------------------------
// Recognising a protected file

namespace {

// One packet: new format with a one- or two-octet length, or old format with a two-octet one.
QByteArray paket(int tag, const QByteArray& body, bool neu = true)
{
    // New format puts the tag in the low bits of 0xC0. A body under 192 bytes has one length
    // octet; a longer one has two, the first holding ((size-192)>>8)+192. Example: seipd's
    // 301-byte body gives l = 109 and the octets 192, 109. Old format shifts the tag left by 2
    // with length type 1, followed by a two-octet big-endian length.
    QByteArray h;
    if (neu) {
        h += char(0xC0 | tag);
        if (body.size() < 192) {
            h += char(body.size());
        } else {
            const qsizetype l = body.size() - 192;
            h += char((l >> 8) + 192);
            h += char(l & 0xFF);
        }
    } else {
        h += char(0x80 | (tag << 2) | 1);
        h += char(body.size() >> 8);
        h += char(body.size() & 0xFF);
    }
    return h + body;
}

// Each int becomes one byte; the char conversion keeps only the low byte of larger values.
QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int x : b)
        out += char(x);
    return out;
}

// Packets as gpg and this program's library write them (bodies filled with stand-in bytes).
const QByteArray kKeyId(8, '\x42');
// Session-key packet: version, the 8-byte key id, algorithm 1, then filler. The version parameter
// lets a case build version 7, which the recognizer refuses.
QByteArray pkesk(bool neu = true, int version = 3)
{
    return paket(1, bytes({version}) + kKeyId + bytes({1, 0x04, 0x00}) + QByteArray(128, '\x55'), neu);
}
// Integrity-protected data with a version octet and 300 filler bytes; version 3 is refused below.
QByteArray seipd(int version = 1) { return paket(18, bytes({version}) + QByteArray(300, '\x77')); }
QByteArray literal(char format = 'b')
{
    // Literal data: the format octet, a name length of 4, the name, four date octets, then the
    // content.
    return paket(11, QByteArray(1, format) + bytes({4}) + "name" + bytes({0x66, 0x00, 0x00, 0x01}) + "Inhalt");
}
QByteArray signatur() { return paket(2, bytes({4, 0x00, 1, 8}) + QByteArray(40, '\x11')); }

// The armour around `packets` with the header lines (and the empty line after them) and the
// line ends given.
QByteArray armour(const QByteArray& packets, const QByteArray& headers, const char* eol = "\n")
{
    // Our armour with its Version line and the empty line after it replaced by `headers`. An empty
    // `headers` drops both lines, while "\r\n" keeps only the empty line. Every CR LF is then
    // replaced by `eol`.
    QByteArray a = pgp::armorMessage(packets);
    a.replace("Version: WLQ-Admin\r\n\r\n", headers);
    return a.replace("\r\n", eol);
}

} // namespace

TEST(CryptIsPGPDatei, EveryOpenPGPMessageCountsAndNothingElse)
{
    // Old packet headers, as gpg writes them.
    const QByteArray verschluesselt = pkesk(false) + seipd();
    const QByteArray ours = pgp::armorMessage(pkesk() + seipd());
    QByteArray eingerueckt;
    // Every line is trimmed, then given two spaces before and a blank and tab after, and ended by
    // CR LF.
    for (const QByteArray& line : ours.split('\n'))
        eingerueckt += "  " + line.trimmed() + " \t\r\n";
    // The two flags differ for unencrypted messages. Compressed or literal data is a message that
    // opening decrypts, but its content is not encrypted.
    struct Case {
        const char* what;
        QByteArray content; // null = no file
        bool message;       // an OpenPGP message: opening decrypts it, nothing encrypts it again
        bool encrypted;     // its content encrypted: it may be a backup, an upload, a replacement
    } cases[] = {
        // Binary, as gpg (old packet headers) and this program's library (new ones) write it.
        {"session key, integrity-protected data, old headers", verschluesselt, true, true},
        {"the same with new headers", pkesk() + seipd(), true, true},
        {"two recipients", pkesk(false) + pkesk() + seipd(), true, true},
        {"passphrase session key", paket(3, bytes({4, 9, 3, 8}) + QByteArray(9, '\x01')) + seipd(), true, true},
        {"marker first", paket(10, "PGP") + verschluesselt, true, true},
        {"AEAD data", pkesk() + paket(20, bytes({1, 9, 2, 16}) + QByteArray(100, '\x01')), true, true},
        {"symmetrically encrypted data alone", paket(9, QByteArray(100, '\x01')), true, true},
        {"cut short inside the session key", verschluesselt.left(6), true, true},
        {"compressed data", paket(8, bytes({2, 0x78, 0x9C}) + QByteArray(50, '\x01')), true, false},
        {"literal data", literal(), true, false},
        {"one-pass signature, literal data, signature",
         paket(4, bytes({3, 0, 8, 1}) + kKeyId + bytes({1})) + literal('t') + signatur(), true, false},
        {"signature, then literal data", signatur() + literal('u'), true, false},
        {"session key, then literal data", pkesk() + literal(), false, false},
        {"signature after the session key", pkesk() + signatur() + literal(), false, false},
        {"session key of version 7", pkesk(true, 7) + seipd(), false, false},
        {"integrity-protected data of version 3", pkesk() + seipd(3), false, false},
        {"compression algorithm 9", paket(8, bytes({9}) + QByteArray(50, '\x01')), false, false},
        {"literal data of format x", literal('x'), false, false},
        {"a session key with a partial length", bytes({0xC1, 0xE1}) + QByteArray(10, '\x03') + seipd(), false, false},
        {"the public key ring", readAll(fixture(QStringLiteral("MUE.pkr"))), false, false},
        {"the secret key ring", readAll(fixture(QStringLiteral("MUE.skr"))), false, false},
        {"a database", QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(5000, 'x'), false, false},
        {"one byte", bytes({0x84}), false, false},
        // Armoured, with any header lines or none.
        {"our armour, CR LF", ours, true, true},
        {"our armour, LF", QByteArray(ours).replace("\r\n", "\n"), true, true},
        {"no header line", armour(verschluesselt, "\r\n"), true, true},
        {"another version line and a comment", armour(verschluesselt, "Version: GnuPG v2\r\nComment: x\r\n\r\n"), true, true},
        {"any header key", armour(verschluesselt, "Foo: bar\r\n\r\n", "\r\n"), true, true},
        {"no empty line after the begin line", armour(verschluesselt, ""), true, true},
        {"blanks around every line", eingerueckt, true, true},
        {"empty lines and a byte-order mark before", "\xEF\xBB\xBF\r\n \r\n" + ours, true, true},
        {"armour around literal data", armour(literal(), "\r\n"), true, false},
        {"two lines, nothing after", "-----BEGIN PGP MESSAGE-----\nVersion: WLQ-Admin", true, false},
        {"lines swapped", "Version: WLQ-Admin\n-----BEGIN PGP MESSAGE-----\n", false, false},
        {"a key block", "-----BEGIN PGP PUBLIC KEY BLOCK-----\nVersion: WLQ-Admin\n\n", false, false},
        {"a signature block", QByteArray(ours).replace("PGP MESSAGE", "PGP SIGNATURE"), false, false},
        {"a message in parts", QByteArray(ours).replace("PGP MESSAGE-----\r\nV", "PGP MESSAGE, PART 1/2-----\r\nV"), false, false},
        {"text before the armour", "Hallo\r\n" + ours, false, false},
        {"empty file", "", false, false},
        {"no file", QByteArray(), false, false},
    };
    // One file per case. A null content writes no file, while "" (empty but not null) writes an
    // empty one, so missing and empty files are told apart.
    const QString dir = wlqtest::caseDir();
    int n = 0;
    for (const Case& c : cases) {
        const QString file = dir + QStringLiteral("/f%1.rzt").arg(n++);
        if (!c.content.isNull())
            writeAll(file, c.content);
        // Both recognizers run on the same file, so each case fixes the pair of answers.
        EXPECT_EQ(IsPGPDatei(file), c.message) << c.what;
        EXPECT_EQ(IsVerschluesseltePGPDatei(file), c.encrypted) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// Messages against gpg

TEST_F(CryptFileTest, GpgReadsOurInPlaceMessage)
{
    // In place: source and target are the same path.
    const QByteArray plain = randomBytes(100000, 7);
    const QString file = path(QStringLiteral("MUE_2026_1.rzt"));
    writeAll(file, plain);

    ASSERT_TRUE(EncryptPGPDatei(file, file, pkr));
    EXPECT_TRUE(IsPGPDatei(file));
    // The whole opening as EncryptPGPDatei writes it, with CR LF ends.
    EXPECT_TRUE(readAll(file).startsWith("-----BEGIN PGP MESSAGE-----\r\nVersion: WLQ-Admin\r\n\r\n"));
    // No "_tmp" is left beside the file once in-place encryption ends.
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp")));

    Gpg gpg;
    // gpg gets the secret ring so it can list and decrypt the message.
    gpg.import(skr, kPass);
    // --show-session-key makes gpg report the session key on stderr; --list-packets prints the
    // packet structure to stdout.
    Gpg::Run list = gpg.run({QStringLiteral("--show-session-key"), QStringLiteral("--list-packets"), file}, kPass);
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QString packets = QString::fromUtf8(list.out);
    // Exactly one session-key packet, so there is a single recipient.
    EXPECT_EQ(packets.count(QStringLiteral(":pubkey enc packet:")), 1) << packets.toStdString();
    EXPECT_TRUE(packets.contains(QStringLiteral(":pubkey enc packet: version 3, algo 1")));
    EXPECT_TRUE(packets.contains(QStringLiteral(":encrypted data packet:")));
    // The data packet carries the integrity-check method that gpg reports as 2.
    EXPECT_TRUE(packets.contains(QStringLiteral("mdc_method: 2")));
    // Neither compression nor a signature is written.
    EXPECT_FALSE(packets.contains(QStringLiteral(":compressed packet:")));
    EXPECT_FALSE(packets.contains(QStringLiteral(":signature packet:")));
    EXPECT_FALSE(packets.contains(QStringLiteral(":onepass_sig packet:")));
    // The literal packet names the "_tmp" file the plain data was read from, with the fixed
    // clock's time in seconds.
    EXPECT_TRUE(packets.contains(QStringLiteral("mode b (62), created %1, name=\"MUE_2026_1.rzt_tmp\"")
                                     .arg(Clock::now().toSecsSinceEpoch())))
        << packets.toStdString();
    EXPECT_TRUE(list.err.contains("session key: '3:")) << list.err.toStdString(); // CAST5

    const QString out = path(QStringLiteral("gpg.out"));
    // gpg's decryption must give back the 100000 random bytes.
    Gpg::Run dec = gpg.run({QStringLiteral("-o"), out, QStringLiteral("--decrypt"), file}, kPass);
    ASSERT_EQ(dec.code, 0) << dec.err.toStdString();
    EXPECT_EQ(readAll(out), plain);
}

TEST_F(CryptFileTest, GpgMessagesForOurKeyDecryptInOurCode)
{
    const QByteArray plain = randomBytes(30000, 11);
    const QString src = path(QStringLiteral("plain.rzt"));
    writeAll(src, plain);
    Gpg gpg;
    gpg.import(pkr, QString());
    // --trust-model always lets gpg encrypt to the imported key without a trust decision. The
    // cipher and recipient MUE match what the program writes.
    const QStringList enc = {QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("--cipher-algo"),
                             QStringLiteral("CAST5"), QStringLiteral("-r"), QStringLiteral("MUE")};
    const QString bin = path(QStringLiteral("gpg.bin")), asc = path(QStringLiteral("gpg.asc"));
    ASSERT_EQ(gpg.run(enc + QStringList{QStringLiteral("-o"), bin, QStringLiteral("-e"), src}).code, 0);
    ASSERT_EQ(gpg.run(enc + QStringList{QStringLiteral("-a"), QStringLiteral("-o"), asc, QStringLiteral("-e"), src}).code, 0);
    // Every line of gpg's armour gets a tab before it and two spaces and CR LF after it.
    QByteArray indented;
    for (const QByteArray& line : readAll(asc).split('\n'))
        indented += "\t" + line + "  \r\n";

    struct Case {
        const char* what;
        QByteArray message;
    } cases[] = {
        {"re-armoured with our header", pgp::armorMessage(readAll(bin))},
        {"gpg's own armour", readAll(asc)},
        {"gpg's armour with blanks around the lines", indented},
        {"binary", readAll(bin)},
    };
    // Each form is written to the same grade-file path, which the earlier case left plain.
    for (const Case& c : cases) {
        const QString file = path(QStringLiteral("MUE.rzt"));
        writeAll(file, c.message);
        EXPECT_TRUE(IsPGPDatei(file)) << c.what;
        // Closing never encrypts a message a second time.
        EXPECT_TRUE(EncryptNotendatei(file, QString(), pkr)) << c.what;
        // Unchanged bytes show that EncryptNotendatei saw a message and left it alone.
        EXPECT_EQ(readAll(file), c.message) << c.what;
        const QString target = path(QStringLiteral("copy.rzt"));
        QFile::remove(target);
        // Decrypting into a separate target must leave the source message as it was.
        ASSERT_TRUE(DecryptPGPDatei(file, target, skr, kPass)) << c.what;
        EXPECT_EQ(readAll(target), plain) << c.what;
        EXPECT_EQ(readAll(file), c.message) << c.what << ": source kept";
        // And the grade-file path, in place.
        ASSERT_TRUE(DecryptNotendatei(file, QString(), skr, kPass)) << c.what;
        EXPECT_EQ(readAll(file), plain) << c.what;
    }
}

// ---------------------------------------------------------------------------------------
// In-place work

TEST_F(CryptFileTest, InPlaceRoundTripKeepsContentAndModificationTime)
{
    // 70001 random bytes. The modification time gets a nanosecond part of 0.6 s, which the
    // seconds-only comparison ignores.
    const QByteArray plain = randomBytes(70001, 3);
    const QString file = path(QStringLiteral("MUE_2026_1.rzt"));
    writeAll(file, plain);
    const qint64 stamp = QDateTime(QDate(2025, 11, 3), QTime(7, 8, 9), Qt::UTC).toSecsSinceEpoch();
    setMtime(file, stamp, 600000000);

    // Mode 0600 must survive both rewrites of the file.
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0600), 0);

    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    EXPECT_TRUE(IsPGPDatei(file));
    // In-place encryption puts back the file's earlier modification time.
    EXPECT_EQ(mtimeSecs(file), stamp);
    EXPECT_EQ(modeOf(file), 0600);
    const QByteArray protectedBytes = readAll(file);

    // Closing twice must not encrypt twice.
    EXPECT_TRUE(EncryptNotendatei(file, QString(), pkr));
    // A second close gives byte-for-byte the same file.
    EXPECT_EQ(readAll(file), protectedBytes);

    // Decrypting in place restores the content, the time and the mode.
    ASSERT_TRUE(DecryptNotendatei(file, QString(), skr, kPass));
    EXPECT_EQ(readAll(file), plain);
    EXPECT_EQ(mtimeSecs(file), stamp);
    EXPECT_EQ(modeOf(file), 0600);

    // A plain file opens as it is.
    EXPECT_TRUE(DecryptNotendatei(file, QString(), skr, kPass));
    EXPECT_EQ(readAll(file), plain);
    // Only the four rings and the grade file remain: no backup and no temporary file.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("MUE.pkr"), QStringLiteral("MUE.skr"),
                                         QStringLiteral("MUE_2026_1.rzt"), QStringLiteral("XYZ.pkr"),
                                         QStringLiteral("XYZ.skr")}));
}

TEST_F(CryptFileTest, SameFileUnderAnotherNameIsWorkedOnInPlace)
{
    // "sub" exists so that "sub/.." resolves. link.rzt is a symbolic link to the grade file.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("sub")));
    const QString file = path(QStringLiteral("grade.rzt"));
    ASSERT_TRUE(QFile::link(file, path(QStringLiteral("link.rzt"))));
    const QString oldCwd = QDir::currentPath();
    // The working directory becomes the case directory so "./grade.rzt" resolves. It is put back
    // after the loop.
    QDir::setCurrent(dir);
    struct Case {
        const char* what;
        QString other;
    } cases[] = {
        {"relative with ./", QStringLiteral("./grade.rzt")},
        {"double slash", dir + QStringLiteral("//grade.rzt")},
        {"via ..", dir + QStringLiteral("/sub/../grade.rzt")},
        {"symlink", path(QStringLiteral("link.rzt"))},
    };
    for (const Case& c : cases) {
        // The appended case name makes the content differ from case to case.
        const QByteArray plain = randomBytes(5000, 5) + c.what;
        writeAll(file, plain);
        setMtime(file, 1700000000, 0);
        ASSERT_TRUE(IsSameFile(file, c.other)) << c.what;
        // Each alias is recognised as the grade file itself, so encrypting from it into `file`
        // works in place and keeps the time.
        ASSERT_TRUE(EncryptPGPDatei(c.other, file, pkr)) << c.what;
        EXPECT_TRUE(IsPGPDatei(file)) << c.what;
        EXPECT_EQ(mtimeSecs(file), 1700000000) << c.what;
        ASSERT_TRUE(DecryptPGPDatei(file, c.other, skr, kPass)) << c.what;
        EXPECT_EQ(readAll(file), plain) << c.what;
        // The link is still a link, not replaced by a regular file.
        EXPECT_TRUE(QFileInfo(path(QStringLiteral("link.rzt"))).isSymLink()) << c.what;
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp"))) << c.what;
    }
    QDir::setCurrent(oldCwd);
}

TEST_F(CryptFileTest, LoneTmpFileOfAnInterruptedRunIsRestoredOnOpening)
{
    const QByteArray plain = randomBytes(9000, 9);
    const QString file = path(QStringLiteral("grade.rzt"));
    writeAll(file, plain);
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    const QByteArray protectedBytes = readAll(file);

    // Crash after the move to "_tmp", before the new file was written.
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral("_tmp")));
    ASSERT_TRUE(DecryptNotendatei(file, QString(), skr, kPass));
    EXPECT_EQ(readAll(file), plain);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp")));

    // Crash after the new file was complete, before the "_tmp" was removed: the complete
    // file wins and the stale copy goes with the next run.
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    // A complete protected file with a stale "_tmp" beside it.
    writeAll(file + QStringLiteral("_tmp"), "stale");
    // The complete file is decrypted and the stale copy is removed.
    ASSERT_TRUE(DecryptNotendatei(file, QString(), skr, kPass));
    EXPECT_EQ(readAll(file), plain);
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp")));
    (void)protectedBytes;
}

// ---------------------------------------------------------------------------------------
// Failures leave everything as it was

TEST_F(CryptFileTest, FailedDecryptionLeavesFilesAsTheyWere)
{
    const QByteArray plain = randomBytes(20000, 13);
    const QString file = path(QStringLiteral("grade.rzt"));
    writeAll(file, plain);
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    const QByteArray protectedBytes = readAll(file);
    const qint64 stamp = mtimeSecs(file);
    // XYZ.skr holds no key that the MUE message was encrypted for.
    const QString other = path(QStringLiteral("XYZ.skr"));
    struct Case {
        const char* what;
        QString target;        // empty = in place
        QByteArray existing;   // null = target absent before
        QString ring, pass;
    } cases[] = {
        {"wrong passphrase, in place", QString(), QByteArray(), skr, QStringLiteral("falsch")},
        {"wrong passphrase, new target", path(QStringLiteral("new.rzt")), QByteArray(), skr, QStringLiteral("falsch")},
        {"wrong passphrase, existing target", path(QStringLiteral("old.rzt")), "old content", skr, QStringLiteral("falsch")},
        {"no fitting key, in place", QString(), QByteArray(), other, kOtherPass},
        {"no fitting key, new target", path(QStringLiteral("new.rzt")), QByteArray(), other, kOtherPass},
    };
    // In each case one OK answer is queued and exactly one error dialog must appear. Afterwards
    // the protected file, its time and any target must be exactly as before.
    for (const Case& c : cases) {
        // An existing target first gets its old content, so the check below can see it was not
        // overwritten.
        if (!c.existing.isNull())
            writeAll(c.target, c.existing);
        dialogs.clearShown();
        dialogs.answer(mrOK);
        EXPECT_FALSE(DecryptNotendatei(file, c.target, c.ring, c.pass)) << c.what;
        ASSERT_EQ(dialogs.shown().size(), 1) << c.what;
        const auto& shown = dialogs.last();
        EXPECT_EQ(shown.title, QStringLiteral("Fehler beim Entschlüsseln der Datei")) << c.what;
        EXPECT_EQ(shown.icon, tiError);
        EXPECT_EQ(shown.captions(), QStringList{QStringLiteral("OK")});
        // The file as the teacher knows it, never the "_tmp" it was read from.
        EXPECT_EQ(shown.instruction, QStringLiteral("'") + file + QStringLiteral("'")) << c.what;
        const QString noKey = QStringLiteral(
            "Fehlermeldung: Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die Entschlüsselung gefunden.");
        // A ring without a fitting key gets the no-key text; every other case here is a wrong
        // passphrase.
        if (c.ring == other)
            EXPECT_EQ(shown.content, noKey) << c.what;
        else
            EXPECT_EQ(shown.content, QStringLiteral("Fehlermeldung: Die Passphrase passt nicht zum geheimen Schlüssel."))
                << c.what;
        EXPECT_EQ(readAll(file), protectedBytes) << c.what;
        EXPECT_EQ(mtimeSecs(file), stamp) << c.what;
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp"))) << c.what;
        if (!c.target.isEmpty()) {
            if (c.existing.isNull())
                EXPECT_FALSE(QFileInfo::exists(c.target)) << c.what;
            else
                EXPECT_EQ(readAll(c.target), c.existing) << c.what;
            // Removed so that every case starts without a target and the file count below holds.
            QFile::remove(c.target);
        }
        // Nothing else left behind (no temporary files of the atomic writer).
        EXPECT_EQ(filesIn(dir).size(), 5) << c.what << ": " << filesIn(dir).join(u' ').toStdString();
    }
}

// A message of a few kilobytes that unpacks to far more than the limit (a compressed packet
// of zeros, as gpg writes it, armoured or binary): decryption stops at the limit with a German
// text - in place, in place for opening, into a new target - and leaves every file as it was.
// Content of exactly the limit still decrypts.
TEST_F(CryptFileTest, AMessageThatInflatesBeyondTheLimitIsRefused)
{
    // 32 << 20 = 33554432 bytes, 32 MiB of zeros.
    constexpr qint64 kInhalt = qint64(32) << 20;
    // Puts the limit back to 0 however the test ends.
    const auto grenze = qScopeGuard([] { pgp::setGroessterKlartext(0); });
    const QString nullen = path(QStringLiteral("nullen.dat"));
    {
        QFile f(nullen);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Resizing the empty file fills it with zero bytes.
        ASSERT_TRUE(f.resize(kInhalt));
    }
    Gpg gpg;
    gpg.import(pkr, QString());
    // zlib at level 9 squeezes the zeros into a small message.
    const QStringList enc = {QStringLiteral("--trust-model"), QStringLiteral("always"), QStringLiteral("--compress-algo"),
                             QStringLiteral("zlib"), QStringLiteral("-z"), QStringLiteral("9"), QStringLiteral("-r"),
                             QStringLiteral("MUE")};
    const QString bin = path(QStringLiteral("bombe.gpg")), asc = path(QStringLiteral("bombe.asc"));
    ASSERT_EQ(gpg.run(enc + QStringList{QStringLiteral("-o"), bin, QStringLiteral("-e"), nullen}).code, 0);
    ASSERT_EQ(gpg.run(enc + QStringList{QStringLiteral("-a"), QStringLiteral("-o"), asc, QStringLiteral("-e"), nullen}).code, 0);
    // The zeros are not needed again and would otherwise count among the directory's files.
    ASSERT_TRUE(QFile::remove(nullen));
    ASSERT_LT(QFileInfo(bin).size(), 200 * 1024) << "a small message";

    const QString file = path(QStringLiteral("mue_2025_1.rzt"));
    const QString target = path(QStringLiteral("klar.rzt"));
    struct Weg {
        const char* what;
        std::function<bool()> entschluesseln;
    };
    // The three entry points that decrypt a grade file.
    const Weg wege[] = {
        {"in place", [&] { return DecryptNotendatei(file, QString(), skr, kPass); }},
        {"in place for opening", [&] { return DecryptNotendateiZumOeffnen(file, skr, kPass); }},
        {"into a new target", [&] { return DecryptPGPDatei(file, target, skr, kPass); }},
    };
    for (const QString& nachricht : {bin, asc}) {
        const QByteArray bytes = readAll(nachricht);
        for (const Weg& w : wege) {
            SCOPED_TRACE(std::string(w.what) + (nachricht == asc ? ", armoured" : ", binary"));
            writeAll(file, bytes);
            const QStringList vorher = filesIn(dir);
            // Limits of half the content and one byte below it must both refuse. Half is 16 MiB,
            // the figure the German text names.
            for (const qint64 g : {kInhalt / 2, kInhalt - 1}) {
                pgp::setGroessterKlartext(g);
                dialogs.clearShown();
                dialogs.answer(mrOK);
                EXPECT_FALSE(w.entschluesseln()) << g;
                ASSERT_EQ(dialogs.shown().size(), 1) << g;
                EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
                if (g == kInhalt / 2) {
                    EXPECT_EQ(dialogs.last().content,
                              QStringLiteral("Fehlermeldung: Der entschlüsselte Inhalt wäre größer als 16 MB; so groß "
                                             "ist keine Notendatei."));
                }
                // The message bytes and the directory listing must be unchanged.
                EXPECT_EQ(readAll(file), bytes) << g << ": the message as it was";
                EXPECT_EQ(filesIn(dir), vorher) << g << ": nothing left beside it";
            }

            // A limit equal to the content lets the message through. EntschluesselungenAbwarten is
            // called before the size is checked.
            pgp::setGroessterKlartext(kInhalt);
            ASSERT_TRUE(w.entschluesseln());
            EntschluesselungenAbwarten();
            // Only the new-target way writes to `target`; the others leave the plain file at
            // `file`.
            const QString klar = std::string(w.what) == "into a new target" ? target : file;
            EXPECT_EQ(QFileInfo(klar).size(), kInhalt);
            // `file` is rewritten at the start of the next round, so only the target needs
            // removing.
            QFile::remove(target);
        }
    }
}

// A ring once opened stays open for later files, but only for the very ring file and the
// very passphrase: a wrong passphrase, another key under the same name or a ring changed
// in place must meet the same answers as on first use.
TEST_F(CryptFileTest, OpenedRingServesOnlyTheSameRingAndPassphrase)
{
    const QByteArray plain = randomBytes(5000, 21);
    const QString source = path(QStringLiteral("plain.bin"));
    writeAll(source, plain);
    const QDateTime when = Clock::now();
    const QString forMue = path(QStringLiteral("mue.msg"));
    const QString forXyz = path(QStringLiteral("xyz.msg"));
    // One message for MUE and one for XYZ, with the same name and time.
    ASSERT_TRUE(pgp::encryptFile(source, forMue, pkr, QStringLiteral("plain.bin"), when).ok);
    ASSERT_TRUE(pgp::encryptFile(source, forXyz, path(QStringLiteral("XYZ.pkr")), QStringLiteral("plain.bin"), when).ok);
    // Both secret rings' bytes are kept. Each step writes one of them to the MUE.skr path, so the
    // path stays while the key behind it changes.
    const QByteArray mueRing = readAll(skr);
    const QByteArray xyzRing = readAll(path(QStringLiteral("XYZ.skr")));
    const QString out = path(QStringLiteral("out.bin"));

    enum Outcome { Ok, BadPassphrase, NoFittingKey };
    struct Step {
        const char* what;
        QByteArray ringBytes; // written to MUE.skr before the step
        QString message, pass;
        Outcome expected;
    } steps[] = {
        {"first opening", mueRing, forMue, kPass, Ok},
        {"again, ring open", mueRing, forMue, kPass, Ok},
        {"wrong passphrase after the ring was opened", mueRing, forMue, QStringLiteral("falsch"), BadPassphrase},
        {"empty passphrase", mueRing, forMue, QString(), BadPassphrase},
        {"another key under the same name", xyzRing, forMue, kPass, NoFittingKey},
        {"another key, its own passphrase", xyzRing, forXyz, kOtherPass, Ok},
        {"another key, the first key's passphrase", xyzRing, forXyz, kPass, BadPassphrase},
        {"first key back", mueRing, forMue, kPass, Ok},
        {"first key back, wrong passphrase", mueRing, forMue, kOtherPass, BadPassphrase},
        {"message of the key that left", mueRing, forXyz, kPass, NoFittingKey},
    };
    for (const Step& s : steps) {
        writeAll(skr, s.ringBytes);
        QFile::remove(out);
        // decryptFile sets one flag per outcome, and each step expects exactly one of ok,
        // badPassphrase and noFittingKey.
        const pgp::Result r = pgp::decryptFile(s.message, out, skr, s.pass);
        EXPECT_EQ(r.ok, s.expected == Ok) << s.what << ": " << r.error.toStdString();
        EXPECT_EQ(r.badPassphrase, s.expected == BadPassphrase) << s.what;
        EXPECT_EQ(r.noFittingKey, s.expected == NoFittingKey) << s.what;
        // Without success no output file may exist, which readAll shows as "<missing>".
        EXPECT_EQ(readAll(out), s.expected == Ok ? plain : QByteArray("<missing>")) << s.what;
        if (s.expected == Ok) {
            // Plain output is readable by its owner only.
            EXPECT_EQ(modeOf(out), 0600) << s.what;
        }
    }
}

// The secret key unlocked ahead on a worker thread: kept open only for the ring and
// passphrase that open it; a decryption started meanwhile waits for it and then gives what it
// gives without it.
TEST_F(CryptFileTest, RingUnlockedAheadServesOnlyItsRingAndPassphrase)
{
    const QByteArray plain = randomBytes(5000, 23);
    const QString source = path(QStringLiteral("plain.bin"));
    writeAll(source, plain);
    const QString message = path(QStringLiteral("mue.msg"));
    ASSERT_TRUE(pgp::encryptFile(source, message, pkr, QStringLiteral("plain.bin"), Clock::now()).ok);
    const QString out = path(QStringLiteral("out.bin"));

    // kept: whether the ring stays unlocked for this passphrase. decrypts: whether the message
    // opens with it.
    struct Case {
        const char* what;
        QString ring, pass;
        bool kept;
        bool decrypts; // the message with this ring and passphrase
    } cases[] = {
        {"right passphrase", skr, kPass, true, true},
        {"wrong passphrase", skr, QStringLiteral("falsch"), false, false},
        {"no secret key in the ring", pkr, kPass, false, false},
        {"ring missing", path(QStringLiteral("ABC.skr")), kPass, false, false},
    };
    for (const Case& c : cases) {
        // Each case starts with nothing unlocked.
        pgp::forgetUnlockedKeys();
        pgp::unlockAhead(c.ring, c.pass);
        pgp::unlockAhead(c.ring, c.pass); // a second call while the first runs adds nothing
        QFile::remove(out);
        // decryptFile waits for the worker and then decrypts or fails just as it would without it.
        const pgp::Result r = pgp::decryptFile(message, out, c.ring, c.pass); // waits for the worker
        EXPECT_EQ(r.ok, c.decrypts) << c.what << ": " << r.error.toStdString();
        EXPECT_EQ(readAll(out), c.decrypts ? plain : QByteArray("<missing>")) << c.what;
        // Only the right ring and passphrase stay unlocked, and another passphrase never matches.
        EXPECT_EQ(pgp::isUnlocked(c.ring, c.pass), c.kept) << c.what;
        EXPECT_FALSE(pgp::isUnlocked(c.ring, QStringLiteral("anders"))) << c.what;
    }

    // Closing everything waits for an unlock still running and closes its ring too.
    pgp::forgetUnlockedKeys();
    // forgetUnlockedKeys right after unlockAhead waits for the worker and then closes what it
    // opened.
    pgp::unlockAhead(skr, kPass);
    pgp::forgetUnlockedKeys();
    EXPECT_FALSE(pgp::isUnlocked(skr, kPass));

    // The program's start: the teacher's ring, once the passphrase is known.
    const TWLQDat saved = WLQDat;
    auto restore = qScopeGuard([&] { WLQDat = saved; });
    WLQDat.KeyPath = dir + QLatin1Char('/');
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.Lehrer.PGPPassphrase.clear();
    // The ring path comes from KeyPath and Kuerzel. With no passphrase, nothing is unlocked.
    SchluesselVorbereiten();
    EXPECT_FALSE(pgp::isUnlocked(skr, QString()));
    WLQDat.Lehrer.PGPPassphrase = kPass;
    SchluesselVorbereiten();
    EXPECT_TRUE(pgp::isUnlocked(skr, kPass));
}

TEST_F(CryptFileTest, FileHeldByAnotherProgramIsNotTouched)
{
    const QString file = path(QStringLiteral("grade.rzt"));
    writeAll(file, "plain database");
    const QByteArray before = readAll(file);
    {
        // The exclusive lock lasts until the end of this block.
        FileLock lock; // as the database engine holds an open grade file
        ASSERT_TRUE(lock.lock(file, FileLock::Exclusive));
        dialogs.answer(mrOK);
        // Encryption refuses the locked file and shows one dialog that names another program.
        EXPECT_FALSE(EncryptNotendatei(file, QString(), pkr));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Verschlüsseln der Datei"));
        EXPECT_TRUE(dialogs.last().content.contains(QStringLiteral("von einem anderen Programm verwendet")));
    }
    // After the lock is gone, the file and the directory are unchanged, and encryption then
    // succeeds.
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(filesIn(dir).size(), 5) << filesIn(dir).join(u' ').toStdString();
    EXPECT_TRUE(EncryptNotendatei(file, QString(), pkr)); // released: works
}

TEST_F(CryptFileTest, UnreadableFileCountsAsPlainAndIsReported)
{
    dialogs.answer(mrOK);
    // A folder cannot be read, so IsPGPDatei answers false and shows one dialog.
    EXPECT_FALSE(IsPGPDatei(dir)); // a folder cannot be opened as text
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_TRUE(dialogs.last().instruction.contains(QStringLiteral("kann nicht geöffnet werden")));

    // The key test cannot create its file: it says so and ends with False.
    dialogs.answer(mrOK);
    // The key test's file cannot be created in a missing folder, which shows one more dialog.
    EXPECT_FALSE(TestPGPSchluesselpaar(path(QStringLiteral("no/such/folder/t.txt")), pkr, skr, kPass));
    EXPECT_EQ(dialogs.shown().size(), 2);
}

TEST_F(CryptFileTest, DecryptFehlertextReplacesOnlyTheNoKeyReport)
{
    // The library's no-key report becomes the German sentence; other text passes through
    // unchanged.
    EXPECT_EQ(DecryptFehlertext(QStringLiteral("no appropriate secret key")),
              QStringLiteral("Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die Entschlüsselung gefunden."));
    EXPECT_EQ(DecryptFehlertext(QStringLiteral("Die Passphrase passt nicht")), QStringLiteral("Die Passphrase passt nicht"));
}

TEST_F(CryptFileTest, MissingFilesAreReportedAndNothingChanges)
{
    const QString file = path(QStringLiteral("grade.rzt"));
    writeAll(file, "plain");
    // One OK answer is queued for each of the four failing calls.
    dialogs.answer(mrOK).answer(mrOK).answer(mrOK).answer(mrOK);
    // Each call lacks one thing, in turn: the source to encrypt, the public ring, the source to
    // decrypt, the secret ring.
    EXPECT_FALSE(EncryptPGPDatei(path(QStringLiteral("none.rzt")), path(QStringLiteral("none.rzt")), pkr));
    EXPECT_FALSE(EncryptPGPDatei(file, file, path(QStringLiteral("none.pkr"))));
    EXPECT_FALSE(DecryptPGPDatei(path(QStringLiteral("none.rzt")), file, skr, kPass));
    EXPECT_FALSE(DecryptPGPDatei(file, file, path(QStringLiteral("none.skr")), kPass));
    EXPECT_EQ(readAll(file), "plain");
    EXPECT_EQ(filesIn(dir).size(), 5);
    // The instructions in call order, each with a CR before the quoted path.
    const QStringList expected = {
        QStringLiteral("Zu verschlüsselende Datei existiert nicht:\r'%1'").arg(path(QStringLiteral("none.rzt"))),
        QStringLiteral("Datei mit öffentlichen Schlüssel existiert nicht:\r'%1'").arg(path(QStringLiteral("none.pkr"))),
        QStringLiteral("Zu entschlüsselnde Datei existiert nicht:\r'%1'").arg(path(QStringLiteral("none.rzt"))),
        QStringLiteral("Datei mit dem privaten Schlüssel existiert nicht:\r'%1'").arg(path(QStringLiteral("none.skr"))),
    };
    ASSERT_EQ(dialogs.shown().size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(dialogs.shown()[i].raw.instruction, expected[i]);
        EXPECT_EQ(dialogs.shown()[i].icon, tiError);
    }
}

// ---------------------------------------------------------------------------------------
// Plain copy and the decrypt action

TEST_F(CryptFileTest, DecryptActionWritesAPlainCopyAndReopens)
{
    const QByteArray plain = randomBytes(12000, 17);
    const QString file = path(QStringLiteral("MUE_2026_1.rzt"));
    writeAll(file, plain);
    setMtime(file, 1750000000, 0);
    int closed = 0, opened = 0;
    // The counters show how often the action closes the grade file (encrypts in place) and opens
    // it (decrypts in place).
    auto close = [&] { ++closed; EXPECT_TRUE(EncryptNotendatei(file, QString(), pkr)); };
    auto open = [&] { ++opened; return DecryptNotendatei(file, QString(), skr, kPass); };

    const QString chosen = path(QStringLiteral("Kopie.rzt"));
    // The chosen copy gets the plain content and the grade file's modification time. The grade
    // file is closed once and opened again once.
    EXPECT_TRUE(NotendateiDecryptExecute(file, chosen, close, open, skr, kPass));
    EXPECT_EQ(readAll(chosen), plain);
    EXPECT_EQ(mtimeSecs(chosen), 1750000000);
    EXPECT_EQ(readAll(file), plain); // open again
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(opened, 1);

    // The grade file itself, under another name: only closed and opened.
    QFile::remove(chosen);
    const QStringList before = filesIn(dir);
    // The double slash names the grade file itself, so no copy is written; the file is closed a
    // second time.
    EXPECT_TRUE(NotendateiDecryptExecute(file, dir + QStringLiteral("//MUE_2026_1.rzt"), close, open, skr, kPass));
    EXPECT_EQ(filesIn(dir), before);
    EXPECT_EQ(readAll(file), plain);
    EXPECT_EQ(closed, 2);

    // A grade file left plain (closing failed) still gives the user the copy.
    EXPECT_TRUE(DecryptNotendatei(file, chosen, skr, kPass));
    EXPECT_EQ(readAll(chosen), plain);
}

// ---------------------------------------------------------------------------------------
// Key pairs

TEST_F(CryptFileTest, KeyTestPassesOnlyWithTheRightPassphraseAndLeavesNoFile)
{
    struct Case {
        const char* what;
        QString pub, sec, pass;
        bool expected;
    } cases[] = {
        {"matching pair", pkr, skr, kPass, true},
        {"wrong passphrase", pkr, skr, QStringLiteral("falsch"), false},
        {"secret key of another pair", pkr, path(QStringLiteral("XYZ.skr")), kOtherPass, false},
        {"missing secret ring", pkr, path(QStringLiteral("none.skr")), kPass, false},
        {"missing public ring", path(QStringLiteral("none.pkr")), skr, kPass, false},
    };
    const QString testFile = path(QStringLiteral("Schluesseltest.txt"));
    for (const Case& c : cases) {
        dialogs.clearShown();
        // Only a failing case shows a dialog, and that dialog needs an answer.
        if (!c.expected)
            dialogs.answer(mrOK); // the failing step tells why
        EXPECT_EQ(TestPGPSchluesselpaar(testFile, c.pub, c.sec, c.pass), c.expected) << c.what;
        EXPECT_EQ(dialogs.shown().size(), c.expected ? 0 : 1) << c.what;
        // No queued answer is left unused.
        EXPECT_EQ(dialogs.pending(), 0) << c.what;
        // Four files: only the fixture rings, because the test file is gone in every case.
        EXPECT_EQ(filesIn(dir).size(), 4) << c.what << ": " << filesIn(dir).join(u' ').toStdString();
    }
}

TEST_F(CryptFileTest, GeneratedPairCarriesTheTeacherIdAndPassesTheKeyTest)
{
    const QString base = path(QStringLiteral("ABC"));
    // The cursor before generation, compared afterwards.
    const Qt::CursorShape before = ScreenCursor();
    ASSERT_TRUE(CreatePGPSchluesselpaar(QStringLiteral("neu!"), QStringLiteral("ABC"), base));
    EXPECT_EQ(ScreenCursor(), before); // the hourglass is gone again
    const QString pub = base + QStringLiteral(".pkr"), sec = base + QStringLiteral(".skr");
    EXPECT_TRUE(TestPGPSchluesselpaar(path(QStringLiteral("t.txt")), pub, sec, QStringLiteral("neu!")));

    Gpg gpg;
    // gpg's packet listing of the new public ring: one primary key and no subkey, and one user ID
    // "ABC" marked primary. The key is 1024-bit, made at the fixed clock's time, with no expiry.
    Gpg::Run list = gpg.run({QStringLiteral("--list-packets"), pub});
    ASSERT_EQ(list.code, 0) << list.err.toStdString();
    const QString p = QString::fromUtf8(list.out);
    EXPECT_EQ(p.count(QStringLiteral(":public key packet:")), 1) << p.toStdString();
    EXPECT_EQ(p.count(QStringLiteral(":public sub key packet:")), 0);
    EXPECT_EQ(p.count(QStringLiteral(":user ID packet:")), 1);
    EXPECT_TRUE(p.contains(QStringLiteral(":user ID packet: \"ABC\"")));
    EXPECT_TRUE(p.contains(QStringLiteral("version 4, algo 1, created %1, expires 0").arg(Clock::now().toSecsSinceEpoch())));
    EXPECT_TRUE(p.contains(QStringLiteral("pkey[0]: [1024 bits]")));
    EXPECT_TRUE(p.contains(QStringLiteral("(primary user ID)")));
    EXPECT_FALSE(p.contains(QStringLiteral("key expires")));
    EXPECT_FALSE(p.contains(QStringLiteral("placeholder")));

    // The secret ring's protection parameters as gpg reports them.
    Gpg::Run slist = gpg.run({QStringLiteral("--list-packets"), sec});
    ASSERT_EQ(slist.code, 0);
    EXPECT_TRUE(QString::fromUtf8(slist.out).contains(QStringLiteral("algo: 3, SHA1 protection, hash: 2")))
        << slist.out.toStdString();

    // gpg takes the secret ring with the passphrase and reads what we encrypt for it.
    gpg.import(sec, QStringLiteral("neu!"));
    const QString file = path(QStringLiteral("ABC.rzt"));
    writeAll(file, "Noten");
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pub));
    Gpg::Run dec = gpg.run({QStringLiteral("--decrypt"), file}, QStringLiteral("neu!"));
    EXPECT_EQ(dec.code, 0) << dec.err.toStdString();
    EXPECT_EQ(dec.out, "Noten");
}

TEST_F(CryptFileTest, FailedGenerationWritesNoKeyFile)
{
    dialogs.answer(mrOK);
    // The base path lies in a missing folder, so generation fails and must not create that folder.
    EXPECT_FALSE(CreatePGPSchluesselpaar(kPass, QStringLiteral("ABC"), path(QStringLiteral("missing/ABC"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Schlüsselpaar erzeugen"));
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler bei der Erstellung des Schlüsselpaares"));
    // raw.content starts with "Fehlermeldung:" followed by a CR.
    EXPECT_TRUE(dialogs.last().raw.content.startsWith(QStringLiteral("Fehlermeldung:\r")));

    // A secret ring whose partner cannot be written: neither file appears.
    const QString base = path(QStringLiteral("DEF"));
    // A folder named DEF.pkr blocks the public ring, and the secret ring must not be left behind
    // alone.
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("DEF.pkr"))); // a folder where the public ring goes
    dialogs.answer(mrOK);
    EXPECT_FALSE(CreatePGPSchluesselpaar(kPass, QStringLiteral("DEF"), base));
    EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".skr")));
}

TEST_F(CryptFileTest, KeyFilesAreFoundWithoutRegardToCase)
{
    struct Case {
        QString asked, expected;
    } cases[] = {
        {QStringLiteral("MUE.pkr"), QStringLiteral("MUE.pkr")},
        {QStringLiteral("mue.pkr"), QStringLiteral("MUE.pkr")},
        {QStringLiteral("Xyz.SKR"), QStringLiteral("XYZ.skr")},
        {QStringLiteral("abc.pkr"), QStringLiteral("abc.pkr")}, // none there: the name as asked
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindKeyDatei(dir, c.asked), path(c.expected)) << c.asked.toStdString();
}

TEST_F(CryptFileTest, TeacherKeyFilesFollowTheProgramStateWithoutRegardToCase)
{
    const TWLQDat saved = WLQDat;
    auto restore = qScopeGuard([&] { WLQDat = saved; });
    WLQDat.KeyPath = dir + QLatin1Char('/');
    // Lower case, while the ring files are named in upper case.
    WLQDat.Lehrer.Kuerzel = QStringLiteral("mue"); // as taken from a grade-file name
    WLQDat.Lehrer.PGPPassphrase = kPass;
    EXPECT_EQ(GetPublicKeyDatei(), pkr);
    EXPECT_EQ(GetSecretKeyDatei(), skr);
    EXPECT_TRUE(HasPGPSchluesselpaar());

    const QString file = path(QStringLiteral("mue_2026_1.rzt"));
    writeAll(file, "Zensuren");
    // Without arguments, these calls take the target, rings and passphrase from WLQDat.
    ASSERT_TRUE(EncryptNotendatei(file));
    EXPECT_TRUE(IsPGPDatei(file));
    ASSERT_TRUE(DecryptNotendatei(file));
    EXPECT_EQ(readAll(file), "Zensuren");

    // ABC has no rings, so there is no pair, and the public ring path is built from the
    // abbreviation as given.
    WLQDat.Lehrer.Kuerzel = QStringLiteral("ABC");
    EXPECT_FALSE(HasPGPSchluesselpaar());
    EXPECT_EQ(GetPublicKeyDatei(), dir + QStringLiteral("/ABC.pkr"));
    // MUE is left with its public ring only.
    QFile::remove(skr);
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    EXPECT_FALSE(HasPGPSchluesselpaar()); // one ring alone is no pair
}

namespace {

// Every result the OpenPGP library defines reaches the teacher as a German sentence; its
// English name (the detail) goes to the action log.
TEST(CryptTexts, EveryLibraryResultHasItsGermanText)
{
    const quint32 codes[] = {
        RNP_ERROR_GENERIC, RNP_ERROR_BAD_FORMAT, RNP_ERROR_BAD_PARAMETERS, RNP_ERROR_NOT_IMPLEMENTED,
        RNP_ERROR_NOT_SUPPORTED, RNP_ERROR_OUT_OF_MEMORY, RNP_ERROR_SHORT_BUFFER, RNP_ERROR_NULL_POINTER,
        RNP_ERROR_ACCESS, RNP_ERROR_READ, RNP_ERROR_WRITE, RNP_ERROR_BAD_STATE, RNP_ERROR_MAC_INVALID,
        RNP_ERROR_SIGNATURE_INVALID, RNP_ERROR_KEY_GENERATION, RNP_ERROR_BAD_PASSWORD, RNP_ERROR_KEY_NOT_FOUND,
        RNP_ERROR_NO_SUITABLE_KEY, RNP_ERROR_DECRYPT_FAILED, RNP_ERROR_RNG, RNP_ERROR_SIGNING_FAILED,
        RNP_ERROR_NO_SIGNATURES_FOUND, RNP_ERROR_SIGNATURE_EXPIRED, RNP_ERROR_VERIFICATION_FAILED,
        RNP_ERROR_SIGNATURE_UNKNOWN, RNP_ERROR_NOT_ENOUGH_DATA, RNP_ERROR_UNKNOWN_TAG, RNP_ERROR_PACKET_NOT_CONSUMED,
        RNP_ERROR_NO_USERID, RNP_ERROR_EOF};
    for (quint32 code : codes) {
        // rnp_result_to_string gives the English name used in the trace and in the checks.
        const QString text = pgp::RnpFehlerText(code);
        const QString englisch = QString::fromUtf8(rnp_result_to_string(code));
        SCOPED_TRACE(englisch.toStdString());
        // Not the fallback for unknown codes, no English name or common English error word, and a
        // full sentence ending in a period.
        EXPECT_FALSE(text.startsWith(QStringLiteral("Unbekannt"))) << qPrintable(text);
        EXPECT_FALSE(text.contains(englisch, Qt::CaseInsensitive));
        for (const char* w : {"error", "failed", "invalid", "key ", "unknown"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(w), Qt::CaseInsensitive)) << qPrintable(text);
        EXPECT_TRUE(text.endsWith(QLatin1Char('.')));
    }
    // A result the library may add later still reads as German, with its number.
    EXPECT_EQ(pgp::RnpFehlerText(0x14000000u), QStringLiteral("Unbekannter Fehler der OpenPGP-Verarbeitung (Code 0x14000000)."));
}

TEST_F(CryptFileTest, DamagedMessageIsReportedInGermanWithTheDetailInTheLog)
{
    // A log file, so the detail of the failure can be looked for.
    WLQDat.LProtFN = path(QStringLiteral("LProt.Dat"));
    const QString file = path(QStringLiteral("mue_2025_1.rzt"));
    writeAll(file, randomBytes(30000, 7));
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    const QByteArray armoured = readAll(file);
    // Cut in the middle: the armour is there, the message ends too early.
    writeAll(file, armoured.left(armoured.size() / 2) + "\r\n-----END PGP MESSAGE-----\r\n");
    dialogs.answer(mrOK);
    EXPECT_FALSE(DecryptNotendatei(file, QString(), skr, kPass));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().instruction, QStringLiteral("'") + file + QStringLiteral("'"));
    const QString content = dialogs.last().content;
    // The dialog gives a German sentence, not the library's own wording.
    EXPECT_TRUE(content.startsWith(QStringLiteral("Fehlermeldung: Die"))) << qPrintable(content);
    EXPECT_FALSE(content.contains(QStringLiteral("OpenPGP-Fehler"))) << qPrintable(content);
    QFile log(WLQDat.LProtFN);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray zeilen = log.readAll();
    // The log is Windows-1252, so the search uses the ASCII part before the umlaut.
    EXPECT_TRUE(zeilen.contains("Fehler beim Entschl")) << zeilen.constData();
    EXPECT_TRUE(zeilen.contains("(Detail: ")) << zeilen.constData();
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp")));
    // Clears the global state the test set.
    WLQDat = TWLQDat();
}

} // namespace

// ---------------------------------------------------------------------------------------
// A wrong computer clock

namespace {

QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    // UTC, so the seconds do not depend on the machine's time zone.
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::UTC);
}

// The public ring of a key made in 2020 that expired an hour later.
void schreibeAbgelaufenenSchluessel(const QString& ring)
{
    // The library's own objects, using GPG key formats. The scope guards free them even when an
    // ASSERT returns early.
    rnp_ffi_t ffi = nullptr;
    ASSERT_EQ(rnp_ffi_create(&ffi, "GPG", "GPG"), RNP_SUCCESS);
    const auto weg = qScopeGuard([&] { rnp_ffi_destroy(ffi); });
    // The library's time is set to 2020-09-01, so the key is created then.
    ASSERT_EQ(rnp_set_timestamp(ffi, uint64_t(utc(2020, 9, 1).toSecsSinceEpoch())), RNP_SUCCESS);
    rnp_op_generate_t gen = nullptr;
    ASSERT_EQ(rnp_op_generate_create(&gen, ffi, "RSA"), RNP_SUCCESS);
    const auto genWeg = qScopeGuard([&] { rnp_op_generate_destroy(gen); });
    ASSERT_EQ(rnp_op_generate_set_bits(gen, 1024), RNP_SUCCESS);
    ASSERT_EQ(rnp_op_generate_set_userid(gen, "MUE"), RNP_SUCCESS);
    // The key expires 3600 seconds after creation, long before the real date.
    ASSERT_EQ(rnp_op_generate_set_expiration(gen, 3600), RNP_SUCCESS);
    for (const char* usage : {"sign", "certify", "encrypt"})
        ASSERT_EQ(rnp_op_generate_add_usage(gen, usage), RNP_SUCCESS);
    ASSERT_EQ(rnp_op_generate_execute(gen), RNP_SUCCESS);
    rnp_output_t out = nullptr;
    ASSERT_EQ(rnp_output_to_path(&out, QFile::encodeName(ring).constData()), RNP_SUCCESS);
    // Only the public key is saved to the ring.
    EXPECT_EQ(rnp_save_keys(ffi, "GPG", out, RNP_LOAD_SAVE_PUBLIC_KEYS), RNP_SUCCESS);
    rnp_output_destroy(out);
}

} // namespace

// The school computer's clock is wrong (a dead clock battery, a date typed wrong): behind
// the key's creation, or past what OpenPGP counts (2106). Grade files, class overviews and
// the key test are protected all the same, and read back. The key here is made a day ahead
// of the real time, so that its clock (a day, an hour behind) is behind it as well.
TEST_F(CryptFileTest, ProtectionDoesNotDependOnTheClock)
{
    // The key is created at the real time plus a day, so the real clock lies behind its creation.
    const QDateTime echt = QDateTime::currentDateTimeUtc();
    const QDateTime erstellt = echt.addDays(1);
    Clock::setFixed(erstellt);
    const QString base = path(QStringLiteral("NEU"));
    ASSERT_TRUE(CreatePGPSchluesselpaar(QStringLiteral("neu!"), QStringLiteral("NEU"), base));
    const QString pub = base + QStringLiteral(".pkr"), sec = base + QStringLiteral(".skr");

    struct Fall {
        const char* name;
        QDateTime uhr;
        qint64 literalDatum; // of the literal packet: the clock, within OpenPGP's count
    };
    // The literal date is the clock in seconds while it fits in 32 bits. For example, 2000-01-01
    // 00:00:30 is 946684830, and clocks past 2106 give 4294967295, the largest 32-bit count.
    const Fall faelle[] = {
        {"a day behind the key's creation", echt, echt.toSecsSinceEpoch()},
        {"an hour behind the key's creation", erstellt.addSecs(-3600), erstellt.addSecs(-3600).toSecsSinceEpoch()},
        {"2000-01-01 00:00:30", utc(2000, 1, 1, 0, 0, 30), 946684830},
        {"past 2106", utc(2107, 1, 1), 4294967295},
        {"9999-12-31", utc(9999, 12, 31, 23, 59, 59), 4294967295},
    };
    const QByteArray plain = randomBytes(20000, 11);
    Gpg gpg; // takes a key made "tomorrow" only when told to
    // --ignore-time-conflict lets gpg import a key created after its own clock.
    const Gpg::Run import =
        gpg.run({QStringLiteral("--ignore-time-conflict"), QStringLiteral("--import"), sec}, QStringLiteral("neu!"));
    ASSERT_EQ(import.code, 0) << import.err.toStdString();
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        Clock::setFixed(f.uhr);
        // Both a grade file and a class overview are covered.
        for (const char* name : {"neu_2025_1.rzt", "neu_2025_1.kd"}) {
            const QString file = path(QString::fromLatin1(name));
            writeAll(file, plain);
            ASSERT_TRUE(EncryptNotendatei(file, QString(), pub)) << name;
            EXPECT_TRUE(IsVerschluesseltePGPDatei(file));
            Gpg::Run list = gpg.run({QStringLiteral("--ignore-time-conflict"), QStringLiteral("--list-packets"), file},
                                    QStringLiteral("neu!"));
            // The literal packet's date as gpg lists it.
            EXPECT_TRUE(QString::fromUtf8(list.out).contains(QStringLiteral("created %1, name=").arg(f.literalDatum)))
                << list.out.toStdString() << list.err.toStdString();
            const QString kopie = path(QStringLiteral("kopie"));
            ASSERT_TRUE(DecryptNotendatei(file, kopie, sec, QStringLiteral("neu!")));
            EXPECT_EQ(readAll(kopie), plain);
            QFile::remove(kopie);
            QFile::remove(file);
        }
        // The key test and the encryptability check also pass under each clock.
        EXPECT_TRUE(TestPGPSchluesselpaar(path(QStringLiteral("t.txt")), pub, sec, QStringLiteral("neu!")));
        EXPECT_TRUE(pgp::checkEncryptable(pub, f.uhr).ok);
    }
    // No dialog appears in any case.
    EXPECT_EQ(dialogs.shown().size(), 0);
}

// A key pair made under a clock that is behind is dated by it and protects later under the
// right one; past 2106 OpenPGP cannot date it (other programs would refuse a pair dated
// ahead of their clock): the teacher is told to set the date, and nothing is written.
TEST_F(CryptFileTest, KeyPairUnderAWrongClock)
{
    // The pair is generated under a clock in 2000, and gpg lists creation time 946684830 with no
    // expiry.
    Clock::setFixed(utc(2000, 1, 1, 0, 0, 30));
    const QString alt = path(QStringLiteral("ALT"));
    ASSERT_TRUE(CreatePGPSchluesselpaar(QStringLiteral("neu!"), QStringLiteral("ALT"), alt));
    Gpg gpg;
    Gpg::Run list = gpg.run({QStringLiteral("--list-packets"), alt + QStringLiteral(".pkr")});
    EXPECT_TRUE(QString::fromUtf8(list.out).contains(QStringLiteral("created 946684830, expires 0"))) << list.out.toStdString();
    // Back at the real time, the pair still passes the key test.
    Clock::setFixed(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(TestPGPSchluesselpaar(path(QStringLiteral("t.txt")), alt + QStringLiteral(".pkr"),
                                      alt + QStringLiteral(".skr"), QStringLiteral("neu!")));

    // 2106-02-07 06:28:16 UTC is the first second past the largest 32-bit count. Generation is
    // refused under both clocks.
    for (const QDateTime& uhr : {utc(2106, 2, 7, 6, 28, 16), utc(2107, 1, 1)}) {
        SCOPED_TRACE(uhr.toString(Qt::ISODate).toStdString());
        Clock::setFixed(uhr);
        const QString base = path(QStringLiteral("ZUK"));
        dialogs.answer(mrOK);
        EXPECT_FALSE(CreatePGPSchluesselpaar(QStringLiteral("neu!"), QStringLiteral("ZUK"), base));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().instruction, QStringLiteral("Fehler bei der Erstellung des Schlüsselpaares"));
        // The message shows the wrong clock in local time, as dd.MM.yyyy HH:mm.
        EXPECT_TRUE(dialogs.last().content.contains(QStringLiteral("Das Datum des Computers (%1) ist falsch")
                                                        .arg(uhr.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")))))
            << qPrintable(dialogs.last().content);
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".pkr")));
        EXPECT_FALSE(QFileInfo::exists(base + QStringLiteral(".skr")));
        dialogs.clearShown();
    }
}

// A public key the program cannot encrypt for (expired, missing): a failed encryption says
// so in words about encryption, and the opening leaves a protected grade file as it is
// rather than decrypt what it could not protect again.
TEST_F(CryptFileTest, AKeyThatCannotEncryptKeepsTheGradeFileClosed)
{
    const QString abgelaufen = path(QStringLiteral("ALT.pkr"));
    // ASSERT_NO_FATAL_FAILURE stops the test here if the helper's ASSERTs failed.
    ASSERT_NO_FATAL_FAILURE(schreibeAbgelaufenenSchluessel(abgelaufen));
    const QString file = path(QStringLiteral("mue_2025_1.rzt"));
    const QByteArray plain = randomBytes(5000, 3);
    writeAll(file, plain);
    dialogs.answer(mrOK);
    // The expired key is refused with one dialog about encryption, and the plain file stays as it
    // was.
    EXPECT_FALSE(EncryptNotendatei(file, QString(), abgelaufen));
    ASSERT_EQ(dialogs.shown().size(), 1);
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Verschlüsseln der Datei"));
    EXPECT_TRUE(dialogs.last().content.contains(QStringLiteral("kann nicht zum Verschlüsseln verwendet werden")))
        << qPrintable(dialogs.last().content);
    EXPECT_FALSE(dialogs.last().content.contains(QStringLiteral("Entschlüssel"))) << qPrintable(dialogs.last().content);
    EXPECT_EQ(readAll(file), plain);
    EXPECT_FALSE(pgp::checkEncryptable(abgelaufen, Clock::now()).ok);

    // The file is protected for the real key. WLQDat then points at MUE so the opening calls find
    // the rings and passphrase.
    ASSERT_TRUE(EncryptNotendatei(file, QString(), pkr));
    const QByteArray geschuetzt = readAll(file);
    WLQDat.KeyPath = dir + QLatin1Char('/');
    WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
    WLQDat.Lehrer.PGPPassphrase = kPass;
    const QByteArray echterRing = readAll(pkr);
    // Three ways the public ring can become unusable before opening.
    struct Fall {
        const char* name;
        std::function<void()> ring;
    } faelle[] = {
        {"expired public key", [&] { writeAll(pkr, readAll(abgelaufen)); }},
        {"public ring missing", [&] { QFile::remove(pkr); }},
        {"public ring damaged", [&] { writeAll(pkr, echterRing.left(echterRing.size() / 3)); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        f.ring();
        dialogs.clearShown();
        dialogs.answer(mrOK);
        // Opening refuses because the file could not be protected again; WarteAufEntschluesselung
        // still returns true.
        EXPECT_FALSE(DecryptNotendateiZumOeffnen(file));
        EXPECT_TRUE(WarteAufEntschluesselung(file));
        ASSERT_EQ(dialogs.shown().size(), 1);
        EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
        EXPECT_TRUE(dialogs.last().content.contains(QStringLiteral("nicht wieder verschlüsselt werden könnte")))
            << qPrintable(dialogs.last().content);
        EXPECT_EQ(readAll(file), geschuetzt) << "left as it was";
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("_tmp")));
    }
    // The teacher's own key back: the file opens.
    writeAll(pkr, echterRing);
    EXPECT_TRUE(DecryptNotendateiZumOeffnen(file));
    EXPECT_TRUE(WarteAufEntschluesselung(file));
    EXPECT_EQ(readAll(file), plain);
    WLQDat = TWLQDat();
}
