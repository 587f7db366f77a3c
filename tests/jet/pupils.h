// A small pupil table for the write tests: Long primary key, a unique text index, a name
// index (umlauts, hyphens) and a memo note whose length decides whether it stays in the row
// or takes long-value pages; plus the checks every written file must pass.
#pragma once

#include "writetest.h"

#include "jet/create.h"
#include "jet/soak.h"

#include <functional>

namespace writetest {

inline std::string note(int i, std::size_t length)
{
    std::string s = "Bemerkung " + std::to_string(i) + ": ";
    while (s.size() < length)
        s += char('a' + (i + int(s.size())) % 26);
    return s;
}

inline std::vector<jet::ColumnValues> pupils(int from, int count, std::size_t noteLength)
{
    std::vector<jet::ColumnValues> out;
    for (int i = from; i < from + count; ++i)
        out.push_back({{"ID", jet::Value::integer(i)},
                       {"Kennung", jet::Value::text("K" + std::to_string(i * 7919 % 100003))},
                       {"Name", jet::Value::text("Schülerin " + std::to_string(i % 97) + " Müller-Weiß " + std::to_string(i))},
                       {"Bemerkung", jet::Value::text(note(i, noteLength))}});
    return out;
}

inline jet::NewTable pupilTable(const std::string& name)
{
    return {name,
            {{"ID", jet::ColumnType::Long},
             {"Kennung", jet::ColumnType::Text, 20},
             {"Name", jet::ColumnType::Text, 60},
             {"Bemerkung", jet::ColumnType::Memo}},
            {{"PrimaryKey", {"ID"}, true}, {"Kennung", {"Kennung"}, false, true}, {"Name", {"Name"}, false}}};
}

// Schueler with `count` rows whose notes are `noteLength` long (short ones stay in the row,
// long ones take a long-value page each).
inline void pupilFile(const std::string& file, int count, std::size_t noteLength)
{
    jet::createDatabase(file);
    jet::Database db(file);
    jet::createTable(db, pupilTable("Schueler"));
    jet::Writer(db).insertMany("Schueler", pupils(0, count, noteLength));
}

inline std::vector<jet::RowAddress> rowsWhere(jet::Database& db, const std::string& table, const std::function<bool(std::int64_t)>& idMatches)
{
    std::vector<jet::RowAddress> out;
    auto cur = db.openTable(table);
    while (cur.next())
        if (idMatches(cur.value("ID").toInteger()))
            out.push_back(cur.address());
    return out;
}

inline void removeWhere(jet::Database& db, const std::function<bool(std::int64_t)>& idMatches)
{
    jet::Writer w(db);
    for (auto a : rowsWhere(db, "Schueler", idMatches))
        w.remove("Schueler", a);
}

inline void setNotes(jet::Database& db, std::size_t length, char letter)
{
    jet::Writer w(db);
    for (auto a : rowsWhere(db, "Schueler", [](std::int64_t) { return true; }))
        w.update("Schueler", a, {{"Bemerkung", jet::Value::text(std::string(length, letter))}});
}

inline void expectConsistent(const std::string& file, const std::string& what)
{
    {
        jet::Database db(file);
        auto problems = jet::checkDatabase(db);
        EXPECT_TRUE(problems.empty()) << what << ": " << problems.front();
        for (const auto& t : db.tableNames()) {
            expectIndexesConsistent(db, t);
            expectSameCsv(ourCsv(db, t), mdbCsv(file, t), what + ", table " + t);
        }
    }
    jettest::RunResult tool = jettest::run({std::string(WLQ_BIN_DIR) + "/jettool", "check", file});
    EXPECT_EQ(tool.status, 0) << what << ": " << tool.out << tool.err;
}

} // namespace writetest
