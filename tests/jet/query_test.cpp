// The SELECT subset: parsing, three-valued WHERE logic, LIKE, ORDER BY by type, parameters
// and errors with positions. Fixture: TableUnique2_temp of testIndexPropertiesV2000.mdb,
//   row   data1              data2
//   row0  stuff              13
//   row1  NULL               49
//   row2  more               NULL
//   row3  NULL               -45
//   row4  some               0
//   row5  NULL               NULL
//   row6  lots of stuff      9087
//   row7  another row        -3462
//   row8  NULL               0
//   row9  still more rows    -12
//   row10 NULL               NULL
#include "jettest.h"

#include "jet/database.h"
#include "jet/query.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

using namespace jettest;
using jet::Value;

namespace {

class Query : public ::testing::Test {
protected:
    void SetUp() override { db = std::make_unique<jet::Database>(sample("testIndexPropertiesV2000.mdb").string(), "", readOnly()); }

    std::string rows(const std::string& sql, const std::vector<Value>& params = {})
    {
        jet::ResultSet rs = db->query(sql, params);
        std::string out;
        while (rs.next())
            out += (out.empty() ? "" : " ") + rs.value("row").toText().substr(3);
        return out;
    }

    std::unique_ptr<jet::Database> db;
};

const char* const kTable = "SELECT * FROM TableUnique2_temp ";

} // namespace

