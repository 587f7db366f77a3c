// Compaction keeps everything a Jet file holds: every table with its rows, columns (and
// their flags) and indexes (relationships' too), the catalogue with its property blobs,
// queries, relationships, security rows, and the database's own properties. Checked with
// mdbtools (export, queries, properties) and the Jet oracle.
#include "writetest.h"

#include "jet/compact.h"
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/soak.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jettest;
using namespace writetest;

namespace {

// mdb-export of a system table with every table reference replaced by the table's name:
// the Id of a table (its definition page) changes with compaction, nothing else may.
std::string systemCsv(const std::string& file, const std::string& table, const std::map<std::int64_t, std::string>& nameOfId,
                      int idField, bool onlyTables)
{
    std::string out;
    for (const auto& l : splitLines(mdbCsv(file, table))) {
        auto f = csvFields(l);
        if (idField < int(f.size())) {
            bool isTable = !onlyTables || (f.size() > 3 && f[3] == "1");
            char* end = nullptr;
            long long id = std::strtoll(f[std::size_t(idField)].c_str(), &end, 10);
            auto it = nameOfId.find(id);
            if (isTable && end && !*end && it != nameOfId.end())
                f[std::size_t(idField)] = "table:" + it->second;
        }
        for (std::size_t i = 0; i < f.size(); ++i)
            out += (i ? "," : "") + f[i];
        out += "\n";
    }
    return out;
}

std::map<std::int64_t, std::string> tableIds(const std::string& file)
{
    jet::Database db(file, {}, inspectOnly());
    std::map<std::int64_t, std::string> ids;
    for (const auto& e : db.catalog())
        if (e.type == jet::kObjectTypeTable)
            ids[e.id] = e.name;
    return ids;
}

// The oracle's dump without the rows' storage addresses (which compaction changes), rows
// and index lines sorted per table (a scan follows storage order, and moved rows are found
// where their data lies).
std::string oracleRows(const std::string& file)
{
    OracleRun o = runOracle("dump", file);
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    std::string out;
    std::vector<std::string> part;
    auto flush = [&] {
        std::sort(part.begin(), part.end());
        for (const auto& l : part)
            out += l + "\n";
        part.clear();
    };
    for (auto l : splitLines(o.out)) {
        auto at = l.find("row Row[");
        if (at != std::string::npos)
            l.erase(at + 4, l.find(']', at) - at - 3);
        if (l.rfind("  ", 0) == 0) {
            part.push_back(l);
            continue;
        }
        flush();
        out += l + "\n";
    }
    flush();
    return out;
}

// Column and index definitions as text, tables by name.
std::string definitions(const std::string& file)
{
    jet::Database db(file, {}, inspectOnly());
    std::map<std::uint32_t, std::string> nameOfPage;
    for (const auto& e : db.catalog())
        if (e.type == jet::kObjectTypeTable)
            nameOfPage[e.tdefPage()] = e.name;
    std::ostringstream out;
    for (const auto& e : db.catalog()) {
        if (e.type != jet::kObjectTypeTable)
            continue;
        jet::TableDef def = jet::readTableDef(db.file(), e.tdefPage());
        out << "table " << e.name << " type " << int(def.tableType) << "\n";
        for (const auto& c : def.columns)
            out << "  column " << c.name << " type " << int(c.type) << " length " << c.length << " flags " << int(c.flags)
                << " ext " << int(c.extFlags) << " precision " << int(c.precision) << " scale " << int(c.scale) << "\n";
        for (const auto& li : def.indexes) {
            const auto& ri = def.realIndexes.at(li.realIndex);
            out << "  index " << li.name << " type " << int(li.type) << " flags " << int(ri.flags & 0x0B) << " columns";
            for (const auto& ic : ri.columns) // by name: compaction renumbers after deleted columns
                for (const auto& c : def.columns)
                    if (c.number == ic.columnNumber)
                        out << " " << c.name << (ic.ascending ? "+" : "-");
            if (li.isForeignKey())
                out << " related " << nameOfPage[li.relatedTablePage] << "/" << li.relatedIndex << " cascade "
                    << li.cascadeUpdates << li.cascadeDeletes;
            out << "\n";
        }
    }
    return out.str();
}

class CompactSample : public ::testing::TestWithParam<std::string> {};

} // namespace

