// Random writes checked against a model (soak), interrupted writes (kill) and
// compaction, with mdbtools reading the results.
#include "writetest.h"

#include "jet/compact.h"
#include "jet/create.h"
#include "jet/indexkey.h"
#include "jet/journal.h"
#include "jet/soak.h"
#include "jet/text.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jettest;
using namespace writetest;

namespace {

std::string tool() { return std::string(WLQ_BIN_DIR) + "/jettool"; }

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

// A file whose table has long indexed texts (about fifteen entries per index page) and
// enough rows for three-level trees: random inserts and deletes split and merge index pages.
std::string deepIndexDatabase(const std::filesystem::path& dir)
{
    const std::string file = (dir / "deep.mdb").string();
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, {"Namen",
                          {{"ID", T::Long}, {"Name", T::Text, 255}, {"Ort", T::Text, 40}},
                          {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}}, {"OrtAb", {"Ort", "ID"}, false, false, false, {true, false}}}});
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < 400; ++i) {
        std::string name = "Müller-Lüdenscheidt " + std::to_string(i * 7919 % 1009) + " ";
        while (name.size() < 220)
            name += "Straße ";
        rows.push_back({{"ID", jet::Value::integer(i)}, {"Name", jet::Value::text(name)}, {"Ort", jet::Value::text("Köln")}});
    }
    jet::Writer(db).insertMany("Namen", rows);
    return file;
}

// Random writes into the deep index trees from several seeds: a page split must leave both
// halves within a page even where the byte middle of the entries does not (seed 5 split a
// page into a half that overflowed at its first write).
TEST(WriteSoak, DeepIndexTreesTakeRandomWritesFromSeveralSeeds)
{
    auto dir = scratchDir("write-soak-deep");
    std::string fresh;
    {
        NoSync fast;
        fresh = deepIndexDatabase(dir);
    }
    for (int seed = 1; seed <= 9; ++seed) {
        const std::string file = (dir / ("seed" + std::to_string(seed) + ".mdb")).string();
        std::filesystem::copy_file(fresh, file, std::filesystem::copy_options::overwrite_existing);
        RunResult r = run({tool(), "soak", file, "--ops", "30", "--seed", std::to_string(seed)});
        EXPECT_EQ(r.status, 0) << "seed " << seed << ": " << r.out;
        EXPECT_NE(r.out.find("consistent"), std::string::npos) << "seed " << seed << ": " << r.out;
        expectOracleCheck(file, "seed " + std::to_string(seed));
        jet::Database db(file);
        expectSameCsv(ourCsv(db, "Namen"), mdbCsv(file, "Namen"), "Namen");
    }
}

// A process writing at full speed is killed at random moments; every time the file opens
// (rolling back an unfinished write), passes the check and reads in mdbtools. In the file
// with deep index trees the killed writes include splits and merges of index pages.
TEST(WriteKill, KilledWriterLeavesConsistentFile)
{
    const char* env = std::getenv("WLQ_JET_KILL_ROUNDS");
    const int rounds = env ? std::atoi(env) : 8;
    auto dir = scratchDir("write-kill");
    std::vector<std::string> files = {copySample("indexTestV2000.mdb", dir).string()};
    {
        NoSync fast;
        files.push_back(deepIndexDatabase(dir));
    }
    std::mt19937 rng(12345);
    int rolledBack = 0;
    for (const std::string& file : files) {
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
            rolledBack += jet::journalPending(file);
            jet::Database db(file);
            EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
            auto problems = jet::checkDatabase(db);
            EXPECT_TRUE(problems.empty()) << file << " round " << round << ": " << problems.front();
        }
        {
            jet::Database db(file);
            for (const auto& t : db.tableNames())
                expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
        }
        expectOracleAccepts(file);
    }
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

namespace {

// Names as a German school has them; no two of one list share a key (case, ß/ss), since
// the oracle's seek finds one row per key value of an index that allows duplicates.
const std::vector<std::string> kNachnamen = {
    "Müller", "Schmidt", "Schäfer", "Schröder", "Krüger", "Köhler", "König", "Möller", "Weiß", "Groß", "Jäger",
    "Böhm", "Kühn", "Kuhn", "Günther", "Schulze", "Meyer", "Meier", "O'Brien", "Müller-Lüdenscheidt", "von der Höhe",
    "Çelik", "Øster", "Đorđević", "Nguyễn", "Straßburger", "D'Angelo", "Ibáñez", "Łukasiewicz", "Ærø", "Zoë-Béatrice",
    "El-Amin", "Nuñez", "Dvořák", "Öztürk", "Ünal", "Şahin", "Hoëcker", "Brontë", "Saint-Exupéry"};
const std::vector<std::string> kVornamen = {"Jürgen", "Jörg", "Björn", "Sören", "Günther", "Anne-Sophie", "Marie-Luise",
                                           "Zoë", "Chloé", "André", "José", "Søren", "Ørjan", "Ælfred", "Hans-Jürgen",
                                           "Maëlle", "Noël", "Renée", "Ines", "Inés", "Ümit", "Çağla", "Đurđa", "Łucja"};
const std::vector<std::string> kOrte = {"Münster", "Köln", "Düsseldorf", "Lüdenscheid", "Gießen", "Bad Oeynhausen",
                                       "Castrop-Rauxel", "St. Augustin", "Höxter", "Weißenfels", "Neuötting"};

// Every pair of different texts in a list has different keys.
void expectDistinctKeys(const std::vector<std::string>& list)
{
    std::map<std::vector<std::uint8_t>, std::string> seen;
    for (const auto& s : list) {
        auto [it, fresh] = seen.emplace(jet::textKey(jet::utf8ToUtf16(s)), s);
        EXPECT_TRUE(fresh) << "'" << s << "' and '" << it->second << "' share a key";
    }
}

} // namespace

