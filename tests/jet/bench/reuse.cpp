// File size through a delete/insert cycle: a table of N rows (Long primary key, a unique
// text index, a plain name index, a note of 0-60 characters, kept in the row) is built by
// one bulk insert; then every second row is deleted,
// then half of the remaining rows (one page run after another), each a write of its own;
// then as many rows are inserted again, one write each. Prints the file size and the free
// pages the global usage map marks after each step, then the size of a compacted copy.
// Run by hand: build/bin/jet_reuse FOLDER [ROWS] (figures in docs/performance.md).
#include "jet/compact.h"
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/writer.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* const kNames[] = {"Müller", "Schäfer", "Özdemir", "Weiß", "O'Brien", "Groß-Bölting", "Nguyễn", "Jürgens"};

jet::ColumnValues row(std::int64_t i)
{
    std::string note(std::size_t(i * 37 % 61), char('a' + i % 26));
    return {{"ID", jet::Value::integer(i)},
            {"Kennung", jet::Value::text("K" + std::to_string(1000000000 + i * 7919 % 1000003))},
            {"Name", jet::Value::text(std::string(kNames[i % 8]) + ", " + std::to_string(i % 977))},
            {"Bemerkung", jet::Value::text(note)}};
}

void report(const char* step, const std::string& file)
{
    jet::Database db(file);
    std::size_t free = 0;
    for (std::uint32_t p : jet::globalMarkedPages(db.file()))
        free += p < db.file().pageCount();
    std::printf("%-34s %12llu bytes %8u pages %8zu free\n", step, (unsigned long long)std::filesystem::file_size(file),
                db.file().pageCount(), free);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: jet_reuse FOLDER [ROWS]\n");
        return 2;
    }
    const std::int64_t rows = argc > 2 ? std::stoll(argv[2]) : 100000;
    std::filesystem::create_directories(argv[1]);
    const std::string file = std::string(argv[1]) + "/reuse.mdb", compacted = std::string(argv[1]) + "/reuse-compact.mdb";
    std::filesystem::remove(file);
    std::filesystem::remove(compacted);
    jet::setDurableCommits(false); // the engine's work, not the disk's
    jet::createDatabase(file);
    {
        jet::Database db(file);
        using T = jet::ColumnType;
        jet::createTable(db, {"Leistungen",
                              {{"ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80}, {"Bemerkung", T::Memo}},
                              {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}}}});
        std::vector<jet::ColumnValues> batch;
        for (std::int64_t i = 0; i < rows; ++i)
            batch.push_back(row(i));
        jet::Writer(db).insertMany("Leistungen", batch);
    }
    report("built", file);
    const auto start = std::chrono::steady_clock::now();
    std::int64_t removed = 0;
    {
        jet::Database db(file);
        jet::Writer w(db);
        std::vector<std::pair<std::int64_t, jet::RowAddress>> all;
        auto cur = db.openTable("Leistungen");
        while (cur.next())
            all.emplace_back(cur.value("ID").toInteger(), cur.address());
        // Every second row first (pages half empty, index pages merged), then the first
        // half of the rest (whole pages emptied).
        for (const auto& [id, at] : all)
            if (id % 2 == 1) {
                w.remove("Leistungen", at);
                ++removed;
            }
        for (const auto& [id, at] : all)
            if (id % 2 == 0 && id < rows / 2) {
                w.remove("Leistungen", at);
                ++removed;
            }
    }
    report("deleted", file);
    {
        jet::Database db(file);
        jet::Writer w(db);
        for (std::int64_t i = 0; i < removed; ++i)
            w.insert("Leistungen", row(rows + i));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    report("inserted as many again", file);
    jet::compactDatabase(file, {}, compacted);
    report("compacted copy", compacted);
    std::printf("%lld rows deleted and inserted again, one write each: %.1f s\n", (long long)removed, seconds);
    return 0;
}
