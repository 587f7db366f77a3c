// The check of a protected grade file before it may replace the teacher's grade file:
// real files of tools/wlq-sample, encrypted with the program's own routines, damaged or
// encrypted for a stranger's key; the plain copy of the check never stays behind.
#include "core/data/notendateipruefung.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/gpg.h"
#include "support/protectfiles.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace wlq;

namespace {

// Passphrase handed to makeSampleData for both the main sample and the table-less database, so
// both files are generated the same way.
const QString kPassphrase = QStringLiteral("Pruef-Passphrase-7");

// Each test starts with a reset global WLQDat, its own case directory, a protected sample grade
// file in rzt and an empty temp folder inside that directory.
class NotendateiPruefung : public ::testing::Test {
protected:
    void SetUp() override
    {
        // WLQDat is global and shared between tests, so it is reset before generation to keep
        // paths and teacher settings from an earlier test out of this one.
        WLQDat = TWLQDat();
        dir = wlqtest::caseDir();
        QString error;
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {}, &error);
        // An empty path means generation failed and error holds the reason; a fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        // The checks assert that this folder is empty afterwards, so it must exist and belong to
        // this case directory alone.
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        QDir().mkpath(WLQDat.TempPath);
    }
    void TearDown() override
    {
        WLQDat = TWLQDat();
        // Unlocked keys are forgotten so the next test has to unlock the teacher's key again with
        // whatever passphrase it sets.
        pgp::forgetUnlockedKeys();
    }
    // A protected copy of a file made by `machen` (gets the plain path, may change it).
    QString geschuetzt(const QString& name, const std::function<void(const QString&)>& machen)
    {
        const QString plain = dir + QStringLiteral("/") + name + QStringLiteral(".plain");
        const QString ziel = dir + QStringLiteral("/") + name + QStringLiteral(".wlqs");
        machen(plain);
        ScriptedDialogResponder still;
        // EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
        // returns a value; on failure the path is still returned, and that case then fails on its
        // reason.
        EXPECT_TRUE(EncryptPGPDatei(plain, ziel, GetPublicKeyDatei()));
        QFile::remove(plain);
        return ziel;
    }
    QString dir, rzt;
};

