// Builds large Jet files for tests and benchmarks from an Access-written sample: the
// sample is copied and one of its tables grows to the wanted number of rows by appending
// data pages filled with copies of its existing rows (a Long column numbered per row), a
// new usage-map page listing the table's old and new pages, and the row count updated.
// The result is a file mdbtools reads as well, so it can serve as an oracle at scale.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace jettest {

void makeLargeTable(const std::filesystem::path& src, const std::filesystem::path& dst, const std::string& table,
                    const std::string& counterColumn, std::uint32_t rows);

} // namespace jettest
