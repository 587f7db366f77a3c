/*
 * Creates database files and table definitions. createDatabase writes a header page and two zeroed
 * pages to "<path>.new" with owner-only mode. In one transaction it then writes the global usage
 * map on page 1 and the catalogue's definition at kCatalogPage. Unless the options are bare, it
 * adds the system tables and their catalogue rows, then renames the file into place, removing it
 * and its journal on any failure. buildTable validates a NewTable and serializes it over one or
 * more definition pages. newTableLike turns a stored TableDef back into a NewTable, so that
 * compaction can recreate it.
 */
#include "jet/create.h"

#include "jet/indexwrite.h"
#include "jet/journal.h"
#include "jet/pagealloc.h"
#include "jet/text.h"
#include "jet/writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <random>
#include <unistd.h>

namespace jet {

namespace {

constexpr std::uint32_t kMagicTableNumber = 0x0659; // found in every definition written by Access
constexpr std::uint32_t kTablesContainer = 0x0F000001;
constexpr std::uint32_t kDatabasesContainer = 0x0F000002;
constexpr std::uint32_t kRelationshipsContainer = 0x0F000003;
constexpr std::uint32_t kRootContainer = 0x0F000000;
constexpr std::size_t kMapRow = 69; // type, start page, 64 bytes of bitmap

double nowJetDays()
{
    using namespace std::chrono;
    // Milliseconds since the Unix epoch become fractional seconds and then days. For example,
    // 86400 seconds after the epoch gives day 25570.0.
    double secs = double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
    return 25569.0 + secs / 86400.0; // 1970-01-01 is day 25569
}

// The name is stored as a 16-bit byte count followed by UTF-16 code units, low byte first: "ab"
// gives 04 00 61 00 62 00.
void putUcs2Name(std::vector<std::uint8_t>& b, const std::string& name)
{
    std::u16string u = utf8ToUtf16(name);
    std::size_t at = b.size();
    b.resize(at + 2 + 2 * u.size());
    wr16(b.data() + at, std::uint16_t(2 * u.size()));
    for (std::size_t i = 0; i < u.size(); ++i)
        wr16(b.data() + at + 2 + 2 * i, std::uint16_t(u[i]));
}

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) { b.push_back(std::uint8_t(v)); b.push_back(std::uint8_t(v >> 8)); }
void put32(std::vector<std::uint8_t>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
}

// Decides a column's variability only when its NewColumn carries no explicit flags (see the
// variable lambda in buildTable).
bool isVariable(ColumnType t)
{
    return t == ColumnType::Text || t == ColumnType::Binary || t == ColumnType::SystemBinary || t == ColumnType::Memo ||
           t == ColumnType::Ole;
}

// The width written into the column entry. Text counts two bytes per character, so a length of 50
// gives 100 and a length of 0 gives 510. SystemBinary has no default, so its length 0 stays 0.
// Memo, Ole and any other type give 0.
std::uint16_t storedLength(const NewColumn& c)
{
    switch (c.type) {
    case ColumnType::Boolean: return 1;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Decimal: return 17;
    case ColumnType::Text: return std::uint16_t(2 * (c.length ? c.length : 255));
    case ColumnType::Binary: return c.length ? c.length : 255;
    case ColumnType::SystemBinary: return c.length;
    default: return 0;
    }
}

// An inline usage map (type 0, start page, bitmap) listing just `page`: the window starts
// at page 0 when the page falls into it, else at the page itself (rounded down to a byte).
void markInlineMap(std::vector<std::uint8_t>& map, std::uint32_t page)
{
    // span is the number of pages the bitmap covers: 64 bytes cover 512 pages. Page 300 gives
    // start 0 and sets bit 4 of bitmap byte 37. Page 700 gives start 696 and sets bit 4 of bitmap
    // byte 0.
    const std::uint32_t span = std::uint32_t(map.size() - 5) * 8;
    const std::uint32_t start = page < span ? 0 : page - page % 8;
    wr32(map.data() + 1, start);
    const std::uint32_t bit = page - start;
    // bit is below span in the first case and below 8 in the second, so at() stays inside a
    // 69-byte map.
    map.at(5 + bit / 8) |= std::uint8_t(1 << (bit % 8));
}

// One stored index; several logical indexes can resolve to the same plan through realOf.
struct RealIndexPlan {
    std::vector<std::uint16_t> columns;
    std::vector<bool> descending;
    std::uint8_t flags = 0;
};

// Writes a definition with its usage-map page and empty index roots; returns the page.
std::uint32_t buildTable(Transaction& tx, const NewTable& def, bool system, std::uint32_t tdefPage)
{
    // The limits hold before anything is allocated, so a rejected definition leaves the
    // transaction untouched.
    if (def.columns.empty() || def.columns.size() > 255)
        throw JetError(ErrorKind::Unsupported, "a table needs between 1 and 255 columns");
    // Column names must be distinct without regard to case, because index columns are looked up
    // the same way by colNumber.
    for (std::size_t i = 0; i < def.columns.size(); ++i)
        for (std::size_t k = 0; k < i; ++k)
            if (equalsNoCase(def.columns[i].name, def.columns[k].name))
                throw JetError(ErrorKind::Unsupported, "column '" + def.columns[i].name + "' appears twice");
    auto colNumber = [&](const std::string& name) -> std::uint16_t {
        for (std::size_t i = 0; i < def.columns.size(); ++i)
            if (equalsNoCase(def.columns[i].name, name))
                return std::uint16_t(i);
        throw JetError(ErrorKind::NoSuchColumn, "index column '" + name + "' is not a column of " + def.name);
    };
    std::vector<RealIndexPlan> reals;
    std::vector<std::uint32_t> realOf; // per logical index
    for (std::size_t li = 0; li < def.indexes.size(); ++li) {
        const auto& ix = def.indexes[li];
        // A shared index takes the real index of an earlier logical one. Requiring sharesWith < li
        // guarantees that realOf already holds that entry.
        if (ix.sharesWith >= 0) {
            if (std::size_t(ix.sharesWith) >= li)
                throw JetError(ErrorKind::Unsupported, "index '" + ix.name + "' shares an index that follows it");
            realOf.push_back(realOf[std::size_t(ix.sharesWith)]);
            continue;
        }
        if (ix.columns.empty() || ix.columns.size() > 10)
            throw JetError(ErrorKind::Unsupported, "index '" + ix.name + "' needs 1 to 10 columns");
        if (!ix.descending.empty() && ix.descending.size() != ix.columns.size())
            throw JetError(ErrorKind::Unsupported, "index '" + ix.name + "' has an order for a column it does not have");
        RealIndexPlan r;
        for (const auto& c : ix.columns)
            r.columns.push_back(colNumber(c));
        r.descending = ix.descending;
        // Explicit flags replace the whole byte, including the primary-key bits. The unique and
        // ignore-nulls bits are still added afterwards.
        r.flags = 0x80;
        if (ix.flags)
            r.flags = *ix.flags;
        else if (ix.primaryKey)
            r.flags |= kIndexUnique | kIndexRequired;
        if (ix.unique)
            r.flags |= kIndexUnique;
        if (ix.ignoreNulls)
            r.flags |= kIndexIgnoreNulls;
        realOf.push_back(std::uint32_t(reals.size()));
        reals.push_back(r);
    }

    // A tdefPage of 0 asks for a fresh page; createTableDefinition and createDatabase pass a page
    // already reserved. Allocation order is definition, usage map, then one root per real index.
    if (!tdefPage)
        tdefPage = tx.allocate();
    const std::uint32_t mapPage = tx.allocate();
    std::vector<std::uint32_t> roots;
    for (std::size_t i = 0; i < reals.size(); ++i) {
        std::uint32_t r = tx.allocate();
        writeEmptyIndexRoot(tx, r, tdefPage);
        roots.push_back(r);
    }
    // Usage maps: owned pages, free-space pages, then one per index (marking its root).
    DataPageImage maps;
    maps.owner = 0;
    for (std::size_t i = 0; i < 2 + reals.size(); ++i) {
        DataSlot s;
        s.bytes.assign(kMapRow, 0);
        if (i >= 2)
            markInlineMap(s.bytes, roots[i - 2]);
        maps.slots.push_back(std::move(s));
    }
    writeDataPage(tx, mapPage, maps);

    // A fixed 63-byte header. Its length field at offset 8 is filled in only after every part has
    // been appended.
    std::vector<std::uint8_t> d;
    d.resize(63, 0);
    d[0] = kPageTableDef;
    d[1] = 0x01;
    wr32(d.data() + 12, kMagicTableNumber);
    wr32(d.data() + 24, 1);
    d[40] = system || def.system ? 0x53 : 0x4E;
    std::uint16_t varCount = 0;
    // Explicit flags decide variability by their kColFixed bit, whatever the type.
    auto variable = [](const NewColumn& c) { return c.flags ? !(*c.flags & kColFixed) : isVariable(c.type); };
    for (const auto& c : def.columns)
        varCount += variable(c);
    wr16(d.data() + 41, std::uint16_t(def.columns.size()));
    wr16(d.data() + 43, varCount);
    wr16(d.data() + 45, std::uint16_t(def.columns.size()));
    wr32(d.data() + 47, std::uint32_t(def.indexes.size()));
    wr32(d.data() + 51, std::uint32_t(reals.size()));
    wr32(d.data() + 55, RowAddress{mapPage, 0}.packed());
    wr32(d.data() + 59, RowAddress{mapPage, 1}.packed());
    // One 12-byte entry per real index, all zero, so every index starts with no rows.
    for (std::size_t i = 0; i < reals.size(); ++i) {
        put32(d, 0);
        put32(d, 0); // rows
        put32(d, 0);
    }
    // fixedOffset adds up the widths of fixed columns in order, and variable columns number
    // themselves by varIndex. A Boolean gets the current offset but does not advance it. Long,
    // Boolean, Double give the offsets 0, 4, 4.
    std::uint16_t fixedOffset = 0, varIndex = 0;
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        const NewColumn& c = def.columns[i];
        bool var = variable(c);
        d.push_back(std::uint8_t(c.type));
        put32(d, kMagicTableNumber);
        put16(d, std::uint16_t(i));
        put16(d, varIndex);
        put16(d, std::uint16_t(i + 1));
        if (c.type == ColumnType::Decimal) {
            d.push_back(c.precision);
            d.push_back(c.scale);
        } else if (c.type == ColumnType::Text || c.type == ColumnType::Memo) {
            put16(d, c.sortOrder);
        } else {
            put16(d, 0x0409);
        }
        d.push_back(0);
        d.push_back(c.type == ColumnType::Text || c.type == ColumnType::Memo ? c.sortVersion : 0);
        // Without explicit flags, an auto-number Long gets kColAutoLong and is not nullable. An
        // auto-number Guid is nullable. Every other column is nullable.
        std::uint8_t flags = var ? 0x00 : kColFixed;
        if (c.flags)
            flags = *c.flags;
        else if (c.autoNumber && c.type == ColumnType::Long)
            flags |= kColAutoLong;
        else if (c.autoNumber && c.type == ColumnType::Guid)
            flags |= kColAutoGuid | kColNullable;
        else
            flags |= kColNullable;
        d.push_back(flags);
        // When no extended flags are given, Text and Memo columns are marked for compressed text.
        if (c.extFlags)
            d.push_back(*c.extFlags);
        else
            d.push_back(c.type == ColumnType::Text || c.type == ColumnType::Memo ? kColExtCompressedText : 0);
        put32(d, 0);
        put16(d, var ? 0 : fixedOffset);
        put16(d, storedLength(c));
        if (var)
            ++varIndex;
        else if (c.type != ColumnType::Boolean)
            fixedOffset = std::uint16_t(fixedOffset + storedLength(c));
    }
    for (const auto& c : def.columns)
        putUcs2Name(d, c.name);
    // Each real index has ten column slots. Used slots get the column number and an order byte of
    // 1 (ascending) or 2 (descending); unused slots get 0xFFFF and 0.
    for (std::size_t i = 0; i < reals.size(); ++i) {
        put32(d, 0x0783);
        for (std::size_t k = 0; k < 10; ++k) {
            if (k < reals[i].columns.size()) {
                put16(d, reals[i].columns[k]);
                const bool desc = k < reals[i].descending.size() && reals[i].descending[k];
                d.push_back(desc ? 0x02 : 0x01);
            } else {
                put16(d, 0xFFFF);
                d.push_back(0x00);
            }
        }
        // This usage-map slot is the one whose bitmap marks this index's root above.
        put32(d, RowAddress{mapPage, std::uint8_t(2 + i)}.packed());
        put32(d, roots[i]);
        put32(d, 0);
        d.push_back(reals[i].flags);
        d.insert(d.end(), 5, 0);
    }
    // Each logical index is numbered by its position unless a number is given. Only a foreign
    // index (type 0x02) carries the related table's type, index and page; the others get fixed
    // placeholder values.
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        const NewIndex& ix = def.indexes[i];
        const bool foreign = ix.type == 0x02;
        put32(d, kMagicTableNumber);
        put32(d, ix.number ? *ix.number : std::uint32_t(i));
        put32(d, realOf[i]);
        d.push_back(foreign ? ix.relatedTableType : 0);
        put32(d, foreign ? ix.relatedIndex : 0xFFFFFFFF);
        put32(d, foreign ? ix.relatedTablePage : 0);
        d.push_back(foreign ? std::uint8_t(ix.cascadeUpdates) : 0x04);
        d.push_back(foreign ? std::uint8_t(ix.cascadeDeletes) : 0x04);
        // The kind byte is 1 for a primary key, 2 for a foreign index, 0 otherwise.
        d.push_back(ix.primaryKey ? 0x01 : foreign ? 0x02 : 0x00);
        put32(d, 0);
    }
    for (const auto& ix : def.indexes)
        putUcs2Name(d, ix.name);
    put16(d, 0xFFFF);
    d.insert(d.end(), 8, 0);
    // Written last, because d keeps growing until here; the value excludes the first 8 bytes.
    wr32(d.data() + 8, std::uint32_t(d.size() - 8));
    // A definition larger than a page continues on further pages, each with an 8-byte
    // header (type, 1, free space, next page) followed by the next part.
    std::uint32_t page = tdefPage;
    std::size_t pos = 0;
    // The first page takes d from its start (d already holds the header); each later page gets an
    // 8-byte header. A next page is allocated only while data remains, so the last page points to
    // 0. If d has kPageSize + 100 bytes, the second page holds 100 bytes and reports kPageSize −
    // 108 free.
    for (;;) {
        const std::size_t head = pos == 0 ? 0 : 8;
        const std::size_t take = std::min(d.size() - pos, kPageSize - head);
        std::uint32_t next = pos + take < d.size() ? tx.allocate() : 0;
        Page& p = tx.modify(page);
        std::fill(p.begin(), p.end(), 0);
        std::copy(d.begin() + std::ptrdiff_t(pos), d.begin() + std::ptrdiff_t(pos + take), p.begin() + std::ptrdiff_t(head));
        p[0] = kPageTableDef;
        p[1] = 0x01;
        wr16(p.data() + 2, std::uint16_t(kPageSize - head - take));
        wr32(p.data() + 4, next);
        pos += take;
        if (!next)
            break;
        page = next;
    }
    return tdefPage;
}

