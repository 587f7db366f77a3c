// Updates of existing rows in copies of the Access-written samples, checked with mdbtools
// (mdb-export must read exactly what our reader reads) and with our reader's typed values.
#include "writetest.h"

#include "jet/compact.h"
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/text.h"

#include <filesystem>

using namespace jettest;
using namespace writetest;

namespace {

struct FieldCase {
    const char* column;
    jet::Value value;
    const char* expectedText; // the value as our reader converts it to text
};

} // namespace

// Every fixed type, text (compressed and not), NULL and Yes/No in one row of testV2000.
TEST(WriteUpdate, EveryColumnTypeOfTheTestTable)
{
    auto dir = scratchDir("write-update-types");
    const std::string file = copySample("testV2000.mdb", dir).string();
    const std::vector<FieldCase> cases = {
        {"A", jet::Value::text("Zensur 1-"), "Zensur 1-"},                  // grows, compressed
        {"B", jet::Value::text("Note 2 plus"), "Note 2 plus"},          // indexed text
        {"C", jet::Value::integer(255), "255"},
        {"D", jet::Value::integer(-32768), "-32768"},
        {"E", jet::Value(), ""},                                           // NULL
        {"F", jet::Value::real(-0.125), "-0.125"},
        {"G", jet::Value::dateTime(jet::dateTimeToJet({2026, 12, 24, 18, 30, 5})), "2026-12-24 18:30:05"},
        {"H", jet::Value::real(12.5), "12.5000"},
        {"I", jet::Value::boolean(false), "False"},
    };
    std::vector<std::string> before;
    {
        jet::Database db(file);
        jet::Writer w(db);
        jet::RowAddress row = rowAddress(db, "Table1", 0);
        for (const auto& c : cases)
            w.update("Table1", row, {{c.column, c.value}});
        auto cur = db.openTable("Table1");
        ASSERT_TRUE(cur.next());
        for (const auto& c : cases)
            EXPECT_EQ(cur.value(c.column).toText(), c.expectedText) << c.column;
        EXPECT_TRUE(cur.value("E").isNull());
        // The second row is untouched.
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.value("A").toText(), "a");
        expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file, "Table1"), "Table1");
        expectIndexesConsistent(db, "Table1");
    }
    // A second session sees the values and changes the other row.
    {
        jet::Database db(file);
        jet::Writer(db).update("Table1", rowAddress(db, "Table1", 1), {{"D", jet::Value::integer(7)}, {"I", jet::Value::boolean(true)}});
        auto cur = db.openTable("Table1");
        cur.next();
        EXPECT_EQ(cur.value("A").toText(), "Zensur 1-");
        cur.next();
        EXPECT_EQ(cur.value("D").toInteger(), 7);
        EXPECT_TRUE(cur.value("I").toBoolean());
    }
    jet::Database db(file);
    expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file, "Table1"), "Table1");
    expectOracleAccepts(file);
}

// Values that do not fit their column are refused and leave the file as it was.
TEST(WriteUpdate, ValuesThatDoNotFitAreRefusedWithoutChange)
{
    auto dir = scratchDir("write-update-refused");
    const auto file = copySample("testV2000.mdb", dir);
    const auto original = readFile(file);
    const std::vector<FieldCase> cases = {
        {"C", jet::Value::integer(256), ""},
        {"D", jet::Value::integer(40000), ""},
        {"E", jet::Value::text("zwölf"), ""},
        {"A", jet::Value::text(std::string(51, 'x')), ""},
        {"G", jet::Value::text("31.02.2026"), ""},
        {"Nope", jet::Value::integer(1), ""},
    };
    jet::Database db(file.string());
    jet::Writer w(db);
    auto row = rowAddress(db, "Table1", 0);
    for (const auto& c : cases)
        EXPECT_THROW(w.update("Table1", row, {{"A", jet::Value::text("first")}, {c.column, c.value}}), jet::JetError) << c.column;
    EXPECT_EQ(readFile(file), original);
    EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file.string())));
}

