// Compaction: a fresh, defragmented copy of a database.
//
// The copy is built from scratch (createDatabase) under a temporary name beside the
// target: every user table with its columns and indexes (primary key, unique, plain; not
// relationships), every row in storage order with its values (auto-numbers keep their
// values and the table continues after the largest), the password (or a new one) and the
// page encoding. Only when the copy is complete and synced is it renamed to the target.
// Rows of the source whose values the writer cannot store stop the compaction with the
// error; the source is never changed.
#pragma once

#include <optional>
#include <string>

namespace jet {

struct CompactOptions {
    std::optional<std::string> newPassword; // empty optional = keep the source's password
};

// Throws like Database (source) and Io when the target exists or cannot be written.
void compactDatabase(const std::string& source, const std::string& password, const std::string& target,
                     const CompactOptions& options = {});

} // namespace jet
