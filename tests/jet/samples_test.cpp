// The reader against the Access-written samples, with mdbtools as the independent oracle.
#include "jettest.h"
#include "oracle.h"

#include "jet/csvexport.h"
#include "jet/database.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

using namespace jettest;

namespace {

std::string tool() { return std::string(WLQ_BIN_DIR) + "/jettool"; }

class EverySample : public ::testing::TestWithParam<std::string> {};

} // namespace

// Tables and the complete CSV export of every table agree with mdbtools byte for byte.
TEST_P(EverySample, ToolMatchesMdbtools)
{
    const std::string file = sample(GetParam()).string();
    RunResult ref = run({"mdb-tables", "-1", file});
    ASSERT_EQ(ref.status, 0) << "mdb-tables (mdbtools) must be installed";
    RunResult ours = run({tool(), "tables", file});
    ASSERT_EQ(ours.status, 0);
    EXPECT_EQ(ours.out, ref.out);

    jet::Database db(file, {}, readOnly());
    const auto tables = splitLines(ref.out);
    ASSERT_FALSE(tables.empty());
    for (const auto& t : tables) {
        RunResult expected = mdbExport(file, t);
        ASSERT_EQ(expected.status, 0) << "mdb-export failed on " << t;
        RunResult got = run({tool(), "export", file, t});
        ASSERT_EQ(got.status, 0) << t;
        EXPECT_EQ(got.out, expected.out) << GetParam() << " table " << t;
        std::ostringstream direct;
        jet::exportCsv(db, t, direct);
        EXPECT_EQ(direct.str(), got.out);
        // The definition's row count agrees with what the scan finds.
        auto cur = db.openTable(t);
        std::size_t rows = 0;
        while (cur.next())
            ++rows;
        EXPECT_EQ(rows, cur.def().rowCount) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, EverySample, ::testing::ValuesIn(sampleNames()),
                         [](const auto& info) { return sampleTestName(info.param); });

TEST(Samples, AllSixteenArePresent) { EXPECT_EQ(sampleNames().size(), 16u); }

// Typed values of the first row of testV2000's Table1 (every fixed type, compressed text).
TEST(Samples, TypedValuesOfTestTable)
{
    jet::Database db(sample("testV2000.mdb").string(), {}, readOnly());
    auto cur = db.openTable("table1"); // names without regard to case
    ASSERT_TRUE(cur.next());
    struct Case {
        const char* column;
        jet::ValueType type;
        std::string text;
    } cases[] = {
        {"A", jet::ValueType::Text, "abcdefg"},
        {"b", jet::ValueType::Text, "hijklmnop"},
        {"C", jet::ValueType::Integer, "2"},
        {"D", jet::ValueType::Integer, "222"},
        {"E", jet::ValueType::Integer, "333333333"},
        {"F", jet::ValueType::Double, "444.555"},
        {"G", jet::ValueType::DateTime, "1974-09-21 00:00:00"},
        {"H", jet::ValueType::Decimal, "3.5000"},
        {"I", jet::ValueType::Boolean, "True"},
    };
    for (const auto& c : cases) {
        const jet::Value& v = cur.value(c.column);
        EXPECT_EQ(v.type(), c.type) << c.column;
        EXPECT_EQ(v.toText(), c.text) << c.column;
    }
    EXPECT_EQ(cur.value("E").toInteger(), 333333333);
    EXPECT_TRUE(cur.value("I").toBoolean());
    EXPECT_EQ(cur.value("G").toDateTime(), (jet::DateTime{1974, 9, 21, 0, 0, 0, 0}));
    EXPECT_THROW(cur.value("NoSuchColumn"), jet::JetError);
    ASSERT_TRUE(cur.next());
    EXPECT_FALSE(cur.value("I").toBoolean());
    EXPECT_FALSE(cur.next());
}

// The RC4-encoded sample: its pages only make sense after decoding with the database key.
TEST(Samples, EncodedPagesReadLikeOthers)
{
    jet::Database db(sample("db-enc.mdb").string(), "any password: the file has none", readOnly());
    EXPECT_NE(db.header().databaseKey, 0u);
    EXPECT_FALSE(db.hasPassword());
    auto rs = db.openTable("Table1");
    std::vector<std::string> got;
    while (rs.next())
        got.push_back(rs.value("ID").toText() + "|" + rs.value("col1").toText() + "|" + rs.value("col2").toText());
    EXPECT_EQ(got, (std::vector<std::string>{"1|hello|0", "2|world|42"}));
}

// Rows moved to other pages are read once each, deleted rows not at all.
TEST(Samples, MovedAndDeletedRows)
{
    {
        jet::Database db(sample("overflowTestV2000.mdb").string(), {}, readOnly());
        auto cur = db.openTable("Table1");
        std::multiset<std::string> rows;
        while (cur.next()) {
            rows.insert(cur.value("data1").toText() + cur.value("data3").toText());
        }
        EXPECT_EQ(rows.size(), 7u);
        EXPECT_EQ(std::set<std::string>(rows.begin(), rows.end()).size(), 7u);
        EXPECT_EQ(rows.count("row3col3"), 1u);
    }
    {
        jet::Database db(sample("delTestV2000.mdb").string(), {}, readOnly());
        auto cur = db.openTable("Table");
        std::vector<std::string> rows;
        while (cur.next())
            rows.push_back(cur.value("a").toText());
        EXPECT_EQ(rows, (std::vector<std::string>{"z", "v"}));
    }
}

// Memo and OLE values stored outside the row, and the wide table.
TEST(Samples, LongValues)
{
    jet::Database db(sample("test2V2000.mdb").string(), {}, readOnly());
    auto cur = db.openTable("MSP_PROJECTS");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.value("PROJ_PROP_AUTHOR").type(), jet::ValueType::Text);
    EXPECT_EQ(cur.value("PROJ_PROP_AUTHOR").toText().substr(0, 8), "Jon Iles");
    EXPECT_EQ(cur.value("PROJ_OPT_CURRENCY_SYMBOL").toText(), "\xC2\xA3"); // the pound sign
    const jet::Value& ole = cur.value("RESERVED_BINARY_DATA");
    EXPECT_EQ(ole.type(), jet::ValueType::Bytes);
    EXPECT_GT(ole.asString().size(), 1000u);
    EXPECT_NE(ole.asString().find("Word.Document"), std::string::npos);
}