// Memo values: inline, on one long-value page, in a chain of pages; growing, shrinking
// and back to NULL, read back by mdbtools.
TEST(WriteUpdate, MemoValuesInlineSingleAndChained)
{
    auto dir = scratchDir("write-update-memo");
    const std::string file = copySample("fixedNumericTestV2000.mdb", dir).string();
    std::string big;
    for (int i = 0; big.size() < 9000; ++i)
        big += "Zeile " + std::to_string(i) + ": Lernentwicklung gut. ";
    const std::vector<std::string> values = {"kurz", "Größe ÄÖÜ ß", "Ω≈ç√ – €", std::string(3000, 'm'), big, "Übergröße " + big, "wieder kurz", ""};
    jet::Database db(file);
    jet::Writer w(db);
    auto row = rowAddress(db, "test", 0);
    for (const auto& v : values) {
        w.update("test", row, {{"col1", v.empty() ? jet::Value() : jet::Value::text(v)}});
        auto cur = db.openTable("test");
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.value("col1").toText(), v);
        expectSameCsv(ourCsv(db, "test"), mdbCsv(file, "test"), "test");
    }
    // Freed long-value rows are reused: writing the big value again does not grow the file.
    w.update("test", row, {{"col1", jet::Value::text(big)}});
    auto size1 = std::filesystem::file_size(file);
    for (int i = 0; i < 5; ++i)
        w.update("test", row, {{"col1", jet::Value::text(big + std::to_string(i))}});
    EXPECT_EQ(std::filesystem::file_size(file), size1);
    expectOracleAccepts(file);
}

// OLE and memo columns of a wide real-world row.
TEST(WriteUpdate, OleAndMemoOfWideRow)
{
    auto dir = scratchDir("write-update-ole");
    const std::string file = copySample("test2V2000.mdb", dir).string();
    std::string blob;
    for (int i = 0; i < 5000; ++i)
        blob.push_back(char(i * 7));
    jet::Database db(file);
    jet::Writer(db).update("MSP_PROJECTS", rowAddress(db, "MSP_PROJECTS", 0),
                           {{"RESERVED_BINARY_DATA", jet::Value::bytes(blob)}, {"PROJ_PROP_AUTHOR", jet::Value::text("Frau Müller")}});
    auto cur = db.openTable("MSP_PROJECTS");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.value("RESERVED_BINARY_DATA").asString(), blob);
    EXPECT_EQ(cur.value("PROJ_PROP_AUTHOR").toText(), "Frau Müller");
    expectSameCsv(ourCsv(db, "MSP_PROJECTS"), mdbCsv(file, "MSP_PROJECTS"), "MSP_PROJECTS");
    expectOracleAccepts(file);
}

// Rows that outgrow their page move to another page; the original slot keeps pointing to
// them, so their address stays valid for further updates, and every reader finds them.
TEST(WriteUpdate, GrowingRowsMoveToOverflowPages)
{
    auto dir = scratchDir("write-update-overflow");
    const std::string file = copySample("testV2000.mdb", dir).string();
    jet::Database db(file);
    jet::Writer w(db);
    std::vector<jet::RowAddress> rows;
    for (int i = 0; i < 12; ++i)
        rows.push_back(w.insert("Table2", {{"column1", jet::Value::text("r" + std::to_string(i))}}));
    // Fill many text columns of every row with 50 non-Latin-1 characters (100 bytes each).
    std::string wide;
    for (int i = 0; i < 50; ++i)
        wide += "Ж";
    for (int round = 0; round < 2; ++round)
        for (std::size_t r = 0; r < rows.size(); ++r) {
            jet::ColumnValues vals;
            for (int c = 1; c <= 35; ++c)
                vals.emplace_back("column" + std::to_string(c),
                                  jet::Value::text(round && c > 14 ? wide : std::string(50, char('a' + r % 26))));
            w.update("Table2", rows[r], vals);
        }
    std::size_t moved = 0;
    {
        jet::RowScanner scan(db.file(), *db.tableDef("Table2"));
        while (scan.next())
            moved += scan.address().packed() != scan.dataAddress().packed();
    }
    EXPECT_GT(moved, 0u);
    // A moved row is updated through its original address (and may move again).
    w.update("Table2", rows[0], {{"column89", jet::Value::text("zuletzt")}});
    // Scan order follows where the data is; rows are identified by their address.
    auto cur = db.openTable("Table2");
    std::size_t n = 0;
    while (cur.next()) {
        std::size_t r = 0;
        while (r < rows.size() && rows[r].packed() != cur.address().packed())
            ++r;
        ASSERT_LT(r, rows.size());
        EXPECT_EQ(cur.value("column35").toText(), wide);
        EXPECT_EQ(cur.value("column10").toText(), std::string(50, char('a' + r % 26)));
        EXPECT_EQ(cur.value("column89").toText(), r == 0 ? "zuletzt" : "");
        ++n;
    }
    EXPECT_EQ(n, rows.size());
    expectSameCsv(ourCsv(db, "Table2"), mdbCsv(file, "Table2"), "Table2");
    expectIndexesConsistent(db, "Table2");
    expectOracleAccepts(file);
}

