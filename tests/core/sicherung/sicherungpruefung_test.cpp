// Backups of real grade files (tools/wlq-sample, protected with the teacher's key): a grade
// file whose protection failed gives no backup, and a backup replaces the grade file only
// after it decrypted and opened as a grade file; a restored file that does not open puts
// the previous one back.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/protectfiles.h"
#include "support/sampledata.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Sicher-Passphrase-3");

class SicherungEcht : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        dir = wlqtest::caseDir();
        QString error;
        rzt = wlqtest::makeSampleData(dir, kPassphrase, {}, &error);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        WLQDat.NotenDateiFN = rzt;
        WLQDat.ArchivPath = dir + QStringLiteral("/Sicherung/");
        WLQDat.TempPath = dir + QStringLiteral("/Temp/");
        QDir().mkpath(WLQDat.ArchivPath);
        QDir().mkpath(WLQDat.TempPath);
    }
    void TearDown() override
    {
        Clock::reset();
        WLQDat = TWLQDat();
        TabellenListe.clear();
        pgp::forgetUnlockedKeys();
    }
    // A backup of the grade file as it is now, made at `wann`; its path.
    QString sicherung(const QDateTime& wann)
    {
        Clock::setFixed(wann);
        ScriptedDialogResponder still;
        EXPECT_TRUE(CreateNotendateiSicherung(rzt, false));
        Clock::reset();
        return WLQDat.ArchivPath + SicherungsName(rzt, wann);
    }
    // The grade file protected anew (other bytes, same grades), as after a session.
    void neuGeschuetzt()
    {
        ScriptedDialogResponder still;
        ASSERT_TRUE(DecryptNotendatei(rzt));
        ASSERT_TRUE(EncryptNotendatei(rzt));
    }
    bool einlesen(int wahl, const std::function<bool()>& oeffnen = {})
    {
        SicherungEinlesenOps ops;
        ops.waehlen = [wahl](const QStringList&) { return wahl; };
        ops.schliessen = [this] { ++geschlossen; };
        ops.oeffnen = [this, oeffnen] {
            ++geoeffnet;
            return oeffnen ? oeffnen() : true;
        };
        return NotendateiSicherungEinlesen(ops);
    }
    QString dir, rzt;
    int geschlossen = 0, geoeffnet = 0;
};

// Closing could not protect the file (its public key gone): "Erstellen" makes no backup and
// says so; the silent copy before "Einlesen" fails the same way, and the file is not replaced.
TEST_F(SicherungEcht, AFileLeftPlainByAFailedProtectionIsNeverBackedUp)
{
    const QString alt = sicherung(QDateTime(QDate(2025, 9, 1), QTime(8, 0, 0)));
    ASSERT_TRUE(QFile::exists(alt));
    {
        ScriptedDialogResponder dialoge;
        TdmWLQ dm;
        ASSERT_TRUE(dm.OpenDBRZT(rzt));
        const QString pkr = GetPublicKeyDatei();
        ASSERT_TRUE(QFile::rename(pkr, pkr + QStringLiteral(".weg")));
        dialoge.answer(mrOK);
        EXPECT_EQ(dm.CloseDBRZT(false), TSchliessErgebnis::NichtGeschuetzt);
        ASSERT_TRUE(QFile::rename(pkr + QStringLiteral(".weg"), pkr));
    }
    ASSERT_TRUE(wlqtest::isPlainJet(rzt));
    const QByteArray plain = wlqtest::readAll(rzt);

    ScriptedDialogResponder dialoge;
    Clock::setFixed(QDateTime(QDate(2025, 9, 2), QTime(9, 0, 0)));
    dialoge.answer(mrOK);
    EXPECT_FALSE(CreateNotendateiSicherung(rzt, true));
    EXPECT_EQ(dialoge.last().instruction, QStringLiteral("Fehler: Die Notendatei konnte NICHT gesichert werden!"));
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath), QStringList{QFileInfo(alt).fileName()}) << "no plain backup";

    dialoge.answer(mrYes).answer(mrOK);
    EXPECT_FALSE(einlesen(0));
    EXPECT_EQ(dialoge.last().raw.instruction,
              QStringLiteral("Die Notendatei konnte nicht gesichert werden;\rsie wird nicht durch die Sicherungsdatei ersetzt."));
    EXPECT_EQ(wlqtest::readAll(rzt), plain) << "not replaced";
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath), QStringList{QFileInfo(alt).fileName()});
}

