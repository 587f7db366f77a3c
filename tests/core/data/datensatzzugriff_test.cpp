// Record access by id on a real Jet file: the place of each row is remembered so a grade
// write needs no scan, and every remembered place is checked before it is used.
#include "core/data/datensatzzugriff.h"
#include "jet/create.h"
#include "jet/database.h"
#include "jet/writer.h"
#include "support/png.h"

#include <QDir>

#include <cstdio>

#include <gtest/gtest.h>

using namespace wlq;

namespace {

constexpr int kZeilen = 400; // several data pages

class DatensatzZugriffTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString dir = wlqtest::freshDir(QStringLiteral("datensatzzugriff"));
        path = QDir(dir).filePath(QStringLiteral("noten.mdb")).toStdString();
        jet::createDatabase(path);
        db = std::make_unique<jet::Database>(path);
        jet::NewTable t;
        t.name = "Noten";
        t.columns = {{"ID", jet::ColumnType::Long}, {"Note", jet::ColumnType::Text, 255}, {"Bem", jet::ColumnType::Text, 40}};
        t.indexes = {{"PrimaryKey", {"ID"}, true}};
        jet::createTable(*db, t);
        std::vector<jet::ColumnValues> rows;
        for (int i = 1; i <= kZeilen; ++i)
            rows.push_back({{"ID", jet::Value::integer(i)}, {"Note", jet::Value::text(std::to_string(i % 6 + 1))},
                            {"Bem", jet::Value::text("Zeile " + std::to_string(i))}});
        jet::Writer(*db).insertMany("Noten", rows);
        zugriff = std::make_unique<JetDatensatzZugriff>(db.get());
    }

    QStringList lese(qint64 id)
    {
        QStringList werte;
        if (!zugriff->lese(QStringLiteral("Noten"), QStringLiteral("ID"), id, {QStringLiteral("Note"), QStringLiteral("bem")}, werte))
            return {QStringLiteral("<keine Zeile>")};
        return werte;
    }
    void schreibe(qint64 id, const QString& note)
    {
        zugriff->schreibe(QStringLiteral("noten"), QStringLiteral("id"), id, {{QStringLiteral("Note"), note}});
    }
    // What a plain scan of the file finds for the id (the truth the remembered place must match).
    std::string gescannt(qint64 id)
    {
        jet::TableCursor cur = db->openTable("Noten");
        while (cur.next())
            if (cur.value("ID").toInteger() == id)
                return cur.value("Note").toText();
        return "<keine Zeile>";
    }
    jet::RowAddress adresse(qint64 id)
    {
        jet::TableCursor cur = db->openTable("Noten");
        while (cur.next())
            if (cur.value("ID").toInteger() == id)
                return cur.address();
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    std::string path;
    std::unique_ptr<jet::Database> db;
    std::unique_ptr<JetDatensatzZugriff> zugriff;
};

TEST_F(DatensatzZugriffTest, ReadsAndWritesTheRowOfTheIdAgainAndAgain)
{
    for (const qint64 id : {1, 137, kZeilen, 137, 1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(lese(id), (QStringList{QString::number(id % 6 + 1), QStringLiteral("Zeile %1").arg(id)}));
    }
    for (int runde = 0; runde < 3; ++runde)
        for (const qint64 id : {2, 200, kZeilen - 1}) {
            const QString note = QStringLiteral("E%1").arg(runde);
            schreibe(id, note);
            EXPECT_EQ(gescannt(id), note.toStdString());
            EXPECT_EQ(lese(id).value(0), note);
        }
    EXPECT_EQ(gescannt(3), "4"); // the neighbours stay as they were
    EXPECT_EQ(lese(kZeilen + 1), QStringList{QStringLiteral("<keine Zeile>")});
    EXPECT_THROW(schreibe(kZeilen + 1, QStringLiteral("1")), std::exception);
}

TEST_F(DatensatzZugriffTest, FollowsRowsThatMovedWereDeletedOrChangedTheirId)
{
    for (qint64 id = 1; id <= kZeilen; ++id) // every place known
        ASSERT_EQ(lese(id).value(0), QString::number(id % 6 + 1));

    // Grown rows no longer fit their full page: they move, their old slot points on.
    const QString lang(250, QChar(0x00E4));
    for (qint64 id = 10; id <= 40; ++id)
        schreibe(id, lang);
    for (qint64 id = 10; id <= 40; ++id) {
        EXPECT_EQ(gescannt(id), lang.toStdString());
        EXPECT_EQ(lese(id).value(0), lang);
        schreibe(id, QStringLiteral("2"));
        EXPECT_EQ(gescannt(id), "2");
    }

    // A deleted row is gone, a row inserted after it is found; a row whose id was changed
    // is found under its new id only.
    jet::Writer(*db).remove("Noten", adresse(5));
    jet::Writer(*db).insert("Noten", {{"ID", jet::Value::integer(5005)}, {"Note", jet::Value::text("1")}});
    jet::Writer(*db).update("Noten", adresse(7), {{"ID", jet::Value::integer(7007)}});
    EXPECT_EQ(lese(5), QStringList{QStringLiteral("<keine Zeile>")});
    EXPECT_THROW(schreibe(5, QStringLiteral("3")), std::exception);
    EXPECT_EQ(lese(5005).value(0), QStringLiteral("1"));
    EXPECT_EQ(lese(7), QStringList{QStringLiteral("<keine Zeile>")});
    schreibe(7007, QStringLiteral("6"));
    EXPECT_EQ(gescannt(7007), "6");
    EXPECT_EQ(gescannt(8), "3");
}

TEST_F(DatensatzZugriffTest, ANewDatabaseForgetsThePlacesOfTheOldOne)
{
    ASSERT_EQ(lese(300).value(0), QStringLiteral("1"));
    db.reset();
    std::remove(path.c_str());
    jet::createDatabase(path);
    db = std::make_unique<jet::Database>(path);
    jet::NewTable t;
    t.name = "Noten";
    t.columns = {{"ID", jet::ColumnType::Long}, {"Note", jet::ColumnType::Text, 255}, {"Bem", jet::ColumnType::Text, 40}};
    jet::createTable(*db, t);
    jet::Writer(*db).insert("Noten", {{"ID", jet::Value::integer(1)}, {"Note", jet::Value::text("5")}});
    zugriff->setDatabase(db.get());
    EXPECT_EQ(lese(300), QStringList{QStringLiteral("<keine Zeile>")});
    EXPECT_EQ(lese(1).value(0), QStringLiteral("5"));
}

} // namespace
