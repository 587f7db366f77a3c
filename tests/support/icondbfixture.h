#pragma once
// An icon database built with the sqlite3 program (independent of our own writer), and a
// fixture that starts and ends every case without a held icon set.
#include "core/config/icondb.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "support/testdir.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <gtest/gtest.h>

namespace wlqtest {


inline const char* kRed = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#ff0000"/></svg>)";
inline const char* kBlue = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#0000ff"/></svg>)";

// Builds an icon database with the sqlite3 program, independent of our own writer.
inline QString makeDb(const QString& dir, const QString& sql)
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

inline QString row(const QString& name, const char* svg, int col)
{
    return QStringLiteral("INSERT INTO tbl_Icons (Bildname, Data, Collection) VALUES ('%1', '%2', %3);")
        .arg(name, QString::fromLatin1(svg))
        .arg(col);
}

inline QRgb centre(const QIcon& icon)
{
    return icon.pixmap(16, 16).toImage().pixel(8, 8);
}

class IconDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = wlqtest::caseDir();
        wlq::ClearIconCollection();
        wlq::IconDat.DBFN.clear();
        wlq::IconDat.DBExist = false;
    }
    void TearDown() override
    {
        wlq::ClearIconCollection();
        wlq::IconDat.DBFN.clear();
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
    wlq::ScriptedDialogResponder dialogs;
};

// Cases on the Icons.db3 that the build makes beside the programs (tools/wlq-icondb): the
// program state and the held icon set start and end empty; any message of the icon
// database fails the case.
class BuiltIconDbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        wlq::WLQDat = wlq::TWLQDat();
        wlq::IconDat = wlq::tIconDat{};
        ASSERT_TRUE(wlq::CheckIconsDBPath(wlq::IconDat))
            << "Icons.db3 is built beside the tests: " << wlq::IconDat.DBFN.toStdString();
    }
    void TearDown() override
    {
        wlq::IconDat = wlq::tIconDat{};
        wlq::WLQDat = wlq::TWLQDat();
    }
    wlq::ScriptedDialogResponder dialogs;
};

} // namespace wlqtest
