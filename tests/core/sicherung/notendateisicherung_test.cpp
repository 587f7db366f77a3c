// Grade-file backups: names built and read back, "Erstellen" with its message and log line,
// and "Einlesen" in a temporary backup folder with the safety copy of the replaced file.
#include "core/protect/armor.h"
#include "core/services/dialogs.h"
#include "core/sicherung/notendateisicherung.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "support/testdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// A missing file yields "<fehlt>", so it compares unequal to every expected content, empty content
// included.
QByteArray inhalt(const QString& fn)
{
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

// The file is truncated first, so shorter bytes fully replace longer ones. An ASSERT failure here
// ends only this helper.
void schreibe(const QString& fn, const QByteArray& bytes)
{
    QFile f(fn);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A grade file at rest as the backup sees it: an encrypted OpenPGP message in the program's
// armour (a session key, then integrity-protected data, here holding a short text).
QByteArray g(const char* body)
{
    const QByteArray text(body);
    const QByteArray sitzungsschluessel = QByteArray::fromHex("c10c03" "4242424242424242" "01" "0400");
    // The byte after 0xD2 is the text length plus one, counting the 0x01 byte placed before the
    // text. As a single byte it only holds short bodies.
    return pgp::armorMessage(sitzungsschluessel + char(0xD2) + char(text.size() + 1) + '\x01' + text);
}

// The clock is pinned to this instant in SetUp, so every backup made gets the stamp
// "2022_01_31-14_05_09".
const QDateTime kMoment(QDate(2022, 1, 31), QTime(14, 5, 9));

// A dot in a folder name ("a.b") does not count. A file without any dot gives an empty base, so
// the name starts with "_S_".
TEST(SicherungsName, BaseIsTheNameBeforeItsFirstDotAndTheStampIsLocalTime)
{
    struct Fall {
        const char* datei;
        const char* name;
    } faelle[] = {
        {"/x/Noten/abc_2021_2.rzt", "abc_2021_2_S_2022_01_31-14_05_09.wlqs"},
        {"/x/Noten/abc.2021.rzt", "abc_S_2022_01_31-14_05_09.wlqs"},
        {"/x/Noten/ohnepunkt", "_S_2022_01_31-14_05_09.wlqs"},
        {"/x/a.b/Mue_2025_1.RZT", "Mue_2025_1_S_2022_01_31-14_05_09.wlqs"},
    };
    for (const Fall& f : faelle)
        EXPECT_EQ(SicherungsName(QString::fromUtf8(f.datei), kMoment), QString::fromUtf8(f.name)) << f.datei;
}

// The expected fields match fixed slices of the text after "_S_". For the rest "2022_01.wlqs", the
// day (positions 8–9) is "wl", the month (5–6) "01" and the year (0–3) "2022". The hour is just
// "s", and the minutes and seconds are empty.
TEST(SicherungsName, ReadBackGivesFileDateAndTimeAlsoFromShortOrOddRests)
{
    struct Fall {
        const char* name;
        const char* basis;
        const char* datum;
        const char* zeit;
    } faelle[] = {
        {"x_S_2022_01_31-14_05_09.wlqs", "x", "31.01.2022", "14:05:09"},
        {"abc_2021_2_S_2022_01_31-14_05_09.wlqs", "abc_2021_2", "31.01.2022", "14:05:09"},
        // The safety copy's suffix after the stamp does not disturb the fields.
        {"x_S_2022_01_31-14_05_09-2.wlqs", "x", "31.01.2022", "14:05:09"},
        // A rest too short for the time keeps what is there.
        {"x_S_2022_01.wlqs", "x", "wl.01.2022", "s::"},
        {"x_S_.wlqs", "x", "...wlq", "::"},
        {"_S_2022_01_31-14_05_09.wlqs", "", "31.01.2022", "14:05:09"},
    };
    for (const Fall& f : faelle) {
        const SicherungsEintrag e = LeseSicherungsName(QString::fromUtf8(f.name));
        EXPECT_EQ(e.basis, QString::fromUtf8(f.basis)) << f.name;
        EXPECT_EQ(e.datum, QString::fromUtf8(f.datum)) << f.name;
        EXPECT_EQ(e.zeit, QString::fromUtf8(f.zeit)) << f.name;
        // This row, fields joined by FeldTrenner, is the form the pick list is offered in.
        EXPECT_EQ(e.zeile(), e.basis + FeldTrenner + e.datum + FeldTrenner + e.zeit);
    }
}

// Each test gets a fresh folder, reset global data, archive and log paths inside that folder, a
// grade file holding g("heute") and the pinned clock. TearDown undoes the clock and the data.
class Sicherung : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        WLQDat = TWLQDat();
        WLQDat.ArchivPath = dir + QStringLiteral("/Sicherung/");
        WLQDat.LProtFN = dir + QStringLiteral("/LProt.Dat");
        QDir().mkpath(dir + QStringLiteral("/Noten"));
        QDir().mkpath(WLQDat.ArchivPath);
        WLQDat.NotenDateiFN = dir + QStringLiteral("/Noten/mue_2025_1.rzt");
        schreibe(WLQDat.NotenDateiFN, g("heute"));
        Clock::setFixed(kMoment);
    }
    void TearDown() override
    {
        Clock::reset();
        WLQDat = TWLQDat();
    }
    QString archiv(const QString& name) const { return WLQDat.ArchivPath + name; }
    QString log() const { return QString::fromLatin1(inhalt(WLQDat.LProtFN)); }

    // "Einlesen" with the chosen row; records the rows offered and how often the file was
    // closed and opened.
    bool einlesen(int wahl)
    {
        // The pick callback records the rows offered and returns the chosen index, where -1 means
        // cancelled. The close and open callbacks only count their calls.
        SicherungEinlesenOps ops;
        ops.waehlen = [this, wahl](const QStringList& z) {
            angeboten = z;
            return wahl;
        };
        ops.schliessen = [this] { ++geschlossen; };
        ops.oeffnen = [this] {
            ++geoeffnet;
            return true;
        };
        // The stand-in files here are no real grade files; the check has tests of its own.
        ops.pruefen = [](const QString&, QString&) { return true; };
        return NotendateiSicherungEinlesen(ops);
    }
    QString dir;
    QStringList angeboten;
    int geschlossen = 0, geoeffnet = 0;
};