// Updates of indexed text columns move the rows' entries: German letters, accents and
// punctuation are keyed as Access keys them (the oracle seeks every row by its key); a
// duplicate in the primary key is refused before anything changes.
TEST(WriteUpdate, IndexedColumnsStayConsistent)
{
    auto dir = scratchDir("write-update-index");
    const auto file = copySample("testV2000.mdb", dir);
    jet::Database db(file.string());
    jet::Writer w(db);
    w.update("Table1", rowAddress(db, "Table1", 1), {{"A", jet::Value::text("Zz 09 top")}, {"B", jet::Value::text("AAA")}});
    expectIndexesConsistent(db, "Table1");
    for (const char* name : {"Straße", "Müller-Lüdenscheidt", "O'Brien", "Ærøskøbing", "Strasse  "}) {
        w.update("Table1", rowAddress(db, "Table1", 0), {{"A", jet::Value::text(name)}, {"B", jet::Value::text(name)}});
        expectIndexesConsistent(db, "Table1");
    }
    auto before = readFile(file);
    try {
        w.update("Table1", rowAddress(db, "Table1", 0), {{"A", jet::Value::text("Zz 09 top")}});
        ADD_FAILURE() << "a duplicate primary key must be refused";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported) << e.what();
    }
    EXPECT_EQ(readFile(file), before);
    expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file.string(), "Table1"), "Table1");
    expectOracleAccepts(file.string());
}

// The stored index entries of every index of every sample equal what the key encoder
// computes from the rows: the key format (numbers, dates, binary, text in the General
// order, descending, ignore-nulls) is the one Access writes.
TEST(WriteIndexKeys, EncoderReproducesEverySampleIndex)
{
    std::size_t compared = 0;
    for (const auto& name : sampleNames()) {
        jet::Database db(sample(name).string(), {}, readOnly());
        for (const auto& e : db.catalog()) {
            if (e.type != jet::kObjectTypeTable)
                continue;
            auto def = db.tableDef(e.name);
            for (const auto& ri : def->realIndexes) {
                auto expected = jet::expectedIndexEntries(db.file(), *def, ri);
                auto stored = jet::readIndexEntries(db.file(), ri);
                ASSERT_EQ(stored.size(), expected.size()) << name << " " << e.name;
                for (std::size_t k = 0; k < stored.size(); ++k) {
                    ASSERT_EQ(stored[k].key, expected[k].key) << name << " " << e.name << " entry " << k;
                    ASSERT_EQ(stored[k].row.packed(), expected[k].row.packed()) << name << " " << e.name;
                }
                compared += stored.size();
            }
        }
    }
    EXPECT_GT(compared, 1000u);
}

