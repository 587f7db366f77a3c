#include "oracle.h"

#include "writetest.h"

#include "jet/datapage.h"
#include "jet/pagefile.h"
#include "jet/rc4.h"
#include "jet/tabledef.h"
#include "jet/soak.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace jettest {

RunResult mdbExport(const std::string& file, const std::string& table)
{
    RunResult r = run(mdbExportCommand(file, table));
    EXPECT_EQ(r.status, 0) << "mdb-export (mdbtools) must be installed and read " << file << " table " << table;
    EXPECT_EQ(r.err, "") << "mdb-export warned on " << file << " table " << table;
    return r;
}

std::string oracleProgram() { return std::string(WLQ_SHARED_DIR) + "/tools/jet-oracle/jet-oracle"; }

OracleRun runOracle(const std::string& command, const std::string& file)
{
    // The oracle is short-lived: the JVM's optimising compiler costs it far more than it
    // gains (about four times the CPU time of a check), so only the quick compiler runs.
    RunResult r = run({"env", "JDK_JAVA_OPTIONS=-XX:TieredStopAtLevel=1", oracleProgram(), command, file});
    OracleRun o;
    o.status = r.status;
    o.out = std::move(r.out);
    o.err = std::move(r.err);
    std::istringstream in(o.out);
    for (std::string l; std::getline(in, l);)
        if (l.rfind("PROBLEM", 0) == 0)
            o.problems.push_back(l);
    return o;
}

namespace {

std::string label(const std::string& file, const std::string& what) { return what.empty() ? file : what + " (" + file + ")"; }

// The oracle ran and found nothing; otherwise one failure naming the first problems.
void expectClean(const OracleRun& o, const std::string& command, const std::string& where)
{
    if (o.status == 0 && o.problems.empty())
        return;
    std::string shown;
    for (std::size_t i = 0; i < o.problems.size() && i < 12; ++i)
        shown += "\n  " + o.problems[i];
    if (o.problems.size() > 12)
        shown += "\n  ... " + std::to_string(o.problems.size() - 12) + " more";
    ADD_FAILURE() << "jet-oracle " << command << " of " << where << ": exit " << o.status
                  << (o.status < 0 || o.status == 127 ? " (the oracle and Java must be installed: ../shared and bash scripts/setup-tests.sh)" : "")
                  << shown << (o.problems.empty() ? "\n" + o.out.substr(0, 2000) + o.err.substr(0, 2000) : "");
}

// "table NAME rows=N rowCount=M" lines of a check: the rows the oracle's scan found.
std::map<std::string, std::size_t> oracleRowCounts(const std::string& out)
{
    std::map<std::string, std::size_t> rows;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("table ", 0) != 0)
            continue;
        auto at = l.rfind(" rows=");
        auto count = l.find(" rowCount=");
        if (at == std::string::npos || count == std::string::npos || count < at)
            continue;
        rows[l.substr(6, at - 6)] = std::stoul(l.substr(at + 6, count - at - 6));
    }
    return rows;
}

} // namespace

std::string plainCopy(const std::string& file)
{
    // Read without the engine's lock, so a database the test still holds open can be copied.
    std::vector<std::uint8_t> bytes = readFile(file);
    if (bytes.size() < jet::kPageSize)
        return file;
    std::uint8_t* page0 = bytes.data();
    jet::maskHeaderRegion(page0);
    const jet::HeaderInfo h = jet::parseHeader(jet::Bytes(page0, jet::kPageSize));
    if (h.databaseKey == 0)
        return file;
    for (std::size_t i = 0; i < 4; ++i)
        page0[jet::kOffDatabaseKey + i] = 0;
    jet::maskHeaderRegion(page0);
    for (std::size_t n = 1; (n + 1) * jet::kPageSize <= bytes.size(); ++n)
        jet::rc4WithKey32(h.databaseKey ^ std::uint32_t(n), bytes.data() + n * jet::kPageSize, jet::kPageSize);
    const std::string out = file + ".plain.mdb";
    writeFile(out, bytes);
    return out;
}

namespace {

// mdb-export prints one row of empty fields for a data page without any row slot; the
// oracle's library leaves such a page in a table's maps when a constraint (a foreign key)
// refuses a row it was adding. Those lines are the reader's, not rows of the file.
std::string withoutEmptyPageRows(jet::Database& db, const std::string& table, const std::string& csv)
{
    auto def = db.tableDef(table);
    std::size_t emptyPages = 0;
    for (std::uint32_t n : jet::readUsageMap(db.file(), def->ownedPages)) {
        jet::PagePtr p = db.file().page(n);
        if ((*p)[0] == jet::kPageData && jet::dataPageRowCount(jet::Bytes(*p)) == 0)
            ++emptyPages;
    }
    if (emptyPages == 0)
        return csv;
    const std::string blank(def->columns.empty() ? 0 : def->columns.size() - 1, ',');
    std::istringstream in(csv);
    std::string out;
    for (std::string l; std::getline(in, l);) {
        if (emptyPages > 0 && l == blank) {
            --emptyPages;
            continue;
        }
        out += l + "\n";
    }
    return out;
}

} // namespace

void expectOracleCheck(const std::string& file, const std::string& what)
{
    std::string plain = plainCopy(file);
    expectClean(runOracle("check", plain), "check", label(file, what));
}

void expectOracleTakesWrites(const std::string& file, const std::string& password, const std::string& what)
{
    const std::string copy = file + ".oracle-write.mdb";
    fs::copy_file(plainCopy(file), copy, fs::copy_options::overwrite_existing);
    OracleRun o = runOracle("write", copy);
    expectClean(o, "write", label(file, what));
    if (o.status != 0)
        return;
    auto oracleRows = oracleRowCounts(o.out);
    jet::Database db(copy, password);
    auto problems = jet::checkDatabase(db);
    EXPECT_TRUE(problems.empty()) << label(file, what) << " after the oracle's writes: " << problems.front();
    for (const auto& t : db.tableNames()) {
        auto cur = db.openTable(t);
        std::size_t n = 0;
        while (cur.next())
            ++n;
        auto seen = oracleRows.find(t);
        if (seen == oracleRows.end())
            ADD_FAILURE() << "the oracle does not list table " << t << " of " << label(file, what);
        else
            EXPECT_EQ(n, seen->second) << t << " of " << label(file, what) << " after the oracle's writes";
        writetest::expectSameCsv(writetest::ourCsv(db, t), withoutEmptyPageRows(db, t, writetest::mdbCsv(copy, t)),
                                 label(file, what) + " after the oracle's writes, table " + t);
    }
}

void expectOracleAccepts(const std::string& file, const std::string& password, const std::string& what)
{
    expectOracleCheck(file, what);
    expectOracleTakesWrites(file, password, what);
}

} // namespace jettest