// The ids pass through uint32 to int32 so that values above INT32_MAX, such as 0x80000002, keep
// their bit pattern in a Long column.
ColumnValues catalogRow(std::int64_t id, std::int64_t parent, const std::string& name, int type, std::uint32_t flags, double when)
{
    return {{"Id", Value::integer(std::int32_t(std::uint32_t(id)))},
            {"ParentId", Value::integer(std::int32_t(std::uint32_t(parent)))},
            {"Name", Value::text(name)},
            {"Type", Value::integer(type)},
            {"DateCreate", Value::dateTime(when)},
            {"DateUpdate", Value::dateTime(when)},
            {"Owner", Value::bytes(std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12))},
            {"Flags", Value::integer(std::int32_t(flags))}};
}

// The default catalogue: 17 columns and two indexes, Id and ParentIdName.
NewTable catalogTable()
{
    using T = ColumnType;
    return {"MSysObjects",
            {{"Id", T::Long}, {"ParentId", T::Long}, {"Name", T::Text, 255}, {"Type", T::Integer},
             {"DateCreate", T::DateTime}, {"DateUpdate", T::DateTime}, {"Owner", T::Binary, 255}, {"Flags", T::Long},
             {"Database", T::Memo}, {"Connect", T::Memo}, {"ForeignName", T::Text, 255}, {"RmtInfoShort", T::Binary, 255},
             {"RmtInfoLong", T::Ole}, {"Lv", T::Ole}, {"LvProp", T::Ole}, {"LvModule", T::Ole}, {"LvExtra", T::Ole}},
            {{"Id", {"Id"}, true, true, false}, {"ParentIdName", {"ParentId", "Name"}, false, true, false}}};
}

