// A new key pair keeps the one before it, and what was encrypted for the old key stays
// readable; passphrases are tested against the secret key.
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/protectfiles.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

// Tests the key-ring handling of the protect layer. Each test runs in its own case directory
// holding copies of the MUE fixture rings, with WLQDat pointing there and the clock fixed, so
// rings replaced by CreatePGPSchluesselpaar land in the "alt" subfolder under a predictable
// time-stamped name. Files are encrypted with EncryptNotendatei and read back with
// DecryptNotendatei, while a ScriptedDialogResponder supplies the answer to each dialog and
// SetAltePassphraseEingabe stands in for typing the passphrase of a kept ring. kNeu is the
// passphrase of later pairs, so a file of the first pair then needs the old one.
const QString kPass = QStringLiteral("Zensur-Test 1"); // fixture key MUE
const QString kNeu = QStringLiteral("Neu-Pass 2!");

using wlqtest::readAll;
using wlqtest::writeAll;

class KeyRingTest : public ::testing::Test {
protected:
    // WLQDat is global, so it is saved before being changed and restored in TearDown. The fixed
    // clock is what gives the kept rings the time stamp expected in their names below.
    void SetUp() override
    {
        saved = WLQDat;
        dir = wlqtest::caseDir();
        for (const char* name : {"MUE.pkr", "MUE.skr"})
            ASSERT_TRUE(QFile::copy(QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/") + QString::fromLatin1(name),
                                    path(QString::fromLatin1(name))));
        WLQDat.KeyPath = dir + QLatin1Char('/');
        WLQDat.Lehrer.Kuerzel = QStringLiteral("MUE");
        WLQDat.Lehrer.PGPPassphrase = kPass;
        Clock::setFixed(QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12), Qt::LocalTime));
    }
    // Clears the passphrase-entry hook, the fixed clock and the settings so no later test inherits
    // this one's state.
    void TearDown() override
    {
        SetAltePassphraseEingabe({});
        Clock::reset();
        WLQDat = saved;
    }
    QString path(const QString& name) const { return dir + QLatin1Char('/') + name; }
    // Sorted by name, so the .pkr precedes the .skr in the expected lists. A missing "alt" folder
    // yields an empty list.
    QStringList altDateien() const
    {
        return QDir(path(QStringLiteral("alt"))).entryList(QDir::Files, QDir::Name);
    }
    // A grade file encrypted for the teacher's key in place now.
    QString verschluesselt(const QString& name, const QByteArray& inhalt)
    {
        const QString file = path(name);
        writeAll(file, inhalt);
        EXPECT_TRUE(EncryptNotendatei(file));
        EXPECT_TRUE(IsPGPDatei(file));
        return file;
    }

    TWLQDat saved;
    QString dir;
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