namespace {

// A file with table Namen (ID primary key, Name indexed, Ort not indexed) holding one row
// whose texts have umlauts; `patch` changes the stored definition's bytes of column
// `column` (1 = Name, 2 = Ort) at `offset` within its 25-byte entry (11 = sort order,
// 14 = its version) to `value`. Returns the file's bytes after the patch.
std::vector<std::uint8_t> sortOrderFile(const std::string& file, std::size_t column, std::size_t offset, std::uint8_t value)
{
    std::uint32_t tdef = 0;
    {
        jet::createDatabase(file);
        jet::Database db(file);
        jet::createTable(db, {"Namen",
                              {{"ID", jet::ColumnType::Long}, {"Name", jet::ColumnType::Text, 50}, {"Ort", jet::ColumnType::Text, 50}},
                              {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}, false}}});
        jet::Writer(db).insert("Namen", {{"ID", jet::Value::integer(1)},
                                         {"Name", jet::Value::text("Müller")},
                                         {"Ort", jet::Value::text("Görlitz")}});
        tdef = db.tableDef("Namen")->page;
    }
    auto bytes = readFile(file);
    // Column entries (25 bytes) follow the table header (63 bytes) and the real indexes'
    // counts (12 bytes each).
    const std::size_t at = std::size_t(tdef) * jet::kPageSize, numReal = jet::rd32(jet::Bytes(bytes).subspan(at), 51);
    const std::size_t entry = at + 63 + numReal * 12 + 25 * column;
    EXPECT_EQ(jet::rd16(jet::Bytes(bytes).subspan(entry + 11), 0), 0x0409);
    EXPECT_EQ(bytes[entry + 14], 0);
    bytes[entry + offset] = value;
    writeFile(file, bytes);
    return bytes;
}

struct SortOrderCase {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
    const char* named; // what the refusal names
};

const SortOrderCase kForeignOrders[] = {
    {"German phone book order", 11, 0x07, "0407"},
    {"General order of Access 2010", 14, 0x01, "version 1"},
};

} // namespace

// Text keys are written only in the legacy General sort order: a row for an index over a
// text column in another order, or in another version of General, is refused naming it,
// and the file is left as it was; compacting such a file stops with the table and order
// named and leaves no copy.
TEST(WriteIndexKeys, TextKeysInAnotherSortOrderAreRefusedWithoutChange)
{
    auto dir = scratchDir("write-index-sortorder");
    for (const auto& c : kForeignOrders) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "telefonbuch.mdb").string(), copy = (dir / "kompakt.mdb").string();
        std::filesystem::remove(file);
        const auto bytes = sortOrderFile(file, 1, c.offset, c.value);
        {
            jet::Database db(file);
            const auto& col = db.tableDef("Namen")->columns[1];
            EXPECT_EQ(c.offset == 11 ? col.sortOrder : col.sortVersion, c.offset == 11 ? 0x0407 : 1);
            try {
                jet::Writer(db).insert("Namen", {{"ID", jet::Value::integer(2)}, {"Name", jet::Value::text("Mueller")}});
                ADD_FAILURE() << "a text key in that order must be refused";
            } catch (const jet::JetError& e) {
                EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported);
                EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
            }
        }
        EXPECT_EQ(readFile(file), bytes);
        try {
            jet::compactDatabase(file, {}, copy);
            ADD_FAILURE() << "compaction must refuse keys it cannot write";
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.kind(), jet::ErrorKind::Unsupported);
            const std::string what = e.what();
            EXPECT_NE(what.find(c.named), std::string::npos) << what;
            EXPECT_NE(what.find("Namen"), std::string::npos) << what;
        }
        EXPECT_FALSE(std::filesystem::exists(copy));
        EXPECT_EQ(readFile(file), bytes);
    }
}

// Compaction keeps every text column's sort order and its version as declared (a column
// no index uses can hold any order).
TEST(WriteCompact, KeepsTheSortOrderOfEveryTextColumn)
{
    auto dir = scratchDir("compact-sortorder");
    for (const auto& c : kForeignOrders) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / "orte.mdb").string(), copy = (dir / "kompakt.mdb").string();
        std::filesystem::remove(file);
        std::filesystem::remove(copy);
        sortOrderFile(file, 2, c.offset, c.value);
        jet::compactDatabase(file, {}, copy);
        jet::Database before(file, {}, readOnly()), after(copy, {}, readOnly());
        const auto& was = before.tableDef("Namen")->columns;
        const auto& now = after.tableDef("Namen")->columns;
        ASSERT_EQ(now.size(), was.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            EXPECT_EQ(now[i].sortOrder, was[i].sortOrder) << now[i].name;
            EXPECT_EQ(now[i].sortVersion, was[i].sortVersion) << now[i].name;
        }
        EXPECT_EQ(c.offset == 11 ? now[2].sortOrder : now[2].sortVersion, c.offset == 11 ? 0x0407 : 1);
        expectSameCsv(ourCsv(after, "Namen"), mdbCsv(copy, "Namen"), "Namen");
        expectOracleCheck(copy);
    }
}

