// Inserts and deletes in copies of the Access-written samples: row counts, usage maps,
// reuse of space and every index kept consistent, read back by mdbtools.
#include "writetest.h"

#include <filesystem>
#include <map>

using namespace jettest;
using namespace writetest;

namespace {

std::size_t scanCount(jet::Database& db, const std::string& table)
{
    auto cur = db.openTable(table);
    std::size_t n = 0;
    while (cur.next())
        ++n;
    return n;
}

} // namespace

// Many inserts make the indexes grow over several leaf pages and a node level; deleting
// most rows again shrinks them; every step keeps the counts and indexes right.
TEST(WriteRows, InsertAndDeleteKeepIndexesAndCounts)
{
    auto dir = scratchDir("write-rows-index");
    const std::string file = copySample("indexTestV2000.mdb", dir).string();
    NoSync fast;
    jet::Database db(file);
    jet::Writer w(db);
    const std::size_t initial = scanCount(db, "Table1");
    const std::string indexLines = mdbIndexLines(file);
    ASSERT_NE(indexLines, "");
    std::map<std::uint32_t, int> ids; // address -> id
    auto rowOf = [](int i) {
        int id = 1000 + (i * 7919) % 900; // not in key order
        return jet::ColumnValues{{"id", jet::Value::integer(id)},
                                 {"otherfk1", jet::Value::integer(i % 13)},
                                 {"otherfk2", i % 5 ? jet::Value::integer(-i) : jet::Value()},
                                 {"data", jet::Value::text("Zeile " + std::to_string(i) + " Text fuer den Index")},
                                 {"otherfk3", jet::Value::integer(i)}};
    };
    // The file's enforced relationships want every otherfk1 in Table2 and every otherfk2 in
    // Table3: the primary rows the new rows name come first.
    for (int k = 3; k < 13; ++k)
        w.insert("Table2", {{"id", jet::Value::integer(k)}, {"data", jet::Value::text("foo" + std::to_string(k))}});
    std::vector<jet::ColumnValues> primaries;
    for (int i = 1; i < 900; ++i)
        if (i % 5)
            primaries.push_back({{"id", jet::Value::integer(-i)}, {"data", jet::Value::text("bar" + std::to_string(-i))}});
    w.insertMany("Table3", primaries);
    // Most rows in one write, the rest one by one (each maintaining every index).
    std::vector<jet::ColumnValues> bulk;
    for (int i = 0; i < 700; ++i)
        bulk.push_back(rowOf(i));
    auto addresses = w.insertMany("Table1", bulk);
    for (int i = 0; i < 700; ++i)
        ids[addresses[std::size_t(i)].packed()] = int(bulk[std::size_t(i)][0].second.asInt());
    for (int i = 700; i < 900; ++i) {
        auto at = w.insert("Table1", rowOf(i));
        ids[at.packed()] = 1000 + (i * 7919) % 900;
    }
    EXPECT_EQ(db.tableDef("Table1")->rowCount, initial + 900);
    EXPECT_EQ(scanCount(db, "Table1"), initial + 900);
    expectIndexesConsistent(db, "Table1");
    expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file, "Table1"), "Table1");

    std::size_t removed = 0;
    for (const auto& [packed, id] : ids)
        if (id % 3 == 0) {
            w.remove("Table1", jet::RowAddress::fromPacked(packed));
            ++removed;
        }
    EXPECT_EQ(db.tableDef("Table1")->rowCount, initial + 900 - removed);
    EXPECT_EQ(scanCount(db, "Table1"), initial + 900 - removed);
    expectIndexesConsistent(db, "Table1");
    expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file, "Table1"), "Table1");

    // Space of deleted rows is reused: inserting as many rows again does not grow the file.
    auto size = std::filesystem::file_size(file);
    for (std::size_t i = 0; i < removed / 2; ++i)
        w.insert("Table1", {{"id", jet::Value::integer(5000 + int(i))}, {"data", jet::Value::text("neu")}});
    EXPECT_LE(std::filesystem::file_size(file), size + 8 * jet::kPageSize); // index pages may be added
    EXPECT_EQ(mdbIndexLines(file), indexLines);
    expectIndexesConsistent(db, "Table1");
    expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file, "Table1"), "Table1");
    expectOracleAccepts(file);
}

// A duplicate in a unique index (here the primary key) is refused before anything is
// written; NULLs are allowed any number of times unless the index is a primary key.
TEST(WriteRows, UniqueIndexRefusesDuplicates)
{
    auto dir = scratchDir("write-rows-unique");
    const auto file = copySample("testIndexPropertiesV2000.mdb", dir);
    jet::Database db(file.string());
    jet::Writer w(db);
    auto def = db.tableDef("TableUnique2_temp");
    ASSERT_FALSE(def->columns.empty());
    auto cur = db.openTable("TableUnique2_temp");
    ASSERT_TRUE(cur.next());
    jet::ColumnValues copy;
    for (std::size_t i = 0; i < def->columns.size(); ++i)
        copy.emplace_back(def->columns[i].name, cur.value(i));
    const auto before = readFile(file);
    EXPECT_THROW(w.insert("TableUnique2_temp", copy), jet::JetError);
    EXPECT_EQ(readFile(file), before);
    expectIndexesConsistent(db, "TableUnique2_temp");
}

// Deleting every row of a sample table leaves an empty table that both readers agree on;
// deleted slots are not returned and a deleted address cannot be updated.
TEST(WriteRows, DeleteEveryRow)
{
    auto dir = scratchDir("write-rows-delete");
    const std::string file = copySample("delTestV2000.mdb", dir).string();
    jet::Database db(file);
    jet::Writer w(db);
    for (const auto& t : db.tableNames()) {
        std::vector<jet::RowAddress> rows;
        auto cur = db.openTable(t);
        while (cur.next())
            rows.push_back(cur.address());
        for (auto a : rows)
            w.remove(t, a);
        EXPECT_EQ(scanCount(db, t), 0u) << t;
        EXPECT_EQ(db.tableDef(t)->rowCount, 0u) << t;
        expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
        expectIndexesConsistent(db, t);
        if (!rows.empty()) {
            EXPECT_THROW(w.update(t, rows[0], {}), jet::JetError);
        }
    }
    expectOracleAccepts(file);
}