// Index definitions: real and logical indexes, their columns and flags.
TEST(Samples, IndexDefinitions)
{
    jet::Database db(sample("testIndexPropertiesV2000.mdb").string(), {}, readOnly());
    auto def = db.tableDef("TableUnique2_temp");
    std::map<std::string, std::string> seen;
    for (const auto& li : def->indexes) {
        const auto& ri = def->realIndexes.at(li.realIndex);
        std::string cols;
        for (const auto& ic : ri.columns)
            for (const auto& c : def->columns)
                if (c.number == ic.columnNumber)
                    cols += c.name + ";";
        seen[li.name] = cols + (li.isPrimaryKey() ? "pk" : "") + ((ri.flags & jet::kIndexUnique) ? "u" : "")
                        + ((ri.flags & jet::kIndexIgnoreNulls) ? "n" : "");
    }
    // The flags byte follows four unknown bytes after the first page; the index pages
    // agree (every stored entry is reproduced from the rows with exactly these flags).
    EXPECT_EQ(seen["DataIndex"], "data1;data2;u");
    EXPECT_EQ(seen["PrimaryKey"], "row;pku");

    jet::Database idx(sample("indexTestV2000.mdb").string(), {}, readOnly());
    int foreign = 0;
    for (const auto& li : idx.tableDef("Table1")->indexes)
        foreign += li.isForeignKey();
    EXPECT_EQ(foreign, 2);
}

// The schema command names columns, types and indexes.
TEST(Samples, SchemaTool)
{
    RunResult r = run({tool(), "schema", sample("testV2000.mdb").string(), "Table1"});
    ASSERT_EQ(r.status, 0);
    for (const char* part : {"A  Text (50)", "F  Double", "H  Currency", "I  Boolean", "PrimaryKey  (A ASC)  PRIMARY KEY"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part << "\n" << r.out;
}