TEST_F(SicherungEcht, ABackupReplacesTheFileOnlyWhenItOpens)
{
    struct Fall {
        const char* name;
        bool beschaedigen;   // 600 bytes of the backup damaged
        bool oeffnetNicht;   // the restored file does not open after all
        bool ersetzt;
        QString meldung;
        // The backup of a grade file that was a message inside a message (encrypted once
        // more for the teacher's key): it opens as the grade file, so it is read back.
        bool doppelt = false;
    };
    const Fall faelle[] = {
        {"sound backup", false, false, true,
         QStringLiteral("Die Notendatei\rwurde durch die Sicherungsdatei\rvom 01.09.2025\rum  08:00:00\rersetzt.")},
        {"600 damaged bytes", true, false, false,
         QStringLiteral("Die Sicherungsdatei\rmue_2025_1_S_2025_09_01-08_00_00.wlqs\rkann nicht eingelesen werden:\r"
                        "Die Datei ist beschädigt und kann nicht entschlüsselt werden.\r\rDie Notendatei wurde nicht ersetzt.")},
        {"restored file does not open", false, true, false,
         QStringLiteral("Die Notendatei aus der Sicherungsdatei\rvom 01.09.2025\rum  08:00:00\rkann nicht geöffnet werden.\r"
                        "Die bisherige Notendatei wurde wiederhergestellt.")},
        {"backup of a grade file protected twice", false, false, true,
         QStringLiteral("Die Notendatei\rwurde durch die Sicherungsdatei\rvom 01.09.2025\rum  08:00:00\rersetzt."),
         true},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        for (const QString& d : SicherungsDateien(WLQDat.ArchivPath))
            QFile::remove(WLQDat.ArchivPath + d);
        geschlossen = geoeffnet = 0;
        if (f.doppelt) {
            const QString innen = dir + QStringLiteral("/innen.rzt");
            QFile::remove(innen);
            ASSERT_TRUE(QFile::rename(rzt, innen));
            ASSERT_TRUE(pgp::encryptFile(innen, rzt, GetPublicKeyDatei(), QStringLiteral("x"),
                                         QDateTime::currentDateTimeUtc())
                            .ok);
        }
        const QString s = sicherung(QDateTime(QDate(2025, 9, 1), QTime(8, 0, 0)));
        if (f.beschaedigen) {
            QByteArray b = wlqtest::readAll(s);
            for (int i = 0; i < 600; ++i)
                b[b.size() / 2 + i] = (b[b.size() / 2 + i] == 'Q') ? 'R' : 'Q';
            wlqtest::writeAll(s, b);
        }
        const QByteArray backup = wlqtest::readAll(s);
        neuGeschuetzt();
        const QByteArray vorher = wlqtest::readAll(rzt);
        ASSERT_NE(vorher, backup);

        ScriptedDialogResponder dialoge;
        dialoge.answer(mrYes).answer(mrOK);
        Clock::setFixed(QDateTime(QDate(2025, 9, 3), QTime(10, 0, 0)));
        int versuche = 0;
        EXPECT_EQ(einlesen(0, [&] { return !(f.oeffnetNicht && ++versuche == 1); }), f.ersetzt);
        Clock::reset();
        EXPECT_EQ(dialoge.last().raw.instruction, f.meldung);
        EXPECT_EQ(wlqtest::readAll(rzt), f.ersetzt ? backup : vorher);
        EXPECT_EQ(geschlossen, f.beschaedigen ? 0 : (f.oeffnetNicht ? 2 : 1));
        EXPECT_EQ(geoeffnet, f.beschaedigen ? 0 : (f.oeffnetNicht ? 2 : 1));
        EXPECT_TRUE(QDir(WLQDat.TempPath).isEmpty()) << "the check's plain copy is gone";
        EXPECT_EQ(QFileInfo(rzt).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFileDevice::Permissions{});
    }
}

} // namespace