TEST_F(NotendateiPruefung, AcceptsOnlyFilesTheTeacherCanOpen)
{
    ScriptedDialogResponder keineDialoge; // the check asks and shows nothing
    const QString gut = dir + QStringLiteral("/gut.wlqs");
    ASSERT_TRUE(QFile::copy(rzt, gut));

    const QString beschaedigt = dir + QStringLiteral("/beschaedigt.wlqs");
    {
        QByteArray b = wlqtest::readAll(rzt);
        // The flipped range runs from half the size for 600 bytes, e.g. bytes 2500 to 3099 of a
        // 5000-byte file; the size floor keeps the range well inside the armoured body.
        ASSERT_GT(b.size(), 4000);
        for (int i = 0; i < 600; ++i) // 600 bytes in the middle of the armoured body
            b[b.size() / 2 + i] = (b[b.size() / 2 + i] == 'A') ? 'B' : 'A';
        wlqtest::writeAll(beschaedigt, b);
    }
    const QString plain = dir + QStringLiteral("/plain.wlqs");
    {
        ScriptedDialogResponder still;
        // This unencrypted copy is both the "plain database" case and the input for the
        // gpg-wrapped case below.
        ASSERT_TRUE(DecryptNotendatei(rzt, plain));
        ASSERT_TRUE(wlqtest::isPlainJet(plain));
    }
    const QString fremd = dir + QStringLiteral("/fremd.wlqs");
    {
        const QString p = dir + QStringLiteral("/fremd.plain");
        ScriptedDialogResponder still;
        ASSERT_TRUE(DecryptNotendatei(rzt, p));
        // Encrypted for the key in XYZ.pkr instead of the teacher's, so decrypting fails for lack
        // of a matching secret key.
        ASSERT_TRUE(EncryptPGPDatei(p, fremd, wlqtest::fixture(QStringLiteral("XYZ.pkr"))));
    }
    const QString keineDb = geschuetzt(QStringLiteral("text"), [](const QString& p) {
        wlqtest::writeAll(p, QByteArray("Das ist keine Datenbank, nur ein Text.\r\n").repeated(200));
    });
    // A database without one of the tables a grade file needs.
    const QString ohneTabelle = geschuetzt(QStringLiteral("ohne"), [&](const QString& p) {
        const QString anderer = dir + QStringLiteral("/ohne");
        // makeSampleData may change the global state, so it is saved and restored to keep the
        // fixture's temp folder and teacher settings for the check.
        TWLQDat merken = WLQDat;
        const QString f = wlqtest::makeSampleData(anderer, kPassphrase,
                                                  {QStringLiteral("--plain"), QStringLiteral("--no-keys"),
                                                   QStringLiteral("--without-table"), QStringLiteral("Kopfnoten")});
        WLQDat = merken;
        // Inside the lambda a failed ASSERT only leaves the lambda, not the test; the case then
        // fails on its reason.
        ASSERT_FALSE(f.isEmpty());
        ASSERT_TRUE(QFile::copy(f, p));
    });

    // The database as gpg only wraps it, without encrypting: an OpenPGP message, yet plain.
    const QString nurVerpackt = dir + QStringLiteral("/verpackt.wlqs");
    {
        wlqtest::Gpg gpg;
        // gpg --store writes a literal-data OpenPGP message without encrypting it, so the file
        // looks like a message but holds the plain database.
        const wlqtest::Gpg::Run s = gpg.run({QStringLiteral("-o"), nurVerpackt, QStringLiteral("--store"), plain});
        ASSERT_EQ(s.code, 0) << s.err.toStdString();
    }

    struct Fall {
        const char* name;
        QString datei;
        bool ok;
        QString grund;
    };
    const Fall faelle[] = {
        {"good backup", gut, true, {}},
        {"a message that is not encrypted", nurVerpackt, false, QStringLiteral("Die Datei ist keine verschlüsselte Notendatei.")},
        {"600 damaged bytes", beschaedigt, false,
         QStringLiteral("Die Datei ist beschädigt und kann nicht entschlüsselt werden.")},
        {"plain database", plain, false, QStringLiteral("Die Datei ist keine verschlüsselte Notendatei.")},
        {"another teacher's key", fremd, false, QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt.")},
        {"not a database", keineDb, false, QStringLiteral("Die entschlüsselte Datei ist keine lesbare Notendatei.")},
        {"table missing", ohneTabelle, false, QStringLiteral("Der entschlüsselten Datei fehlt die Tabelle \"Kopfnoten\".")},
        {"missing file", dir + QStringLiteral("/gibtsnicht.wlqs"), false, QStringLiteral("Die Datei ist nicht vorhanden.")},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const QByteArray vorher = wlqtest::readAll(f.datei);
        // Preset to a non-empty value so the good case proves the check clears the reason instead
        // of leaving it untouched.
        QString grund = QStringLiteral("alt");
        EXPECT_EQ(PruefeGeschuetzteNotendatei(f.datei, grund), f.ok);
        EXPECT_EQ(grund, f.grund);
        EXPECT_EQ(wlqtest::readAll(f.datei), vorher) << "the checked file is never changed";
        EXPECT_TRUE(QDir(WLQDat.TempPath).isEmpty()) << "no plain copy left";
    }
}

TEST_F(NotendateiPruefung, AStoredPassphraseThatNoLongerFitsIsNamed)
{
    ScriptedDialogResponder keineDialoge;
    // rzt is still encrypted for the teacher's own key; only the stored passphrase no longer
    // unlocks it, which must give its own reason.
    WLQDat.Lehrer.PGPPassphrase = QStringLiteral("falsch");
    QString grund;
    EXPECT_FALSE(PruefeGeschuetzteNotendatei(rzt, grund));
    EXPECT_EQ(grund, QStringLiteral("Die Passphrase passt nicht zum geheimen Schlüssel."));
    // The temp folder stays empty even when decryption fails.
    EXPECT_TRUE(QDir(WLQDat.TempPath).isEmpty());
}

} // namespace