std::vector<NewTable> systemTables()
{
    using T = ColumnType;
    return {
        {"MSysACEs", {{"ObjectId", T::Long}, {"SID", T::Binary, 255}, {"ACM", T::Long}, {"FInheritable", T::Boolean}}, {}},
        {"MSysQueries",
         {{"Attribute", T::Byte}, {"Expression", T::Memo}, {"Flag", T::Integer}, {"LvExtra", T::Ole}, {"Name1", T::Text, 255},
          {"Name2", T::Text, 255}, {"ObjectId", T::Long}, {"Order", T::Binary, 255}},
         {}},
        {"MSysRelationships",
         {{"ccolumn", T::Long}, {"grbit", T::Long}, {"icolumn", T::Long}, {"szColumn", T::Text, 64}, {"szObject", T::Text, 64},
          {"szReferencedColumn", T::Text, 64}, {"szReferencedObject", T::Text, 64}, {"szRelationship", T::Text, 64}},
         {}},
        {"MSysAccessObjects", {{"Data", T::Binary, 255}, {"ID", T::Long}}, {}},
    };
}

// errno is read when the error is built, so this must be called right after the failing call.
// createDatabase sets errno itself before its first call.
[[noreturn]] void ioFail(const std::string& what, const std::string& path)
{
    throw JetError(ErrorKind::Io, what + " '" + path + "': " + std::strerror(errno));
}

} // namespace

