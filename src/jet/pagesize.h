// The page size of Jet 4.0 files: shared by the page layer (pagefile.h) and the journal
// file, which saves whole pages (journalfile.h).
#pragma once

#include <cstddef>

namespace jet {

constexpr std::size_t kPageSize = 4096;

} // namespace jet
