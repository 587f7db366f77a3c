// Random writes checked against a model (soak), interrupted writes (kill) and
// compaction, with mdbtools reading the results.
#include "writetest.h"

#include "jet/compact.h"
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/soak.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jettest;
using namespace writetest;

namespace {

std::string tool() { return std::string(WLQ_BIN_DIR) + "/jettool"; }

struct NoSync {
    NoSync() { jet::setDurableCommits(false); }
    ~NoSync() { jet::setDurableCommits(true); }
};

using T = jet::ColumnType;

// A generated database with every column type, indexed and not.
std::string generatedDatabase(const std::filesystem::path& dir)
{
    const std::string file = (dir / "gen.rzt").string();
    jet::createDatabase(file, {"Passwort1", false});
    jet::Database db(file, "Passwort1");
    jet::createTable(db, {"Alles",
                          {{"ID", T::Long, 0, true}, {"Code", T::Text, 12}, {"Zahl", T::Integer}, {"Gross", T::Long},
                           {"Byte", T::Byte}, {"Geld", T::Currency}, {"Einfach", T::Single}, {"Doppelt", T::Double},
                           {"Wann", T::DateTime}, {"Ja", T::Boolean}, {"Notiz", T::Memo}, {"Daten", T::Ole},
                           {"Roh", T::Binary, 20}, {"Dez", T::Decimal, 0, false, 12, 2}, {"Kennung", T::Guid},
                           {"Frei", T::Text, 80}},
                          {{"PrimaryKey", {"ID"}, true}, {"CodeZahl", {"Code", "Zahl"}, false, true},
                           {"Wann", {"Wann"}}, {"Geld", {"Geld", "Doppelt"}}, {"Byte", {"Byte"}, false, false, true}}});
    jet::createTable(db, {"Klein", {{"Schluessel", T::Text, 8}, {"Wert", T::Memo}}, {{"PrimaryKey", {"Schluessel"}, true}}});
    return file;
}

struct SoakCase {
    const char* name;
    const char* sample; // empty: generated database
    std::size_t ops;
};

class Soak : public ::testing::TestWithParam<SoakCase> {};

} // namespace

// Hundreds of random updates, inserts and deletes, each checked against the model and
// every index walked; at the end mdbtools reads every table like our reader.
TEST_P(Soak, RandomWritesMatchModelAndMdbtools)
{
    const SoakCase c = GetParam();
    auto dir = scratchDir(std::string("write-soak-") + c.name);
    NoSync fast;
    std::string file, password;
    if (*c.sample) {
        file = copySample(c.sample, dir).string();
    } else {
        file = generatedDatabase(dir);
        password = "Passwort1";
    }
    jet::Database db(file, password);
    jet::SoakResult r = jet::soak(db, c.ops, 4711);
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.updates, c.ops / 4);
    EXPECT_GT(r.inserts + r.deletes, c.ops / 4);
    EXPECT_LT(r.refused, c.ops / 3);
    EXPECT_TRUE(jet::checkDatabase(db).empty());
    for (const auto& t : db.tableNames())
        expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
    expectOracleAccepts(file, password);
}

INSTANTIATE_TEST_SUITE_P(Write, Soak,
                         ::testing::Values(SoakCase{"generated", "", 400}, SoakCase{"indexTest", "indexTestV2000.mdb", 300},
                                           SoakCase{"memoNumeric", "fixedNumericTestV2000.mdb", 200},
                                           SoakCase{"deletedColumns", "delColTestV2000.mdb", 200}),
                         [](const auto& info) { return std::string(info.param.name); });

// The soak command of the tool applies the same writes to a file in place.
TEST(WriteSoak, ToolSoaksAFileInPlace)
{
    auto dir = scratchDir("write-soak-tool");
    const std::string file = copySample("indexTestV2000.mdb", dir).string();
    RunResult r = run({tool(), "soak", file, "--ops", "40", "--seed", "7"});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("consistent"), std::string::npos) << r.out;
    EXPECT_EQ(run({tool(), "check", file}).status, 0);
    expectOracleCheck(file);
    EXPECT_EQ(run({tool(), "soak", file, "--ops", "x"}).status, 2);
}