TEST_F(Query, WhereAndOrderBy)
{
    struct Case {
        std::string tail;
        std::vector<Value> params;
        std::string expected; // row numbers in result order
    } cases[] = {
        {"", {}, "0 1 2 3 4 5 6 7 8 9 10"},
        {";", {}, "0 1 2 3 4 5 6 7 8 9 10"},
        // comparisons on numbers; NULL never compares
        {"WHERE data2 = 0", {}, "4 8"},
        {"WHERE data2 <> 0", {}, "0 1 3 6 7 9"},
        {"WHERE data2 < 0", {}, "3 7 9"},
        {"WHERE data2 >= 13", {}, "0 1 6"},
        {"WHERE data2 <= -45", {}, "3 7"},
        {"WHERE data2 > -12.5", {}, "0 1 4 6 8 9"},
        {"WHERE NOT data2 = 0", {}, "0 1 3 6 7 9"},
        {"WHERE data2 = NULL", {}, ""},
        // NULL tests
        {"WHERE data1 IS NULL", {}, "1 3 5 8 10"},
        {"WHERE data1 IS NOT NULL AND data2 IS NULL", {}, "2"},
        // text: case-insensitive, quotes doubled
        {"WHERE data1 = 'STUFF'", {}, "0"},
        {"WHERE data1 = 'stuff''s'", {}, ""},
        {"WHERE data1 > 'more'", {}, "0 4 9"},
        // LIKE with * ? % _ and character lists
        {"WHERE data1 LIKE '*stuff'", {}, "0 6"},
        {"WHERE data1 LIKE 's?me'", {}, "4"},
        {"WHERE data1 LIKE '%MORE%'", {}, "2 9"},
        {"WHERE data1 NOT LIKE '*o*'", {}, "0"},
        {"WHERE data1 LIKE '[a-m]*'", {}, "2 6 7"},
        {"WHERE data1 LIKE '[!a-m]*'", {}, "0 4 9"},
        // precedence: AND binds tighter than OR; NOT binds tighter than AND
        {"WHERE data2 = 0 OR data2 = 13 AND data1 = 'stuff'", {}, "0 4 8"},
        {"WHERE (data2 = 0 OR data2 = 13) AND data1 = 'stuff'", {}, "0"},
        {"WHERE NOT data1 IS NULL AND data2 > 0", {}, "0 6"},
        {"WHERE NOT (data1 IS NULL OR data2 > 0)", {}, "4 7 9"}, // row2: NOT (FALSE OR NULL) is NULL
        // three-valued logic: NULL OR TRUE is TRUE, NOT NULL stays unknown
        {"WHERE data2 > 100 OR data1 = 'more'", {}, "2 6"},
        {"WHERE NOT (data2 > 100)", {}, "0 1 3 4 7 8 9"},
        // parameters of every kind
        {"WHERE data2 = ?", {Value::integer(49)}, "1"},
        {"WHERE data2 > ? AND data2 < ?", {Value::real(-100.5), Value::text("1")}, "3 4 8 9"},
        {"WHERE data1 = ?", {Value::text("Some")}, "4"},
        {"WHERE data1 = ?", {Value()}, ""},
        {"WHERE data1 LIKE ?", {Value::text("*'*")}, ""},
        {"WHERE row = ? OR row = ?", {Value::text("row10"), Value::text("row1")}, "1 10"},
        // a parameter is a value, never SQL
        {"WHERE data1 = ?", {Value::text("x' OR '1'='1")}, ""},
        // ORDER BY: numbers numerically, NULL first, ties keep storage order
        {"ORDER BY data2", {}, "2 5 10 7 3 9 4 8 0 1 6"},
        {"ORDER BY data2 DESC", {}, "6 1 0 4 8 9 3 7 2 5 10"},
        {"WHERE data1 IS NOT NULL ORDER BY data1", {}, "7 6 2 4 9 0"},
        {"ORDER BY data1 DESC, data2 ASC", {}, "0 9 4 2 6 7 5 10 3 8 1"},
        // text ordering is by text, not by number: row10 sorts between row1 and row2
        {"WHERE row < 'row3' ORDER BY row", {}, "0 1 10 2"},
        {"order by [data2] desc", {}, "6 1 0 4 8 9 3 7 2 5 10"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rows(kTable + c.tail, c.params), c.expected) << c.tail;
}

TEST_F(Query, TypedOrderAndComparisonOnEveryColumnType)
{
    // testV2000 Table1: two rows with Byte, Integer, Long, Double, DateTime, Currency, Yes/No.
    jet::Database t(sample("testV2000.mdb").string(), "", readOnly());
    struct Case {
        std::string where;
        std::vector<Value> params;
        std::string expectedA;
    } cases[] = {
        {"WHERE F > 400", {}, "abcdefg"},
        {"WHERE G < ?", {Value::text("1980-01-01")}, "abcdefg"},
        {"WHERE G = ?", {Value::text("12.12.1981")}, "a"},
        {"WHERE G > ?", {Value::dateTime(jet::dateTimeToJet({1975, 1, 1, 0, 0, 0, 0}))}, "a"},
        {"WHERE H = 3.5", {}, "abcdefg"},
        {"WHERE H > ?", {Value::text("3,4")}, "abcdefg"},
        {"WHERE I = TRUE", {}, "abcdefg"},
        {"WHERE I = FALSE", {}, "a"},
        {"WHERE I = -1", {}, "abcdefg"},
        {"WHERE I = ?", {Value::boolean(false)}, "a"},
        {"WHERE C = 2 AND D = 222 AND E = 333333333", {}, "abcdefg"},
        {"ORDER BY I", {}, "abcdefg a"},
        {"ORDER BY G DESC", {}, "a abcdefg"},
        {"ORDER BY H", {}, "a abcdefg"},
    };
    for (const auto& c : cases) {
        jet::ResultSet rs = t.query("SELECT * FROM Table1 " + c.where, c.params);
        std::string got;
        while (rs.next())
            got += (got.empty() ? "" : " ") + rs.value("a").toText();
        EXPECT_EQ(got, c.expectedA) << c.where;
    }
}

TEST_F(Query, ErrorsNamePositionAndKind)
{
    struct Case {
        std::string sql;
        std::vector<Value> params;
        jet::ErrorKind kind;
        int position;
    } cases[] = {
        {"SELEKT * FROM x", {}, jet::ErrorKind::QuerySyntax, 1},
        {"SELECT a FROM TableUnique2_temp", {}, jet::ErrorKind::QuerySyntax, 8},
        {"SELECT * TableUnique2_temp", {}, jet::ErrorKind::QuerySyntax, 10},
        {"SELECT * FROM TableUnique2_temp WHERE", {}, jet::ErrorKind::QuerySyntax, 38},
        {"SELECT * FROM TableUnique2_temp WHERE data1 = 'abc", {}, jet::ErrorKind::QuerySyntax, 47},
        {"SELECT * FROM TableUnique2_temp WHERE data1 == 'a'", {}, jet::ErrorKind::QuerySyntax, 46},
        {"SELECT * FROM TableUnique2_temp WHERE (data2 = 1", {}, jet::ErrorKind::QuerySyntax, 49},
        {"SELECT * FROM TableUnique2_temp WHERE data2 IS 5", {}, jet::ErrorKind::QuerySyntax, 48},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = 1; DELETE FROM x", {}, jet::ErrorKind::QuerySyntax, 50},
        {"SELECT * FROM TableUnique2_temp ORDER data2", {}, jet::ErrorKind::QuerySyntax, 39},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = 1 -- comment", {}, jet::ErrorKind::QuerySyntax, 49},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = 12abc", {}, jet::ErrorKind::QuerySyntax, 47},
        {"SELECT * FROM Nichtda", {}, jet::ErrorKind::NoSuchTable, 15},
        {"SELECT * FROM TableUnique2_temp WHERE nichtda = 1", {}, jet::ErrorKind::NoSuchColumn, 39},
        {"SELECT * FROM TableUnique2_temp ORDER BY [nicht da]", {}, jet::ErrorKind::NoSuchColumn, 42},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = ?", {}, jet::ErrorKind::QueryParameter, 0},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = ?", {Value::integer(1), Value::integer(2)}, jet::ErrorKind::QueryParameter, 0},
        {"SELECT * FROM TableUnique2_temp WHERE data2 = 'abc'", {}, jet::ErrorKind::QueryParameter, 0},
    };
    for (const auto& c : cases) {
        try {
            db->query(c.sql, c.params);
            ADD_FAILURE() << "no error for: " << c.sql;
        } catch (const jet::JetError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.sql << ": " << e.what();
            EXPECT_EQ(e.position(), c.position) << c.sql << ": " << e.what();
            if (c.position > 0) {
                EXPECT_NE(std::string(e.what()).find("position " + std::to_string(c.position)), std::string::npos) << e.what();
            }
        }
    }
}

