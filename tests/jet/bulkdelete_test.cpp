// Deleting many rows in one write: the rows left are exactly the ones not named, every
// index holds exactly their entries (taken out in place or built again), freed pages are
// released, and the write is atomic against a kill.
#include "pupils.h"

#include "jet/journal.h"

#include <filesystem>
#include <set>

using namespace jettest;
using namespace writetest;

namespace {

std::set<std::int64_t> idsIn(jet::Database& db, const std::string& table)
{
    std::set<std::int64_t> out;
    auto cur = db.openTable(table);
    while (cur.next())
        out.insert(cur.value("ID").toInteger());
    return out;
}

} // namespace

// Each case deletes rows of its own table in one write; afterwards the table holds the
// model's rows (row count, scan, our export = mdb-export without a warning), every index
// holds exactly the entries of the rows left, our check and `jettool check` pass, and the
// oracle seeks every row by every index and then still writes into the file.
TEST(BulkDelete, RowsLeftAreTheModelsAndEveryIndexFindsThem)
{
    struct Case {
        const char* table;
        int rows;
        std::size_t noteLength; // above 64 a note takes long-value pages
        std::function<bool(std::int64_t)> deleted;
        bool twice = false; // every address given twice
    };
    const Case cases[] = {
        {"Wenige", 600, 30, [](std::int64_t id) { return id % 10 == 3; }},           // 10%: entries out in place
        {"Viele", 600, 200, [](std::int64_t id) { return id % 4 != 0; }, true},       // 75%: indexes built again
        {"Lange", 120, 3000, [](std::int64_t id) { return id < 70 && id % 7 != 0; }}, // long-value pages emptied
        {"Alle", 300, 100, [](std::int64_t) { return true; }},
        {"Keine", 50, 100, [](std::int64_t) { return false; }},
    };
    NoSync fast;
    auto dir = scratchDir("bulk-delete-model");
    const std::string file = (dir / "schule.mdb").string();
    jet::createDatabase(file);
    {
        jet::Database db(file);
        for (const auto& c : cases) {
            jet::createTable(db, pupilTable(c.table));
            jet::Writer(db).insertMany(c.table, pupils(0, c.rows, c.noteLength));
        }
    }
    const auto sizeBefore = std::filesystem::file_size(file);
    {
        jet::Database db(file);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.table);
            std::vector<jet::RowAddress> gone = rowsWhere(db, c.table, c.deleted);
            std::set<std::int64_t> model;
            for (int id = 0; id < c.rows; ++id)
                if (!c.deleted(id))
                    model.insert(id);
            const std::size_t named = gone.size();
            if (c.twice)
                gone.insert(gone.end(), gone.begin(), gone.end());
            EXPECT_EQ(jet::Writer(db).removeMany(c.table, gone), named);
            EXPECT_EQ(db.tableDef(c.table)->rowCount, model.size());
            EXPECT_EQ(idsIn(db, c.table), model);
            expectIndexesConsistent(db, c.table);
        }
        // What the deletes freed is taken again before the file grows.
        jet::Writer(db).insertMany("Alle", pupils(1000, 150, 100));
    }
    EXPECT_EQ(std::filesystem::file_size(file), sizeBefore);
    expectConsistent(file, "after the bulk deletes");
    expectOracleAccepts(file);
}

// A list naming a row that is not there (deleted already, or of another table) fails the
// whole write: no row of the list is deleted.
TEST(BulkDelete, AnAddressThatIsNoRowChangesNothing)
{
    NoSync fast;
    auto dir = scratchDir("bulk-delete-wrong");
    const std::string file = (dir / "schueler.mdb").string();
    pupilFile(file, 200, 100);
    jet::RowAddress deletedRow{}, otherTable{};
    {
        jet::Database db(file);
        jet::createTable(db, pupilTable("Andere"));
        jet::Writer(db).insertMany("Andere", pupils(0, 5, 10));
        otherTable = rowsWhere(db, "Andere", [](std::int64_t id) { return id == 1; }).at(0);
        deletedRow = rowsWhere(db, "Schueler", [](std::int64_t id) { return id == 7; }).at(0);
        jet::Writer(db).remove("Schueler", deletedRow);
    }
    const auto original = readFile(file);
    for (jet::RowAddress wrong : {deletedRow, otherTable}) {
        jet::Database db(file);
        auto list = rowsWhere(db, "Schueler", [](std::int64_t id) { return id % 2 == 0; });
        list.push_back(wrong);
        EXPECT_THROW(jet::Writer(db).removeMany("Schueler", list), jet::JetError);
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, 199u);
    }
    EXPECT_EQ(readFile(file), original);
}

// Killed in any step of its commit (and after a spill of a long write), a bulk delete
// leaves the file byte for byte as it was; killed once its pages are synced, all of it
// counts. Both ways of changing the indexes: entries taken out in place (a few rows) and
// every index built again (two thirds of the rows). The delete then runs through, and the
// file passes every check.
TEST(BulkDelete, KilledWhileDeletingLeavesTheFileAsItWas)
{
    struct Case {
        const char* what;
        std::function<bool(std::int64_t)> deleted;
        std::size_t left;
    };
    const Case cases[] = {
        {"in place", [](std::int64_t id) { return id % 10 == 0; }, 360},
        {"built again", [](std::int64_t id) { return id % 3 != 1; }, 133},
    };
    auto dir = scratchDir("bulk-delete-kill");
    const std::string file = (dir / "schueler.mdb").string();
    {
        NoSync fast;
        pupilFile(file, 400, 300);
    }
    const auto original = readFile(file);
    for (const auto& c : cases) {
        for (int step : {4, 1, 2, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", step " + std::to_string(step));
            const int status = exitStatusInChild([&] {
                jet::Database db(file);
                if (step == 4)
                    jet::setSpillPages(8); // else one commit, so that its steps are reached
                jet::setCommitCrashPointForTests(step);
                jet::Writer(db).removeMany("Schueler", rowsWhere(db, "Schueler", c.deleted));
            });
            EXPECT_EQ(status, 70);
            {
                jet::Database db(file);
                auto problems = jet::checkDatabase(db);
                EXPECT_TRUE(problems.empty()) << problems.front();
                EXPECT_EQ(db.tableDef("Schueler")->rowCount, step == 3 ? c.left : 400u);
                if (step == 3)
                    expectIndexesConsistent(db, "Schueler");
            }
            EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
            if (step == 3)
                writeFile(file, original);
            EXPECT_EQ(readFile(file), original);
        }
    }
    {
        jet::Database db(file);
        for (const auto& c : cases)
            jet::Writer(db).removeMany("Schueler", rowsWhere(db, "Schueler", c.deleted));
        EXPECT_EQ(idsIn(db, "Schueler").size(), 120u);
    }
    expectConsistent(file, "after the kills");
    expectOracleAccepts(file);
}
