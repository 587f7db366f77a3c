// Pages a write stops using go into the file's global usage map when it commits and are
// taken again before the file grows; the check finds a page that is free and in use.
#include "pupils.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/soak.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <functional>

using namespace jettest;
using namespace writetest;

namespace {

// Pages below the end of the file that the global usage map marks free.
std::size_t freePages(jet::Database& db)
{
    std::size_t n = 0;
    for (std::uint32_t p : jet::globalMarkedPages(db.file()))
        n += p < db.file().pageCount();
    return n;
}

struct ReuseCase {
    const char* what;
    int rows;
    std::size_t noteLength;
    std::function<void(jet::Database&)> free;   // a write that gives pages up
    std::function<void(jet::Database&)> refill; // a write needing about as many again
    std::size_t newPages = 0; // pages the refill needs beyond the freed ones (a new table's own)
};

} // namespace

// Deleting rows (emptied data pages, index pages merged), shrinking notes (long-value
// pages) or emptying a table gives pages back; the writes that need pages next take them
// and the file does not grow. Every state passes our check (no page free and in use),
// `jettool check`, mdb-export without a warning and the oracle, which then still writes
// into the file as another Jet writer would.
TEST(FreePages, FreedPagesAreReusedBeforeTheFileGrows)
{
    const ReuseCase cases[] = {
        {"index pages merged", 800, 30, [](jet::Database& db) { removeWhere(db, [](std::int64_t id) { return id % 4 != 0; }); },
         [](jet::Database& db) { jet::Writer(db).insertMany("Schueler", pupils(5000, 590, 30)); }},
        {"data pages emptied", 800, 30, [](jet::Database& db) { removeWhere(db, [](std::int64_t id) { return id < 500; }); },
         [](jet::Database& db) { jet::Writer(db).insertMany("Schueler", pupils(5000, 500, 30)); }},
        {"notes shrunk", 120, 3000, [](jet::Database& db) { setNotes(db, 10, 'k'); },
         [](jet::Database& db) { setNotes(db, 2900, 'L'); }},
        {"table emptied, another filled", 500, 200, [](jet::Database& db) { removeWhere(db, [](std::int64_t) { return true; }); },
         [](jet::Database& db) {
             jet::createTable(db, pupilTable("Ehemalige"));
             jet::Writer(db).insertMany("Ehemalige", pupils(0, 500, 200));
         },
         5}, // definition, usage maps, three index roots: the emptied table keeps its own
    };
    NoSync fast;
    auto dir = scratchDir("free-pages-reuse");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / (std::string(c.what) + ".mdb")).string();
        pupilFile(file, c.rows, c.noteLength);
        std::size_t freed = 0;
        {
            jet::Database db(file);
            ASSERT_EQ(freePages(db), 0u);
            c.free(db);
            freed = freePages(db);
            EXPECT_GE(freed, 4u);
        }
        expectConsistent(file, std::string(c.what) + ", pages freed");
        const auto size = std::filesystem::file_size(file);
        std::size_t left = 0;
        {
            jet::Database db(file);
            c.refill(db);
            left = freePages(db);
            EXPECT_LT(left, freed);
        }
        const auto grown = std::filesystem::file_size(file) - std::min(size, std::filesystem::file_size(file));
        EXPECT_LE(grown, c.newPages * jet::kPageSize);
        if (grown > 0) {
            EXPECT_EQ(left, 0u) << "the file grew while pages were free";
        }
        expectConsistent(file, std::string(c.what) + ", written again");
        expectOracleAccepts(file, {}, c.what);
    }
}

// Access marks the pages beyond the end of its files as free too, and leaves the pages it
// freed with their old content. Such a page is not taken (content may mean a page in use),
// but loses its mark; a page the file grows onto leaves the map, so no page is ever free
// and in use; the file stays one that mdbtools and the oracle read and write.
TEST(FreePages, AccessFilesGiveTheirFreePagesAndGrowCleanly)
{
    NoSync fast;
    auto dir = scratchDir("free-pages-access");
    const std::string file = copySample("test2V2000.mdb", dir).string();
    std::size_t accessFree = 0, pagesBefore = 0;
    {
        jet::Database db(file);
        accessFree = freePages(db);
        pagesBefore = db.file().pageCount();
        ASSERT_GE(accessFree, 10u); // the sample holds pages Access freed
        std::map<std::uint32_t, jet::Page> stale; // freed with their content left
        for (std::uint32_t p : jet::globalMarkedPages(db.file()))
            if (p < pagesBefore)
                stale.emplace(p, *db.file().page(p));
        jet::createTable(db, pupilTable("Schueler"));
        jet::Writer(db).insertMany("Schueler", pupils(0, 40, 3000)); // a page per note
        // Every free page was looked at before the file grew; those with content stay as
        // they were.
        EXPECT_EQ(freePages(db), 0u);
        for (const auto& [p, content] : stale)
            if (std::any_of(content.begin(), content.end(), [](std::uint8_t b) { return b != 0; })) {
                EXPECT_EQ(*db.file().page(p), content) << "page " << p;
            }
        EXPECT_GT(db.file().pageCount(), pagesBefore);
        for (std::uint32_t p : jet::globalMarkedPages(db.file()))
            ASSERT_GE(p, db.file().pageCount()) << "a page in use is still marked free";
    }
    expectConsistent(file, "test2V2000 written");
    expectOracleAccepts(file);
}

