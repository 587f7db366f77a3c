// Index builds in bounded memory: entries sorted in runs spilled beside the file and merged
// give exactly the stream (and so the file) of one sort in memory; a duplicate in a unique
// index is found across runs; no spill file outlives the sort, whatever ends it.
#include "writetest.h"

#include "jet/compact.h"
#include "jet/create.h"
#include "jet/indexsort.h"
#include "jet/soak.h"

#include <algorithm>
#include <filesystem>
#include <random>

using namespace jettest;
using namespace writetest;

namespace {

// A smaller sort budget for one test.
struct SortBudget {
    explicit SortBudget(std::size_t bytes) { jet::setIndexSortBudgetForTests(bytes); }
    ~SortBudget() { jet::setIndexSortBudgetForTests(0); }
};

std::vector<std::string> folderEntries(const std::filesystem::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::uint8_t> stored(const jet::IndexEntry& e)
{
    std::vector<std::uint8_t> out = e.key;
    const std::uint32_t r = e.row.packed();
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(r >> s));
    return out;
}

std::vector<std::vector<std::uint8_t>> drain(jet::IndexSorter& s)
{
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint8_t> e;
    while (s.next(e))
        out.push_back(e);
    return out;
}

jet::RealIndex realIndex(std::size_t columns, std::uint8_t flags)
{
    jet::RealIndex ri;
    ri.columns.resize(columns);
    ri.flags = flags;
    return ri;
}

} // namespace

// Keys from a small alphabet with many shared prefixes, keys that begin longer keys, and
// equal keys of different rows, in random, ascending and descending arrival: the merged
// runs give the order of one sort, whatever the budget.
TEST(IndexSort, RunsMergeIntoTheOrderOfOneSort)
{
    auto dir = scratchDir("index-sort-runs");
    const std::string beside = (dir / "noten.mdb").string();
    const struct {
        const char* what;
        std::size_t budget; // 0 = the default
        std::size_t entries;
        int arrival; // 0 random, 1 ascending, -1 descending
        bool spills;
    } cases[] = {
        {"in memory", 0, 3000, 0, false},   {"one entry per run", 1, 200, 0, true},
        {"many small runs", 400, 3000, 0, true}, {"ascending arrival", 500, 2000, 1, true},
        {"descending arrival", 500, 2000, -1, true}, {"empty", 64, 0, 0, false},
    };
    std::mt19937 rng(16);
    for (const auto& c : cases) {
        std::vector<jet::IndexEntry> entries;
        for (std::size_t i = 0; i < c.entries; ++i) {
            std::vector<std::uint8_t> key(rng() % 9);
            for (auto& b : key)
                b = std::uint8_t("\x00\x01\x7f\x80\xff"[rng() % 5]);
            // Distinct rows, as in a table.
            entries.push_back({key, jet::RowAddress::fromPacked(std::uint32_t((i / 200 + 1) << 8 | (i % 200)))});
        }
        std::shuffle(entries.begin(), entries.end(), rng);
        const jet::RealIndex ri = realIndex(1, 0);
        std::vector<jet::IndexEntry> sorted = entries;
        jet::sortIndexEntries(ri, sorted);
        if (c.arrival == 1)
            entries = sorted;
        else if (c.arrival == -1)
            entries.assign(sorted.rbegin(), sorted.rend());
        std::vector<std::vector<std::uint8_t>> expected;
        for (const auto& e : sorted)
            expected.push_back(stored(e));

        SortBudget budget(c.budget);
        const std::size_t runsBefore = jet::indexSortRunsSpilled();
        {
            jet::IndexSorter sorter(ri, beside);
            for (const auto& e : entries)
                sorter.add(e.key, e.row);
            EXPECT_EQ(sorter.size(), entries.size()) << c.what;
            EXPECT_EQ(drain(sorter), expected) << c.what;
            std::vector<std::uint8_t> after;
            EXPECT_FALSE(sorter.next(after)) << c.what;
        }
        const std::size_t runs = jet::indexSortRunsSpilled() - runsBefore;
        EXPECT_EQ(runs > 0, c.spills) << c.what << ": " << runs << " runs";
        EXPECT_TRUE(folderEntries(dir).empty()) << c.what << ": a spill file was left";
    }
}

