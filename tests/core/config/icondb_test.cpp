/*
 * Checks the icon lookup against a real SQLite file that the fixture builds. GetslIconsFromDB
 * loads one numbered set into IconDat.slIcons and records its number in IconDat.ColID, where -1
 * means no set is held. GetIconSVG then finds an icon's SVG by name within the held set. Every
 * failure is reported through the dialog service, whose scripted answers and recorded messages the
 * tests inspect. Each test sets IconDat.DBFN first, and the results follow from that path.
 */
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "support/icondbfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace wlq;
using namespace wlqtest;

namespace {

TEST_F(IconDbTest, LoadsOneSetOrderedByNameAndLooksUpAnyCase)
{
    // Three rows belong to set 1. "Alpha" is in set 0 and must stay out, even though it differs
    // from "alpha" only in case.
    const QString fn = makeDb(dir, row(QStringLiteral("Zeta"), kRed, 1) + row(QStringLiteral("alpha"), kBlue, 1)
                                       + row(QStringLiteral("Alpha"), kRed, 0) + row(QStringLiteral("Mitte"), kBlue, 1));
    // makeDb returns an empty name when it cannot build the file, which happens when no sqlite3
    // program is available.
    ASSERT_FALSE(fn.isEmpty()) << "sqlite3 program needed";
    IconDat.DBFN = fn;
    ASSERT_TRUE(CheckIconsDBPath(IconDat));
    ASSERT_TRUE(GetslIconsFromDB(1));
    EXPECT_EQ(IconDat.ColID, 1);
    ASSERT_EQ(IconDat.slIcons.size(), 3);
    // Binary order puts upper-case letters before lower-case ones, giving "Mitte", "Zeta",
    // "alpha". Each entry is the name, a dash, and then the SVG text.
    EXPECT_TRUE(IconDat.slIcons[0].startsWith(QStringLiteral("Mitte \u2014 <svg"))); // binary order
    EXPECT_TRUE(IconDat.slIcons[2].startsWith(QStringLiteral("alpha \u2014 ")));
    // "ALPHA" finds the set-1 row "alpha" (kBlue), not the set-0 row "Alpha" (kRed).
    EXPECT_EQ(GetIconSVG(QStringLiteral("ALPHA")), QString::fromLatin1(kBlue));
    EXPECT_EQ(GetIconSVG(QStringLiteral("fehlt")), QString());
    // A successful load shows no dialog at all.
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The held set answers without the database; an empty set is never "held".
TEST_F(IconDbTest, CacheHoldsOnlyCompleteSets)
{
    // Set 1 holds only "A"; "B" sits in set 2.
    const QString fn = makeDb(dir, row(QStringLiteral("A"), kRed, 1) + row(QStringLiteral("B"), kBlue, 2));
    ASSERT_FALSE(fn.isEmpty());
    IconDat.DBFN = fn;
    ASSERT_TRUE(GetslIconsFromDB(1));

    // Set 1 again: answered from memory, even with the database gone.
    ASSERT_TRUE(QFile::rename(fn, fn + QStringLiteral(".weg")));
    EXPECT_TRUE(GetslIconsFromDB(1));
    EXPECT_EQ(GetIconSVG(QStringLiteral("a")), QString::fromLatin1(kRed));
    ASSERT_TRUE(QFile::rename(fn + QStringLiteral(".weg"), fn));

    // A set without rows: false, empty list, and nothing claims to be held.
    EXPECT_FALSE(GetslIconsFromDB(7));
    EXPECT_TRUE(IconDat.slIcons.isEmpty());
    // A failed load leaves ColID at -1 as well as leaving the list empty.
    EXPECT_EQ(IconDat.ColID, -1);
    // So asking for set 1 again really reads it again instead of "succeeding" empty.
    ASSERT_TRUE(GetslIconsFromDB(1));
    EXPECT_EQ(IconDat.slIcons.size(), 1);

    // Clearing drops the held set, so the next call has to open the file. The file is then
    // deleted, and one OK answer is queued for the not-found message.
    ClearIconCollection();
    EXPECT_EQ(IconDat.ColID, -1);
    ASSERT_TRUE(QFile::remove(fn));
    dialogs.answer(mrOK);
    EXPECT_FALSE(GetslIconsFromDB(1)); // cleared: must go to the (now missing) database
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Datenbank Icons.db3 NICHT gefunden!|")});
    EXPECT_EQ(IconDat.ColID, -1);
}

// Three failures are exercised: no file at the path, a file that is not SQLite, and an empty path.
// Each returns false and shows exactly one message.
TEST_F(IconDbTest, BrokenOrMissingDatabaseIsReportedAndLeavesNoSet)
{
    IconDat.DBFN = dir + QStringLiteral("/Icons.db3");
    // One answer is queued for each dialog expected in this test.
    dialogs.answer(mrOK).answer(mrOK).answer(mrOK);
    EXPECT_FALSE(GetslIconsFromDB(0));
    ASSERT_EQ(shown().size(), 1);
    EXPECT_EQ(shown()[0], QStringLiteral("Datenbank Icons.db3 NICHT gefunden!|"));
    EXPECT_EQ(dialogs.shown()[0].icon, tiError);

    dialogs.clearShown();
    {
        QFile f(IconDat.DBFN);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("kein SQLite, nur Text, aber lang genug fuer einen Kopf ........................................");
    }
    EXPECT_FALSE(GetslIconsFromDB(0));
    ASSERT_EQ(shown().size(), 1);
    // Either message is accepted, because a non-SQLite file may fail while opening or only at the
    // first query.
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Fehler bei Datenbankabfrage|Fehlermeldung:\n\n"))
                || shown()[0].startsWith(QStringLiteral("Die Datenbank Icons.db3 konnte nicht geöffnet werden|")))
        << shown()[0].toStdString();
    EXPECT_EQ(IconDat.ColID, -1);

    dialogs.clearShown();
    IconDat.DBFN.clear();
    EXPECT_FALSE(GetslIconsFromDB(0));
    // With an empty path, the message quotes the file name, unlike the message for a missing file.
    EXPECT_EQ(shown().value(0), QStringLiteral("Datenbank \"Icons.db3\" NICHT gefunden!|"));
}

} // namespace
