// A table grown to tens of thousands of rows over hundreds of pages, read by us and by
// mdbtools: the export must agree byte for byte, queries must see every row.
#include "jetgen.h"
#include "jettest.h"
#include "oracle.h"

#include "jet/database.h"

#include <gtest/gtest.h>

using namespace jettest;

TEST(Generated, LargeTableMatchesMdbtoolsAndQueries)
{
    const auto dir = scratchDir("generated");
    const auto file = dir / "large.mdb";
    const std::uint32_t rows = 30000;
    makeLargeTable(sample("testV2000.mdb"), file, "Table1", "E", rows);

    RunResult expected = mdbExport(file.string(), "Table1");
    ASSERT_EQ(expected.status, 0);
    RunResult got = run({std::string(WLQ_BIN_DIR) + "/jettool", "export", file.string(), "Table1"});
    ASSERT_EQ(got.status, 0);
    EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), rows + 3);
    EXPECT_TRUE(got.out == expected.out) << "exports differ";

    jet::Database db(file.string(), "", readOnly());
    jet::ResultSet rs = db.query("SELECT * FROM Table1 WHERE E >= ? AND E < 333333333 ORDER BY E DESC", {jet::Value::integer(rows - 5)});
    std::string seen;
    while (rs.next())
        seen += rs.value("E").toText() + " ";
    EXPECT_EQ(seen, "29999 29998 29997 29996 29995 ");
    EXPECT_EQ(db.query("SELECT * FROM Table1 WHERE I = TRUE").rowCount(), 1 + rows / 2);
}