TEST_P(CompactSample, KeepsEverythingTheFileHolds)
{
    const std::string src = sample(GetParam()).string();
    auto dir = scratchDir("compact-" + GetParam());
    const std::string dst = (dir / GetParam()).string();
    // Every sample compacts, queryTestV2000's binary key in MSysQueries' index included.
    jet::compactDatabase(src, "", dst);

    EXPECT_EQ(definitions(dst), definitions(src));
    const auto srcIds = tableIds(src), dstIds = tableIds(dst);
    EXPECT_EQ(systemCsv(dst, "MSysObjects", dstIds, 0, true), systemCsv(src, "MSysObjects", srcIds, 0, true));
    EXPECT_EQ(systemCsv(dst, "MSysACEs", dstIds, 0, false), systemCsv(src, "MSysACEs", srcIds, 0, false));
    for (const char* t : {"MSysQueries", "MSysRelationships"})
        EXPECT_EQ(mdbCsv(dst, t), mdbCsv(src, t)) << t;
    RunResult qa = run({"mdb-queries", "-L", "-1", src}), qb = run({"mdb-queries", "-L", "-1", dst});
    ASSERT_EQ(qa.status, 0) << "mdb-queries (mdbtools) must be installed";
    EXPECT_EQ(qb.out, qa.out);
    for (const auto& q : splitLines(qa.out))
        EXPECT_EQ(run({"mdb-queries", dst, q}).out, run({"mdb-queries", src, q}).out) << q;
    for (const auto& [id, name] : srcIds) {
        RunResult pa = run({"mdb-prop", src, name}), pb = run({"mdb-prop", dst, name});
        EXPECT_EQ(pb.out, pa.out) << name;
        EXPECT_EQ(pb.status, pa.status) << name;
    }
    EXPECT_EQ(run({"mdb-prop", dst, "MSysDb"}).out, run({"mdb-prop", src, "MSysDb"}).out);
    {
        jet::Database a(src, "", readOnly()), b(dst, "");
        for (const auto& t : a.tableNames())
            expectSameCsv(ourCsv(b, t), mdbCsv(src, t), GetParam() + " " + t);
        auto problems = jet::checkDatabase(b);
        EXPECT_TRUE(problems.empty()) << problems.front();
    }
    if (GetParam() != "db-enc.mdb") { // the oracle does not decode pages; its check runs on a decoded copy
        EXPECT_EQ(oracleRows(dst), oracleRows(src));
    }
    expectOracleAccepts(dst, "", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Samples, CompactSample, ::testing::ValuesIn(sampleNames()),
                         [](const auto& info) { return sampleTestName(info.param); });

namespace {

// A new file with table "Noten" of `zeilen` rows: every seventh row's memo `lang` bytes
// long (on pages of its own), the others 40.
void schreibeNoten(const std::string& datei, int zeilen, int lang)
{
    jet::createDatabase(datei);
    jet::Database db(datei);
    jet::createTable(db, {"Noten",
                          {{"ID", jet::ColumnType::Long, 0, true}, {"Name", jet::ColumnType::Text, 60}, {"Text", jet::ColumnType::Memo}},
                          {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}}}});
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < zeilen; ++i)
        rows.push_back({{"Name", jet::Value::text("Schueler " + std::to_string(i))},
                        {"Text", jet::Value::text(std::string(i % 7 ? 40 : lang, char('a' + i % 26)))}});
    jet::Writer(db).insertMany("Noten", rows);
}

} // namespace

// A compaction killed at any moment leaves the source as it was and either no target or a
// complete one; the next compaction to the same target succeeds.
TEST(CompactKill, KilledCompactionLeavesTheSourceUntouched)
{
    auto dir = scratchDir("compact-kill");
    const std::string src = (dir / "gross.mdb").string();
    schreibeNoten(src, 3000, 2500);
    const auto original = readFile(src);
    const std::string tool = std::string(WLQ_BIN_DIR) + "/jettool";
    std::mt19937 rng(99);
    for (int round = 0; round < 3; ++round) {
        const std::string dst = (dir / ("kopie" + std::to_string(round) + ".mdb")).string();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            execl(tool.c_str(), "jettool", "compact", src.c_str(), dst.c_str(), (char*)nullptr);
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 150));
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_EQ(readFile(src), original) << "round " << round;
        if (std::filesystem::exists(dst)) { // finished before the kill
            {
                jet::Database db(dst);
                EXPECT_TRUE(jet::checkDatabase(db).empty()) << "round " << round;
            }
            expectOracleCheck(dst, "round " + std::to_string(round));
            continue;
        }
        EXPECT_EQ(run({tool, "compact", src, dst}).status, 0) << "round " << round;
        EXPECT_EQ(run({tool, "check", dst}).status, 0) << "round " << round;
        expectOracleCheck(dst, "round " + std::to_string(round));
    }
}