// A write interrupted before its pages were synced (steps 1, 2) leaves the old value; the
// journal is rolled back when the file is opened next. Killed once the file was synced
// (step 3: the journal still valid, as after a power cut before its cleared header reached
// the disk) or after the header was cleared (step 5), the write counts. The kept journal
// goes when the file is closed or opened.
TEST(WriteJournal, InterruptedCommitRollsBack)
{
    auto dir = scratchDir("write-journal");
    for (int step : {1, 2, 3, 5, 0}) {
        const auto file = copySample("testV2000.mdb", dir);
        std::string oldValue;
        {
            jet::Database db(file.string());
            auto cur = db.openTable("Table1");
            cur.next();
            oldValue = cur.value("B").toText();
        }
        const int status = exitStatusInChild([&] {
            jet::Database db(file.string());
            jet::setCommitCrashPointForTests(step);
            jet::Writer(db).update("Table1", rowAddress(db, "Table1", 0), {{"B", jet::Value::text("neu")}, {"A", jet::Value::text("neu")}});
        });
        EXPECT_EQ(status, step ? 70 : 0) << "step " << step;
        const bool lost = step == 1 || step == 2;
        EXPECT_EQ(std::filesystem::exists(jet::journalPath(file.string())), step != 0) << step;
        EXPECT_EQ(jet::journalPending(file.string()), step >= 1 && step <= 3) << step;
        jet::Database db(file.string());
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file.string())));
        auto cur = db.openTable("Table1");
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.value("B").toText(), lost ? oldValue : "neu") << "step " << step;
        expectSameCsv(ourCsv(db, "Table1"), mdbCsv(file.string(), "Table1"), "Table1");
        expectIndexesConsistent(db, "Table1");
        expectOracleCheck(file.string(), "step " + std::to_string(step));
    }
}

namespace {

// Spill limit for one test; the default comes back afterwards.
struct SpillPages {
    explicit SpillPages(std::size_t n) { jet::setSpillPages(n); }
    ~SpillPages() { jet::setSpillPages(4096); }
};

// Table Schueler (ID primary key, unique Kennung, indexed Name, Bemerkung memo) with
// `rows` rows; rows numbered from `from`.
std::vector<jet::ColumnValues> pupils(int from, int rows)
{
    std::vector<jet::ColumnValues> out;
    for (int i = from; i < from + rows; ++i)
        out.push_back({{"ID", jet::Value::integer(i)},
                       {"Kennung", jet::Value::text("K" + std::to_string(i * 7919 % 100003))},
                       {"Name", jet::Value::text("Schülerin " + std::to_string(i % 97) + " Müller-Weiß")},
                       {"Bemerkung", jet::Value::text(std::string(std::size_t(40 + i % 300), char('a' + i % 26)))}});
    return out;
}

void pupilFile(const std::string& file, int rows = 500)
{
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, {"Schueler",
                          {{"ID", jet::ColumnType::Long},
                           {"Kennung", jet::ColumnType::Text, 20},
                           {"Name", jet::ColumnType::Text, 60},
                           {"Bemerkung", jet::ColumnType::Memo}},
                          {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}, false}}});
    if (rows > 0)
        jet::Writer(db).insertMany("Schueler", pupils(0, rows));
}

// The rows handed to a bulk insert in pieces of `piece` rows; finished.
void bulkInPieces(const std::string& file, const std::vector<jet::ColumnValues>& rows, std::size_t piece)
{
    jet::Database db(file);
    jet::BulkInsert bulk(db, "Schueler");
    for (std::size_t at = 0; at < rows.size(); at += piece)
        bulk.add({rows.begin() + std::ptrdiff_t(at), rows.begin() + std::ptrdiff_t(std::min(rows.size(), at + piece))});
    bulk.finish();
}

} // namespace

