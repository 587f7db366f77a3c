// Reading a whole table on several threads (readAllRows): the rows, their order and their
// addresses are those of "SELECT * FROM table"; a damaged row is reported as one thread
// reports it; no write can begin while other threads read; threads reading the same file
// at once share its page cache safely.
#include "jetgen.h"
#include "jettest.h"

#include "jet/database.h"
#include "jet/error.h"
#include "jet/journal.h"
#include "jet/query.h"
#include "jet/rc4.h"
#include "jet/rowreader.h"

#include <gtest/gtest.h>

#include <thread>

using namespace jettest;

namespace {

// One value as text with its type, so that two reads can be compared exactly.
std::string show(const jet::Value& v)
{
    std::string s = std::string(jet::valueTypeName(v.type())) + ":";
    switch (v.type()) {
    case jet::ValueType::Null:
        return s;
    case jet::ValueType::Boolean:
    case jet::ValueType::Integer:
        return s + std::to_string(v.asInt());
    case jet::ValueType::Double:
    case jet::ValueType::DateTime: {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v.asDouble());
        return s + buf;
    }
    case jet::ValueType::Decimal:
        return s + v.asDecimal().toString();
    case jet::ValueType::Guid:
        return s + jet::formatGuid(v.asGuid());
    case jet::ValueType::Text:
    case jet::ValueType::Bytes:
        return s + v.asString();
    }
    return s;
}

std::string dump(const jet::ResultSet& rs)
{
    std::string out;
    for (const jet::ResultRow& r : rs.rows()) {
        out += std::to_string(r.address.page) + "/" + std::to_string(r.address.row);
        for (const jet::Value& v : r.values)
            out += "|" + show(v);
        out += "\n";
    }
    return out;
}

// The message of what reading the table throws; empty when it reads.
template <class Read>
std::string failure(Read read)
{
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

std::filesystem::path largeTable(const std::string& name, std::uint32_t rows)
{
    const auto file = scratchDir(name) / "large.mdb";
    makeLargeTable(sample("testV2000.mdb"), file, "Table1", "E", rows);
    return file;
}

} // namespace

// Every table of every Access-written sample and a table over many pages, on 1 to 8 threads.
TEST(ParallelRead, SameRowsOrderAndAddressesAsTheQuery)
{
    std::vector<std::filesystem::path> files;
    for (const std::string& s : sampleNames())
        files.push_back(sample(s));
    files.push_back(largeTable("parallel-same", 6000));
    for (const auto& file : files) {
        jet::Database db(file.string(), "", readOnly());
        for (const std::string& t : db.tableNames()) {
            SCOPED_TRACE(file.filename().string() + " " + t);
            const std::string expected = dump(db.query("SELECT * FROM [" + t + "]"));
            for (unsigned threads : {1u, 2u, 3u, 8u}) {
                const jet::ResultSet rs = jet::readAllRows(db.file(), db.tableDef(t), threads);
                EXPECT_EQ(dump(rs), expected) << threads << " threads";
                EXPECT_EQ(rs.columnIndex("e"), db.query("SELECT * FROM [" + t + "]").columnIndex("e"));
            }
        }
    }
}

// A damaged row in the last page: found by the second thread, reported with the message a
// single scan gives. Two damaged rows: the earlier one is reported.
TEST(ParallelRead, DamagedRowsAreReportedAsOneThreadMeetsThem)
{
    const auto file = largeTable("parallel-damaged", 6000);
    std::vector<std::uint32_t> pages;
    {
        jet::Database db(file.string(), "", readOnly());
        jet::RowScanner scan(db.file(), *db.tableDef("Table1"));
        while (scan.next())
            if (pages.empty() || pages.back() != scan.dataAddress().page)
                pages.push_back(scan.dataAddress().page);
        ASSERT_EQ(db.header().databaseKey, 0u);
    }
    ASSERT_GT(pages.size(), 20u);
    auto breakRow = [&](std::uint32_t page, int slot) {
        auto bytes = readFile(file);
        std::uint8_t* at = bytes.data() + std::size_t(page) * jet::kPageSize + 14 + 2 * slot;
        at[0] = 0xFF; // offset 0x1FFF: beyond the page
        at[1] = 0x1F;
        writeFile(file, bytes);
    };
    auto readBoth = [&](std::string& single, std::string& parallel) {
        jet::Database db(file.string(), "", readOnly());
        single = failure([&] { db.query("SELECT * FROM Table1"); });
        parallel = failure([&] { jet::readAllRows(db.file(), db.tableDef("Table1"), 2); });
    };
    std::string single, parallel;
    breakRow(pages.back(), 0);
    readBoth(single, parallel);
    EXPECT_NE(single.find("row 0 has an impossible position"), std::string::npos) << single;
    EXPECT_EQ(parallel, single);

    breakRow(pages[1], 1); // now also one in the first half
    readBoth(single, parallel);
    EXPECT_NE(single.find("row 1 has an impossible position"), std::string::npos) << single;
    EXPECT_EQ(parallel, single);
    for (unsigned threads : {3u, 8u}) {
        jet::Database db(file.string(), "", readOnly());
        EXPECT_EQ(failure([&] { jet::readAllRows(db.file(), db.tableDef("Table1"), threads); }), single);
    }
}

// While other threads read the file, a write cannot begin; once they are done it can.
TEST(ParallelRead, NoWriteBeginsWhileOtherThreadsRead)
{
    const auto dir = scratchDir("parallel-write");
    const auto file = copySample("testV2000.mdb", dir);
    jet::Database db(file.string());
    {
        jet::PageFile::SharedRead shared(db.file());
        EXPECT_THROW(jet::Transaction t(db.file()), std::logic_error);
    }
    EXPECT_NO_THROW(jet::Transaction t(db.file()));
}

// Several threads scanning one file at once, each whole table in parts, all starting from
// an empty page cache (for the thread sanitizer as much as for the result).
TEST(ParallelRead, ThreadsReadingOneFileAtOnceAgree)
{
    const auto file = largeTable("parallel-many", 12000);
    jet::Database db(file.string(), "", readOnly());
    const auto def = db.tableDef("Table1");
    const std::string expected = dump(db.query("SELECT * FROM Table1"));
    db.file().dropCache();
    std::vector<std::string> got(4);
    {
        jet::PageFile::SharedRead shared(db.file());
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < got.size(); ++i)
            readers.emplace_back([&, i] { got[i] = dump(jet::readAllRows(db.file(), def, unsigned(i + 1))); });
        for (std::thread& t : readers)
            t.join();
    }
    for (const std::string& g : got)
        EXPECT_TRUE(g == expected);
}
