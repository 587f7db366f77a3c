// Writing benchmark: one grade-sized update, one insert and one delete with index
// maintenance, each a complete atomic write with its syncs, on a 10,000-row table with a
// unique index on a text column and a primary key.
#include "jettest.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/writer.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Holds the benchmark file's path and the addresses of its 10,000 rows, so each benchmark can pick
// rows without scanning the table.
struct Fixture {
    std::string file;
    std::vector<jet::RowAddress> rows;
};

Fixture& fixture()
{
    // The static is built on the first call only, so every benchmark shares one file and sees the
    // writes of those that ran before it.
    static Fixture f = [] {
        Fixture x;
        auto dir = jettest::scratchDir("bench-write");
        x.file = (dir / "noten10k.rzt").string();
        // Syncs are off while the table is filled, so the 10,000-row build is not paid at disk
        // speed. They are switched back on before the fixture is returned.
        jet::setDurableCommits(false);
        jet::createDatabase(x.file, {"Geheim", false});
        {
            jet::Database db(x.file, "Geheim");
            using T = jet::ColumnType;
            jet::createTable(db, {"SchuelerLeistungsDaten",
                                  {{"Leistung_ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80},
                                   {"NotenKrz", T::Text, 2}, {"Lernentw", T::Memo}, {"Modifiziert", T::Boolean}},
                                  {{"PrimaryKey", {"Leistung_ID"}, true}, {"Kennung", {"Kennung"}, false, true}}});
            std::vector<jet::ColumnValues> rows;
            for (int i = 0; i < 10000; ++i)
                rows.push_back({{"Leistung_ID", jet::Value::integer(i + 1)},
                                {"Kennung", jet::Value::text("K" + std::to_string(100000 + i))},
                                {"Name", jet::Value::text("Schueler " + std::to_string(i))},
                                {"NotenKrz", jet::Value::text("3")},
                                {"Lernentw", jet::Value::text("arbeitet mit")}});
            // These returned addresses are the pool updateGrade draws from. The Database closes at
            // the end of this block, before each benchmark opens the file again.
            x.rows = jet::Writer(db).insertMany("SchuelerLeistungsDaten", rows);
        }
        jet::setDurableCommits(true);
        return x;
    }();
    return f;
}

void updateGrade(benchmark::State& state)
{
    Fixture& f = fixture();
    jet::Database db(f.file, "Geheim");
    jet::Writer w(db);
    // The fixed seed makes every run update the same sequence of rows. The grade text 1+rng()%6 is
    // always one character and fits the 2-character NotenKrz column.
    std::mt19937 rng(1);
    for (auto _ : state) {
        auto row = f.rows[rng() % f.rows.size()];
        w.update("SchuelerLeistungsDaten", row, {{"NotenKrz", jet::Value::text(std::to_string(1 + rng() % 6))},
                                                 {"Modifiziert", jet::Value::boolean(true)}});
    }
}

void insertAndDelete(benchmark::State& state)
{
    Fixture& f = fixture();
    jet::Database db(f.file, "Geheim");
    jet::Writer w(db);
    // Ids 900000+n and keys "N"+n never meet the fixture's ids 1..10000 or its "K..." keys, so
    // neither unique index refuses them. Removing each row again keeps the table at 10,000 rows,
    // so n may restart at 0 in the next benchmark.
    int n = 0;
    for (auto _ : state) {
        auto at = w.insert("SchuelerLeistungsDaten", {{"Leistung_ID", jet::Value::integer(900000 + n)},
                                                      {"Kennung", jet::Value::text("N" + std::to_string(n))},
                                                      {"NotenKrz", jet::Value::text("2")}});
        w.remove("SchuelerLeistungsDaten", at);
        ++n;
    }
}

// The same without syncing: the engine's own share of the time.
void updateGradeUnsynced(benchmark::State& state)
{
    // The durable-commit switch is global, so it is restored afterwards for the synced benchmarks
    // that follow.
    jet::setDurableCommits(false);
    updateGrade(state);
    jet::setDurableCommits(true);
}

void insertAndDeleteUnsynced(benchmark::State& state)
{
    jet::setDurableCommits(false);
    insertAndDelete(state);
    jet::setDurableCommits(true);
}

} // namespace

// Real time is measured because a sync waits on the disk, not the CPU. Fixed counts give 100
// updates or 30 insert/delete pairs per benchmark.
BENCHMARK(updateGradeUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(insertAndDeleteUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK(updateGrade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(100);
BENCHMARK(insertAndDelete)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK_MAIN();