// Two OKs are queued, one for each message. The second backup in the same second has the same
// name, so it overwrites the first and only one file remains.
TEST_F(Sicherung, ErstellenCopiesTheFileTellsAndLogsAndASecondCopyInTheSameSecondReplacesIt)
{
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrOK).answer(mrOK);
    ASSERT_TRUE(CreateNotendateiSicherung(WLQDat.NotenDateiFN, true));
    const QString ziel = archiv(QStringLiteral("mue_2025_1_S_2022_01_31-14_05_09.wlqs"));
    EXPECT_EQ(inhalt(ziel), g("heute"));
    EXPECT_EQ(dialoge.last().instruction, QStringLiteral("Die Notendatei wurde gesichert!"));
    EXPECT_TRUE(log().contains(QStringLiteral("<m>Sicherung erstellen: Die Notendatei '") + WLQDat.NotenDateiFN
                               + QStringLiteral("' wurde gesichert nach: ") + ziel + QStringLiteral("</m>")))
        << log().toStdString();

    schreibe(WLQDat.NotenDateiFN, g("später"));
    ASSERT_TRUE(CreateNotendateiSicherung(WLQDat.NotenDateiFN, true));
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath), QStringList{QFileInfo(ziel).fileName()});
    EXPECT_EQ(inhalt(ziel), g("später"));
}

// With messages on, the failure shows one error; the silent run shows none. Both runs write the
// error line to the log.
TEST_F(Sicherung, ErstellenOfAMissingFileFailsWithErrorAndLogLineAndSilentlyOnlyLogs)
{
    WLQDat.NotenDateiFN = dir + QStringLiteral("/Noten/fehlt.rzt");
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrOK);
    EXPECT_FALSE(CreateNotendateiSicherung(WLQDat.NotenDateiFN, true));
    EXPECT_EQ(dialoge.last().instruction, QStringLiteral("Fehler: Die Notendatei konnte NICHT gesichert werden!"));
    EXPECT_EQ(dialoge.shown().size(), 1);
    EXPECT_FALSE(CreateNotendateiSicherung(WLQDat.NotenDateiFN, false));
    EXPECT_EQ(dialoge.shown().size(), 1) << "the silent backup shows nothing";
    EXPECT_EQ(log().count(QStringLiteral("Fehler: Die Notendatei konnte NICHT gesichert werden!")), 2);
    EXPECT_TRUE(SicherungsDateien(WLQDat.ArchivPath).isEmpty());
}