TEST_F(KeyRingTest, RegenerationKeepsTheOldPairAndItsFilesStayReadable)
{
    // The secret ring before any regeneration, used to prove the copy in alt is this ring
    // unchanged.
    const QByteArray oldRing = readAll(path(QStringLiteral("MUE.skr")));
    const QString alt = verschluesselt(QStringLiteral("mue_alt.rzt"), "alte Noten");

    // Same passphrase for the new pair: the old file opens without a question.
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPass, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    // One regeneration moves both old rings into alt, named by the teacher's code and the fixed
    // time.
    EXPECT_EQ(altDateien(), (QStringList{QStringLiteral("MUE_2026-05-04_10-11-12.pkr"),
                                         QStringLiteral("MUE_2026-05-04_10-11-12.skr")}));
    EXPECT_EQ(readAll(path(QStringLiteral("alt/MUE_2026-05-04_10-11-12.skr"))), oldRing);
    EXPECT_NE(readAll(path(QStringLiteral("MUE.skr"))), oldRing);
    const QString neu = verschluesselt(QStringLiteral("mue_neu.rzt"), "neue Noten");
    ASSERT_TRUE(DecryptNotendatei(alt));
    EXPECT_EQ(readAll(alt), "alte Noten");
    ASSERT_TRUE(DecryptNotendatei(neu));
    EXPECT_EQ(readAll(neu), "neue Noten");

    // A second pair within the same second, with another passphrase: both earlier pairs
    // are kept, newest first, and a file of the first pair asks for its passphrase.
    const QString ganzAlt = alt;
    // The file was decrypted above, so it is encrypted again with the kept public ring of the
    // first pair. After the next regeneration it belongs to a pair two generations back.
    ASSERT_TRUE(EncryptNotendatei(ganzAlt, QString(), path(QStringLiteral("alt/MUE_2026-05-04_10-11-12.pkr"))));
    ASSERT_TRUE(CreatePGPSchluesselpaar(kNeu, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    WLQDat.Lehrer.PGPPassphrase = kNeu;
    // A second pair in the same second takes the suffix _2, and the list puts this newest kept
    // ring first.
    EXPECT_EQ(GetAlteSecretKeyDateien(), (QStringList{path(QStringLiteral("alt/MUE_2026-05-04_10-11-12_2.skr")),
                                                      path(QStringLiteral("alt/MUE_2026-05-04_10-11-12.skr"))}));
    // The replacement time is read back from the kept ring's name. Index 1 is the older,
    // unsuffixed ring.
    EXPECT_EQ(GesichertAm(GetAlteSecretKeyDateien().value(1)),
              QDateTime(QDate(2026, 5, 4), QTime(10, 11, 12)));

    // Each case scripts the yes/no question, what is typed, and whether decryption must then
    // succeed.
    struct Case {
        const char* what;
        bool ja;          // answer to "Passphrase des früheren Schlüsselpaars eingeben?"
        QString eingabe;  // what the teacher types ('' = cancels the entry)
        bool ok;
    } cases[] = {
        {"declined", false, QString(), false},
        {"entry cancelled", true, QString(), false},
        {"old passphrase", true, kPass, true},
    };
    for (const Case& c : cases) {
        dialogs.clearShown();
        int eingaben = 0;
        // Counts how often an entry is asked for and checks it is for the ring the file was
        // encrypted with. Returning false for an empty entry acts as a cancel.
        SetAltePassphraseEingabe([&](const QString& ring, QString& pass) {
            ++eingaben;
            EXPECT_EQ(ring, path(QStringLiteral("alt/MUE_2026-05-04_10-11-12.skr")));
            pass = c.eingabe;
            return !c.eingabe.isEmpty();
        });
        // Answers are queued in the order the dialogs appear: the yes/no question first, then OK
        // for the error message in the cases that must fail.
        dialogs.answer(c.ja ? mrYes : mrNo);
        if (!c.ok)
            dialogs.answer(mrOK); // the decryption error
        EXPECT_EQ(DecryptNotendatei(ganzAlt), c.ok) << c.what;
        EXPECT_EQ(eingaben, c.ja ? 1 : 0) << c.what;
        ASSERT_GE(dialogs.shown().size(), 1) << c.what;
        EXPECT_EQ(dialogs.shown()[0].title, QStringLiteral("Schlüsselüberprüfung"));
        // The question names when that ring was replaced, in the day.month.year form of the fixed
        // clock.
        EXPECT_TRUE(dialogs.shown()[0].instruction.contains(QStringLiteral("(ersetzt am 04.05.2026 10:11:12)")))
            << dialogs.shown()[0].instruction.toStdString();
        EXPECT_EQ(IsPGPDatei(ganzAlt), !c.ok) << c.what; // a refused file stays as it was
        // Every queued answer must have been used, so no expected dialog was skipped.
        EXPECT_EQ(dialogs.pending(), 0) << c.what;
    }
    EXPECT_EQ(readAll(ganzAlt), "alte Noten");
}

TEST_F(KeyRingTest, FileOfAForeignKeyIsStillRefused)
{
    // Kept rings widen the keys tried to the teacher's own, not to any key in the folder.
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPass, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    const QString file = path(QStringLiteral("fremd.rzt"));
    writeAll(file, "fremd");
    // Encrypted for the foreign fixture key XYZ, which neither the current nor the kept MUE rings
    // can open.
    ASSERT_TRUE(EncryptNotendatei(file, QString(), QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/XYZ.pkr")));
    const QByteArray before = readAll(file);
    // OK dismisses the decryption error message checked below.
    dialogs.answer(mrOK);
    EXPECT_FALSE(DecryptNotendatei(file));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
    EXPECT_TRUE(dialogs.last().raw.content.startsWith(QStringLiteral("Fehlermeldung: ")));
    EXPECT_EQ(readAll(file), before);
}

// Rings whose names differ only in case must still be treated as the teacher's. They are moved to
// alt, leaving exactly the new MUE.pkr and MUE.skr.
TEST_F(KeyRingTest, RingsUnderAnotherCaseAreKeptAndLeaveThePlace)
{
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("MUE.pkr")), path(QStringLiteral("mue.PKR"))));
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("MUE.skr")), path(QStringLiteral("Mue.skr"))));
    ASSERT_TRUE(CreatePGPSchluesselpaar(kPass, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), (QStringList{QStringLiteral("MUE.pkr"), QStringLiteral("MUE.skr")}));
    EXPECT_EQ(altDateien(), (QStringList{QStringLiteral("MUE_2026-05-04_10-11-12.pkr"),
                                         QStringLiteral("MUE_2026-05-04_10-11-12.skr")}));
    EXPECT_EQ(GetAlteSecretKeyDateien().size(), 1); // found for "MUE" regardless of case
}