// The temporary copy of a running compaction holds every row in the clear: it is readable
// by its owner only whatever the process's mask, and when the compaction is killed, the next
// opening of its source or of its target (whichever comes first) removes it with its journal.
TEST(CompactKill, KilledCompactionLeavesNoReadableCopyBehind)
{
    auto dir = scratchDir("compact-leftovers");
    const std::string src = (dir / "noten.mdb").string();
    schreibeNoten(src, 20000, 3000);
    const std::string tool = std::string(WLQ_BIN_DIR) + "/jettool";
    struct Case {
        mode_t umask;
        bool openTarget; // the target's side cleans up (else the source's)
    };
    const Case cases[] = {{022, false}, {0, true}, {002, false}};
    int round = 0;
    for (const Case& c : cases) {
        ++round;
        const std::string dst = (dir / ("kopie" + std::to_string(round) + ".mdb")).string();
        const std::string copy = dst + ".compact";
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::umask(c.umask);
            execl(tool.c_str(), "jettool", "compact", src.c_str(), dst.c_str(), (char*)nullptr);
            _exit(127);
        }
        // Killed while the copy is being filled (how soon it grows depends on the machine's
        // load and the build, so the wait is bounded by time, not by a count of looks).
        struct stat st {};
        bool seen = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = ::stat(copy.c_str(), &st) == 0 && st.st_size > 2 * 1024 * 1024;
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(seen) << "round " << round << ": the copy never grew";
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the compaction ended before the kill";
        ASSERT_EQ(::stat(copy.c_str(), &st), 0) << "round " << round;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "round " << round;
        if (::stat(jet::journalPath(copy).c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << "round " << round;
        }
        EXPECT_FALSE(std::filesystem::exists(dst)) << "round " << round;
        if (c.openTarget) {
            std::filesystem::copy_file(src, dst);
            jet::Database db(dst);
        } else {
            jet::Database db(src);
        }
        for (const std::string& left : {copy, jet::journalPath(copy), copy + ".new", jet::journalPath(copy + ".new")})
            EXPECT_FALSE(std::filesystem::exists(left)) << "round " << round << ": " << left;
        if (!c.openTarget) {
            EXPECT_FALSE(std::filesystem::exists(src + "-compacting")) << "round " << round;
        }
        std::filesystem::remove(dst);
        EXPECT_EQ(run({tool, "compact", src, dst}).status, 0) << "round " << round;
        EXPECT_EQ(run({tool, "check", dst}).status, 0) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(copy)) << "round " << round;
        EXPECT_FALSE(std::filesystem::exists(src + "-compacting")) << "round " << round;
    }
}

// A read-only opening (another reader beside a running compaction) leaves the copy alone.
TEST(CompactKill, ReadOnlyOpeningKeepsARunningCompactionsCopy)
{
    auto dir = scratchDir("compact-leftovers-ro");
    const std::string src = (dir / "noten.mdb").string();
    jet::createDatabase(src);
    const std::string copy = src + ".compact";
    std::filesystem::copy_file(src, copy);
    jet::OpenOptions ro;
    ro.access = jet::PageFile::Access::ReadOnly;
    { jet::Database db(src, "", ro); }
    EXPECT_TRUE(std::filesystem::exists(copy));
    {
        jet::Database running(copy); // a compaction writing its copy holds it
        jet::Database db(src);
        EXPECT_TRUE(std::filesystem::exists(copy));
    }
    { jet::Database db(src); }
    EXPECT_FALSE(std::filesystem::exists(copy));
}

// Currency over its whole range, both ends, written, indexed and compacted; one step
// beyond either end is refused.
TEST(CompactValues, CurrencyOverItsWholeRange)
{
    auto dir = scratchDir("compact-currency");
    const std::string src = (dir / "geld.mdb").string(), dst = (dir / "kopie.mdb").string();
    const unsigned __int128 top = (unsigned __int128)std::numeric_limits<std::int64_t>::max();
    auto money = [](bool negative, unsigned __int128 magnitude) { return jet::Value::decimal({negative, magnitude, 4}); };
    jet::createDatabase(src);
    {
        jet::Database db(src);
        jet::createTable(db, {"Geld", {{"ID", jet::ColumnType::Long}, {"Betrag", jet::ColumnType::Currency}},
                              {{"PrimaryKey", {"ID"}, true}, {"Betrag", {"Betrag"}}}});
        jet::Writer w(db);
        const struct {
            bool negative;
            unsigned __int128 magnitude;
            bool fits;
        } cases[] = {{true, top + 1, true}, {false, top, true}, {true, 1, true}, {false, 0, true},
                     {true, top + 2, false}, {false, top + 1, false}};
        int id = 0;
        for (const auto& c : cases) {
            jet::ColumnValues row{{"ID", jet::Value::integer(++id)}, {"Betrag", money(c.negative, c.magnitude)}};
            if (c.fits)
                w.insert("Geld", row);
            else
                EXPECT_THROW(w.insert("Geld", row), jet::JetError) << id;
        }
        auto cur = db.openTable("Geld");
        std::vector<std::string> seen;
        while (cur.next())
            seen.push_back(cur.value("Betrag").toText());
        EXPECT_EQ(seen, (std::vector<std::string>{"-922337203685477.5808", "922337203685477.5807", "-0.0001", "0.0000"}));
    }
    jet::compactDatabase(src, "", dst);
    {
        jet::Database a(src, "", readOnly()), b(dst, "");
        expectSameCsv(ourCsv(b, "Geld"), ourCsv(a, "Geld"), "Geld");
        expectSameCsv(ourCsv(b, "Geld"), mdbCsv(dst, "Geld"), "Geld");
    }
    expectOracleAccepts(dst);
}
