/*
 * Reads both tables of a relationship and builds, for a row on either side, a key in the byte form
 * of the primary table's index on the paired columns, so related and primary rows compare as plain
 * bytes. requirePrimaryRows and relatedRows scan whole tables with RowScanner and match each row's
 * key against a set. Every call after sidesOf takes its result, so sidesOf must run first.
 */
#include "jet/relationkeys.h"

#include "jet/indexkey.h"
#include "jet/rowreader.h"

#include <algorithm>

namespace jet {

namespace {

// Names are resolved in the order given, so position k pairs with the k-th name of the other side.
// An unknown name makes the file corrupt.
std::vector<std::size_t> columnPositions(const TableDef& def, const std::vector<std::string>& names, const Relationship& r)
{
    std::vector<std::size_t> out;
    for (const auto& n : names) {
        const int i = def.columnIndex(n);
        if (i < 0)
            corrupt("the relationship '" + r.name + "' names the column '" + n + "', which its table lacks");
        out.push_back(std::size_t(i));
    }
    return out;
}

// Calls f(address, columns) for every row of `def` until it returns false.
template <class F>
void forEachRow(PageFile& file, const TableDef& def, F f)
{
    RowScanner scan(file, def);
    while (scan.next())
        if (!f(scan.address(), rowColumns(def, scan.row())))
            return;
}

} // namespace

RelationshipSides sidesOf(PageFile& file, const Relationship& r)
{
    // A zero definition page on either side is taken as a table the file lacks.
    if (!r.primaryPage || !r.relatedPage)
        corrupt("the relationship '" + r.name + "' names a table the file does not have");
    RelationshipSides s;
    s.rel = &r;
    s.primary = readTableDef(file, r.primaryPage);
    s.related = readTableDef(file, r.relatedPage);
    s.primaryCols = columnPositions(s.primary, r.primaryColumns, r);
    s.relatedCols = columnPositions(s.related, r.relatedColumns, r);
    // Unequal counts would leave a related column with no primary partner.
    if (s.primaryCols.empty() || s.primaryCols.size() != s.relatedCols.size())
        corrupt("the relationship '" + r.name + "' pairs no columns");
    // Every key column is ascending and numbered as in the primary table, so keyOf's bytes order
    // as that index would.
    for (std::size_t c : s.primaryCols)
        s.keyIndex.columns.push_back({s.primary.columns[c].number, true});
    return s;
}

Value columnValue(PageFile& file, const ColumnDef& c, const ColumnData& d)
{
    ColumnSlice slice;
    slice.null = d.null;
    slice.boolValue = d.boolValue;
    slice.data = Bytes(reinterpret_cast<const std::uint8_t*>(d.bytes.data()), d.bytes.size());
    return decodeColumn(file, c, slice);
}

std::optional<RelationshipKey> keyOf(PageFile& file, const RelationshipSides& s, bool fromPrimary,
                                     const std::vector<ColumnData>& row)
{
    const TableDef& def = fromPrimary ? s.primary : s.related;
    const auto& cols = fromPrimary ? s.primaryCols : s.relatedCols;
    // The key is sized to the primary table's columns and filled only at the primary positions,
    // because encodeIndexKey reads it as a primary row.
    std::vector<ColumnData> key(s.primary.columns.size());
    for (std::size_t i = 0; i < cols.size(); ++i) {
        const ColumnData& d = row[cols[i]];
        if (d.null)
            return std::nullopt;
        const ColumnDef& target = s.primary.columns[s.primaryCols[i]];
        const ColumnDef& source = def.columns[cols[i]];
        // Primary rows, and related columns of the same non-text type, already hold the bytes the
        // primary column would. Text and differing types are decoded to a Value and re-encoded as
        // the primary column's type.
        if (fromPrimary || (source.type == target.type && source.type != std::uint8_t(ColumnType::Text))) {
            key[s.primaryCols[i]] = d;
            continue;
        }
        try {
            key[s.primaryCols[i]] = encodeValue(target, columnValue(file, source, d));
        } catch (const JetError& e) {
            if (e.kind() != ErrorKind::Conversion)
                throw;
            // A value the primary column cannot hold gets the empty key instead of failing the
            // write. Other errors still propagate.
            return RelationshipKey{};
        }
    }
    return encodeIndexKey(file, s.primary, s.keyIndex, key);
}

// `needed` is taken by value because found keys are erased from it. The scan stops as soon as
// nothing is left, and anything still left means a related row names a missing primary row.
void requirePrimaryRows(PageFile& file, const RelationshipSides& s, std::set<RelationshipKey> needed)
{
    if (needed.empty())
        return;
    forEachRow(file, s.primary, [&](RowAddress, const std::vector<ColumnData>& row) {
        // A primary row with a NULL key column yields no key and satisfies nothing.
        if (auto k = keyOf(file, s, true, row))
            needed.erase(*k);
        return !needed.empty();
    });
    if (!needed.empty())
        throw JetError(ErrorKind::NoPrimaryRow, "the write breaks the enforced relationship '" + s.rel->name +
                                                    "': the table named '" + s.rel->primaryTable +
                                                    "' has no row with the key a row of '" + s.rel->relatedTable + "' names");
}

std::vector<RowAddress> relatedRows(PageFile& file, const RelationshipSides& s, const std::set<RelationshipKey>& keys)
{
    std::vector<RowAddress> out;
    if (keys.empty())
        return out;
    // The scan never stops early, since several related rows may name the same key.
    forEachRow(file, s.related, [&](RowAddress a, const std::vector<ColumnData>& row) {
        if (auto k = keyOf(file, s, false, row); k && keys.count(*k))
            out.push_back(a);
        return true;
    });
    return out;
}

[[noreturn]] void relatedRowsExist(const Relationship& r)
{
    throw JetError(ErrorKind::RelatedRowsExist, "the write breaks the enforced relationship '" + r.name +
                                                    "': the table named '" + r.relatedTable +
                                                    "' holds rows related to the row of '" + r.primaryTable + "'");
}

bool hasEnforced(const std::vector<Relationship>& rels, std::uint32_t page)
{
    // Only enforced relationships count, and the table on either side matches, so writes to both
    // primary and related tables report true.
    return std::any_of(rels.begin(), rels.end(),
                       [page](const Relationship& r) { return r.enforced() && (r.primaryPage == page || r.relatedPage == page); });
}

} // namespace jet
