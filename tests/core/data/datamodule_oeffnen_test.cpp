// The data module's opening while the decrypted file goes to disk beside it: a write or a
// closing before the end of the opening waits for that, and a failure ends the opening
// with the encrypted file back in place.
#include "core/data/datamodule.h"
#include "core/protect/cryptutils.h"
#include "core/protect/pendingsync.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/sampledata.h"
#include "support/syncprobe.h"
#include "support/testdir.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>

using namespace wlq;

namespace {

const QString kPassphrase = QStringLiteral("Oeffnen-Passphrase-1");

using wlqtest::SyncProbe;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

tFoerderMassnahme massnahme(int n)
{
    tFoerderMassnahme fm;
    fm.GU_ID = QStringLiteral("OEFFNEN-%1").arg(n);
    fm.S_GUID = QStringLiteral("{S-OEFFNEN}");
    fm.Schueler_ID = 7000 + n;
    fm.Klasse = QStringLiteral("7a");
    fm.Fach_ID = -1;
    fm.Leistung_ID = -1;
    fm.Kurs_ID = -1;
    fm.Lehrer_ID = 42;
    fm.Jahr = 2025;
    fm.Abschnitt = 1;
    fm.Inhaltl_Prozessbez_Komp = QStringLiteral("Förderung %1").arg(n);
    return fm;
}

class DataModuleOpening : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        rzt = wlqtest::makeSampleData(wlqtest::caseDir(), kPassphrase, {QStringLiteral("--rows"), QStringLiteral("200")},
                                      &error);
        ASSERT_FALSE(rzt.isEmpty()) << qPrintable(error);
        ASSERT_TRUE(IsPGPDatei(rzt));
        encrypted = readAll(rzt);
        SyncProbe::reset();
        pendingsync::setDataSyncForTests(&SyncProbe::slowSync);
        dm = std::make_unique<TdmWLQ>();
    }
    void TearDown() override
    {
        if (dm && dm->IsOpen())
            dm->CloseDBRZT(false);
        dm.reset();
        pendingsync::setDataSyncForTests(nullptr);
        WLQDat = TWLQDat{};
        TabellenListe.clear();
    }
    QString tmp() const { return rzt + QStringLiteral("_tmp"); }

    QString rzt;
    QByteArray encrypted;
    std::unique_ptr<TdmWLQ> dm;
    ScriptedDialogResponder dialogs; // any dialog not asked for fails the test
};

} // namespace

TEST_F(DataModuleOpening, WriteOrCloseBeforeTheOpeningsEndWaitsForTheDisk)
{
    // The caller's reading runs while the worker makes the plain file durable.
    ASSERT_TRUE(dm->OpenDBRZT(rzt, false));
    EXPECT_TRUE(QFileInfo::exists(tmp()));
    QList<tLeistung> ld;
    ASSERT_TRUE(dm->GetlstLeistungsdaten(ld));
    EXPECT_FALSE(ld.isEmpty());

    // A write at once: the engine's write waits for the worker, so the encrypted "_tmp" is
    // gone before the first page changes.
    ASSERT_TRUE(dm->EditFoerderMassnahme(massnahme(1), u'+'));
    EXPECT_TRUE(SyncProbe::done);
    EXPECT_FALSE(QFileInfo::exists(tmp()));
    EXPECT_TRUE(dm->OeffnenAbschliessen());
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(IsPGPDatei(rzt));

    // Closing at once (a failed reading of the caller): the same wait, then protection.
    SyncProbe::done = false;
    ASSERT_TRUE(dm->OpenDBRZT(rzt, false));
    EXPECT_EQ(dm->CloseDBRZT(false), TSchliessErgebnis::Geschlossen);
    EXPECT_TRUE(SyncProbe::done);
    EXPECT_TRUE(IsPGPDatei(rzt));
    EXPECT_FALSE(QFileInfo::exists(tmp()));

    // The write reached the file.
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_FALSE(QFileInfo::exists(tmp()));
    TDictionary<QString, tFoerderMassnahme> fm;
    ASSERT_TRUE(dm->GetDicFoerderMassnahmen(fm, QStringLiteral("{S-OEFFNEN}")));
    EXPECT_EQ(fm.Count(), 1);
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

TEST_F(DataModuleOpening, FailedSyncEndsTheOpeningWithTheEncryptedFileBack)
{
    SyncProbe::failWith = ENOSPC;
    for (const bool abschliessen : {true, false}) {
        SCOPED_TRACE(abschliessen);
        dialogs.clearShown();
        dialogs.answer(mrOK);
        if (abschliessen) {
            EXPECT_FALSE(dm->OpenDBRZT(rzt));
        } else {
            ASSERT_TRUE(dm->OpenDBRZT(rzt, false));
            // A write before the end of the opening is refused, and stays refused.
            dialogs.answer(mrOK);
            dialogs.answer(mrOK);
            EXPECT_FALSE(dm->EditFoerderMassnahme(massnahme(1), u'+'));
            EXPECT_FALSE(dm->EditFoerderMassnahme(massnahme(2), u'+'));
            EXPECT_FALSE(dm->OeffnenAbschliessen());
        }
        EXPECT_FALSE(dm->IsOpen());
        // Said once; each refused write says it failed.
        EXPECT_EQ(dialogs.pending(), 0);
        ASSERT_EQ(dialogs.shown().size(), abschliessen ? 1 : 3);
        EXPECT_EQ(dialogs.shown().first().title, QStringLiteral("Fehler beim Entschlüsseln der Datei"));
        EXPECT_EQ(dialogs.shown().first().content,
                  QStringLiteral("Fehlermeldung: Die entschlüsselte Datei kann nicht auf den Datenträger geschrieben "
                                 "werden (Datenträger voll?)."));
        EXPECT_EQ(readAll(rzt), encrypted);
        EXPECT_FALSE(QFileInfo::exists(tmp()));
        EXPECT_FALSE(OffenMarkeVorhanden(rzt));
    }
    // With the disk well again the file opens as ever.
    SyncProbe::failWith = 0;
    dialogs.clearShown();
    ASSERT_TRUE(dm->OpenDBRZT(rzt));
    EXPECT_TRUE(dialogs.shown().isEmpty());
}
