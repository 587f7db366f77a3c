// Relationships the file records are kept on writes as Access keeps them: the public Java
// Jet library (beside the Jet oracle) makes the relationship, then the same writes go through
// our writer on one copy and through the library on another; each write must be taken or
// refused alike, and every table must end with the same rows. The file our writer leaves
// passes the oracle's check.
#include "writetest.h"

#include "jet/create.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace jettest;
using namespace writetest;

namespace {

// The folder of the oracle program; the jar named jet-oracle.jar is taken from it both to compile
// the peer and to run it.
std::string oracleFolder() { return std::filesystem::path(oracleProgram()).parent_path().string(); }

// The peer compiled once per process into a scratch folder of its own (cases run as
// separate processes at the same time must not remove each other's classes).
std::string peerClasses()
{
    // A function-local static: its destructor removes the compiled classes when the process ends,
    // and an empty dir means nothing was compiled, so nothing is removed.
    static struct Classes {
        std::string dir;
        ~Classes()
        {
            if (!dir.empty())
                std::filesystem::remove_all(dir);
        }
    } classes;
    std::string& dir = classes.dir;
    // Later calls reuse the first compile. The folder is stored only after javac succeeds, so a
    // failed compile throws and a later call compiles again.
    if (!dir.empty())
        return dir;
    const auto out = scratchDir("jetwrites-peer-" + std::to_string(::getpid()));
    RunResult r = run({"javac", "-cp", oracleFolder() + "/jet-oracle.jar", "-d", out.string(),
                       std::string(WLQ_SOURCE_DIR) + "/tests/jet/JetWrites.java"});
    if (r.status != 0)
        throw std::runtime_error("javac failed: " + r.err);
    dir = out.string();
    return dir;
}

// Splits output into non-empty lines, so a trailing newline or a blank line is not taken as an
// answer; "ok\n\nrefused\n" gives {"ok", "refused"}.
std::vector<std::string> lines(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        if (!l.empty())
            out.push_back(l);
    return out;
}

// Splits on tabs and keeps empty fields: "a\t\tb" gives {"a", "", "b"}, a line without a tab gives
// one field, and a trailing tab gives a trailing empty field.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        out.push_back(line.substr(at, tab - at));
    out.push_back(line.substr(at));
    return out;
}

// The library applies `ops` to `file`; its answer per line.
std::vector<std::string> peerApplies(const std::string& file, const std::vector<std::string>& ops)
{
    // The operations go one per line into a file beside the database; the inner block closes the
    // stream so the list is complete before java reads it.
    const std::string list = file + ".ops";
    {
        std::ofstream o(list);
        for (const auto& op : ops)
            o << op << "\n";
    }
    // The peer's own classes come first, then the oracle jar and the two commons jars the library
    // needs.
    const std::string cp = peerClasses() + ":" + oracleFolder() + "/jet-oracle.jar:/usr/share/java/commons-lang3.jar:/usr/share/java/commons-logging.jar";
    // The -D property selects the NoOp logger of commons-logging, so the library logs nothing.
    // TieredStopAtLevel=1 limits the JVM to its first compiler tier.
    RunResult r = run({"env", "JDK_JAVA_OPTIONS=-XX:TieredStopAtLevel=1", "java",
                       "-Dorg.apache.commons.logging.Log=org.apache.commons.logging.impl.NoOpLog", "-cp", cp, "JetWrites", file, list});
    if (r.status != 0)
        throw std::runtime_error("the Java Jet library failed: " + r.err);
    // One answer per operation is expected; the caller checks the count.
    return lines(r.out);
}

// The literal NULL gives an empty Value whatever the column. Long columns parse with stoll, so
// non-digits throw std::invalid_argument rather than JetError; any other column takes the text as
// is. Example: KlasseID=99 in Schueler gives integer 99.
jet::Value valueFor(jet::Database& db, const std::string& table, const std::string& column, const std::string& text)
{
    if (text == "NULL")
        return jet::Value();
    const jet::ColumnDef* c = db.tableDef(table)->findColumn(column);
    if (!c)
        throw std::runtime_error("no column " + column);
    if (c->type == std::uint8_t(jet::ColumnType::Long))
        return jet::Value::integer(std::stoll(text));
    return jet::Value::text(text);
}

// keyValue is "column=value". The scan compares each row's value as text and returns the first
// match; with no match it throws runtime_error, which weApply does not catch, so the test fails
// there.
jet::RowAddress findRow(jet::Database& db, const std::string& table, const std::string& keyValue)
{
    const auto eq = keyValue.find('=');
    const std::string col = keyValue.substr(0, eq), want = keyValue.substr(eq + 1);
    auto cur = db.openTable(table);
    while (cur.next())
        if (cur.value(col).toText() == want)
            return cur.address();
    throw std::runtime_error("no row " + keyValue + " in " + table);
}

