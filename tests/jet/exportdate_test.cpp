// Dates in `jettool export`: every stored date prints as the calendar date and time it is,
// before 1899-12-30 (negative days, the time counted forward from the day's start), with
// fractions of a day, and far in the future; checked against the Java Jet library's reading
// of the same file.
#include "writetest.h"

#include "jet/create.h"

#include <map>

using namespace jettest;
using namespace writetest;

namespace {

struct DateCase {
    double stored;
    const char* printed;
};

const DateCase kDates[] = {
    {0.0, "1899-12-30 00:00:00"},
    {1.5, "1899-12-31 12:00:00"},
    {45000.5, "2023-03-15 12:00:00"},
    {-1.25, "1899-12-29 06:00:00"},
    {-0.25, "1899-12-30 06:00:00"},  // the day of 0, six hours on
    {-0.5, "1899-12-30 12:00:00"},
    {-1.9999999999, "1899-12-30 00:00:00"}, // rounds to the next midnight: the day after -1
    {-36522.0, "1800-01-01 00:00:00"},
    {-36521.75, "1800-01-02 18:00:00"},
    {-657434.0, "0100-01-01 00:00:00"}, // the first day Access takes
    {-657434.5, "0100-01-01 12:00:00"},
    {1000000.0, "4637-11-26 00:00:00"},
    {1000000.75, "4637-11-26 18:00:00"},
    {2958465.999988426, "9999-12-31 23:59:59"}, // the last second Access takes
};

// The library's spelling of a date and time (ISO, seconds left out when zero).
std::string oracleSpelling(const std::string& printed)
{
    std::string s = printed.substr(0, 10) + "T" + printed.substr(11, 5);
    if (printed.substr(17) != "00")
        s += printed.substr(16);
    return s;
}

std::map<std::string, std::string> exportedDates(const std::string& file)
{
    RunResult r = run({std::string(WLQ_BIN_DIR) + "/jettool", "export", file, "Termine"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> out;
    std::istringstream in(r.out);
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        auto f = csvFields(line);
        if (f.size() == 2 && f[1].size() >= 2)
            out[f[0]] = f[1].substr(1, f[1].size() - 2);
    }
    return out;
}

TEST(ExportDates, NegativeFractionalAndFarDatesPrintAsTheirCalendarDate)
{
    const auto dir = scratchDir("export-dates");
    const std::string file = (dir / "termine.mdb").string();
    jet::createDatabase(file);
    {
        jet::Database db(file);
        jet::createTable(db, {"Termine", {{"Nr", jet::ColumnType::Long}, {"Datum", jet::ColumnType::DateTime}},
                              {{"PrimaryKey", {"Nr"}, true}}});
        // Indexed dates around 1899-12-30: those in (-1, 0) are keyed as the moment they are
        // (their positive twin), as the library seeks them.
        jet::createTable(db, {"Zeiten", {{"Nr", jet::ColumnType::Long}, {"Datum", jet::ColumnType::DateTime}},
                              {{"PrimaryKey", {"Nr"}, true}, {"Datum", {"Datum"}}, {"DatumAb", {"Datum"}, false, false, false, {true}}}});
        std::vector<jet::ColumnValues> zeiten;
        const double around[] = {-0.25, -0.5, -0.75, 0.25, 0.5, 0.0, -1.25, -1.0, 1.75, -0.9375, -0.0625};
        for (std::size_t i = 0; i < std::size(around); ++i)
            zeiten.push_back({{"Nr", jet::Value::integer(std::int64_t(i))}, {"Datum", jet::Value::dateTime(around[i])}});
        jet::Writer(db).insertMany("Zeiten", zeiten);
        std::vector<jet::ColumnValues> rows;
        for (std::size_t i = 0; i < std::size(kDates); ++i)
            rows.push_back({{"Nr", jet::Value::integer(std::int64_t(i))}, {"Datum", jet::Value::dateTime(kDates[i].stored)}});
        jet::Writer(db).insertMany("Termine", rows);
        // The stored double stays as given, (-1, 0) included.
        auto cur = db.openTable("Termine");
        while (cur.next())
            EXPECT_EQ(cur.value("Datum").asDouble(), kDates[cur.value("Nr").toInteger()].stored);
    }
    expectOracleCheck(file, "dates");
    const auto ours = exportedDates(file);
    // The Java library's reading of each row, in UTC ("{Nr=3,Datum=YYYY-MM-DDTHH:MM[:SS]").
    RunResult dump = run({"env", "TZ=UTC", "JDK_JAVA_OPTIONS=-XX:TieredStopAtLevel=1 -Duser.timezone=UTC", oracleProgram(), "dump", file});
    std::map<std::string, std::string> theirs;
    {
        static const std::regex rowLine(R"(\{Nr=(\d+),Datum=([^,}\]]*))");
        bool inTermine = false;
        std::istringstream in(dump.out);
        for (std::string l; std::getline(in, l);) {
            if (l.rfind("table ", 0) == 0)
                inTermine = l.rfind("table Termine ", 0) == 0;
            std::smatch m;
            if (inTermine && std::regex_search(l, m, rowLine))
                theirs[m[1]] = m[2];
        }
    }
    ASSERT_EQ(theirs.size(), std::size(kDates)) << dump.out << dump.err;
    EXPECT_EQ(dump.status, 0) << dump.out; // the library finds every row by its keys
    for (std::size_t i = 0; i < std::size(kDates); ++i) {
        const std::string nr = std::to_string(i);
        SCOPED_TRACE(std::to_string(kDates[i].stored));
        EXPECT_EQ(ours.count(nr) ? ours.at(nr) : "", kDates[i].printed);
        EXPECT_EQ(theirs[nr], oracleSpelling(kDates[i].printed));
    }
}

} // namespace