// A process writing at full speed is killed at random moments; every time the file opens
// (rolling back an unfinished write), passes the check and reads in mdbtools.
TEST(WriteKill, KilledWriterLeavesConsistentFile)
{
    const char* env = std::getenv("WLQ_JET_KILL_ROUNDS");
    const int rounds = env ? std::atoi(env) : 8;
    auto dir = scratchDir("write-kill");
    const std::string file = copySample("indexTestV2000.mdb", dir).string();
    std::mt19937 rng(12345);
    int rolledBack = 0;
    for (int round = 0; round < rounds; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string seed = std::to_string(round + 1);
            execl(tool().c_str(), "jettool", "soak", file.c_str(), "--ops", "100000", "--seed", seed.c_str(), (char*)nullptr);
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + rng() % 400));
        kill(pid, SIGKILL);
        int st = 0;
        waitpid(pid, &st, 0);
        ASSERT_TRUE(WIFSIGNALED(st)) << "the writer ended before it was killed";
        rolledBack += std::filesystem::exists(jet::journalPath(file));
        jet::Database db(file);
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
        auto problems = jet::checkDatabase(db);
        EXPECT_TRUE(problems.empty()) << "round " << round << ": " << problems.front();
    }
    {
        jet::Database db(file);
        for (const auto& t : db.tableNames())
            expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
    }
    expectOracleAccepts(file);
    RecordProperty("rolled_back", rolledBack);
}

// Compaction copies every table, row and index (relationships' too) into a fresh file that
// both readers read like the source; the password can be kept or replaced, page encoding
// is kept.
TEST(WriteCompact, CopiesTablesRowsAndIndexes)
{
    auto dir = scratchDir("write-compact");
    struct Case {
        const char* sample;
        bool newPassword;
    };
    for (const Case& c : {Case{"testV2000.mdb", false}, Case{"indexTestV2000.mdb", true}, Case{"db-enc.mdb", false},
                          Case{"fixedNumericTestV2000.mdb", false}, Case{"overflowTestV2000.mdb", false}}) {
        const std::string src = sample(c.sample).string();
        const std::string dst = (dir / (std::string("compact-") + c.sample)).string();
        jet::CompactOptions opt;
        if (c.newPassword)
            opt.newPassword = "Neu!2026";
        jet::compactDatabase(src, "", dst, opt);
        {
            jet::Database a(src, "", readOnly());
            jet::Database b(dst, c.newPassword ? "Neu!2026" : "");
            EXPECT_EQ(b.tableNames(), a.tableNames()) << c.sample;
            EXPECT_EQ(b.header().databaseKey != 0, a.header().databaseKey != 0) << c.sample;
            for (const auto& t : a.tableNames()) {
                expectSameCsv(ourCsv(b, t), ourCsv(a, t), std::string(c.sample) + " " + t);
                expectSameCsv(ourCsv(b, t), mdbCsv(dst, t), std::string(c.sample) + " " + t);
                EXPECT_EQ(b.tableDef(t)->indexes.size(), a.tableDef(t)->indexes.size()) << t;
            }
            EXPECT_TRUE(jet::checkDatabase(b).empty()) << c.sample;
        }
        expectOracleAccepts(dst, c.newPassword ? "Neu!2026" : "", c.sample);
        EXPECT_THROW(jet::compactDatabase(src, "", dst), jet::JetError); // never overwrites
    }
    // The tool does the same.
    const std::string dst = (dir / "tool.mdb").string();
    EXPECT_EQ(run({tool(), "compact", sample("delTestV2000.mdb").string(), dst}).status, 0);
    EXPECT_EQ(run({tool(), "check", dst}).status, 0);
    expectOracleAccepts(dst);
    // Compacting the copy again gives a file of the same size: nothing is left to drop.
    const std::string again = (dir / "again.mdb").string();
    EXPECT_EQ(run({tool(), "compact", dst, again}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(again), std::filesystem::file_size(dst));
}