// A long write lets its pages out early (a few pages at a time here): killed right after
// such a spill, in any step of its commit before the file's sync, or failing after spills
// (a duplicate in the unique index as its last row), it leaves the file byte for byte as
// it was; killed after the sync (its pages spilled and committed all listed in the commit)
// or finished, it holds every row, with indexes, mdbtools and the oracle agreeing.
TEST(WriteJournal, LongWriteSpillsPagesAndStaysAtomic)
{
    auto dir = scratchDir("write-journal-spill");
    const std::string file = (dir / "schueler.mdb").string();
    pupilFile(file);
    const auto original = readFile(file);
    auto more = pupils(500, 400);
    for (int step : {4, 1, 2, 3}) {
        const int status = exitStatusInChild([&] {
            jet::Database db(file);
            jet::setSpillPages(8);
            jet::setCommitCrashPointForTests(step);
            jet::Writer(db).insertMany("Schueler", more);
        });
        EXPECT_EQ(status, 70) << "step " << step;
        EXPECT_TRUE(jet::journalPending(file)) << "step " << step;
        {
            jet::Database db(file);
            if (step == 3) {
                EXPECT_EQ(db.tableDef("Schueler")->rowCount, 900u);
                expectIndexesConsistent(db, "Schueler");
                expectSameCsv(ourCsv(db, "Schueler"), mdbCsv(file, "Schueler"), "Schueler");
            }
        }
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
        if (step == 3)
            writeFile(file, original);
        else
            EXPECT_EQ(readFile(file), original) << "step " << step;
    }
    SpillPages small(8);
    {
        jet::Database db(file);
        auto refused = more;
        refused.push_back(pupils(0, 1).front()); // ID 0 and its Kennung exist
        EXPECT_THROW(jet::Writer(db).insertMany("Schueler", refused), jet::JetError);
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, 500u);
        expectIndexesConsistent(db, "Schueler");
    }
    EXPECT_EQ(readFile(file), original);
    {
        jet::Database db(file);
        jet::Writer(db).insertMany("Schueler", more);
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, 900u);
        expectIndexesConsistent(db, "Schueler");
        expectSameCsv(ourCsv(db, "Schueler"), mdbCsv(file, "Schueler"), "Schueler");
    }
    expectOracleAccepts(file);
}

// Rows handed to one bulk insert in pieces end as one insertMany of them all leaves the
// file: the same index choice (built once from sorted entries when the write brings more
// rows than the table held, else entries in place), byte for byte the same file where the
// choice is clear from the first piece; where the first pieces go in place and a later one
// tips the write into building the indexes, the same rows and indexes.
TEST(WriteBulk, PiecesOfOneBulkInsertEndAsOneInsertMany)
{
    struct Case {
        int before, added;
        std::size_t piece;
        bool sameBytes;
    };
    const Case cases[] = {
        {0, 900, 100, true},   // built once from the first piece on
        {500, 400, 150, true}, // fewer than the table holds: in place throughout
        {0, 900, 40, false},   // the first piece (40 rows) in place, then built
        {500, 900, 300, false}, // 300 rows in place, then the write outgrows the table: built
    };
    auto dir = scratchDir("write-bulk-pieces");
    jet::setDurableCommits(false); // set-up speed; atomicity does not depend on it
    struct Durable {
        ~Durable() { jet::setDurableCommits(true); }
    } durableAgain;
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.before) + "+" + std::to_string(c.added) + "/" + std::to_string(c.piece);
        const std::string one = (dir / ("one-" + std::to_string(c.before) + "-" + std::to_string(c.piece) + ".mdb")).string();
        const std::string pieces = (dir / ("pieces-" + std::to_string(c.before) + "-" + std::to_string(c.piece) + ".mdb")).string();
        pupilFile(one, c.before);
        std::filesystem::copy_file(one, pieces);
        const auto rows = pupils(c.before, c.added);
        {
            jet::Database db(one);
            jet::Writer(db).insertMany("Schueler", rows);
        }
        bulkInPieces(pieces, rows, c.piece);
        if (c.sameBytes) {
            EXPECT_EQ(readFile(pieces), readFile(one)) << what;
        }
        jet::Database db(pieces);
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, std::uint32_t(c.before + c.added)) << what;
        expectIndexesConsistent(db, "Schueler");
        {
            jet::Database other(one);
            EXPECT_EQ(ourCsv(db, "Schueler"), ourCsv(other, "Schueler")) << what;
        }
        expectSameCsv(ourCsv(db, "Schueler"), mdbCsv(pieces, "Schueler"), what);
        if (&c == &cases[std::size(cases) - 1])
            expectOracleCheck(pieces, what);
    }
}

