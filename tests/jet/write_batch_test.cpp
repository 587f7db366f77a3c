// Batches of updates and deletes committed as one write: all of them or none reach the
// file, whatever moment the process dies at; readers of the same database see them while
// the batch runs; an abandoned or broken batch leaves the file byte for byte as it was.
#include "writetest.h"

#include "jet/create.h"
#include "jet/journal.h"

#include <filesystem>

using namespace jettest;
using namespace writetest;

namespace {

constexpr int kRows = 300;

std::string name(int i, bool neu) { return (neu ? "Neu " : "Alt ") + std::to_string(i) + " Müller-Weiß"; }

// Table Schueler (ID primary key, indexed Name, memo Bemerkung) with kRows rows.
void pupilFile(const std::string& file)
{
    NoSync fast;
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, {"Schueler",
                          {{"ID", jet::ColumnType::Long},
                           {"Name", jet::ColumnType::Text, 60},
                           {"Bemerkung", jet::ColumnType::Memo}},
                          {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}, false}}});
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"ID", jet::Value::integer(i)},
                        {"Name", jet::Value::text(name(i, false))},
                        {"Bemerkung", jet::Value::text("kurz")}});
    jet::Writer(db).insertMany("Schueler", rows);
}

// The batch of the tests: rows 0..119 get a new name (an indexed column) and a remark
// long enough for long-value pages, row 200 is deleted.
void changeInBatch(jet::Database& db)
{
    jet::Writer w(db);
    for (int i = 0; i < 120; ++i)
        w.update("Schueler", rowAddress(db, "Schueler", std::size_t(i)),
                 {{"Name", jet::Value::text(name(i, true))},
                  {"Bemerkung", jet::Value::text(std::string(std::size_t(300 + i), char('a' + i % 26)))}});
    w.remove("Schueler", rowAddress(db, "Schueler", 200));
}

// How many rows carry the new name, and the row count.
std::pair<int, int> changed(jet::Database& db)
{
    int neu = 0, rows = 0;
    auto cur = db.openTable("Schueler");
    while (cur.next()) {
        ++rows;
        if (cur.value("Name").toText().rfind("Neu ", 0) == 0)
            ++neu;
    }
    return {neu, rows};
}

} // namespace

// Killed at any step of the batch's commit, the file holds none of its changes (journal
// written, half the pages written) or all of them (pages synced, journal cleared); the
// indexes, mdbtools and the oracle agree either way.
TEST(WriteBatch, KilledCommitLeavesAllOrNothing)
{
    auto dir = scratchDir("write-batch-kill");
    for (int step : {1, 2, 3, 5, 0}) {
        SCOPED_TRACE("step " + std::to_string(step));
        const std::string file = (dir / ("kill" + std::to_string(step) + ".mdb")).string();
        pupilFile(file);
        const int status = exitStatusInChild([&] {
            jet::Database db(file);
            jet::WriteBatch batch(db);
            changeInBatch(db);
            jet::setCommitCrashPointForTests(step);
            batch.commit();
        });
        EXPECT_EQ(status, step ? 70 : 0);
        const bool lost = step == 1 || step == 2;
        jet::Database db(file);
        EXPECT_EQ(changed(db), lost ? std::make_pair(0, kRows) : std::make_pair(120, kRows - 1));
        expectSameCsv(ourCsv(db, "Schueler"), mdbCsv(file, "Schueler"), "Schueler");
        expectIndexesConsistent(db, "Schueler");
        expectOracleCheck(file, "step " + std::to_string(step));
    }
}

// While the batch runs, the database's readers see its changes and the file has none;
// abandoned, the file is unchanged and the readers see it again; a writer call that fails
// inside breaks the batch, which then refuses to commit; inserts and a second batch are
// refused; afterwards single writes work as before.
TEST(WriteBatch, ReadersSeeItAbandonedOrBrokenLeavesTheFile)
{
    auto dir = scratchDir("write-batch-abandon");
    const std::string file = (dir / "b.mdb").string();
    pupilFile(file);
    const auto before = readFile(file);
    const std::string csvBefore = mdbCsv(file, "Schueler");
    jet::Database db(file);
    {
        jet::WriteBatch batch(db);
        changeInBatch(db);
        EXPECT_EQ(changed(db), std::make_pair(120, kRows - 1));
        EXPECT_GT(batch.changedPages(), 0u);
        EXPECT_EQ(readFile(file), before) << "nothing reaches the file before the commit";
        EXPECT_THROW(jet::WriteBatch second(db), std::logic_error);
        EXPECT_THROW(jet::Writer(db).insert("Schueler", {{"ID", jet::Value::integer(9999)}}), std::logic_error);
    }
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(changed(db), std::make_pair(0, kRows));
    EXPECT_EQ(mdbCsv(file, "Schueler"), csvBefore);
    expectSameCsv(ourCsv(db, "Schueler"), csvBefore, "Schueler");

    {
        jet::WriteBatch batch(db);
        jet::Writer w(db);
        w.update("Schueler", rowAddress(db, "Schueler", 0), {{"Name", jet::Value::text(name(0, true))}});
        EXPECT_THROW(w.update("Schueler", rowAddress(db, "Schueler", 1), {{"Name", jet::Value::text(std::string(200, 'x'))}}),
                     jet::JetError);
        EXPECT_TRUE(batch.broken());
        EXPECT_THROW(batch.commit(), std::logic_error);
    }
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(changed(db), std::make_pair(0, kRows));

    {
        jet::WriteBatch batch(db);
        changeInBatch(db);
        batch.commit();
        EXPECT_THROW(batch.commit(), std::logic_error);
    }
    jet::Writer(db).update("Schueler", rowAddress(db, "Schueler", 150), {{"Name", jet::Value::text(name(150, true))}});
    EXPECT_EQ(changed(db), std::make_pair(121, kRows - 1));
    expectSameCsv(ourCsv(db, "Schueler"), mdbCsv(file, "Schueler"), "Schueler");
    expectIndexesConsistent(db, "Schueler");
    expectOracleAccepts(file);
}
