// Index maintenance benchmark: one insert and one delete of a row with its indexes on
// tables of 1,000, 100,000 and 1,000,000 rows (Long primary key, a unique index on a text
// column, a plain index on a name), each a complete atomic write. Without syncing the
// figure is the engine's own time; it should grow with the height of the trees, not
// with the number of rows. Run by hand: build/bin/bench_jet_index (figures in
// docs/performance.md).
#include "jettest.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/writer.h"

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

const char* const kNames[] = {"Müller", "Schäfer", "Özdemir", "Weiß", "O'Brien", "Groß-Bölting", "Nguyễn", "Jürgens"};

std::string fileFor(std::int64_t rows)
{
    static std::map<std::int64_t, std::string> files;
    auto it = files.find(rows);
    if (it != files.end())
        return it->second;
    auto dir = jettest::scratchDir("bench-index-" + std::to_string(rows));
    const std::string file = (dir / "index.mdb").string();
    jet::setDurableCommits(false);
    jet::createDatabase(file);
    {
        jet::Database db(file);
        using T = jet::ColumnType;
        jet::createTable(db, {"Leistungen",
                              {{"ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80}, {"Note", T::Text, 2}},
                              {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}}}});
        std::vector<jet::ColumnValues> batch;
        for (std::int64_t i = 0; i < rows; ++i)
            batch.push_back({{"ID", jet::Value::integer(i + 1)},
                             {"Kennung", jet::Value::text("K" + std::to_string(1000000000 + i * 7919 % 1000003))},
                             {"Name", jet::Value::text(std::string(kNames[i % 8]) + ", " + std::to_string(i % 977))},
                             {"Note", jet::Value::text("2")}});
        jet::Writer(db).insertMany("Leistungen", batch);
    }
    jet::setDurableCommits(true);
    return files[rows] = file;
}

// One insert (keys spread over the whole index) and the delete of the same row.
void insertAndDelete(benchmark::State& state, bool durable)
{
    const std::string file = fileFor(state.range(0));
    jet::Database db(file);
    jet::Writer w(db);
    jet::setDurableCommits(durable);
    std::mt19937 rng(7);
    int n = 0;
    for (auto _ : state) {
        const auto id = std::int64_t(5000000 + n++);
        auto at = w.insert("Leistungen", {{"ID", jet::Value::integer(id)},
                                           {"Kennung", jet::Value::text("K" + std::to_string(1000000000 + rng() % 2000000) + "x")},
                                           {"Name", jet::Value::text(std::string(kNames[rng() % 8]) + ", neu")},
                                           {"Note", jet::Value::text("1")}});
        w.remove("Leistungen", at);
    }
    jet::setDurableCommits(true);
}

void insertAndDeleteUnsynced(benchmark::State& state) { insertAndDelete(state, false); }
void insertAndDeleteSynced(benchmark::State& state) { insertAndDelete(state, true); }

} // namespace

BENCHMARK(insertAndDeleteUnsynced)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);
BENCHMARK(insertAndDeleteSynced)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);
BENCHMARK_MAIN();
