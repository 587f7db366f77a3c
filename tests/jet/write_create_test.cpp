// Databases created by the engine: read back by mdbtools (tables, schema with indexes,
// rows) and by our reader, with and without password and page encoding.
#include "writetest.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/soak.h"
#include "jet/text.h"

#include <filesystem>

using namespace jettest;
using namespace writetest;

namespace {

using T = jet::ColumnType;

// A grade table and a support-measure table shaped like the school files.
std::vector<jet::NewTable> gradeTables()
{
    // Each table is given as a name, its columns and its indexes; on an index the third field
    // marks the primary key and the fourth a unique index, as the expected mdb-schema lines below
    // show (PrimaryKey becomes a PRIMARY KEY constraint and GUIDKlasse a CREATE UNIQUE INDEX).
    return {
        {"SchuelerLeistungsDaten",
         {{"Leistung_ID", T::Long}, {"Schueler_ID", T::Long}, {"S_GUID", T::Text, 40}, {"Name", T::Text, 120},
          {"Klasse", T::Text, 15}, {"Jahrgang_ID", T::Long}, {"Geschlecht", T::Integer}, {"FachBez", T::Text, 80},
          {"NotenKrz", T::Text, 2}, {"Punkte", T::Text, 2}, {"FehlStd", T::Text, 4}, {"Lernentw", T::Memo},
          {"Zeigen", T::Text, 1}, {"Modifiziert", T::Boolean}, {"Gewicht", T::Double}, {"Betrag", T::Currency},
          {"Stufe", T::Byte}, {"Anteil", T::Single}, {"Kennung", T::Guid}, {"Genau", T::Decimal, 0, false, 10, 3},
          {"Bild", T::Ole}, {"Roh", T::Binary, 16}},
         {{"PrimaryKey", {"Leistung_ID"}, true}, {"Schueler_ID", {"Schueler_ID"}}, {"GUIDKlasse", {"S_GUID", "Klasse"}, false, true}}},
        {"Foerdermassnahmen",
         {{"Lfd", T::Long, 0, true}, {"GU_ID", T::Text, 40}, {"DatumAngelegt", T::DateTime}, {"Inhaltl_Prozessbez_Komp", T::Memo}},
         {{"PrimaryKey", {"GU_ID"}, true}}},
    };
}

// Leistung_ID counts down from 1000, so the primary key is filled against its order; Schueler_ID
// is i / 3, giving three rows per value in its non-unique index; S_GUID differs on every row,
// which keeps the unique pair (S_GUID, Klasse) free of duplicates although Klasse is always 5a.
std::vector<jet::ColumnValues> gradeRows(int n)
{
    std::vector<jet::ColumnValues> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({{"Leistung_ID", jet::Value::integer(1000 - i)},
                        {"Schueler_ID", jet::Value::integer(i / 3)},
                        {"S_GUID", jet::Value::text("A1B2-" + std::to_string(i))},
                        {"Name", jet::Value::text("Müller, Anna " + std::to_string(i))},
                        {"Klasse", jet::Value::text("5a")},
                        {"Jahrgang_ID", jet::Value::integer(5)},
                        {"Geschlecht", jet::Value::integer(i % 2 ? 3 : 4)},
                        {"FachBez", jet::Value::text("Deutsch")},
                        {"NotenKrz", i % 4 ? jet::Value::text(std::to_string(1 + i % 6)) : jet::Value()},
                        {"Lernentw", jet::Value::text(std::string(i % 5 == 0 ? 2000 : 10, 'L') + " fleißig")},
                        {"Zeigen", jet::Value::text("+")},
                        {"Modifiziert", jet::Value::boolean(i % 2 == 0)},
                        {"Gewicht", jet::Value::real(i * 0.5)},
                        {"Betrag", jet::Value::real(12.34 + i)},
                        {"Stufe", jet::Value::integer(i % 256)},
                        {"Anteil", jet::Value::real(0.25)},
                        {"Kennung", i == 0 ? jet::Value::text("{12345678-9ABC-DEF0-1234-56789ABCDEF0}") : jet::Value()},
                        {"Genau", jet::Value::real(3.125)},
                        {"Bild", jet::Value::bytes(std::string(300, char('A' + i % 26)))},
                        {"Roh", jet::Value::bytes("\x01\x02\x03")}});
    return rows;
}

// An empty password means the file is created and opened without one; name also serves as the
// test's suffix and scratch directory.
struct CreateCase {
    const char* name;
    const char* password;
    bool encode;
};

class CreateVariants : public ::testing::TestWithParam<CreateCase> {};

} // namespace

