/*
 * Opens a Jet database and gives read access to its catalogue, table definitions, relationships
 * and rows. The constructor opens and locks the file, checks the password and reads the catalogue
 * at once. The catalogue, the table definitions (keyed by definition page) and the relationships
 * are each read once and cached until invalidate() clears them. TableCursor pairs a RowScanner
 * with a definition: next() slices each row into per-column byte ranges, and a value is decoded
 * only when first asked for.
 */
#include "jet/database.h"

#include "jet/compactfiles.h"
#include "jet/text.h"

#include <algorithm>
#include <map>

namespace jet {

Database::Database(const std::string& path, const std::string& password, OpenOptions options)
    : file_(path, options.access)
{
    // Owning the file for writing, no compaction from it is running: what a killed one left
    // (a plain copy of every row) goes now.
    if (file_.writable())
        removeCompactionLeftovers(path);
    // The check runs only when requested and the file has a password; the given UTF-8 text is
    // converted to UTF-16 and must match exactly.
    if (options.checkPassword && !file_.header().password.empty() && file_.header().password != utf8ToUtf16(password))
        throw JetError(ErrorKind::WrongPassword, "wrong database password for '" + path + "'");
    // Reading the catalogue now makes a damaged file fail at open, not later.
    catalog();
}

const std::vector<CatalogEntry>& Database::catalog()
{
    // Cached after the first full read; invalidate() clears the flag so the next call reads page 2
    // again.
    if (catalogRead_)
        return catalog_;
    // The catalogue's own definition is read straight from its fixed page, because tableDef()
    // needs the catalogue to find any page.
    auto def = std::make_shared<const TableDef>(readTableDef(file_, kCatalogPage));
    int cId = def->columnIndex("Id"), cParent = def->columnIndex("ParentId"), cName = def->columnIndex("Name"),
        cType = def->columnIndex("Type"), cFlags = def->columnIndex("Flags");
    // ParentId may be missing; entries then keep parentId 0.
    if (cId < 0 || cName < 0 || cType < 0 || cFlags < 0)
        corrupt("the catalogue table lacks its columns");
    std::vector<CatalogEntry> entries;
    TableCursor cur(file_, def);
    while (cur.next()) {
        CatalogEntry e;
        e.id = std::int32_t(cur.value(std::size_t(cId)).toInteger());
        if (cParent >= 0)
            e.parentId = std::int32_t(cur.value(std::size_t(cParent)).toInteger());
        e.name = cur.value(std::size_t(cName)).toText();
        e.type = int(cur.value(std::size_t(cType)).toInteger());
        e.flags = std::uint32_t(cur.value(std::size_t(cFlags)).toInteger());
        entries.push_back(std::move(e));
    }
    catalog_ = std::move(entries);
    // defs_ is keyed by definition page, so a later tableDef() for an entry whose page is 2 reuses
    // this object.
    defs_[kCatalogPage] = def;
    // Set last: if reading throws, the flag stays false and the next call tries again.
    catalogRead_ = true;
    return catalog_;
}

std::vector<std::string> Database::tableNames()
{
    std::vector<std::string> names;
    for (const auto& e : catalog())
        if (e.isUserTable())
            names.push_back(e.name);
    return names;
}

bool Database::hasTable(std::string_view name)
{
    for (const auto& e : catalog())
        if (e.type == kObjectTypeTable && equalsNoCase(e.name, name))
            return true;
    return false;
}

std::shared_ptr<const TableDef> Database::tableDef(std::string_view name)
{
    const CatalogEntry* found = nullptr;
    // A user table wins at once; with no user table of that name, found ends on the last matching
    // system entry.
    for (const auto& e : catalog()) {
        if (e.type == kObjectTypeTable && equalsNoCase(e.name, name)) {
            found = &e;
            if (e.isUserTable())
                break;
        }
    }
    if (!found)
        throw JetError(ErrorKind::NoSuchTable, "no table named '" + std::string(name) + "'");
    // Definitions are shared by page, so cursors opened one after another reuse one parsed
    // TableDef.
    auto it = defs_.find(found->tdefPage());
    if (it != defs_.end())
        return it->second;
    auto def = std::make_shared<const TableDef>(readTableDef(file_, found->tdefPage()));
    defs_[found->tdefPage()] = def;
    return def;
}

void Database::invalidate()
{
    catalogRead_ = false;
    catalog_.clear();
    defs_.clear();
    longValueRoom_.clear();
    relationshipsRead_ = false;
    file_.dropCache();
}

const std::vector<Relationship>& Database::relationships()
{
    if (relationshipsRead_)
        return relationships_;
    std::vector<Relationship> out;
    // A file without the table gets an empty list, still marked as read.
    if (hasTable("MSysRelationships")) {
        struct Pair {
            std::int64_t place;
            std::string primary, related;
        };
        std::map<std::string, std::pair<Relationship, std::vector<Pair>>> byName;
        TableCursor cur = openTable("MSysRelationships");
        // A missing column or a NULL gives an empty string (text) or 0 (number).
        auto text = [&](std::string_view col) { return cur.hasColumn(col) && !cur.value(col).isNull() ? cur.value(col).toText() : std::string(); };
        auto number = [&](std::string_view col) -> std::int64_t {
            return cur.hasColumn(col) && !cur.value(col).isNull() ? cur.value(col).toInteger() : 0;
        };
        while (cur.next()) {
            const std::string name = text("szRelationship");
            // Rows are grouped by szRelationship; each later row of a group overwrites the table
            // names and flags, and std::map yields the groups in name order.
            auto& [rel, pairs] = byName[name];
            rel.name = name;
            rel.primaryTable = text("szReferencedObject");
            rel.relatedTable = text("szObject");
            rel.flags = std::uint32_t(number("grbit"));
            pairs.push_back({number("icolumn"), text("szReferencedColumn"), text("szColumn")});
        }
        for (auto& [name, entry] : byName) {
            auto& [rel, pairs] = entry;
            // Stable, so pairs with equal icolumn keep their row order.
            std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.place < b.place; });
            for (const Pair& p : pairs) {
                rel.primaryColumns.push_back(p.primary);
                rel.relatedColumns.push_back(p.related);
            }
            // Pages are found case-insensitively and the first match is kept; a table not in the
            // catalogue leaves the page 0.
            for (const auto& e : catalog()) {
                if (e.type != kObjectTypeTable)
                    continue;
                if (!rel.primaryPage && equalsNoCase(e.name, rel.primaryTable))
                    rel.primaryPage = e.tdefPage();
                if (!rel.relatedPage && equalsNoCase(e.name, rel.relatedTable))
                    rel.relatedPage = e.tdefPage();
            }
            out.push_back(std::move(rel));
        }
    }
    relationships_ = std::move(out);
    relationshipsRead_ = true;
    return relationships_;
}