// A unique index refuses a key twice also when the two entries lie in different runs;
// keys whose every column is NULL may repeat. The spill file is gone after the refusal.
TEST(IndexSort, UniqueIndexRefusesADuplicateAcrossRuns)
{
    auto dir = scratchDir("index-sort-unique");
    const std::string beside = (dir / "noten.mdb").string();
    SortBudget budget(256);
    const std::vector<std::uint8_t> allNull{0x00, 0xFF}; // two columns, both NULL
    for (bool duplicate : {false, true}) {
        const jet::RealIndex ri = realIndex(2, jet::kIndexUnique);
        const std::size_t runsBefore = jet::indexSortRunsSpilled();
        {
            jet::IndexSorter sorter(ri, beside);
            std::uint32_t row = 0x100;
            sorter.add({0x7f, 0x10, 0x20}, jet::RowAddress::fromPacked(row++));
            for (int i = 0; i < 400; ++i) {
                sorter.add({0x7f, std::uint8_t(0x30 + i / 200), std::uint8_t(i % 200)}, jet::RowAddress::fromPacked(row++));
                if (i % 50 == 0)
                    sorter.add(allNull, jet::RowAddress::fromPacked(row++));
            }
            if (duplicate)
                sorter.add({0x7f, 0x10, 0x20}, jet::RowAddress::fromPacked(row++));
            if (duplicate) {
                try {
                    drain(sorter);
                    ADD_FAILURE() << "duplicate accepted";
                } catch (const jet::JetError& e) {
                    EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported);
                }
            } else {
                EXPECT_EQ(drain(sorter).size(), 409u);
            }
        }
        EXPECT_GT(jet::indexSortRunsSpilled() - runsBefore, 2u);
        EXPECT_TRUE(folderEntries(dir).empty()) << "a spill file was left";
    }
}

namespace {

// A table with every kind of index a build meets: primary key, text with umlauts and ß,
// a descending compound key, a unique compound key, an ignore-nulls index over a column
// with NULLs. No two names share a key (the oracle's seek finds one row per key value).
jet::NewTable gradesTable()
{
    return {"Noten",
            {{"ID", jet::ColumnType::Long},
             {"Name", jet::ColumnType::Text, 40},
             {"Fach", jet::ColumnType::Text, 20},
             {"Note", jet::ColumnType::Double},
             {"Datum", jet::ColumnType::DateTime},
             {"Bemerkung", jet::ColumnType::Memo}},
            {{"PrimaryKey", {"ID"}, true},
             {"Name", {"Name"}},
             {"NameNoteAb", {"Name", "Note"}, false, false, false, {true, false}},
             {"FachID", {"Fach", "ID"}, false, true},
             {"Datum", {"Datum"}, false, false, true}}};
}

std::vector<jet::ColumnValues> gradeRows(int first, int count)
{
    static const char* names[] = {"Müller", "Mueller", "Muller", "Weiß", "Weis", "Öztürk", "Ähm", "Zoë", "d'Arc",
                                  "Groß-Schmidt", "ÆRØ", "Jürgen", "straße", "STRASSER", "éclair", "Ångström"};
    static const char* subjects[] = {"Deutsch", "Mathe", "Englisch", "Kunst", "Sport"};
    std::mt19937 rng{std::uint32_t(first)};
    std::vector<jet::ColumnValues> rows;
    for (int i = first; i < first + count; ++i) {
        jet::ColumnValues r{{"ID", jet::Value::integer(i)},
                            {"Name", jet::Value::text(std::string(names[rng() % 16]) + (rng() % 3 ? "" : " " + std::to_string(rng() % 50)))},
                            {"Fach", jet::Value::text(subjects[rng() % 5])}};
        if (rng() % 4)
            r.emplace_back("Note", jet::Value::real(1 + double(rng() % 50) / 10));
        if (rng() % 3)
            r.emplace_back("Datum", jet::Value::dateTime(45000 + double(rng() % 400)));
        if (rng() % 10 == 0)
            r.emplace_back("Bemerkung", jet::Value::text(std::string(300 + rng() % 900, 'x')));
        rows.push_back(std::move(r));
    }
    return rows;
}

// A file with the table and a few rows, written once so that copies start equal.
std::string gradesFile(const std::filesystem::path& dir)
{
    NoSync fast;
    const std::string file = (dir / "basis.mdb").string();
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, gradesTable());
    jet::Writer(db).insertMany("Noten", gradeRows(1, 10));
    return file;
}

} // namespace

// The bulk insert's index build and compaction with a sort budget so small that every
// index spills into many runs write byte for byte the file of the build in memory; the
// result passes our check, the Jet oracle (check, and its writes taken) and mdb-export.
TEST(IndexSortBuild, SpilledBuildsWriteTheFileOfTheBuildInMemory)
{
    NoSync fast;
    auto dir = scratchDir("index-sort-build");
    const std::string base = gradesFile(dir);
    std::vector<std::uint8_t> inserted[2], compacted[2];
    std::size_t runs[2] = {0, 0};
    for (int spill : {0, 1}) {
        SortBudget budget(spill ? 700 : 0);
        const std::string file = (dir / (spill ? "runs.mdb" : "memory.mdb")).string();
        const std::string copy = (dir / (spill ? "runs-kompakt.mdb" : "memory-kompakt.mdb")).string();
        std::filesystem::copy_file(base, file);
        const std::size_t before = jet::indexSortRunsSpilled();
        {
            jet::Database db(file);
            jet::BulkInsert bulk(db, "Noten");
            for (int piece = 0; piece < 3; ++piece)
                bulk.add(gradeRows(100 + piece * 500, 500));
            bulk.finish();
        }
        jet::compactDatabase(file, "", copy);
        runs[spill] = jet::indexSortRunsSpilled() - before;
        inserted[spill] = readFile(file);
        compacted[spill] = readFile(copy);
    }
    EXPECT_EQ(runs[0], 0u);
    EXPECT_GT(runs[1], 20u);
    EXPECT_TRUE(inserted[0] == inserted[1]) << "bulk insert: the spilled build wrote another file";
    EXPECT_TRUE(compacted[0] == compacted[1]) << "compaction: the spilled build wrote another file";
    for (const char* name : {"runs.mdb", "runs-kompakt.mdb"}) {
        const std::string file = (dir / name).string();
        {
            jet::Database db(file);
            auto problems = jet::checkDatabase(db);
            EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
            expectIndexesConsistent(db, "Noten");
            expectSameCsv(ourCsv(db, "Noten"), mdbCsv(file, "Noten"), name);
        }
        EXPECT_EQ(run({std::string(WLQ_BIN_DIR) + "/jettool", "check", file}).status, 0) << name;
    }
    EXPECT_EQ(folderEntries(dir),
              (std::vector<std::string>{"basis.mdb", "memory-kompakt.mdb", "memory.mdb", "runs-kompakt.mdb", "runs.mdb"}));
    expectOracleAccepts((dir / "runs-kompakt.mdb").string());
}

