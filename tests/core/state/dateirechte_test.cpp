// File modes of the teacher's data: under the usual umask 022 every file the program writes
// with secrets or pupil data is its owner's alone (0600) and the folders it makes are 0700;
// at start the files an earlier version left readable in the own data folders are
// tightened, and nothing elsewhere is touched.
#include "core/config/settings.h"
#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/protect/keyrings.h"
#include "core/services/dialogs.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "support/protectfiles.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace wlq;

namespace {

int modus(const QString& p)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

void datei(const QString& p, int mode)
{
    QDir().mkpath(p.section(u'/', 0, -2));
    wlqtest::writeAll(p, "Inhalt");
    ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), mode_t(mode)), 0);
}

class Dateirechte : public ::testing::Test {
protected:
    void SetUp() override
    {
        WLQDat = TWLQDat();
        vorher = ::umask(022);
        dir = wlqtest::caseDir();
    }
    void TearDown() override
    {
        ::umask(vorher);
        WLQDat = TWLQDat();
        pgp::forgetUnlockedKeys();
    }
    // A data tree below the case's folder, made by the program's own folder set-up.
    void baum()
    {
        WLQDat.WLQPath = dir + QStringLiteral("/prog/");
        WLQDat.SVPath = dir + QStringLiteral("/daten/");
        InitVerzeichnisse(WLQDat);
    }
    mode_t vorher = 0;
    QString dir;
};

TEST_F(Dateirechte, WhatTheProgramWritesIsTheOwnersAlone)
{
    baum();
    for (const QString& f : {WLQDat.SVPath, WLQDat.IniPath, WLQDat.KeyPath, WLQDat.NotenPath, WLQDat.ArchivPath,
                             WLQDat.ProtPath, WLQDat.TempPath})
        EXPECT_EQ(modus(f), 0700) << qPrintable(f);

    ASSERT_TRUE(WriteEinstellungen(WLQDat));
    WriteProtokoll(QStringLiteral("Eintrag mit Schülernamen"));
    const QString basis = WLQDat.KeyPath + QStringLiteral("MUE");
    ASSERT_TRUE(pgp::generateKeyPair(QStringLiteral("Rechte-Probe 1"), QStringLiteral("MUE"), basis).ok);
    // A pair already there is kept before a new one replaces it.
    QStringList kept;
    QString fehler;
    ASSERT_TRUE(SichereSchluesselpaar(basis, kept, fehler)) << qPrintable(fehler);
    ASSERT_EQ(kept.size(), 2);

    // A plain grade file made readable by others (an old copy) is protected in place: the
    // protected file is the owner's alone.
    const QString rzt = WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt");
    datei(rzt, 0644);
    {
        ScriptedDialogResponder still;
        ASSERT_TRUE(EncryptPGPDatei(rzt, rzt, basis + QStringLiteral(".pkr")));
        ASSERT_TRUE(EncryptPGPDatei(rzt, WLQDat.TempPath + QStringLiteral("kopie.rzt"), basis + QStringLiteral(".pkr")));
        WLQDat.ArchivPath = WLQDat.SVPath + QStringLiteral("Sicherung/");
        ASSERT_TRUE(CreateNotendateiSicherung(rzt, false));
    }
    const QString backup = WLQDat.ArchivPath + QDir(WLQDat.ArchivPath).entryList(QDir::Files).value(0);

    struct Fall {
        QString datei;
        int modus;
    };
    const Fall faelle[] = {
        {WLQDat.IniPath + QStringLiteral("WLQ.ini"), 0600},
        {WLQDat.LProtFN, 0600},
        {basis + QStringLiteral(".skr"), 0600},
        {basis + QStringLiteral(".pkr"), 0600},
        {kept.value(0), 0600},
        {kept.value(1), 0600},
        {WLQDat.KeyPath + QStringLiteral("alt"), 0700},
        {rzt, 0600},
        {WLQDat.TempPath + QStringLiteral("kopie.rzt"), 0600},
        {backup, 0600},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(modus(f.datei), f.modus) << qPrintable(f.datei);
}

TEST_F(Dateirechte, TheStartTightensOnlyTheOwnDataFiles)
{
    baum();
    struct Fall {
        QString datei;
        int vorher, nachher;
    };
    const QString sv = WLQDat.SVPath;
    const Fall faelle[] = {
        {WLQDat.KeyPath + QStringLiteral("MUE.skr"), 0644, 0600},
        {WLQDat.KeyPath + QStringLiteral("alt/MUE_2025-01-01_08-00-00.skr"), 0664, 0600},
        {WLQDat.IniPath + QStringLiteral("WLQ.ini"), 0644, 0600},
        {WLQDat.IniPath + QStringLiteral("wlq_vd.ini"), 0666, 0600},
        {WLQDat.ProtPath + QStringLiteral("LProt.Dat"), 0644, 0600},
        {WLQDat.TempPath + QStringLiteral("upload.rzt"), 0640, 0600},
        {WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt"), 0644, 0600},
        {WLQDat.NotenPath + QStringLiteral("MUE_5a_2025_1.kd"), 0644, 0600},
        {WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt-journal"), 0644, 0600},
        {WLQDat.NotenPath + QStringLiteral("mue_2025_1.rzt_tmp"), 0644, 0600},
        {WLQDat.ArchivPath + QStringLiteral("mue_2025_1_S_2025_01_01-08_00_00.wlqs"), 0644, 0600},
        // Not the program's data: left as they are.
        {WLQDat.NotenPath + QStringLiteral("Liesmich.txt"), 0644, 0644},
        {WLQDat.HelpPath + QStringLiteral("index.htm"), 0644, 0644},
        {dir + QStringLiteral("/fremd/mue_2025_1.rzt"), 0644, 0644},
        {WLQDat.WLQPath + QStringLiteral("Icons.db3"), 0644, 0644},
        {WLQDat.KeyPath + QStringLiteral("nur-lesen.skr"), 0400, 0400},
    };
    for (const Fall& f : faelle)
        datei(f.datei, f.vorher);
    // A link in the key folder to a file elsewhere: the file it points to is not touched.
    const QString ziel = dir + QStringLiteral("/fremd/ziel.skr");
    datei(ziel, 0644);
    ASSERT_TRUE(QFile::link(ziel, WLQDat.KeyPath + QStringLiteral("link.skr")));

    SchaerfeDateirechte(WLQDat);
    for (const Fall& f : faelle)
        EXPECT_EQ(modus(f.datei), f.nachher) << qPrintable(f.datei);
    EXPECT_EQ(modus(ziel), 0644);
}

} // namespace