void createTable(Database& db, const NewTable& def)
{
    if (def.name.empty() || def.name.size() > 64)
        throw JetError(ErrorKind::Unsupported, "a table name has 1 to 64 characters");
    if (db.hasTable(def.name))
        throw JetError(ErrorKind::Unsupported, "a table named '" + def.name + "' exists already");
    // The definition is committed before its catalogue row is inserted through Writer. invalidate
    // makes the Database reread what it has cached.
    std::uint32_t page = 0;
    {
        Transaction tx(db.file());
        page = buildTable(tx, def, false, 0);
        tx.commit();
    }
    Writer(db).insertMany(kCatalogPage, {catalogRow(page, kTablesContainer, def.name, kObjectTypeTable, 0, nowJetDays())});
    db.invalidate();
}

// Adds no catalogue row: compaction copies the catalogue's rows itself and only needs the
// definition on its reserved page.
void createTableDefinition(Database& db, const NewTable& def, std::uint32_t tdefPage)
{
    Transaction tx(db.file());
    buildTable(tx, def, false, tdefPage);
    tx.commit();
    db.invalidate();
}

void createDatabase(const std::string& path, const CreateOptions& options)
{
    if (::access(path.c_str(), F_OK) == 0) {
        errno = EEXIST;
        ioFail("will not overwrite", path);
    }
    // The file is built under ".new" and renamed at the end. A stale ".new" is removed first,
    // because the open below uses O_EXCL.
    const std::string tmp = path + ".new";
    ::unlink(tmp.c_str());
    const double created = options.creationDate ? options.creationDate : nowJetDays();
    std::uint32_t key = 0;
    // A database key of 0 leaves pages unencoded. When encoding is asked for, the given key is
    // used, or random values are drawn until one is nonzero.
    if (options.encodePages) {
        key = options.databaseKey;
        std::random_device rd;
        while (key == 0)
            key = rd();
    }
    // Header page: the constants Access writes, then the masked fields.
    std::vector<std::uint8_t> h(kPageSize, 0);
    const std::uint8_t id[] = {0x00, 0x01, 0x00, 0x00, 'S', 't', 'a', 'n', 'd', 'a', 'r', 'd', ' ', 'J', 'e', 't', ' ', 'D', 'B', 0x00};
    std::memcpy(h.data(), id, sizeof id);
    wr32(h.data() + 0x14, 1);
    const std::uint8_t masked[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                   0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    std::memcpy(h.data() + 0x18, masked, sizeof masked);
    wr16(h.data() + kOffCodePage, options.codePage);
    wr32(h.data() + kOffDatabaseKey, key);
    // The creation date is stored as the raw bytes of the host's double.
    std::memcpy(h.data() + kOffCreationDate, &created, 8);
    wr16(h.data() + kOffSortOrder, options.sortOrder);
    wr16(h.data() + kOffSortOrder + 2, options.sortVersion);
    storePassword(h.data(), utf8ToUtf16(options.password));
    wr32(h.data() + 0x98, 0x0654);
    std::memcpy(h.data() + 0x9C, "4.0", 4);
    // Masking runs after every masked field has been written, so later writes to that region would
    // go in unmasked.
    maskHeaderRegion(h.data());
    {
        // Owner only, whatever the process's mask: a database holds pupils' data, and the
        // file keeps this mode when it is renamed into place.
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            ioFail("cannot create", tmp);
        // O_CREAT's mode is filtered by the process's umask; fchmod sets 0600 exactly.
        if (::fchmod(fd, 0600) != 0) {
            ::close(fd);
            ioFail("cannot protect", tmp);
        }
        // The header page plus two zeroed pages, which the transaction below overwrites.
        std::vector<std::uint8_t> all(3 * kPageSize, 0);
        std::copy(h.begin(), h.end(), all.begin());
        bool ok = ::write(fd, all.data(), all.size()) == ssize_t(all.size());
        ::close(fd);
        if (!ok)
            ioFail("cannot write", tmp);
    }
    try {
        {
            // The scope closes the PageFile and commits before the file is reopened as a Database.
            PageFile file(tmp, PageFile::Access::ReadWrite);
            Transaction tx(file);
            // Page 1: the global page-usage map (no free pages).
            DataPageImage global;
            global.owner = 1;
            global.slots.push_back({0, std::vector<std::uint8_t>(101, 0)});
            global.slots.push_back({0, std::vector<std::uint8_t>(kMapRow, 0)});
            writeDataPage(tx, 1, global);
            // Compaction passes the source's catalogue definition so that the copy keeps its
            // columns; otherwise catalogTable() is used.
            buildTable(tx, options.catalog ? *options.catalog : catalogTable(), true, kCatalogPage);
            tx.commit();
        }
        // A bare file has no catalogue rows and no system tables; compaction copies all of them
        // from its source.
        if (!options.bare) {
            Database db(tmp, options.password);
            std::vector<ColumnValues> rows = {
                catalogRow(kTablesContainer, kRootContainer, "Tables", 3, 0x80000000u, created),
                catalogRow(kDatabasesContainer, kRootContainer, "Databases", 3, 0x80000000u, created),
                catalogRow(kRelationshipsContainer, kRootContainer, "Relationships", 3, 0x80000000u, created),
                catalogRow(0x10000000, kDatabasesContainer, "MSysDb", 2, 0x80000000u, created),
                catalogRow(kCatalogPage, kTablesContainer, "MSysObjects", kObjectTypeTable, 0x80000000u, created),
            };
            const char* containers[] = {"Forms", "Reports", "Scripts", "Modules", "SysRel", "DataAccessPages"};
            // The six containers get the ids 0x80000002 to 0x80000007, all under the root
            // container.
            for (int i = 0; i < 6; ++i)
                rows.push_back(catalogRow(std::int64_t(0x80000002u + std::uint32_t(i)), kRootContainer, containers[i], 3, 0, created));
            // Each system table's definition is committed on its own before its page is known for
            // the catalogue row.
            for (const auto& def : systemTables()) {
                std::uint32_t page = 0;
                {
                    Transaction tx(db.file());
                    page = buildTable(tx, def, true, 0);
                    tx.commit();
                }
                rows.push_back(catalogRow(page, kTablesContainer, def.name, kObjectTypeTable,
                                          def.name == "MSysAccessObjects" ? 0x00000002u : 0x80000000u, created));
            }
            // All catalogue rows go in through one insertMany after every definition exists.
            Writer(db).insertMany(kCatalogPage, rows);
        }
        int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            // The sync is skipped when durable commits are off. Compaction turns them off and
            // syncs its finished copy itself.
            if (durableCommits())
                ::fsync(fd);
            ::close(fd);
        }
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            ioFail("cannot move the new database to", path);
    } catch (...) {
        ::unlink(tmp.c_str());
        ::unlink(journalPath(tmp).c_str());
        // Both the temporary file and its journal are removed before the error is passed on, so a
        // failed creation leaves neither behind.
        throw;
    }
}

