// Compaction: a fresh, defragmented copy of a database, without loss.
//
// The copy is built from scratch under a temporary name beside the target: the header
// (password or a new one, page encoding, code page, sort order, creation date), the
// catalogue's own definition, then every table of the catalogue (system tables included)
// with its columns as stored (flags, Unicode compression) and every index (physical
// indexes shared as in the source, descending columns, relationships' foreign-key indexes
// pointing to the related table's new definition page, index numbers kept), then every
// row of every table (queries, relationships, security rows, the catalogue with its
// property blobs); auto-numbers keep their values. A table's identity is its definition
// page, so the catalogue Ids of tables and the security rows that name them are mapped
// to the new pages. Only when the copy is complete and synced is it renamed to the
// target. Anything the writer cannot store as it is (a value, an index key it cannot
// encode) stops the compaction with the error and leaves no target; the source is only
// read, never changed.
#pragma once

#include <optional>
#include <string>

namespace jet {

struct CompactOptions {
    std::optional<std::string> newPassword; // empty optional = keep the source's password
};

// Throws like Database (source) and Io when the target exists or cannot be written.
// The temporary copy "<target>.compact" (owner-only, as every new database) and its
// journal are removed whatever way the compaction fails; while it runs, "<source>-compacting"
// names the copy, so that a compaction killed before its end can be cleaned up from either
// side (removeCompactionLeftovers, compactfiles.h).
void compactDatabase(const std::string& source, const std::string& password, const std::string& target,
                     const CompactOptions& options = {});

} // namespace jet