// Names without "_S_", files in the subfolder and the ".rzt" file are left out, while the
// upper-case ".WLQS" extension is kept.
TEST_F(Sicherung, TheListIsSortedByNameAndHoldsOnlyBackupsOfTheFolderItself)
{
    QDir().mkpath(archiv(QStringLiteral("unter")));
    for (const char* n : {"z_S_2021_01_01-00_00_00.wlqs", "A_S_2023_01_01-00_00_00.wlqs", "m_S_2022_01_01-00_00_00.WLQS",
                          "keine.wlqs", "unter/b_S_2020_01_01-00_00_00.wlqs", "b_S_2020_01_01-00_00_00.rzt"})
        schreibe(archiv(QString::fromLatin1(n)), "x");
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath),
              (QStringList{QStringLiteral("A_S_2023_01_01-00_00_00.wlqs"), QStringLiteral("m_S_2022_01_01-00_00_00.WLQS"),
                           QStringLiteral("z_S_2021_01_01-00_00_00.wlqs")}));
}

// The backup made here takes this second's name. The safety copy of the edited file must therefore
// take the "-2" suffix and not overwrite the chosen backup.
TEST_F(Sicherung, EinlesenReplacesTheFileAfterASafetyCopyThatNeverTakesTheChosenBackupsName)
{
    // A backup made in this very second: the safety copy would get its name.
    schreibe(WLQDat.NotenDateiFN, g("gesichert"));
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrOK);
    ASSERT_TRUE(CreateNotendateiSicherung(WLQDat.NotenDateiFN, true));
    const QString gewaehlt = archiv(QStringLiteral("mue_2025_1_S_2022_01_31-14_05_09.wlqs"));
    schreibe(archiv(QStringLiteral("mue_2025_1_S_2021_06_01-08_00_00.wlqs")), "alt");
    schreibe(WLQDat.NotenDateiFN, g("bearbeitet"));

    // Answers are consumed in order. shown()[0] was the backup's OK, [1] is the replace question
    // answered Yes, and the last is the success message. raw keeps the "\r" breaks, including the
    // two blanks before the time.
    dialoge.answer(mrYes).answer(mrOK);
    // Rows are sorted by name, so index 1 is the 2022 backup.
    ASSERT_TRUE(einlesen(1));
    EXPECT_EQ(angeboten, (QStringList{QStringLiteral("mue_2025_1") + FeldTrenner + QStringLiteral("01.06.2021")
                                          + FeldTrenner + QStringLiteral("08:00:00"),
                                      QStringLiteral("mue_2025_1") + FeldTrenner + QStringLiteral("31.01.2022")
                                          + FeldTrenner + QStringLiteral("14:05:09")}));
    EXPECT_EQ(dialoge.shown()[1].raw.instruction, QStringLiteral("Soll die Notendatei\rdurch die Sicherungsdatei\rvom "
                                                             "31.01.2022\rum  14:05:09\rersetzt werden?"));
    EXPECT_EQ(dialoge.last().raw.instruction,
              QStringLiteral("Die Notendatei\rwurde durch die Sicherungsdatei\rvom 31.01.2022\rum  14:05:09\rersetzt."));
    EXPECT_EQ(inhalt(WLQDat.NotenDateiFN), g("gesichert"));
    EXPECT_EQ(inhalt(gewaehlt), g("gesichert")) << "the chosen backup is untouched";
    const QString sicherheit = archiv(QStringLiteral("mue_2025_1_S_2022_01_31-14_05_09-2.wlqs"));
    EXPECT_EQ(inhalt(sicherheit), g("bearbeitet")) << "the replaced state is kept";
    EXPECT_EQ(geschlossen, 1);
    EXPECT_EQ(geoeffnet, 1);
    EXPECT_TRUE(log().contains(QStringLiteral("Sicherung einlesen: Die Notendatei: ") + WLQDat.NotenDateiFN
                               + QStringLiteral(" wurde ersetzt durch: ") + gewaehlt));
    EXPECT_TRUE(log().contains(QStringLiteral("wurde gesichert nach: ") + sicherheit));
}

