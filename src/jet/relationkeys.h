// The keys of enforced relationships, as a write checks them (writer.cpp): the two sides of a
// relationship, the key of a row on either side, whether the primary rows of given keys
// exist and which related rows name given keys. Keys compare as the primary table's index on
// its columns does (a text key as the General sort order weighs it). Only reads pages.
#pragma once

#include "jet/database.h"
#include "jet/rowwrite.h"
#include "jet/tabledef.h"

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace jet {

using RelationshipKey = std::vector<std::uint8_t>;

// A relationship with the definitions of its tables and the positions of its columns.
struct RelationshipSides {
    const Relationship* rel = nullptr;
    TableDef primary, related;
    std::vector<std::size_t> primaryCols, relatedCols;
    RealIndex keyIndex; // the primary columns, ascending
};

// Reads both sides of `r`; Corrupt when a table or a column it names is missing.
RelationshipSides sidesOf(PageFile& file, const Relationship& r);

// The value of a column as stored in a row being written.
Value columnValue(PageFile& file, const ColumnDef& c, const ColumnData& d);

// The relationship key of a row of the primary (`fromPrimary`) or the related table; none
// when a column of it is NULL (such a row needs no primary row). A related value the primary
// column cannot hold gets a key no primary row has.
std::optional<RelationshipKey> keyOf(PageFile& file, const RelationshipSides& s, bool fromPrimary,
                                     const std::vector<ColumnData>& row);

// Refuses the write (NoPrimaryRow) when a key of `needed` has no primary row.
void requirePrimaryRows(PageFile& file, const RelationshipSides& s, std::set<RelationshipKey> needed);

// The rows of the related table whose key is one of `keys`.
std::vector<RowAddress> relatedRows(PageFile& file, const RelationshipSides& s, const std::set<RelationshipKey>& keys);

// Refuses the write (RelatedRowsExist): related rows still name the primary row's key.
[[noreturn]] void relatedRowsExist(const Relationship& r);

// Whether an enforced relationship has the table on definition page `page` on either side.
bool hasEnforced(const std::vector<Relationship>& rels, std::uint32_t page);

} // namespace jet
