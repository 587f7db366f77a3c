#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "support/testdir.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

const char* kRed = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#ff0000"/></svg>)";
const char* kBlue = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#0000ff"/></svg>)";

// Builds an icon database with the sqlite3 program, independent of our own writer.
QString makeDb(const QString& dir, const QString& sql)
{
    const QString fn = dir + QStringLiteral("/Icons.db3");
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {fn});
    if (!p.waitForStarted())
        return {};
    p.write(("CREATE TABLE tbl_Icons (ID INTEGER PRIMARY KEY, Bildname TEXT, Data TEXT, Collection INTEGER);"
             + sql.toUtf8() + "\n"));
    p.closeWriteChannel();
    p.waitForFinished();
    return p.exitCode() == 0 ? fn : QString();
}

QString row(const QString& name, const char* svg, int col)
{
    return QStringLiteral("INSERT INTO tbl_Icons (Bildname, Data, Collection) VALUES ('%1', '%2', %3);")
        .arg(name, QString::fromLatin1(svg))
        .arg(col);
}

QRgb centre(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

class IconDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        ClearIconCollection();
        IconDat.DBFN.clear();
        IconDat.DBExist = false;
    }
    void TearDown() override
    {
        ClearIconCollection();
        IconDat.DBFN.clear();
    }
    // Every dialog shown in the log of dialogs, instruction and content.
    QStringList shown() const
    {
        QStringList out;
        for (const auto& d : dialogs.shown())
            out << d.instruction + QLatin1Char('|') + d.content;
        return out;
    }
    QString dir;
    ScriptedDialogResponder dialogs;
};

TEST_F(IconDbTest, LoadsOneSetOrderedByNameAndLooksUpAnyCase)
{
    const QString fn = makeDb(dir, row(QStringLiteral("Zeta"), kRed, 1) + row(QStringLiteral("alpha"), kBlue, 1)
                                       + row(QStringLiteral("Alpha"), kRed, 0) + row(QStringLiteral("Mitte"), kBlue, 1));
    ASSERT_FALSE(fn.isEmpty()) << "sqlite3 program needed";
    IconDat.DBFN = fn;
    ASSERT_TRUE(CheckIconsDBPath(IconDat));
    ASSERT_TRUE(GetslIconsFromDB(1));
    EXPECT_EQ(IconDat.ColID, 1);
    ASSERT_EQ(IconDat.slIcons.size(), 3);
    EXPECT_TRUE(IconDat.slIcons[0].startsWith(QStringLiteral("Mitte \u2014 <svg"))); // binary order
    EXPECT_TRUE(IconDat.slIcons[2].startsWith(QStringLiteral("alpha \u2014 ")));
    EXPECT_EQ(GetIconSVG(QStringLiteral("ALPHA")), QString::fromLatin1(kBlue));
    EXPECT_EQ(GetIconSVG(QStringLiteral("fehlt")), QString());
    EXPECT_TRUE(dialogs.shown().isEmpty());
}

// The held set answers without the database; an empty set is never "held".
TEST_F(IconDbTest, CacheHoldsOnlyCompleteSets)
{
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
    EXPECT_EQ(IconDat.ColID, -1);
    // So asking for set 1 again really reads it again instead of "succeeding" empty.
    ASSERT_TRUE(GetslIconsFromDB(1));
    EXPECT_EQ(IconDat.slIcons.size(), 1);

    ClearIconCollection();
    EXPECT_EQ(IconDat.ColID, -1);
    ASSERT_TRUE(QFile::remove(fn));
    dialogs.answer(mrOK);
    EXPECT_FALSE(GetslIconsFromDB(1)); // cleared: must go to the (now missing) database
    EXPECT_EQ(shown(), QStringList{QStringLiteral("Datenbank Icons.db3 NICHT gefunden!|")});
    EXPECT_EQ(IconDat.ColID, -1);
}

TEST_F(IconDbTest, BrokenOrMissingDatabaseIsReportedAndLeavesNoSet)
{
    IconDat.DBFN = dir + QStringLiteral("/Icons.db3");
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
    EXPECT_TRUE(shown()[0].startsWith(QStringLiteral("Fehler bei Datenbankabfrage|Fehlermeldung:\n\n"))
                || shown()[0].startsWith(QStringLiteral("Die Datenbank Icons.db3 konnte nicht geöffnet werden|")))
        << shown()[0].toStdString();
    EXPECT_EQ(IconDat.ColID, -1);

    dialogs.clearShown();
    IconDat.DBFN.clear();
    EXPECT_FALSE(GetslIconsFromDB(0));
    EXPECT_EQ(shown().value(0), QStringLiteral("Datenbank \"Icons.db3\" NICHT gefunden!|"));
}

// The bare name is resolved against the program folder, whatever the current folder is;
// the build puts our own database there, with all three sets.
TEST_F(IconDbTest, ShippedDatabaseBesideTheProgramHasThreeSets)
{
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir));
    IconDat.DBFN = QStringLiteral("nirgends/Icons.db3");
    const bool found = CheckIconsDBPath(IconDat);
    QDir::setCurrent(old);
    ASSERT_TRUE(found) << IconDat.DBFN.toStdString();
    EXPECT_EQ(IconDat.DBFN, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Icons.db3")));
    EXPECT_EQ(IconDat.DBFN, QDir(QStringLiteral(WLQ_BIN_DIR)).filePath(QStringLiteral("Icons.db3")));

    const QStringList needed = BuiltinIcons().keys();
    for (int set = 0; set <= 2; ++set) {
        ASSERT_TRUE(GetslIconsFromDB(set)) << set;
        for (const QString& name : needed) {
            const QString svg = GetIconSVG(name);
            EXPECT_FALSE(RenderSvg(svg, QSize(16, 16)).isNull()) << set << " " << name.toStdString();
        }
    }
    EXPECT_NE(GetIconSVG(QStringLiteral("SchrittOk")), BuiltinIcons().value(QStringLiteral("SchrittOk")));
}

TEST_F(IconDbTest, ImageListRebuildsBoundActionsAndButtons)
{
    SvgImageList list;
    list.setSvg(QStringLiteral("Speichern"), QString::fromLatin1(kRed));
    QAction action;
    QToolButton button;
    list.bind(&action, QStringLiteral("Speichern"));
    list.bind(&button, QStringLiteral("Speichern"));
    EXPECT_EQ(centre(action.icon()), qRgb(255, 0, 0));
    int changed = 0;
    QObject::connect(&list, &SvgImageList::imagesChanged, [&] { ++changed; });
    list.setSvg(QStringLiteral("Speichern"), QString::fromLatin1(kBlue));
    list.rebuild();
    EXPECT_EQ(centre(action.icon()), qRgb(0, 0, 255));
    EXPECT_EQ(centre(button.icon()), qRgb(0, 0, 255));
    EXPECT_EQ(changed, 1);
}

} // namespace