// Writes through our engine inside one scope, then lets mdbtools, our reader and the oracle check
// the closed file.
TEST_P(CreateVariants, CreatedFileReadsInMdbtoolsAndOurReader)
{
    const CreateCase c = GetParam();
    auto dir = scratchDir(std::string("write-create-") + c.name);
    const std::string file = (dir / "neu.rzt").string();
    jet::CreateOptions opt;
    opt.password = c.password;
    opt.encodePages = c.encode;
    jet::createDatabase(file, opt);
    {
        jet::Database db(file, c.password);
        for (const auto& t : gradeTables())
            jet::createTable(db, t);
        jet::Writer w(db);
        // The grade rows go in as one bulk write, the support measures one by one without Lfd,
        // with the date given as text.
        w.insertMany("SchuelerLeistungsDaten", gradeRows(60));
        for (int i = 0; i < 5; ++i)
            w.insert("Foerdermassnahmen", {{"GU_ID", jet::Value::text("F-" + std::to_string(i))},
                                          {"DatumAngelegt", jet::Value::text("2026-02-01 08:15:00")}});
        // Table names come back in the order the tables were created.
        EXPECT_EQ(db.tableNames(), (std::vector<std::string>{"SchuelerLeistungsDaten", "Foerdermassnahmen"}));
        auto cur = db.openTable("Foerdermassnahmen");
        // i starts at 1 and rises with every row read, so the five rows must carry Lfd 1 to 5 in
        // scan order.
        for (int i = 1; cur.next(); ++i)
            EXPECT_EQ(cur.value("Lfd").toInteger(), i); // auto-numbers 1, 2, ...
        // The GUID reads back as written; then it is cleared, because mdb-export prints
        // GUIDs in a form of its own.
        auto grades = db.openTable("SchuelerLeistungsDaten");
        ASSERT_TRUE(grades.next());
        EXPECT_EQ(grades.value("Kennung").toText(), "{12345678-9ABC-DEF0-1234-56789ABCDEF0}");
        EXPECT_EQ(grades.value("Genau").toText(), "3.125");
        // Only the first row read, the one that had the GUID, is changed back to NULL.
        w.update("SchuelerLeistungsDaten", grades.address(), {{"Kennung", jet::Value()}});
        for (const auto& t : db.tableNames())
            expectIndexesConsistent(db, t);
        // The stored password is the UTF-16 form of the given one; the plain and encoded cases
        // expect it empty.
        EXPECT_EQ(db.header().password, jet::utf8ToUtf16(c.password));
        // A nonzero database key appears exactly when page encoding was asked for.
        EXPECT_EQ(db.header().databaseKey != 0, c.encode);
    }
    // Only in the variants with a password is a wrong one checked to be refused.
    if (*c.password) {
        EXPECT_THROW(jet::Database(file, "falsch"), jet::JetError);
    }
    RunResult tables = run({"mdb-tables", "-1", file});
    // A nonzero status here most likely means the tool is missing, so the rest of the test would
    // be meaningless.
    ASSERT_EQ(tables.status, 0) << "mdbtools must be installed";
    EXPECT_EQ(tables.out, "SchuelerLeistungsDaten\nFoerdermassnahmen\n");
    RunResult schema = run({"mdb-schema", file});
    ASSERT_EQ(schema.status, 0);
    // Each type and column must appear somewhere in the schema output; the Guid column shows as
    // Replication ID.
    for (const char* part : {"[Leistung_ID]", "Long Integer", "[Lernentw]", "Memo/Hyperlink", "[Modifiziert]", "Boolean",
                             "[GU_ID]", "Text (40)", "Replication ID", "Currency", "DateTime"})
        EXPECT_NE(schema.out.find(part), std::string::npos) << part << "\n" << schema.out;
    // mdbIndexLines gives lowercased names; Foerdermassnahmen has only its primary key, so it adds
    // a single line.
    EXPECT_EQ(mdbIndexLines(file),
              "ALTER TABLE \"schuelerleistungsdaten\" ADD CONSTRAINT \"schuelerleistungsdaten_pkey\" PRIMARY KEY (\"leistung_id\");\n"
              "CREATE INDEX \"schuelerleistungsdaten_schueler_id_idx\" ON \"schuelerleistungsdaten\" (\"schueler_id\");\n"
              "CREATE UNIQUE INDEX \"schuelerleistungsdaten_guidklasse_idx\" ON \"schuelerleistungsdaten\" (\"s_guid\", \"klasse\");\n"
              "ALTER TABLE \"foerdermassnahmen\" ADD CONSTRAINT \"foerdermassnahmen_pkey\" PRIMARY KEY (\"gu_id\");\n");
    {
        // The file is opened again after the tools have read it, and every table's CSV must match
        // mdb-export's.
        jet::Database db(file, c.password);
        for (const auto& t : db.tableNames())
            expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
    }
    expectOracleAccepts(file, c.password);
}

