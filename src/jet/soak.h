// Consistency check and random write soak of a database (used by jettool and the tests).
#pragma once

#include "jet/database.h"

#include <cstdint>
#include <string>
#include <vector>

namespace jet {

// Reads every user table completely and checks that its usage maps list only its own
// pages, that its row count matches the rows found and that every index lists exactly the
// table's rows in key order; and that no page the global usage map marks free belongs to
// any table (system tables too). Returns the problems found (empty = consistent). Never throws for a damaged file: the error is a problem.
std::vector<std::string> checkDatabase(Database& db);

struct SoakResult {
    std::size_t updates = 0, inserts = 0, deletes = 0;
    std::size_t refused = 0; // writes the engine refused (duplicate in a unique index)
    std::string failure;     // first difference between file and model; empty = none
};

// Applies `ops` random updates, inserts and deletes to the user tables of an open
// database, mixing every column type and indexed columns, and compares the touched table
// with an in-memory model after every step (and every index with the rows). Stops at the
// first difference. Deterministic for a given file and seed.
SoakResult soak(Database& db, std::size_t ops, std::uint64_t seed);

} // namespace jet