// Our writer applies the same operations (all but "relate"); its answer per line.
std::vector<std::string> weApply(const std::string& file, const std::vector<std::string>& ops)
{
    // One Database serves all operations, so each operation sees the rows earlier ones left.
    std::vector<std::string> out;
    jet::Database db(file);
    for (const auto& op : ops) {
        const auto f = fields(op);
        // Builds the values from field `from` on, each "name=value", typed by the table in f[1].
        // For "update\tSchueler\tID=1\tKlasseID=77", f[2] picks the row and values(3) gives
        // {KlasseID: 77}.
        auto values = [&](std::size_t from) {
            jet::ColumnValues v;
            for (std::size_t i = from; i < f.size(); ++i) {
                const auto eq = f[i].find('=');
                v.emplace_back(f[i].substr(0, eq), valueFor(db, f[1], f[i].substr(0, eq), f[i].substr(eq + 1)));
            }
            return v;
        };
        try {
            // Any other verb, "relate" included, does nothing and is still answered "ok".
            if (f[0] == "insert")
                jet::Writer(db).insert(f[1], values(2));
            else if (f[0] == "update")
                jet::Writer(db).update(f[1], findRow(db, f[1], f[2]), values(3));
            else if (f[0] == "delete")
                jet::Writer(db).remove(f[1], findRow(db, f[1], f[2]));
            out.push_back("ok");
        } catch (const jet::JetError& e) {
            // Only these two kinds count as "refused", the peer's word for a refusal. Any other
            // JetError is recorded with its message, so it differs from the peer and shows up in
            // the failure.
            if (e.kind() == jet::ErrorKind::NoPrimaryRow || e.kind() == jet::ErrorKind::RelatedRowsExist)
                out.push_back("refused");
            else
                out.push_back(std::string("error ") + e.what());
        }
    }
    return out;
}

