// Writes at scale, measured (run by tests/jet/bench/measure1m.sh, not by ctest):
//   jet_measure make FILE ROWS         a new file whose table Leistungen (Long primary key,
//                                      unique text Kennung, indexed Name, Note, memo
//                                      Bemerkung) holds ROWS rows, filled by one bulk insert
//                                      in pieces of 20,000 rows
//   jet_measure make-memo FILE MB      the same table, every row with a memo of 2,000-4,000
//                                      characters, until the file holds about MB megabytes
//                                      (large files made quickly, for compactmemory.sh)
//   jet_measure writes FILE N          N updates (indexed Name and Note), N inserts and N
//                                      deletes of rows spread over the table, each a complete
//                                      atomic write, without and with syncs: median and
//                                      slowest time of each
//   jet_measure delete FILE PERCENT    deletes every (100/PERCENT)-th row, one atomic write
//                                      per row without syncs
//   jet_measure delete-bulk FILE PERCENT
//                                      the same rows deleted in one atomic write (with its
//                                      syncs)
//   jet_measure notes FILE N           N rows with a note of 300 characters inserted into an
//                                      empty table, one write each (the database opened once,
//                                      then again for every write): pages of the file and
//                                      long-value pages after each run
// Every command prints its wall and CPU time and the process's peak resident memory.
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/writer.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kNames[] = {"Müller", "Schäfer", "Özdemir", "Weiß", "O'Brien", "Groß-Bölting", "Nguyễn", "Jürgens"};
constexpr std::size_t kPiece = 20000;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

void printUsage(const char* what, double wall)
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    const double cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    std::printf("%s: wall %.2f s, CPU %.2f s, peak memory %ld MB\n", what, wall, cpu, ru.ru_maxrss / 1024);
}

jet::ColumnValues row(std::int64_t id, std::mt19937& rng)
{
    return {{"ID", jet::Value::integer(id)},
            {"Kennung", jet::Value::text("K" + std::to_string(1000000000 + id * 7919 % 10000019))},
            {"Name", jet::Value::text(std::string(kNames[rng() % 8]) + ", " + std::to_string(rng() % 977))},
            {"Note", jet::Value::text(std::to_string(1 + rng() % 6))},
            {"Bemerkung", rng() % 4 ? jet::Value() : jet::Value::text(std::string(40 + rng() % 200, 'x'))}};
}

int make(const std::string& file, std::int64_t rows)
{
    const auto start = Clock::now();
    jet::setDurableCommits(false);
    jet::createDatabase(file);
    jet::Database db(file);
    using T = jet::ColumnType;
    jet::createTable(db, {"Leistungen",
                          {{"ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80}, {"Note", T::Text, 2}, {"Bemerkung", T::Memo}},
                          {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}}}});
    std::mt19937 rng(11);
    jet::BulkInsert bulk(db, "Leistungen");
    std::vector<jet::ColumnValues> piece;
    for (std::int64_t i = 1; i <= rows; ++i) {
        piece.push_back(row(i, rng));
        if (piece.size() == kPiece || i == rows) {
            bulk.add(piece);
            piece.clear();
        }
    }
    bulk.finish();
    printUsage(("make " + std::to_string(rows) + " rows").c_str(), secondsSince(start));
    return 0;
}

int makeMemo(const std::string& file, std::int64_t megabytes)
{
    const auto start = Clock::now();
    jet::setDurableCommits(false);
    jet::createDatabase(file);
    jet::Database db(file);
    using T = jet::ColumnType;
    jet::createTable(db, {"Leistungen",
                          {{"ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80}, {"Note", T::Text, 2}, {"Bemerkung", T::Memo}},
                          {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}}}});
    std::mt19937 rng(11);
    // About 3,000 characters (one byte each, compressed) and 60 bytes of row and keys a row.
    const std::int64_t rows = megabytes * 1048576 / 3100;
    jet::BulkInsert bulk(db, "Leistungen");
    std::vector<jet::ColumnValues> piece;
    for (std::int64_t i = 1; i <= rows; ++i) {
        jet::ColumnValues r = row(i, rng);
        r.back().second = jet::Value::text(std::string(2000 + rng() % 2000, char('a' + i % 26)));
        piece.push_back(std::move(r));
        if (piece.size() == kPiece / 10 || i == rows) {
            bulk.add(piece);
            piece.clear();
        }
    }
    bulk.finish();
    printUsage(("make-memo " + std::to_string(rows) + " rows").c_str(), secondsSince(start));
    return 0;
}

std::vector<jet::RowAddress> addresses(jet::Database& db)
{
    std::vector<jet::RowAddress> out;
    auto cur = db.openTable("Leistungen");
    while (cur.next())
        out.push_back(cur.address());
    return out;
}

struct Times {
    std::vector<double> ms;
    void add(Clock::time_point t) { ms.push_back(secondsSince(t) * 1000.0); }
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    }
    double slowest() { return *std::max_element(ms.begin(), ms.end()); }
};

