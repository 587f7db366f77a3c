// Helpers of the write tests: rows by position, exports through both readers, index checks.
#pragma once

#include "jettest.h"
#include "oracle.h"

#include "jet/csvexport.h"
#include "jet/indexwrite.h"
#include "jet/journal.h"
#include "jet/writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace writetest {

// Bulk set-up without syncing each write (atomicity against kills is unaffected).
struct NoSync {
    NoSync() { jet::setDurableCommits(false); }
    ~NoSync() { jet::setDurableCommits(true); }
};

// Address of the n-th row (storage order) of a table.
inline jet::RowAddress rowAddress(jet::Database& db, const std::string& table, std::size_t n)
{
    auto cur = db.openTable(table);
    for (std::size_t i = 0; cur.next(); ++i)
        if (i == n)
            return cur.address();
    throw std::runtime_error("no row " + std::to_string(n) + " in " + table);
}

inline std::string ourCsv(jet::Database& db, const std::string& table)
{
    std::ostringstream out;
    jet::exportCsv(db, table, out);
    return out.str();
}

// mdb-export's CSV of a table; a warning on its standard error fails the test.
inline std::string mdbCsv(const std::string& file, const std::string& table)
{
    return jettest::mdbExport(file, table).out;
}

// Our export in mdb-export's spelling of a zero-length text: we write the value as `""`
// (so it stays apart from NULL), mdb-export writes nothing. Quoted fields are followed
// through doubled quotes and line breaks, so only a field that is exactly `""` changes.
inline std::string withEmptyTextAsMdbExport(const std::string& csv)
{
    std::string out;
    out.reserve(csv.size());
    bool fieldStart = true, quoted = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        char c = csv[i];
        if (quoted) {
            out.push_back(c);
            if (c == '"') {
                if (i + 1 < csv.size() && csv[i + 1] == '"')
                    out.push_back(csv[++i]);
                else
                    quoted = false;
            }
            continue;
        }
        if (fieldStart && c == '"' && i + 1 < csv.size() && csv[i + 1] == '"' &&
            (i + 2 == csv.size() || csv[i + 2] == ',' || csv[i + 2] == '\n')) {
            ++i; // the empty quoted field is dropped
            fieldStart = false;
            continue;
        }
        if (fieldStart && c == '"')
            quoted = true;
        out.push_back(c);
        fieldStart = c == ',' || c == '\n';
    }
    return out;
}

// Two CSV exports are equal; on a difference only the first differing line is shown.
// GUIDs without their hyphens: mdb-export drops the one after the fourth group, our
// export keeps the Windows form.
inline std::string withoutGuidHyphens(const std::string& csv)
{
    static const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-?[0-9A-F]{12}\})");
    std::string out;
    auto last = csv.cbegin();
    for (std::sregex_iterator it(csv.begin(), csv.end(), guid), end; it != end; ++it) {
        out.append(last, (*it)[0].first);
        for (char ch : it->str())
            if (ch != '-')
                out.push_back(ch);
        last = (*it)[0].second;
    }
    out.append(last, csv.cend());
    return out;
}

// Fields of one CSV line, split at commas outside quotes (quotes kept).
inline std::vector<std::string> csvFields(const std::string& line)
{
    std::vector<std::string> out(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted)
            out.emplace_back();
        else
            out.back().push_back(c);
    }
    return out;
}

// Our number where it needs 9 (Single) or 17 (Double) digits to read back exactly, and
// mdb-export's rounding of it to 8 or 16 digits: the one deliberate difference in numbers.
inline bool sameNumberAsMdbExport(const std::string& ours, const std::string& theirs)
{
    if (ours.empty() || theirs.empty() || ours.size() <= theirs.size())
        return false;
    char* end = nullptr;
    const double v = std::strtod(ours.c_str(), &end);
    if (*end)
        return false;
    // Significant digits of ours: 17 for a Double, 9 for a Single.
    std::string digits;
    for (char c : ours.substr(0, ours.find('e')))
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits.push_back(c);
    if (digits.size() != 17 && digits.size() != 9)
        return false;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", digits.size() == 17 ? 16 : 8, v);
    return theirs == buf;
}

// mdb-export prints every date before 1899-12-30 or after about 4637 as "1900-01-00
// 00:00:00"; ours prints the date: the one deliberate difference in dates.
inline bool sameDateAsMdbExport(const std::string& ours, const std::string& theirs)
{
    static const std::regex date("\"-?\\d{4,5}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\"");
    return theirs == "\"1900-01-00 00:00:00\"" && std::regex_match(ours, date);
}

inline bool sameLine(const std::string& ours, const std::string& theirs)
{
    if (ours == theirs)
        return true;
    auto a = csvFields(ours), b = csvFields(theirs);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !sameNumberAsMdbExport(a[i], b[i]) && !sameDateAsMdbExport(a[i], b[i]))
            return false;
    return true;
}

inline void expectSameCsv(const std::string& oursIn, const std::string& theirsIn, const std::string& what)
{
    if (oursIn == theirsIn)
        return;
    const std::string ours = withoutGuidHyphens(withEmptyTextAsMdbExport(oursIn)), theirs = withoutGuidHyphens(theirsIn);
    if (ours == theirs)
        return;
    std::istringstream a(ours), b(theirs);
    std::string la, lb;
    for (int line = 1;; ++line) {
        bool ga = bool(std::getline(a, la)), gb = bool(std::getline(b, lb));
        if (!ga && !gb)
            break;
        if (ga != gb || !sameLine(la, lb)) {
            std::size_t at = 0;
            while (at < la.size() && at < lb.size() && la[at] == lb[at])
                ++at;
            std::size_t from = at > 60 ? at - 60 : 0;
            ADD_FAILURE() << what << ": line " << line << " differs at column " << at << "\n ours:     "
                          << la.substr(from, 160) << "\n mdbtools: " << lb.substr(from, 160);
            return;
        }
    }
}

// The index lines mdbtools prints for a file (its PostgreSQL schema form).
inline std::string mdbIndexLines(const std::string& file)
{
    jettest::RunResult r = jettest::run({"mdb-schema", file, "postgres"});
    EXPECT_EQ(r.status, 0) << "mdb-schema (mdbtools) must be installed";
    std::istringstream in(r.out);
    std::string out;
    for (std::string l; std::getline(in, l);)
        if (l.find("INDEX \"") != std::string::npos || l.find("PRIMARY KEY") != std::string::npos)
            out += l + "\n";
    return out;
}

// Every real index of the table lists exactly the table's rows in key order.
inline void expectIndexesConsistent(jet::Database& db, const std::string& table)
{
    auto def = db.tableDef(table);
    for (std::size_t i = 0; i < def->realIndexes.size(); ++i) {
        const auto& ri = def->realIndexes[i];
        auto stored = jet::readIndexEntries(db.file(), ri);
        auto expected = jet::expectedIndexEntries(db.file(), *def, ri);
        ASSERT_EQ(stored.size(), expected.size()) << table << " index " << i;
        for (std::size_t k = 0; k < stored.size(); ++k) {
            EXPECT_EQ(stored[k].key, expected[k].key) << table << " index " << i << " entry " << k;
            EXPECT_EQ(stored[k].row.packed(), expected[k].row.packed()) << table << " index " << i << " entry " << k;
        }
    }
}

} // namespace writetest