// A build that fails (a duplicate in a unique index, found while merging spilled runs) or
// a writer killed after spilling runs and pages leaves the file byte for byte as before
// and no spill file or journal behind.
TEST(IndexSortBuild, FailedOrKilledBuildLeavesTheFileAndNoSpillFile)
{
    auto dir = scratchDir("index-sort-fail");
    const std::string file = gradesFile(dir);
    const auto original = readFile(file);
    SortBudget budget(500);
    {
        auto rows = gradeRows(100, 600);
        rows.push_back(gradeRows(100, 1).front()); // the same ID: the primary key refuses it
        const std::size_t before = jet::indexSortRunsSpilled();
        jet::Database db(file);
        jet::BulkInsert bulk(db, "Noten");
        bulk.add(rows);
        try {
            bulk.finish();
            ADD_FAILURE() << "duplicate primary key accepted";
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported) << e.what();
        }
        EXPECT_GT(jet::indexSortRunsSpilled() - before, 2u);
    }
    EXPECT_TRUE(readFile(file) == original) << "failed build";
    EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"basis.mdb"}) << "failed build";
    // Killed once the write's pages went out early (4) and in the commit's steps (1, 2).
    for (int step : {4, 1, 2}) {
        const int status = exitStatusInChild([&] {
            jet::setSpillPages(8);
            jet::setCommitCrashPointForTests(step);
            jet::Database db(file);
            jet::Writer(db).insertMany("Noten", gradeRows(100, 600));
        });
        EXPECT_EQ(status, 70) << "step " << step;
        {
            jet::Database db(file); // rolls the journal back
        }
        EXPECT_TRUE(readFile(file) == original) << "killed at step " << step;
        EXPECT_EQ(folderEntries(dir), std::vector<std::string>{"basis.mdb"}) << "killed at step " << step;
    }
}

// Our check compares each index with its rows through the same sort: under a small budget
// (many runs) it still finds an entry that is missing or differs from its row.
TEST(IndexSortBuild, CheckFindsEntriesThatDifferFromTheRowsAcrossRuns)
{
    NoSync fast;
    auto dir = scratchDir("index-sort-check");
    const std::string base = gradesFile(dir);
    {
        jet::Database db(base);
        jet::Writer(db).insertMany("Noten", gradeRows(100, 1200));
    }
    SortBudget budget(700);
    const struct {
        const char* what;
        bool keep; // keep the entry, with its last key byte changed
        const char* reported;
    } damages[] = {{"entry missing", false, "has 1209 entries for 1210 rows"}, {"entry changed", true, "differs from the rows"}};
    for (const auto& d : damages) {
        const std::string file = (dir / (std::string(d.what) + ".mdb")).string();
        std::filesystem::copy_file(base, file);
        jet::Database db(file);
        auto def = db.tableDef("Noten");
        const std::size_t name = 1; // the text index
        const auto entry = stored(jet::readIndexEntries(db.file(), def->realIndexes[name]).at(600));
        jet::RowEntries after{std::nullopt};
        if (d.keep) {
            after[0] = entry;
            after[0]->at(after[0]->size() - 5) ^= 0x01;
        }
        {
            jet::Transaction tx(db.file());
            jet::changeIndexEntries(tx, *def, {name}, {entry}, after);
            tx.commit();
        }
        db.forgetTable(def->page);
        const std::size_t runsBefore = jet::indexSortRunsSpilled();
        auto problems = jet::checkDatabase(db);
        EXPECT_GT(jet::indexSortRunsSpilled() - runsBefore, 5u) << d.what;
        ASSERT_FALSE(problems.empty()) << d.what;
        EXPECT_NE(problems.front().find(d.reported), std::string::npos) << d.what << ": " << problems.front();
    }
}
