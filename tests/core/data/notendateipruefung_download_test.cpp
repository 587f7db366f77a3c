// The check of a protected grade file from outside before it replaces the one in use: a
// grade file protected by wlq-sample or by gpg for the teacher's key passes; one for another key, an unprotected one, a protected file that is no grade file, a wrong passphrase and a
// missing file fail with a German reason. The file checked is only read, and no plain copy
// stays behind.
#include "core/data/kaltordb.h"
#include "core/data/notendateipruefung.h"
#include "core/protect/cryptutils.h"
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

} // namespace