TEST_F(Query, ResultRowsCarryTheirAddressAndNamesIgnoreCase)
{
    jet::ResultSet rs = db->query("select * from tableunique2_TEMP where ROW = 'row4'");
    ASSERT_TRUE(rs.next());
    EXPECT_EQ(rs.value("DATA1").toText(), "some");
    EXPECT_EQ(rs.value("Data2").toInteger(), 0);
    EXPECT_TRUE(rs.hasColumn("dAtA2"));
    EXPECT_FALSE(rs.hasColumn("data3"));
    EXPECT_NE(rs.row().address.page, 0u);
    EXPECT_THROW(rs.value("data3"), jet::JetError);
    EXPECT_FALSE(rs.next());
    EXPECT_THROW(rs.value("data1"), jet::JetError);
}

// Copies of a result share its rows, each with a cursor of its own (threads walk one
// result through copies); a result moved from holds no rows.
TEST_F(Query, CopiesHaveCursorsOfTheirOwnAndAMovedResultIsEmpty)
{
    jet::ResultSet a = db->query(std::string(kTable) + "ORDER BY row");
    ASSERT_TRUE(a.next());
    jet::ResultSet b = a;
    EXPECT_EQ(&b.rows(), &a.rows()); // shared, not copied
    ASSERT_TRUE(b.next());
    ASSERT_TRUE(b.next());
    EXPECT_EQ(a.value("row").toText(), "row0");
    EXPECT_EQ(b.value("row").toText(), "row10");
    jet::ResultSet c = std::move(a);
    EXPECT_EQ(a.rowCount(), 0u); // NOLINT(bugprone-use-after-move): what is left must be usable
    EXPECT_FALSE(a.next());
    EXPECT_EQ(c.value("row").toText(), "row0");
    b = std::move(c);
    EXPECT_EQ(b.value("row").toText(), "row0");
    EXPECT_EQ(b.rowCount(), 11u);
    EXPECT_EQ(c.rowCount(), 0u); // NOLINT(bugprone-use-after-move)
}