// Sorted because the two writers may place rows differently, and then scan order differs.
std::vector<std::string> sortedRows(const std::string& file, const std::string& table)
{
    jet::Database db(file);
    auto rows = lines(ourCsv(db, table));
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Classes and pupils; class 4 has no pupils, pupils 1-8 are in classes 1-3.
void makeSchool(const std::string& file)
{
    jet::createDatabase(file);
    jet::Database db(file);
    // Each table gets an index named PrimaryKey on ID, passed with the flag true; Schueler also
    // gets a plain index on KlasseID, the column the relationship uses.
    jet::createTable(db, {"Klassen", {{"ID", jet::ColumnType::Long}, {"Name", jet::ColumnType::Text, 30}}, {{"PrimaryKey", {"ID"}, true}}});
    jet::createTable(db, {"Schueler",
                          {{"ID", jet::ColumnType::Long}, {"KlasseID", jet::ColumnType::Long}, {"Name", jet::ColumnType::Text, 30}},
                          {{"PrimaryKey", {"ID"}, true}, {"KlasseID", {"KlasseID"}}}});
    for (int i = 1; i <= 4; ++i)
        jet::Writer(db).insert("Klassen", {{"ID", jet::Value::integer(i)}, {"Name", jet::Value::text("Klasse " + std::to_string(i))}});
    // KlasseID is i % 3 + 1: pupils 3 and 6 are in class 1, pupils 1, 4 and 7 in class 2, pupils
    // 2, 5 and 8 in class 3. Class 4 gets none.
    for (int i = 1; i <= 8; ++i)
        jet::Writer(db).insert("Schueler", {{"ID", jet::Value::integer(i)},
                                            {"KlasseID", jet::Value::integer(i % 3 + 1)},
                                            {"Name", jet::Value::text("Kind " + std::to_string(i))}});
}

// One case: the name labels the scratch folder, the oracle check and the test instance.
struct RelationshipCase {
    const char* name;
    unsigned flags; // as MSysRelationships' grbit
};

class Relationships : public ::testing::TestWithParam<RelationshipCase> {};

TEST_P(Relationships, WritesAreTakenRefusedAndCascadedAsByTheJavaLibrary)
{
    const RelationshipCase& c = GetParam();
    const auto dir = scratchDir(std::string("relationships-") + c.name);
    const std::string base = (dir / "schule.mdb").string();
    makeSchool(base);
    // Holds "0x" plus the hex digits of an unsigned and the terminator.
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", c.flags);
    // The library, not our writer, records the relationship in the base file. The fields are
    // primary table, primary column, related table, related column and flags.
    ASSERT_EQ(peerApplies(base, {std::string("relate\tKlassen\tID\tSchueler\tKlasseID\t") + flags}),
              std::vector<std::string>{"ok"});
    {
        jet::Database db(base);
        const auto& rels = db.relationships();
        ASSERT_EQ(rels.size(), 1u);
        EXPECT_EQ(rels[0].primaryTable, "Klassen");
        EXPECT_EQ(rels[0].relatedTable, "Schueler");
        // Masks to the bits the cases use (0x2, 0x100, 0x1000), so other bits the library sets do
        // not matter; CascadingBoth gives 0x1100 & 0x1102 = 0x1100.
        EXPECT_EQ(rels[0].flags & 0x1102u, c.flags);
    }
    // Order matters: the last insert finds class 20 only if the earlier update of class 2 went
    // through, which depends on the relationship's flags.
    const std::vector<std::string> ops = {
        "insert\tSchueler\tID=10\tKlasseID=99\tName=Waise",      // no class 99
        "insert\tSchueler\tID=11\tKlasseID=NULL\tName=Ohne",     // no key: nothing to relate
        "insert\tSchueler\tID=12\tKlasseID=2\tName=Neu",
        "update\tSchueler\tID=1\tKlasseID=77",                   // no class 77
        "update\tSchueler\tID=1\tName=Anders",                   // not a key column
        "update\tKlassen\tID=2\tID=20",                          // class 2 has pupils
        "update\tKlassen\tID=3\tName=Umbenannt",
        "delete\tKlassen\tID=1",                                 // class 1 has pupils
        "delete\tKlassen\tID=4",                                 // no pupils
        "delete\tSchueler\tID=5",
        "insert\tSchueler\tID=13\tKlasseID=20\tName=Spaet",      // class 20 only after the cascade
    };
    const std::string ours = (dir / "ours.mdb").string(), theirs = (dir / "theirs.mdb").string();
    // Both copies start from the same bytes, relationship included.
    std::filesystem::copy_file(base, ours);
    std::filesystem::copy_file(base, theirs);
    const auto peer = peerApplies(theirs, ops);
    const auto we = weApply(ours, ops);
    // Only the peer's count is asserted; weApply yields one answer per operation or throws.
    ASSERT_EQ(peer.size(), ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i)
        EXPECT_EQ(we[i], peer[i]) << ops[i];
    for (const char* table : {"Klassen", "Schueler"})
        EXPECT_EQ(sortedRows(ours, table), sortedRows(theirs, table)) << table;
    expectOracleCheck(ours, c.name);
}

// The lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Jet, Relationships,
                         ::testing::Values(RelationshipCase{"CascadingBoth", 0x1100}, RelationshipCase{"EnforcedOnly", 0x0},
                                           RelationshipCase{"CascadingDeletes", 0x1000},
                                           RelationshipCase{"CascadingUpdates", 0x100}, RelationshipCase{"NotEnforced", 0x2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A refused write leaves the file byte for byte as it was.
TEST(RelationshipsRefused, NothingReachesTheFile)
{
    const auto dir = scratchDir("relationships-refused");
    const std::string file = (dir / "schule.mdb").string();
    makeSchool(file);
    // The relationship is enforced without cascading (flags 0x0), so each write below must be
    // refused.
    ASSERT_EQ(peerApplies(file, {"relate\tKlassen\tID\tSchueler\tKlasseID\t0x0"}), std::vector<std::string>{"ok"});
    const auto before = readFile(file);
    jet::Database db(file);
    EXPECT_THROW(jet::Writer(db).insert("Schueler", {{"ID", jet::Value::integer(50)}, {"KlasseID", jet::Value::integer(9)}}),
                 jet::JetError);
    // Class 1 has pupils 3 and 6.
    EXPECT_THROW(jet::Writer(db).remove("Klassen", findRow(db, "Klassen", "ID=1")), jet::JetError);
    // Class 2 has pupils 1, 4 and 7; without cascading, a new key would leave them without a
    // class.
    EXPECT_THROW(jet::Writer(db).update("Klassen", findRow(db, "Klassen", "ID=2"), {{"ID", jet::Value::integer(22)}}),
                 jet::JetError);
    std::vector<jet::ColumnValues> piece;
    // 140 rows, IDs 60 to 199. Only row 150 names the missing class 9, so 90 acceptable rows come
    // before it in the same call.
    for (int i = 60; i < 200; ++i)
        piece.push_back({{"ID", jet::Value::integer(i)}, {"KlasseID", jet::Value::integer(i == 150 ? 9 : 1)}});
    try {
        jet::Writer(db).insertMany("Schueler", piece);
        ADD_FAILURE() << "a piece with one row without its class was taken";
    } catch (const jet::JetError& e) {
        EXPECT_EQ(e.kind(), jet::ErrorKind::NoPrimaryRow);
        // The message names the primary table that has no matching row.
        EXPECT_NE(std::string(e.what()).find("named 'Klassen'"), std::string::npos) << e.what();
    }
    // Every refusal together, including the rows before the failing one in the piece, must leave
    // the file's bytes unchanged.
    EXPECT_EQ(readFile(file), before);
}

} // namespace