// A killed write leaves no page both free and in use: killed while it takes freed pages
// (after a spill and in each step of its commit) or while it frees them, the file is
// byte for byte as before, or, killed once its pages are synced, holds the whole write;
// afterwards the write succeeds without growing the file.
TEST(FreePages, KilledWhileReusingFreedPagesLeavesTheFileAsItWas)
{
    auto dir = scratchDir("free-pages-kill");
    const std::string file = (dir / "schueler.mdb").string();
    {
        NoSync fast;
        pupilFile(file, 300, 3000);
        jet::Database db(file);
        removeWhere(db, [](std::int64_t id) { return id < 150; });
    }
    const auto original = readFile(file);
    // Killed before its pages were synced, a write leaves the file byte for byte as it was;
    // killed after (step 3), the write counts and no page is free and in use.
    auto killed = [&](const char* what, int step, const std::function<void(jet::Database&)>& write,
                      std::size_t rowsAfter) {
        const int status = exitStatusInChild([&] {
            jet::Database db(file);
            if (step == 4)
                jet::setSpillPages(8); // else one commit, so that its steps are reached
            jet::setCommitCrashPointForTests(step);
            write(db);
        });
        EXPECT_EQ(status, 70) << what << ", step " << step;
        {
            jet::Database db(file);
            auto problems = jet::checkDatabase(db);
            EXPECT_TRUE(problems.empty()) << what << ", step " << step << ": " << problems.front();
            EXPECT_EQ(db.tableDef("Schueler")->rowCount, step == 3 ? rowsAfter : 150u) << what << ", step " << step;
        }
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
        if (step == 3) {
            EXPECT_LE(std::filesystem::file_size(file), original.size()) << what;
            writeFile(file, original);
        }
        EXPECT_EQ(readFile(file), original) << what << ", step " << step;
    };
    for (int step : {1, 2, 3})
        killed("freeing", step, [](jet::Database& db) { removeWhere(db, [](std::int64_t id) { return id == 200; }); }, 149);
    const auto more = pupils(1000, 120, 3000);
    for (int step : {4, 1, 2, 3})
        killed("reusing", step, [&](jet::Database& db) { jet::Writer(db).insertMany("Schueler", more); }, 270);
    {
        jet::Database db(file);
        jet::Writer(db).insertMany("Schueler", more);
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, 270u);
    }
    EXPECT_LE(std::filesystem::file_size(file), original.size());
    expectConsistent(file, "after the kills");
    expectOracleAccepts(file);
}

// Notes entered one at a time (each its own write, as the program saves a remark) share
// long-value pages as Access fills them, instead of taking a page each: whether the
// database stays open, is opened again for every write (the pages are learnt from the rows
// written last), or notes are replaced and rows deleted between the inserts. 60 notes of
// 300 bytes fit five pages; a page each would be 60. Each case writes its own table of one
// file, which passes every check and the oracle at the end.
TEST(FreePages, SingleWritesOfLongValuesShareTheirPages)
{
    struct Case {
        const char* table;
        bool reopenEachWrite;
        std::function<void(jet::Database&, const std::string&, int)> write; // the i-th single write
    };
    auto insertOne = [](jet::Database& db, const std::string& table, int i) {
        jet::Writer(db).insert(table, pupils(1000 + i, 1, 300).front());
    };
    const Case cases[] = {
        {"Offen", false, insertOne},
        {"JedesMalGeoeffnet", true, insertOne},
        {"Gemischt", false,
         [&](jet::Database& db, const std::string& table, int i) {
             if (i % 3 != 0) {
                 auto previous = rowsWhere(db, table, [&](std::int64_t id) { return id == 1000 + i - 1; }).at(0);
                 if (i % 3 == 2)
                     jet::Writer(db).remove(table, previous);
                 else
                     jet::Writer(db).update(table, previous, {{"Bemerkung", jet::Value::text(note(i, 320))}});
             }
             insertOne(db, table, i);
         }},
    };
    NoSync fast;
    auto dir = scratchDir("free-pages-long-values");
    const std::string file = (dir / "schule.mdb").string();
    jet::createDatabase(file);
    {
        jet::Database db(file);
        for (const auto& c : cases) {
            jet::createTable(db, pupilTable(c.table));
            jet::Writer(db).insertMany(c.table, pupils(0, 20, 10)); // notes kept in the rows
        }
    }
    std::size_t pagesBefore = 0;
    {
        jet::Database db(file);
        pagesBefore = jet::longValuePageCount(db.file());
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        auto db = std::make_unique<jet::Database>(file);
        for (int i = 0; i < 60; ++i) {
            if (c.reopenEachWrite) {
                db.reset();
                db = std::make_unique<jet::Database>(file);
            }
            c.write(*db, c.table, i);
        }
        const std::size_t taken = jet::longValuePageCount(db->file()) - pagesBefore;
        EXPECT_GE(taken, 4u);
        EXPECT_LE(taken, 6u);
        pagesBefore += taken;
    }
    expectConsistent(file, "notes written one at a time");
    expectOracleAccepts(file);
}

