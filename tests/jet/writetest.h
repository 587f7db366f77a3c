// Helpers of the write tests: rows by position, exports through both readers, index checks.
#pragma once

#include "jettest.h"

#include "jet/csvexport.h"
#include "jet/indexwrite.h"
#include "jet/writer.h"

#include <gtest/gtest.h>

#include <sstream>

namespace writetest {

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

inline std::string mdbCsv(const std::string& file, const std::string& table)
{
    jettest::RunResult r = jettest::run(jettest::mdbExportCommand(file, table));
    EXPECT_EQ(r.status, 0) << "mdb-export (mdbtools) must be installed and read " << file;
    return r.out;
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
