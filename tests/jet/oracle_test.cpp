// The test peers themselves: the oracle's check and mdb-export's warnings catch damaged
// files, and the CSV comparison knows our one deliberate difference to mdb-export.
#include "writetest.h"

#include "jet/tabledef.h"

#include <gtest/gtest-spi.h>

using namespace jettest;
using namespace writetest;

namespace {

// Sets one byte of a file (the samples used here have no page encoding).
void patchFile(const std::string& file, std::size_t offset, std::uint8_t value)
{
    auto bytes = readFile(file);
    ASSERT_LT(offset, bytes.size());
    bytes[offset] = value;
    writeFile(file, bytes);
}

} // namespace

// An index entry whose key no longer matches its row is a problem for the oracle (the row
// is not found by a seek); an untouched copy passes.
TEST(Oracle, CheckFindsADamagedIndexEntry)
{
    auto dir = scratchDir("oracle-index");
    const std::string file = copySample("indexTestV2000.mdb", dir).string();
    expectOracleCheck(file);
    std::uint32_t leaf = 0;
    {
        jet::Database db(file, {}, readOnly());
        auto def = db.tableDef("Table1");
        for (const auto& ri : def->realIndexes)
            if (jet::readIndexEntries(db.file(), ri).size() > 1) {
                leaf = ri.firstPage;
                break;
            }
    }
    ASSERT_NE(leaf, 0u);
    // The first entry of a leaf starts right after the page header and its bitmap; its
    // second byte is the key's first value byte.
    auto bytes = readFile(file);
    const std::size_t page = std::size_t(leaf) * jet::kPageSize;
    ASSERT_EQ(bytes[page], jet::kPageIndexLeaf);
    const std::size_t firstEntry = page + 0x1E0;
    patchFile(file, firstEntry + 1, std::uint8_t(bytes[firstEntry + 1] ^ 0x40));
    EXPECT_NONFATAL_FAILURE(expectOracleCheck(file), "PROBLEM");
}

// A usage map that lists a page of another table makes mdb-export warn; the warning alone
// fails the comparison.
TEST(Oracle, MdbExportWarningIsAFailure)
{
    auto dir = scratchDir("oracle-mdb-warning");
    const std::string file = copySample("testV2000.mdb", dir).string();
    std::uint32_t foreignPage = 0;
    std::size_t mapOffset = 0;
    {
        jet::Database db(file, {}, readOnly());
        auto t1 = db.tableDef("Table1");
        foreignPage = db.tableDef("Table2")->page;
        jet::PagePtr holder;
        jet::Bytes map = jet::rowAt(db.file(), t1->ownedPages, holder);
        ASSERT_GE(map.size(), 6u);
        ASSERT_EQ(map[0], 0); // inline map: type, first page, bitmap
        const std::uint32_t first = jet::rd32(map, 1);
        ASSERT_GE(foreignPage, first);
        ASSERT_LT(std::size_t(foreignPage - first) / 8, map.size() - 5);
        const std::size_t bit = foreignPage - first;
        mapOffset = std::size_t(t1->ownedPages.page) * jet::kPageSize + std::size_t(map.data() - holder->data()) + 5 + bit / 8;
        patchFile(file, mapOffset, std::uint8_t(map[5 + bit / 8] | (1u << (bit % 8))));
    }
    EXPECT_NONFATAL_FAILURE(mdbExport(file, "Table1"), "mdb-export warned");
}

// Our export writes a zero-length text as "" (apart from NULL), where mdb-export writes
// nothing, and numbers with the digits that read back exactly, where mdb-export rounds to
// 8 or 16 digits. The comparison allows exactly these two differences.
TEST(Oracle, ComparisonKnowsTheDeliberateDifferences)
{
    const struct {
        const char* ours;
        const char* asMdbExport;
    } cases[] = {
        {"a,\"\",1\n", "a,,1\n"},
        {"\"\"\n\"\",\"\"\n", "\n,\n"},
        {"\"x\"\"\",\"\"\"\"\n", "\"x\"\"\",\"\"\"\"\n"},     // quotes inside values stay
        {"\"a,\"\"\",\"\"\n", "\"a,\"\"\",\n"},
        {"\"zwei\nZeilen\"\"\",\"\"", "\"zwei\nZeilen\"\"\","}, // line break inside a value
    };
    for (const auto& c : cases)
        EXPECT_EQ(withEmptyTextAsMdbExport(c.ours), c.asMdbExport) << c.ours;

    auto dir = scratchDir("oracle-empty-text");
    const std::string file = copySample("testV2000.mdb", dir).string();
    jet::Database db(file);
    jet::Writer(db).update("Table1", rowAddress(db, "Table1", 1), {{"A", jet::Value::text("")}, {"F", jet::Value::real(0.1 + 0.2)}});
    const std::string ours = ourCsv(db, "Table1");
    EXPECT_NE(ours.find("\"\","), std::string::npos) << ours;
    EXPECT_NE(ours.find(",0.30000000000000004,"), std::string::npos) << ours;
    const std::string theirs = mdbCsv(file, "Table1");
    EXPECT_NE(theirs.find(",0.3,"), std::string::npos) << theirs;
    expectSameCsv(ours, theirs, "Table1");
    // Any other difference in a number still fails.
    std::string wrong = ours;
    wrong.replace(wrong.find(",0.30000000000000004,"), 21, ",0.30000000000000009,");
    EXPECT_NONFATAL_FAILURE(expectSameCsv(wrong, theirs, "Table1"), "differs");
}
