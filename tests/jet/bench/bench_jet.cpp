// Reads every row and every value of every table: the largest samples and a generated
// table of 100,000 rows.
#include "jetgen.h"
#include "jettest.h"

#include "jet/database.h"

#include <benchmark/benchmark.h>

namespace {

std::size_t readAll(const std::string& file)
{
    jet::Database db(file, "", jettest::readOnly());
    std::size_t values = 0;
    for (const auto& t : db.tableNames()) {
        auto cur = db.openTable(t);
        while (cur.next())
            for (const auto& v : cur.values())
                values += v.isNull() ? 0 : 1;
    }
    return values;
}

// Each timed iteration calls readAll, which opens the database anew, so the figure includes
// opening the file and listing its tables as well as reading the rows.
void readSample(benchmark::State& state, const char* name)
{
    const std::string file = jettest::sample(name).string();
    for (auto _ : state)
        benchmark::DoNotOptimize(readAll(file));
}

const std::string& largeFile()
{
    // Built once per process, on first use by either generated benchmark: a Table1 of 100,000 rows
    // made from testV2000.mdb in a scratch directory. This setup cost stays outside the timed
    // loops.
    static const std::string path = [] {
        auto dir = jettest::scratchDir("bench");
        auto p = dir / "large100k.mdb";
        jettest::makeLargeTable(jettest::sample("testV2000.mdb"), p, "Table1", "E", 100000);
        return p.string();
    }();
    return path;
}

void readGenerated(benchmark::State& state)
{
    const std::string& file = largeFile();
    std::size_t rows = 0;
    for (auto _ : state) {
        jet::Database db(file, "", jettest::readOnly());
        auto cur = db.openTable("Table1");
        // Reset on each pass so that after the loop rows holds the count of a single pass, for
        // example 100,000.
        rows = 0;
        while (cur.next()) {
            benchmark::DoNotOptimize(cur.values());
            ++rows;
        }
    }
    // kIsIterationInvariantRate multiplies rows by the number of iterations and divides by the
    // total time, which gives rows read per second.
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

void queryGenerated(benchmark::State& state)
{
    const std::string& file = largeFile();
    for (auto _ : state) {
        jet::Database db(file, "", jettest::readOnly());
        // Filters on E >= 50000 and the pattern on A, then sorts by E descending. rowCount goes to
        // DoNotOptimize so the result is used.
        auto rs = db.query("SELECT * FROM Table1 WHERE E >= ? AND A LIKE 'abc*' ORDER BY E DESC", {jet::Value::integer(50000)});
        benchmark::DoNotOptimize(rs.rowCount());
    }
}

} // namespace

BENCHMARK_CAPTURE(readSample, testV2000, "testV2000.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readSample, testRefGlobalV2000, "testRefGlobalV2000.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readSample, indexTestV2000, "indexTestV2000.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readSample, test2V2000, "test2V2000.mdb")->Unit(benchmark::kMillisecond);
BENCHMARK(readGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK(queryGenerated)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