NewTable newTableLike(const TableDef& def, std::string name)
{
    NewTable out;
    out.name = std::move(name);
    // Reads back the same byte that buildTable writes for a system table.
    out.system = def.tableType == 0x53;
    for (const auto& c : def.columns) {
        NewColumn s;
        s.name = c.name;
        s.type = ColumnType(c.type);
        // The stored Text length is in bytes, so it is halved back to characters, the inverse of
        // storedLength (510 becomes 255).
        if (c.type == std::uint8_t(ColumnType::Text))
            s.length = std::uint16_t(c.length / 2);
        else if (c.type == std::uint8_t(ColumnType::Binary) || c.type == std::uint8_t(ColumnType::SystemBinary))
            s.length = c.length;
        s.autoNumber = c.isAutoNumber();
        s.precision = c.precision;
        s.scale = c.scale;
        s.flags = c.flags;
        s.extFlags = c.extFlags;
        if (c.type == std::uint8_t(ColumnType::Text) || c.type == std::uint8_t(ColumnType::Memo)) {
            s.sortOrder = c.sortOrder;
            s.sortVersion = c.sortVersion;
        }
        out.columns.push_back(s);
    }
    for (std::size_t i = 0; i < def.indexes.size(); ++i) {
        const LogicalIndex& li = def.indexes[i];
        const RealIndex& ri = def.realIndexes.at(li.realIndex);
        NewIndex ix;
        ix.name = li.name;
        // The first earlier logical index with the same real index becomes sharesWith, so
        // buildTable again maps both to one real index.
        for (std::size_t k = 0; k < i; ++k)
            if (def.indexes[k].realIndex == li.realIndex) {
                ix.sharesWith = int(k);
                break;
            }
        for (const auto& ic : ri.columns) {
            const ColumnDef* col = nullptr;
            // Columns are matched by number rather than by position; if two columns had the same
            // number, the last one would win.
            for (const auto& c : def.columns)
                if (c.number == ic.columnNumber)
                    col = &c;
            if (!col)
                throw JetError(ErrorKind::Unsupported, "index '" + li.name + "' uses a column the table does not have");
            ix.columns.push_back(col->name);
            ix.descending.push_back(!ic.ascending);
        }
        ix.primaryKey = li.isPrimaryKey();
        ix.unique = (ri.flags & kIndexUnique) != 0;
        ix.ignoreNulls = (ri.flags & kIndexIgnoreNulls) != 0;
        ix.type = li.type;
        ix.number = li.number;
        // The raw flags are carried over, so buildTable writes them as they are; the unique and
        // ignore-nulls bits it adds are already set in them.
        ix.flags = ri.flags;
        ix.relatedTableType = li.relatedTableType;
        ix.relatedIndex = li.relatedIndex;
        ix.relatedTablePage = li.relatedTablePage;
        ix.cascadeUpdates = li.cascadeUpdates;
        ix.cascadeDeletes = li.cascadeDeletes;
        out.indexes.push_back(ix);
    }
    return out;
}

} // namespace jet