// Our check reports a page the global map marks free while a table still uses it, for
// every kind of page a table has; and a write that needs pages never takes such a page
// (another writer moving the map's window leaves such marks): the rows stay whole and the
// file is consistent afterwards.
TEST(FreePages, APageBothFreeAndInUseIsReportedAndNeverTaken)
{
    NoSync fast;
    auto dir = scratchDir("free-pages-check");
    const std::string file = (dir / "schueler.mdb").string();
    pupilFile(file, 400, 100);
    {
        jet::Database db(file);
        jet::Writer(db).insert("Schueler", pupils(900, 1, 3000).front()); // one long-value page
    }
    const auto original = readFile(file);
    struct Kind {
        const char* what;
        std::function<std::uint32_t(jet::Database&)> page;
        const char* owner;
    };
    const Kind kinds[] = {
        {"data page", [](jet::Database& db) { return jet::readUsageMap(db.file(), db.tableDef("Schueler")->ownedPages).front(); },
         "table Schueler"},
        {"index page",
         [](jet::Database& db) {
             auto def = db.tableDef("Schueler");
             return jet::readUsageMap(db.file(), jet::RowAddress::fromPacked(def->realIndexes.back().usageMap)).back();
         },
         "table Schueler (an index)"},
        {"long-value page",
         [](jet::Database& db) {
             for (std::uint32_t n = 3; n < db.file().pageCount(); ++n) {
                 jet::PagePtr p = db.file().page(n);
                 if ((*p)[0] == jet::kPageData && jet::rd32(jet::Bytes(*p), 4) == jet::kLvalTag)
                     return n;
             }
             return 0u;
         },
         "table Schueler (a long value)"},
        {"definition page", [](jet::Database& db) { return db.tableDef("Schueler")->page; }, "table Schueler (its definition)"},
        {"catalogue page", [](jet::Database& db) { return jet::readUsageMap(db.file(), db.tableDef("MSysObjects")->ownedPages).front(); },
         "table MSysObjects"},
    };
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.what);
        writeFile(file, original);
        {
            jet::Database db(file);
            EXPECT_TRUE(jet::checkDatabase(db).empty());
            const std::uint32_t page = k.page(db);
            ASSERT_GT(page, 2u);
            jet::Transaction tx(db.file());
            jet::setUsageBit(tx, jet::kGlobalUsageMap, page, true);
            tx.commit();
            auto problems = jet::checkDatabase(db);
            ASSERT_FALSE(problems.empty());
            EXPECT_EQ(problems.back(), "page " + std::to_string(page) + " is marked free in the global usage map but belongs to " + k.owner);
        }
        RunResult tool = run({std::string(WLQ_BIN_DIR) + "/jettool", "check", file});
        EXPECT_NE(tool.status, 0);
        {
            jet::Database db(file);
            jet::Writer(db).insertMany("Schueler", pupils(1000, 20, 3000)); // new pages needed
        }
        expectConsistent(file, std::string(k.what) + ", written after the false mark");
        expectOracleAccepts(file, {}, k.what);
    }
}

// What the Access-written samples' global maps mark free is really unused: no table, system
// tables included, holds such a page (so our reading of the map is Access's), and the
// samples do hold freed pages (old definitions, long values, index pages).
TEST(FreePages, AccessSamplesMarkOnlyUnusedPages)
{
    std::size_t marked = 0;
    for (const auto& name : sampleNames()) {
        SCOPED_TRACE(name);
        jet::Database db(sample(name).string(), {}, inspectOnly());
        marked += freePages(db);
        for (const auto& p : jet::checkDatabase(db))
            EXPECT_EQ(p.find("global usage map"), std::string::npos) << p;
    }
    EXPECT_GE(marked, 30u);
}