TableCursor Database::openTable(std::string_view name) { return TableCursor(file_, tableDef(name)); }


TableCursor::TableCursor(PageFile& file, std::shared_ptr<const TableDef> def)
    : TableCursor(file, def, RowScanner(file, *def))
{
}

TableCursor::TableCursor(PageFile& file, std::shared_ptr<const TableDef> def, RowScanner scanner)
    : file_(file), def_(std::move(def)), scanner_(std::move(scanner))
{
    // Unknown column types fail here, before any row is scanned.
    checkColumnTypes(*def_);
}

void TableCursor::checkColumnTypes(const TableDef& def)
{
    for (const auto& c : def.columns)
        if (!isKnownColumnType(c.type))
            throw JetError(ErrorKind::Unsupported, "column '" + c.name + "' has unknown type " + std::to_string(c.type));
}

bool TableCursor::next()
{
    onRow_ = scanner_.next();
    if (!onRow_)
        return false;
    // Only locates each column's bytes; decoding waits for value() or takeValues().
    sliceRow(*def_, scanner_.row(), slices_);
    // Values are made when asked for: a row handed over whole (takeValues) is decoded
    // straight into the vector it leaves in.
    values_.clear();
    // values_ left empty tells takeValues() that nothing on this row was decoded yet.
    decoded_.assign(def_->columns.size(), false);
    return true;
}

const Value& TableCursor::value(std::size_t i)
{
    if (!onRow_)
        throw JetError(ErrorKind::NoSuchColumn, "the cursor is not on a row");
    if (i >= decoded_.size())
        throw JetError(ErrorKind::NoSuchColumn, "column index " + std::to_string(i) + " out of range");
    // Resized once per row; later calls do not reallocate, so earlier returned references stay
    // valid until next().
    if (values_.size() != decoded_.size())
        values_.resize(decoded_.size()); // once per row: references stay valid on the row
    if (!decoded_[i]) {
        values_[i] = decodeColumn(file_, def_->columns[i], slices_[i]);
        decoded_[i] = true;
    }
    return values_[i];
}

const Value& TableCursor::value(std::string_view name)
{
    int i = def_->columnIndex(name);
    if (i < 0)
        throw JetError(ErrorKind::NoSuchColumn, "table has no column named '" + std::string(name) + "'");
    return value(std::size_t(i));
}

const std::vector<Value>& TableCursor::values()
{
    for (std::size_t i = 0; i < decoded_.size(); ++i)
        value(i);
    return values_;
}

std::vector<Value> TableCursor::takeValues()
{
    if (!onRow_)
        throw JetError(ErrorKind::NoSuchColumn, "the cursor is not on a row");
    std::vector<Value> out;
    // Decoding straight into `out` avoids building values_ and then moving it.
    if (values_.empty()) {
        // Nothing asked for yet (a scan without a condition): each value is made in place.
        out.reserve(decoded_.size());
        for (std::size_t i = 0; i < decoded_.size(); ++i)
            out.push_back(decodeColumn(file_, def_->columns[i], slices_[i]));
    } else {
        values();
        out = std::move(values_);
    }
    values_.clear();
    decoded_.assign(decoded_.size(), false);
    // The cursor gives up the row: value() throws until next() is called.
    onRow_ = false;
    return out;
}

} // namespace jet