// Four variants cover no password or a password, each with and without page encoding; the lambda
// turns the name field into the test's name.
INSTANTIATE_TEST_SUITE_P(Create, CreateVariants,
                         ::testing::Values(CreateCase{"plain", "", false}, CreateCase{"encoded", "", true},
                                           CreateCase{"password", "Geheim#1", false}, CreateCase{"both", "Geheim#1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Creation refuses to overwrite, and a bad table definition leaves the database usable.
TEST(WriteCreate, RefusesOverwriteAndBadDefinitions)
{
    auto dir = scratchDir("write-create-refuse");
    const std::string file = (dir / "a.mdb").string();
    jet::createDatabase(file);
    // The file now exists, so a second creation must throw rather than overwrite it.
    EXPECT_THROW(jet::createDatabase(file), jet::JetError);
    jet::Database db(file);
    // Column names that differ only in case count as the same name.
    EXPECT_THROW(jet::createTable(db, {"T", {{"a", T::Long}, {"A", T::Long}}, {}}), jet::JetError);
    // An index on a column the table lacks is refused.
    EXPECT_THROW(jet::createTable(db, {"T", {{"a", T::Long}}, {{"ix", {"b"}}}}), jet::JetError);
    jet::createTable(db, {"T", {{"a", T::Long}}, {}});
    // Table names are compared without case, so t clashes with T.
    EXPECT_THROW(jet::createTable(db, {"t", {{"a", T::Long}}, {}}), jet::JetError);
    // Only T exists, so none of the refused definitions left a table behind.
    EXPECT_EQ(db.tableNames(), std::vector<std::string>{"T"});
    expectOracleCheck(file);
}

// Tables created when the file already has hundreds of pages: their index roots and data
// pages lie outside the first window of an inline usage map, and a table whose pages
// spread further than one window gets a map of map pages. Every map lists only the
// table's own pages (mdb-export warns otherwise), and both readers and the oracle agree.
TEST(WriteCreate, TablesDeepInALargeFile)
{
    auto dir = scratchDir("write-create-deep");
    const std::string file = (dir / "gross.mdb").string();
    jet::createDatabase(file);
    NoSync fast;
    {
        jet::Database db(file);
        jet::Writer w(db);
        jet::createTable(db, {"Vorher", {{"ID", T::Long, 0, true}, {"Text", T::Memo}}, {{"PrimaryKey", {"ID"}, true}}});
        // Each filler row holds a 3000-character memo; per the comment it takes a long-value page,
        // so n rows add about n pages.
        auto fill = [&](int pages) { // one long-value page each
            std::vector<jet::ColumnValues> filler;
            for (int i = 0; i < pages; ++i)
                filler.push_back({{"Text", jet::Value::text(std::string(3000, char('a' + i % 26)))}});
            w.insertMany("Vorher", filler);
        };
        fill(700);
        // After 700 filler rows the file has more than 700 pages, so the tables created next start
        // far from its first pages.
        ASSERT_GT(db.file().pageCount(), 700u);
        jet::createTable(db, {"Spaet",
                              {{"ID", T::Long, 0, true}, {"Name", T::Text, 60}, {"Klasse", T::Text, 6}, {"Wert", T::Double}},
                              {{"PrimaryKey", {"ID"}, true}, {"Name", {"Name"}}, {"KlasseWert", {"Klasse", "Wert"}}}});
        jet::createTable(db, {"Daneben", {{"ID", T::Long, 0, true}, {"Notiz", T::Text, 200}}, {{"PrimaryKey", {"ID"}, true}}});
        for (int round = 0; round < 3; ++round) {
            std::vector<jet::ColumnValues> rows, side;
            for (int i = 0; i < 2000; ++i) {
                // 7919 and 2000 share no factor, so (i * 7919) % 2000 visits each of 0 to 1999
                // once out of order, e.g. i = 1 gives 1919; the round suffix keeps names apart
                // between rounds.
                rows.push_back({{"Name", jet::Value::text("Schueler " + std::to_string((i * 7919) % 2000) + "-" + std::to_string(round))},
                                {"Klasse", jet::Value::text(std::to_string(5 + i % 6) + "a")},
                                {"Wert", jet::Value::real(i * 0.25)}});
                side.push_back({{"Notiz", jet::Value::text(std::string(150, char('k' + round)))}});
            }
            w.insertMany("Spaet", rows);
            // Spaet and Daneben are filled in turns, so their pages interleave rather than form
            // one block per table.
            w.insertMany("Daneben", side);
            fill(300); // the next round's pages lie beyond one inline window
        }
        // The streamed message is only built when the expectation fails, so front() is reached
        // only with a non-empty list.
        auto problems = jet::checkDatabase(db);
        EXPECT_TRUE(problems.empty()) << problems.front();
        for (const auto& t : db.tableNames())
            expectSameCsv(ourCsv(db, t), mdbCsv(file, t), t);
    }
    // Runs after the scope has closed the database, so the oracle reads the finished file.
    expectOracleAccepts(file);
}