TEST(QueryText, LikeAndGeneralOrder)
{
    struct Like {
        const char* text;
        const char* pattern;
        bool match;
    } likes[] = {
        {"Müller", "m?ller", true}, {"Müller", "MÜLLER", true}, {"abc", "a*c", true}, {"abc", "a*b", false},
        {"a*c", "a[*]c", true},     {"abc", "a[*]c", false},    {"", "*", true},        {"x", "", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& l : likes)
        EXPECT_EQ(jet::likeMatch(l.text, l.pattern), l.match) << l.text << " LIKE " << l.pattern;

    struct Order {
        const char* a;
        const char* b;
        int sign;
    } orders[] = {
        {"apfel", "Birne", -1}, {"Zebra", "ähre", 1}, {"Müller", "Mueller", 1}, {"Müller", "Muller", 1},
        {"Müller", "Mz", -1},   {"Straße", "Strasse", 1}, {"Straße", "Strasso", -1}, {"ABC", "abc", 0},
        {"2", "10", 1},         {"a", "ab", -1},
    };
    for (const auto& o : orders) {
        int c = jet::compareValues(Value::text(o.a), Value::text(o.b));
        EXPECT_EQ((c > 0) - (c < 0), o.sign) << o.a << " vs " << o.b;
    }
}

// Values are looked up by column name per row; the result's own index must answer exactly
// as the table definition's search does (ASCII case folded, the first of equal names,
// names with other letters compared by the definition itself).
TEST(QueryColumnNames, ResultIndexAnswersAsTheTableDefinition)
{
    const std::vector<std::vector<std::string>> tables = {
        {"Leistung_ID", "Name", "NotenKrz", "Zeigen", "ZieldifferentesLernen"},
        {"note", "Note", "NOTE", "a", "A_", "_a", "Z", "[", "`", "@"}, // equal names, neighbours of the letters in ASCII
        {"Name", "Größe", "Straße", "GRÖSSE", "Ähnlich"},
        {std::string(70, 'x'), "kurz"}, // a name longer than the index takes
        {},
    };
    const std::vector<std::string> lookups = {
        "Leistung_ID", "leistung_id", "LEISTUNG_ID", "Leistung_I", "Leistung_IDs", "name", "NAME", "Nam", "notenkrz",
        "zieldifferenteslernen", "note", "NOTE", "nOtE", "a", "A", "A_", "a_", "_A", "z", "[", "{", "`", "@", "größe",
        "GRÖSSE", "Größe", "grösse", "strasse", "STRASSE", "straße", "ähnlich", "ÄHNLICH", std::string(70, 'X'),
        std::string(70, 'x'), "KURZ", "", " name", "name ",
    };
    for (const auto& names : tables) {
        auto def = std::make_shared<jet::TableDef>();
        for (const std::string& n : names) {
            jet::ColumnDef c;
            c.name = n;
            def->columns.push_back(c);
        }
        const jet::ResultSet rs(def, {});
        for (const std::string& n : lookups)
            EXPECT_EQ(rs.columnIndex(n), def->columnIndex(n)) << "'" << n << "' among " << names.size() << " names";
    }
    // Every column of every sample, as stored and in other case.
    for (const std::string& file : sampleNames()) {
        std::unique_ptr<jet::Database> opened;
        std::vector<std::string> tableNames;
        try {
            opened = std::make_unique<jet::Database>(sample(file).string(), "", readOnly());
            tableNames = opened->tableNames();
        } catch (const jet::JetError&) {
            continue; // damaged samples have their own tests
        }
        jet::Database& db = *opened;
        for (const std::string& t : tableNames) {
            std::shared_ptr<const jet::TableDef> def;
            try {
                def = db.tableDef(t);
            } catch (const jet::JetError&) {
                continue; // samples with broken definitions have their own tests
            }
            const jet::ResultSet rs(def, {});
            for (const jet::ColumnDef& c : def->columns) {
                std::string upper = c.name, lower = c.name;
                for (char& ch : upper)
                    ch = char(std::toupper(static_cast<unsigned char>(ch)));
                for (char& ch : lower)
                    ch = char(std::tolower(static_cast<unsigned char>(ch)));
                for (const std::string& n : {c.name, upper, lower, c.name + "_"})
                    EXPECT_EQ(rs.columnIndex(n), def->columnIndex(n)) << file << " " << t << " '" << n << "'";
            }
        }
    }
}
