// The independent readers of the engine tests as test checks: mdbtools' export (any warning
// on its standard error fails the test) and the Jet oracle beside the repository
// (`jet-oracle check|dump|write FILE`: an independent reader and writer that walks every
// index and seeks every row by its key). A missing peer fails the test, it never skips.
#pragma once

#include "jettest.h"

#include <string>
#include <vector>

namespace jettest {

// mdb-export of one table; a failure or any text on its standard error is a test failure.
RunResult mdbExport(const std::string& file, const std::string& table);

struct OracleRun {
    int status = -1;                   // 0 no problem, 1 problems, 2 did not open, -1 did not run
    std::string out, err;
    std::vector<std::string> problems; // the lines starting with "PROBLEM"
};

std::string oracleProgram();
// Runs `jet-oracle COMMAND FILE` ("check", "dump" or "write").
OracleRun runOracle(const std::string& command, const std::string& file);

// The oracle's check finds no problem in `file`. Files with page encoding (which the oracle
// does not read) are checked through a decoded copy beside them.
void expectOracleCheck(const std::string& file, const std::string& what = {});

// Another Jet writer changes a copy of `file` (updates with German letters, inserts and
// deletes in every user table); the copy then passes the oracle's check, our check, and
// every table reads identically in our engine and in mdbtools.
void expectOracleTakesWrites(const std::string& file, const std::string& password = {},
                             const std::string& what = {});

// Both: the file passes the oracle's check and takes its writes.
void expectOracleAccepts(const std::string& file, const std::string& password = {},
                         const std::string& what = {});

// A copy of a database with its pages stored plain (the page-encoding key cleared);
// `file` itself when it has no page encoding.
std::string plainCopy(const std::string& file);

} // namespace jettest
