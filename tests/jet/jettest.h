// Helpers of the Jet engine tests: sample files, scratch copies, running programs.
#pragma once

#include "jet/database.h"

#include <cstdint>
#include <filesystem>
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

// Open options for reading a shared sample: shared lock, so parallel tests can read it.
inline jet::OpenOptions readOnly()
{
    jet::OpenOptions o;
    o.access = jet::PageFile::Access::ReadOnly;
    return o;
}

// The reference export command.
std::vector<std::string> mdbExportCommand(const std::string& file, const std::string& table);

} // namespace jettest
