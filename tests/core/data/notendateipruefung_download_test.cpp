// The check of a protected grade file from outside before it replaces the one in use: a
// grade file protected by wlq-sample or by gpg for the teacher's key passes, also when it is
// a message inside a message (as the opening takes such layers off); one for another key or
// for a password only, an unprotected one, a protected file that is no grade file, a wrong
// passphrase and a missing file fail with a German reason. The file checked is only read,
// and no plain copy stays behind.
#include "core/data/kaltordb.h"
#include "core/data/notendateipruefung.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "jet/create.h"

#include "support/gpg.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

const QString kPass = QStringLiteral("Pruef-Passphrase-1");

QByteArray lies(const QString& f)
{
    QFile d(f);
    return d.open(QIODevice::ReadOnly) ? d.readAll() : QByteArray("<fehlt>");
}

class NotendateiPruefungHerkunft : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        QString fehler;
        rzt = wlqtest::makeSampleData(dir + QStringLiteral("/sv"), kPass, {QStringLiteral("--rows"), QStringLiteral("5")},
                                      &fehler);
        ASSERT_FALSE(rzt.isEmpty()) << fehler.toStdString();
        WLQDat.TempPath = dir + QStringLiteral("/temp/");
        ASSERT_TRUE(QDir().mkpath(WLQDat.TempPath));
        plain = dir + QStringLiteral("/plain.mdb");
        ASSERT_TRUE(pgp::decryptFile(rzt, plain, GetSecretKeyDatei(), kPass).ok);
        ASSERT_TRUE(wlqtest::isPlainJet(plain));
    }
    void TearDown() override { WLQDat = TWLQDat{}; }

    // The plain grade file as gpg -c protects it: with a password, for no key.
    QString nurMitKennwort(const QString& kennwort, const QString& name)
    {
        wlqtest::Gpg gpg;
        const QString aus = dir + QLatin1Char('/') + name;
        const wlqtest::Gpg::Run r = gpg.run(
            {QStringLiteral("--armor"), QStringLiteral("-o"), aus, QStringLiteral("--symmetric"), plain}, kennwort);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return aus;
    }
    // The protected grade file encrypted for the teacher's key once more, until it is
    // `lagen` messages deep.
    QString geschachtelt(int lagen)
    {
        QString innen = rzt;
        for (int i = 2; i <= lagen; ++i) {
            const QString aus = dir + QStringLiteral("/lage%1.rzt").arg(i);
            EXPECT_TRUE(pgp::encryptFile(innen, aus, GetPublicKeyDatei(), QStringLiteral("x"),
                                         QDateTime::currentDateTimeUtc())
                            .ok);
            innen = aus;
        }
        return innen;
    }

    QString dir, rzt, plain;
};

