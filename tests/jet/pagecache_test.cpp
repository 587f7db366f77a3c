// The page cache of an open file stays within its bound however many pages a write commits
// or spills: a long write (a compaction's copy, a bulk insert) must not keep the file it
// writes in memory.
#include "writetest.h"

#include "jet/create.h"

using namespace jettest;
using namespace writetest;

namespace {

struct SpillPages {
    explicit SpillPages(std::size_t n) { jet::setSpillPages(n); }
    ~SpillPages() { jet::setSpillPages(4096); }
};

TEST(PageCache, BoundedAfterWritesOfMorePagesThanItHolds)
{
    const auto dir = scratchDir("page-cache");
    struct Case {
        const char* name;
        std::size_t spillPages; // how many changed pages the write keeps before it spills
    };
    const Case cases[] = {{"committed at once", 1u << 20}, {"spilled on the way", 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / (std::string(c.name[0] == 'c' ? "commit" : "spill") + ".mdb")).string();
        std::filesystem::remove(file);
        NoSync fast;
        SpillPages spill(c.spillPages);
        jet::createDatabase(file);
        {
            jet::Database db(file);
            jet::createTable(db, {"Texte", {{"Nr", jet::ColumnType::Long, 0, true}, {"Text", jet::ColumnType::Memo}}, {}});
            // One long-value page per row: the write changes more pages than the cache holds.
            std::vector<jet::ColumnValues> rows;
            for (std::size_t i = 0; i < jet::kMaxCachedPages + 600; ++i)
                rows.push_back({{"Text", jet::Value::text(std::string(3900, char('a' + i % 26)))}});
            jet::BulkInsert bulk(db, "Texte");
            for (std::size_t at = 0; at < rows.size(); at += 1000)
                bulk.add(std::vector<jet::ColumnValues>(rows.begin() + std::ptrdiff_t(at),
                                                        rows.begin() + std::ptrdiff_t(std::min(rows.size(), at + 1000))));
            bulk.finish();
            EXPECT_GT(db.file().pageCount(), jet::kMaxCachedPages);
            EXPECT_LE(db.file().cachedPages(), jet::kMaxCachedPages);
            EXPECT_EQ(db.openTable("Texte").def().rowCount, rows.size());
        }
        // What the bounded cache let reach the file is whole: indexes and rows as the Java
        // library reads them, every row for mdbtools.
        expectOracleCheck(file, c.name);
        const std::string csv = mdbCsv(file, "Texte");
        EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), std::ptrdiff_t(jet::kMaxCachedPages + 600 + 1));
    }
}

} // namespace