int writes(const std::string& file, int n)
{
    const auto start = Clock::now();
    jet::Database db(file);
    jet::Writer w(db);
    const std::vector<jet::RowAddress> rows = addresses(db);
    std::printf("table Leistungen: %zu rows\n", rows.size());
    std::mt19937 rng(5);
    std::int64_t nextId = 50000000;
    for (bool durable : {false, true}) {
        jet::setDurableCommits(durable);
        Times update, insert, remove;
        for (int i = 0; i < n; ++i) {
            auto t = Clock::now();
            w.update("Leistungen", rows[rng() % rows.size()],
                     {{"Name", jet::Value::text(std::string(kNames[rng() % 8]) + ", neu " + std::to_string(i))},
                      {"Note", jet::Value::text(std::to_string(1 + rng() % 6))}});
            update.add(t);
            t = Clock::now();
            // Keys spread over the whole of each index.
            jet::ColumnValues r = row(nextId++, rng);
            r[1].second = jet::Value::text("K" + std::to_string(1000000000 + rng() % 10000019) + "n");
            const jet::RowAddress at = w.insert("Leistungen", r);
            insert.add(t);
            t = Clock::now();
            w.remove("Leistungen", at);
            remove.add(t);
        }
        const char* how = durable ? "with syncs" : "without syncs";
        std::printf("%-14s update %.3f ms (slowest %.3f)  insert %.3f ms (slowest %.3f)  delete %.3f ms (slowest %.3f)\n",
                    how, update.median(), update.slowest(), insert.median(), insert.slowest(), remove.median(),
                    remove.slowest());
    }
    jet::setDurableCommits(true);
    printUsage("writes", secondsSince(start));
    return 0;
}

int removeShare(const std::string& file, int percent, bool oneWrite)
{
    const auto start = Clock::now();
    jet::setDurableCommits(false);
    jet::Database db(file);
    jet::Writer w(db);
    const std::vector<jet::RowAddress> rows = addresses(db);
    const std::size_t step = std::size_t(100 / std::max(1, percent));
    std::size_t removed = 0;
    const auto t = Clock::now();
    if (oneWrite) {
        jet::setDurableCommits(true);
        std::vector<jet::RowAddress> chosen;
        for (std::size_t i = 0; i < rows.size(); i += step)
            chosen.push_back(rows[i]);
        removed = w.removeMany("Leistungen", chosen);
    } else {
        for (std::size_t i = 0; i < rows.size(); i += step) {
            w.remove("Leistungen", rows[i]);
            ++removed;
        }
    }
    const double s = secondsSince(t);
    std::printf("deleted %zu of %zu rows: %.2f s, %.3f ms per row\n", removed, rows.size(), s, s * 1000.0 / double(removed));
    printUsage("delete", secondsSince(start));
    return 0;
}

int notes(const std::string& file, int n)
{
    jet::setDurableCommits(false);
    std::mt19937 rng(3);
    for (bool reopen : {false, true}) {
        std::remove(file.c_str());
        jet::createDatabase(file);
        auto db = std::make_unique<jet::Database>(file);
        using T = jet::ColumnType;
        jet::createTable(*db, {"Leistungen",
                               {{"ID", T::Long}, {"Kennung", T::Text, 20}, {"Name", T::Text, 80}, {"Note", T::Text, 2}, {"Bemerkung", T::Memo}},
                               {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}}}});
        const std::uint32_t empty = db->file().pageCount();
        const auto t = Clock::now();
        for (int i = 1; i <= n; ++i) {
            if (reopen) {
                db.reset();
                db = std::make_unique<jet::Database>(file);
            }
            jet::ColumnValues values = row(i, rng);
            values.back().second = jet::Value::text(std::string(300, char('a' + i % 26)));
            jet::Writer(*db).insert("Leistungen", values);
        }
        std::printf("%d single inserts with a 300-character note (%s): %.2f s; pages %u -> %u, long-value pages %zu\n", n,
                    reopen ? "opened for each" : "database open", secondsSince(t), empty, db->file().pageCount(),
                    jet::longValuePageCount(db->file()));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> a(argv + 1, argv + argc);
    try {
        if (a.size() == 3 && a[0] == "make")
            return make(a[1], std::atoll(a[2].c_str()));
        if (a.size() == 3 && a[0] == "make-memo")
            return makeMemo(a[1], std::atoll(a[2].c_str()));
        if (a.size() == 3 && a[0] == "writes")
            return writes(a[1], std::atoi(a[2].c_str()));
        if (a.size() == 3 && a[0] == "delete")
            return removeShare(a[1], std::atoi(a[2].c_str()), false);
        if (a.size() == 3 && a[0] == "delete-bulk")
            return removeShare(a[1], std::atoi(a[2].c_str()), true);
        if (a.size() == 3 && a[0] == "notes")
            return notes(a[1], std::atoi(a[2].c_str()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "jet_measure: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: jet_measure make FILE ROWS | make-memo FILE MB | writes FILE N | delete[-bulk] FILE PERCENT | notes FILE N\n");
    return 2;
}
