// Helpers of the Jet engine tests: sample files, scratch copies, running programs.
#pragma once

#include "jet/database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace jettest {

// Folder of the Access-written sample databases.
std::filesystem::path samplesDir();
std::filesystem::path sample(const std::string& name);
// Every *.mdb sample, sorted.
std::vector<std::string> sampleNames();
// A fresh, empty scratch folder for one test.
std::filesystem::path scratchDir(const std::string& name);
// Writable copy of a sample in the scratch folder.
std::filesystem::path copySample(const std::string& name, const std::filesystem::path& dir);

std::vector<std::uint8_t> readFile(const std::filesystem::path& p);
void writeFile(const std::filesystem::path& p, const std::vector<std::uint8_t>& bytes);

struct RunResult {
    int status = -1; // exit status; -1 when the program could not run
    std::string out;
    std::string err; // standard error, kept apart from the output
};
// Runs argv (no shell) and captures its standard output and standard error.
RunResult run(const std::vector<std::string>& argv);

// Runs `body` in a forked child process (a writer that may be killed in the middle) and
// returns its exit status: what the body passes to _exit (a crash point of the journal
// ends it with 70), 0 when it returns, 3 when it throws; -1 when it did not exit normally.
int exitStatusInChild(const std::function<void()>& body);

// Open options for reading a shared sample: shared lock, so parallel tests can read it.
inline jet::OpenOptions readOnly()
{
    jet::OpenOptions o;
    o.access = jet::PageFile::Access::ReadOnly;
    return o;
}
// The same without the password check, for looking at a file's structure.
inline jet::OpenOptions inspectOnly()
{
    jet::OpenOptions o = readOnly();
    o.checkPassword = false;
    return o;
}

// The lines of a text, without their line ends.
std::vector<std::string> splitLines(const std::string& s);
// A sample's file name as a test name ("db-enc.mdb" -> "db_enc").
std::string sampleTestName(const std::string& file);

// The reference export command.
std::vector<std::string> mdbExportCommand(const std::string& file, const std::string& table);

} // namespace jettest