// Random inserts, updates and deletes of pupils with German names, accents and
// punctuation in a unique and a plain indexed text column, checked against a model;
// the file and its compacted copy pass our check, read like mdbtools and pass the oracle.
TEST(WriteSoak, GermanNamesInUniqueAndPlainIndexesCompacted)
{
    expectDistinctKeys(kNachnamen);
    expectDistinctKeys(kVornamen);
    expectDistinctKeys(kOrte);
    auto dir = scratchDir("write-soak-names");
    const std::string file = (dir / "namen.mdb").string();
    NoSync fast;
    jet::createDatabase(file);
    auto db = std::make_unique<jet::Database>(file);
    jet::createTable(*db, {"Schueler",
                          {{"ID", T::Long, 0, true}, {"Name", T::Text, 80}, {"Vorname", T::Text, 40}, {"Ort", T::Text, 40},
                           {"Bemerkung", T::Memo}},
                          {{"PrimaryKey", {"ID"}, true},
                           {"Name", {"Name"}, false, true},
                           {"Vorname", {"Vorname"}},
                           {"OrtVorname", {"Ort", "Vorname"}, false, false, true, {true, false}}}});
    jet::Writer w(*db);
    std::mt19937 rng(1905);
    auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
    std::map<std::uint32_t, std::vector<std::string>> model; // address -> Name, Vorname, Ort
    int serial = 0, refused = 0;
    auto uniqueName = [&] { return pick(kNachnamen) + ", " + std::to_string(++serial); };
    for (int op = 0; op < 500; ++op) {
        const int kind = int(rng() % 100);
        if (kind < 55 || model.size() < 10) {
            std::vector<std::string> row = {uniqueName(), pick(kVornamen), rng() % 5 ? pick(kOrte) : ""};
            jet::ColumnValues v = {{"Name", jet::Value::text(row[0])}, {"Vorname", jet::Value::text(row[1])},
                                   {"Bemerkung", jet::Value::text("Bemerkung zu " + row[1] + " – „gut“")}};
            if (!row[2].empty())
                v.emplace_back("Ort", jet::Value::text(row[2]));
            model[w.insert("Schueler", v).packed()] = row;
        } else {
            auto it = model.begin();
            std::advance(it, std::ptrdiff_t(rng() % model.size()));
            if (kind < 85) {
                // Another pupil's name must be refused by the unique index.
                auto other = model.begin();
                std::advance(other, std::ptrdiff_t(rng() % model.size()));
                const bool dup = other != it && rng() % 4 == 0;
                const std::string name = dup ? other->second[0] : uniqueName();
                const std::string vorname = pick(kVornamen);
                try {
                    w.update("Schueler", jet::RowAddress::fromPacked(it->first),
                             {{"Name", jet::Value::text(name)}, {"Vorname", jet::Value::text(vorname)}});
                    EXPECT_FALSE(dup) << name;
                    it->second[0] = name;
                    it->second[1] = vorname;
                } catch (const jet::JetError& e) {
                    EXPECT_TRUE(dup) << e.what();
                    ++refused;
                }
            } else {
                w.remove("Schueler", jet::RowAddress::fromPacked(it->first));
                model.erase(it);
            }
        }
    }
    EXPECT_GT(refused, 0);
    auto cur = db->openTable("Schueler");
    std::size_t n = 0;
    while (cur.next()) {
        ++n;
        auto it = model.find(cur.address().packed());
        ASSERT_NE(it, model.end());
        EXPECT_EQ(cur.value(1).toText(), it->second[0]);
        EXPECT_EQ(cur.value(2).toText(), it->second[1]);
        EXPECT_EQ(cur.value(3).toText(), it->second[2]);
    }
    EXPECT_EQ(n, model.size());
    EXPECT_TRUE(jet::checkDatabase(*db).empty());
    const std::string csv = ourCsv(*db, "Schueler");
    expectSameCsv(csv, mdbCsv(file, "Schueler"), "Schueler");
    db.reset();
    expectOracleAccepts(file);

    const std::string compacted = (dir / "kompakt.mdb").string();
    jet::compactDatabase(file, "", compacted);
    jet::Database c(compacted);
    EXPECT_TRUE(jet::checkDatabase(c).empty());
    // The copy holds the rows in another storage order.
    auto sortedLines = [](const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            lines.push_back(l);
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    EXPECT_EQ(sortedLines(ourCsv(c, "Schueler")), sortedLines(csv));
    expectSameCsv(ourCsv(c, "Schueler"), mdbCsv(compacted, "Schueler"), "compacted Schueler");
    expectOracleAccepts(compacted, {}, "compacted");
}