// None of these paths closes or opens the file or makes a safety copy, so only the two backups
// remain. Index 0 is the "abc" backup, which sorts first and triggers the question about another
// grade file.
TEST_F(Sicherung, EinlesenEndsWithNothingChangedWhenCancelledDeclinedOrTheOtherFilesBackupIsRefused)
{
    schreibe(archiv(QStringLiteral("mue_2025_1_S_2021_06_01-08_00_00.wlqs")), "alt");
    schreibe(archiv(QStringLiteral("abc_2025_1_S_2021_06_02-08_00_00.wlqs")), "fremd");
    ScriptedDialogResponder dialoge;
    EXPECT_FALSE(einlesen(-1)); // the pick list cancelled
    dialoge.answer(mrNo);
    EXPECT_FALSE(einlesen(1));
    dialoge.answer(mrCancel);
    EXPECT_FALSE(einlesen(1));
    // Another grade file's backup: the second question, answered No.
    dialoge.answer(mrYes).answer(mrNo);
    EXPECT_FALSE(einlesen(0));
    EXPECT_TRUE(dialoge.last().instruction.contains(QStringLiteral("gehört zu einer anderen Notendatei als")))
        << dialoge.last().instruction.toStdString();
    EXPECT_EQ(inhalt(WLQDat.NotenDateiFN), g("heute"));
    EXPECT_EQ(geschlossen, 0);
    EXPECT_EQ(geoeffnet, 0);
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath).size(), 2);

    // Answered Yes, it is read.
    dialoge.answer(mrYes).answer(mrYes).answer(mrOK);
    EXPECT_TRUE(einlesen(0));
    EXPECT_EQ(inhalt(WLQDat.NotenDateiFN), "fremd");
}

// With no backups the pick callback never runs. Without a current file nothing is kept aside, so
// the backup count stays 1.
TEST_F(Sicherung, EinlesenWithoutBackupsOrWithoutAFileToKeep)
{
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrOK);
    EXPECT_FALSE(einlesen(0));
    EXPECT_EQ(dialoge.last().instruction, QStringLiteral("Keine Sicherungsdateien gefunden!"));
    EXPECT_TRUE(angeboten.isEmpty());

    // No current file on disk: nothing to keep, the backup is put in place.
    QFile::remove(WLQDat.NotenDateiFN);
    schreibe(archiv(QStringLiteral("mue_2025_1_S_2021_06_01-08_00_00.wlqs")), "alt");
    dialoge.answer(mrYes).answer(mrOK);
    EXPECT_TRUE(einlesen(0));
    EXPECT_EQ(inhalt(WLQDat.NotenDateiFN), "alt");
    EXPECT_EQ(SicherungsDateien(WLQDat.ArchivPath).size(), 1);
}

// A folder at the file's path cannot be copied, so the replacement is refused with an error. The
// file is still closed and opened again once.
TEST_F(Sicherung, EinlesenDoesNotReplaceTheFileWhenItCannotBeKept)
{
    schreibe(archiv(QStringLiteral("mue_2025_1_S_2021_06_01-08_00_00.wlqs")), "alt");
    // Something that is there but cannot be copied (the test runs as a user who may write
    // everywhere, so a folder stands in for an unreadable file).
    QFile::remove(WLQDat.NotenDateiFN);
    ASSERT_TRUE(QDir().mkpath(WLQDat.NotenDateiFN));
    ScriptedDialogResponder dialoge;
    dialoge.answer(mrYes).answer(mrOK);
    EXPECT_FALSE(einlesen(0));
    EXPECT_EQ(dialoge.last().raw.instruction,
              QStringLiteral("Die Notendatei konnte nicht gesichert werden;\rsie wird nicht durch die Sicherungsdatei ersetzt."));
    EXPECT_EQ(dialoge.last().icon, tiError);
    EXPECT_TRUE(QFileInfo(WLQDat.NotenDateiFN).isDir());
    EXPECT_EQ(geschlossen, 1);
    EXPECT_EQ(geoeffnet, 1) << "the file is opened again";
}

} // namespace