// A bulk insert that fails in a later piece (a duplicate key, after its pages spilled), or
// is dropped without finish(), leaves the file byte for byte as it was; once failed it
// takes no more rows.
TEST(WriteBulk, FailedOrUnfinishedBulkInsertLeavesTheFile)
{
    auto dir = scratchDir("write-bulk-failed");
    const std::string file = (dir / "schueler.mdb").string();
    pupilFile(file, 100);
    const auto original = readFile(file);
    SpillPages small(8);
    {
        jet::Database db(file);
        jet::BulkInsert bulk(db, "Schueler");
        bulk.add(pupils(100, 200));
        bulk.add(pupils(300, 200));
    }
    EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
    EXPECT_EQ(readFile(file), original);
    for (bool rebuild : {false, true}) {
        jet::Database db(file);
        jet::BulkInsert bulk(db, "Schueler");
        // In place, the duplicate is refused as its row comes; when the indexes are built
        // at the end, by finish().
        bulk.add(pupils(100, rebuild ? 200 : 50));
        auto refused = pupils(rebuild ? 300 : 150, 20);
        refused.push_back(pupils(7, 1).front()); // ID 7 and its Kennung exist
        if (rebuild) {
            bulk.add(refused);
            EXPECT_THROW(bulk.finish(), jet::JetError);
        } else {
            EXPECT_THROW(bulk.add(refused), jet::JetError);
        }
        EXPECT_THROW(bulk.add(pupils(400, 1)), jet::JetError) << "no rows after a failure";
        EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file)));
        EXPECT_EQ(readFile(file), original) << (rebuild ? "built" : "in place");
        EXPECT_EQ(db.tableDef("Schueler")->rowCount, 100u);
    }
}

// The journal file is kept between the writes of one opening and overwritten from its
// start, so bytes of earlier writes may stand where the current write's segments did not
// reach the disk. Here a power cut left the header of a write that never touched the
// file, followed by the segment of an earlier write (the row's page as it was before a
// later, finished write): it never counts, as rolling it back would undo that write.
TEST(WriteJournal, SegmentsOfEarlierWritesInTheKeptJournalNeverCount)
{
    auto dir = scratchDir("write-journal-stale");
    const auto file = copySample("testV2000.mdb", dir).string();
    const auto journal = jet::journalPath(file);
    auto write = [&](const std::string& value, int crashStep) {
        return exitStatusInChild([&] {
            jet::Database db(file);
            jet::setCommitCrashPointForTests(crashStep);
            jet::Writer(db).update("Table1", rowAddress(db, "Table1", 0), {{"B", jet::Value::text(value)}});
        });
    };
    // A write killed with its journal complete: its segment holds the page as it is now.
    ASSERT_EQ(write("alt", 1), 70);
    const auto first = readFile(journal);
    ASSERT_GT(first.size(), 24u);
    const std::vector<std::uint8_t> staleSegment(first.begin() + 24, first.end());
    { jet::Database db(file); } // rolled back
    ASSERT_EQ(write("fertig", 0), 0);
    ASSERT_EQ(write("abgebrochen", 1), 70);
    auto kept = readFile(journal);
    kept.resize(24); // the header alone
    kept.insert(kept.end(), staleSegment.begin(), staleSegment.end());
    writeFile(journal, kept);

    jet::Database db(file);
    EXPECT_FALSE(std::filesystem::exists(journal));
    auto cur = db.openTable("Table1");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.value("B").toText(), "fertig");
    expectIndexesConsistent(db, "Table1");
    expectOracleCheck(file, "after the stale segment");
}

// An incomplete journal (the process died while writing it) is dropped: the file was not
// touched yet.
TEST(WriteJournal, IncompleteJournalIsDropped)
{
    auto dir = scratchDir("write-journal-torn");
    const auto file = copySample("testV2000.mdb", dir);
    const auto original = readFile(file);
    writeFile(jet::journalPath(file.string()), {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '1', 0, 0});
    {
        jet::Database db(file.string());
        EXPECT_EQ(db.tableNames().size(), 4u);
    }
    EXPECT_FALSE(std::filesystem::exists(jet::journalPath(file.string())));
    EXPECT_EQ(readFile(file), original);
}