TEST_F(KeyRingTest, PairThatCannotBeKeptIsNotReplaced)
{
    const QByteArray pub = readAll(path(QStringLiteral("MUE.pkr"))), sec = readAll(path(QStringLiteral("MUE.skr")));
    // A plain file named alt stops the folder for kept rings from being created. So the old pair
    // cannot be kept, and generation must refuse without touching the current rings.
    writeAll(path(QStringLiteral("alt")), "a file where the folder goes");
    dialogs.answer(mrOK);
    EXPECT_FALSE(CreatePGPSchluesselpaar(kNeu, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    EXPECT_EQ(dialogs.last().title, QStringLiteral("Schlüsselpaar erzeugen"));
    EXPECT_TRUE(dialogs.last().raw.content.contains(QStringLiteral("kann nicht angelegt werden")))
        << dialogs.last().raw.content.toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("MUE.pkr"))), pub);
    EXPECT_EQ(readAll(path(QStringLiteral("MUE.skr"))), sec);

    // A failed generation leaves no copy in the kept folder either.
    QFile::remove(path(QStringLiteral("alt")));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("MUE.pkr"))));
    ASSERT_TRUE(QDir(dir).mkdir(QStringLiteral("MUE.pkr"))); // the new public ring cannot be written
    dialogs.answer(mrOK);
    EXPECT_FALSE(CreatePGPSchluesselpaar(kNeu, QStringLiteral("MUE"), path(QStringLiteral("MUE"))));
    // After the failed attempt, alt holds no files.
    EXPECT_TRUE(altDateien().isEmpty()) << altDateien().join(u' ').toStdString();
    EXPECT_EQ(readAll(path(QStringLiteral("MUE.skr"))), sec);
}

// A wrong passphrase is flagged as bad only when a secret key was there to test it against. A
// public ring or a missing ring fails without that flag. The comparison is case-sensitive, as the
// lower-cased case shows.
TEST_F(KeyRingTest, PassphraseIsTestedAgainstTheSecretKey)
{
    struct Case {
        const char* what;
        QString ring, pass;
        bool ok, bad;
    } cases[] = {
        {"right", path(QStringLiteral("MUE.skr")), kPass, true, false},
        {"case differs", path(QStringLiteral("MUE.skr")), kPass.toLower(), false, true},
        {"empty", path(QStringLiteral("MUE.skr")), QString(), false, true},
        {"public ring only", path(QStringLiteral("MUE.pkr")), kPass, false, false},
        {"missing ring", path(QStringLiteral("none.skr")), kPass, false, false},
    };
    for (const Case& c : cases) {
        const pgp::Result r = pgp::checkPassphrase(c.ring, c.pass);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.badPassphrase, c.bad) << c.what;
        // The boolean wrapper must agree with the ok field of pgp::checkPassphrase in every case.
        EXPECT_EQ(PruefePassphrase(c.ring, c.pass), c.ok) << c.what;
    }
}