TEST_F(NotendateiPruefungHerkunft, AcceptsWhatTheTeachersKeyOpensAndRefusesTheRestWithAReason)
{
    struct Fall {
        const char* was;
        std::function<QString()> datei;
        bool ok;
        QString grund; // a part of the reason
        QString passphrase = kPass;
    } faelle[] = {
        {"protected by wlq-sample", [&] { return rzt; }, true, QString()},
        {"protected by gpg for the teacher's key",
         [&] {
             wlqtest::Gpg gpg;
             gpg.import(WLQDat.KeyPath + QStringLiteral("MUE.pkr"), QString());
             const QString aus = dir + QStringLiteral("/gpg.rzt");
             const wlqtest::Gpg::Run r = gpg.run({QStringLiteral("--trust-model"), QStringLiteral("always"),
                                                  QStringLiteral("--armor"), QStringLiteral("-r"), QStringLiteral("MUE"),
                                                  QStringLiteral("-o"), aus, QStringLiteral("--encrypt"), plain});
             EXPECT_EQ(r.code, 0) << r.err.toStdString();
             return aus;
         },
         // Without the program's armour header ("Version: WLQ-Admin"): protected all the same.
         true, QString()},
        {"protected for the school's key",
         [&] {
             const QString aus = dir + QStringLiteral("/schule.rzt");
             EXPECT_TRUE(pgp::encryptFile(plain, aus, WLQDat.KeyPath + QStringLiteral("schule.pkr"),
                                          QStringLiteral("x"), QDateTime::currentDateTimeUtc())
                             .ok);
             return aus;
         },
         false, QStringLiteral("nicht für Ihren Schlüssel verschlüsselt")},
        {"not protected at all", [&] { return plain; }, false, QStringLiteral("keine verschlüsselte Notendatei")},
        {"protected, but no database",
         [&] {
             const QString text = dir + QStringLiteral("/text.txt");
             QFile f(text);
             EXPECT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
             f.close();
             const QString aus = dir + QStringLiteral("/text.rzt");
             EXPECT_TRUE(pgp::encryptFile(text, aus, GetPublicKeyDatei(), QStringLiteral("x"),
                                          QDateTime::currentDateTimeUtc())
                             .ok);
             return aus;
         },
         false, QStringLiteral("ist keine lesbare Notendatei.")},
        {"a database without the grade tables",
         [&] {
             const QString leer = dir + QStringLiteral("/leer.mdb");
             jet::CreateOptions o;
             o.password = GetDBPasswoerter().aktuell.toStdString();
             jet::createDatabase(leer.toStdString(), o);
             const QString aus = dir + QStringLiteral("/leer.rzt");
             EXPECT_TRUE(pgp::encryptFile(leer, aus, GetPublicKeyDatei(), QStringLiteral("x"),
                                          QDateTime::currentDateTimeUtc())
                             .ok);
             return aus;
         },
         false, QStringLiteral("fehlt die Tabelle \"SchuelerLeistungsDaten\"")},
        {"wrong passphrase", [&] { return rzt; }, false, QStringLiteral("Die Passphrase passt nicht"),
         QStringLiteral("falsch")},
        // A file encrypted with a password alone (gpg -c) is for no key: the teacher's
        // passphrase is not what is wrong, with another password or with the same one.
        {"encrypted with another password only",
         [&] { return nurMitKennwort(QStringLiteral("ein-anderes-Kennwort"), QStringLiteral("kennwort.rzt")); }, false,
         QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt.")},
        {"encrypted with the teacher's passphrase as a password only",
         [&] { return nurMitKennwort(kPass, QStringLiteral("kennwort2.rzt")); }, false,
         QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt.")},
        // A message inside the message, as the backup of such a grade file is.
        {"protected twice for the teacher's key", [&] { return geschachtelt(2); }, true, QString()},
        {"missing", [&] { return dir + QStringLiteral("/gibtesnicht.rzt"); }, false,
         QStringLiteral("ist nicht vorhanden.")},
    };
    for (Fall& f : faelle) {
        SCOPED_TRACE(f.was);
        pgp::forgetUnlockedKeys();
        WLQDat.Lehrer.PGPPassphrase = f.passphrase;
        const QString datei = f.datei();
        const QByteArray vorher = lies(datei);
        QString grund = QStringLiteral("alt");
        EXPECT_EQ(PruefeGeschuetzteNotendatei(datei, grund), f.ok) << grund.toStdString();
        if (f.ok) {
            EXPECT_TRUE(grund.isEmpty()) << grund.toStdString();
        } else {
            EXPECT_TRUE(grund.contains(f.grund)) << grund.toStdString();
        }
        EXPECT_EQ(lies(datei), vorher) << "only read";
        EXPECT_EQ(QDir(WLQDat.TempPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "no plain copy left";
    }
}

// A message inside a message is taken apart as the opening takes it apart: what opens as the
// grade file passes the check, up to the same number of layers, and what the opening leaves
// protected fails it.
TEST_F(NotendateiPruefungHerkunft, TakesOffTheLayersTheOpeningTakesOff)
{
    WLQDat.Lehrer.PGPPassphrase = kPass;
    for (int lagen = 1; lagen <= 5; ++lagen) {
        SCOPED_TRACE(lagen);
        const QString datei = geschachtelt(lagen);
        const QString geoeffnet = dir + QStringLiteral("/geoeffnet%1.mdb").arg(lagen);
        bool oeffnet = false;
        {
            ScriptedDialogResponder keineDialoge;
            oeffnet = DecryptNotendatei(datei, geoeffnet) && wlqtest::isPlainJet(geoeffnet);
        }
        EXPECT_EQ(oeffnet, lagen <= 4) << "the opening takes off three layers beyond the first";
        QString grund;
        EXPECT_EQ(PruefeGeschuetzteNotendatei(datei, grund), oeffnet) << grund.toStdString();
        if (!oeffnet) {
            EXPECT_EQ(grund, QStringLiteral("Die entschlüsselte Datei ist keine lesbare Notendatei."));
        }
        EXPECT_EQ(QDir(WLQDat.TempPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
            << "no plain copy left";
    }
}

} // namespace
