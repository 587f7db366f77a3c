#include "jet/compact.h"

#include "jet/bulkload.h"
#include "jet/compactfiles.h"
#include "jet/create.h"
#include "jet/journal.h"
#include "jet/rowreader.h"
#include "jet/text.h"
#include "jet/writer.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

namespace {

struct DurableOff {
    bool was = durableCommits();
    DurableOff() { setDurableCommits(false); }
    ~DurableOff() { setDurableCommits(was); }
};

// A table's identity is the page of its definition, so the catalogue's Id of a table and
// every reference to it (security rows, relationship indexes) change with the copy.
using PageMap = std::map<std::uint32_t, std::uint32_t>;

std::int32_t mapId(const PageMap& pages, std::int32_t id)
{
    if (id <= 0)
        return id;
    auto it = pages.find(std::uint32_t(id));
    return it == pages.end() ? id : std::int32_t(it->second);
}

// A whole number stored in a fixed column (the catalogue's Id and Type, MSysACEs.ObjectId).
std::optional<std::int64_t> storedInteger(const ColumnDef& c, const ColumnData& d)
{
    if (d.null)
        return std::nullopt;
    Bytes b(reinterpret_cast<const std::uint8_t*>(d.bytes.data()), d.bytes.size());
    switch (ColumnType(c.type)) {
    case ColumnType::Byte: return rd8(b, 0);
    case ColumnType::Integer: return std::int16_t(rd16(b, 0));
    case ColumnType::Long: return std::int32_t(rd32(b, 0));
    default:
        throw JetError(ErrorKind::Unsupported, "the column '" + c.name + "' of a system table has an unexpected type");
    }
}

// Streams every row of a source table into its copy: the stored bytes of each column are
// taken as they are (same definition, so the same encoding), long values by content; the
// table references of the catalogue and the security rows are mapped to the new pages.
void copyRows(Database& src, const TableDef& def, const std::string& name, const PageMap& pages, TableLoader& out)
{
    const TableDef& to = out.def();
    std::vector<int> target(def.columns.size(), -1);
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        target[i] = to.columnIndex(def.columns[i].name);
        if (target[i] < 0 || to.columns[std::size_t(target[i])].type != def.columns[i].type)
            throw JetError(ErrorKind::Corrupt, "internal error: the copy of table '" + name + "' lacks column '"
                                                   + def.columns[i].name + "'");
    }
    const bool catalog = def.page == kCatalogPage;
    const bool aces = equalsNoCase(name, "MSysACEs");
    const int idCol = catalog ? def.columnIndex("Id") : aces ? def.columnIndex("ObjectId") : -1;
    const int typeCol = catalog ? def.columnIndex("Type") : -1;
    std::vector<ColumnData> row(to.columns.size());
    RowScanner scan(src.file(), def);
    while (scan.next()) {
        std::vector<ColumnData> cols = rowColumns(def, scan.row());
        for (auto& c : row)
            c = ColumnData{};
        for (std::size_t i = 0; i < cols.size(); ++i) {
            ColumnData& d = row[std::size_t(target[i])];
            d = std::move(cols[i]);
            const ColumnDef& c = def.columns[i];
            if (!d.null && (c.type == std::uint8_t(ColumnType::Memo) || c.type == std::uint8_t(ColumnType::Ole)))
                d.bytes = readLongValue(src.file(), Bytes(reinterpret_cast<const std::uint8_t*>(d.bytes.data()), d.bytes.size()));
        }
        if (idCol >= 0) {
            const ColumnDef& ic = def.columns[std::size_t(idCol)];
            ColumnData& id = row[std::size_t(target[std::size_t(idCol)])];
            const bool table = !catalog || (typeCol >= 0 &&
                                            storedInteger(def.columns[std::size_t(typeCol)], row[std::size_t(target[std::size_t(typeCol)])])
                                                == std::int64_t(kObjectTypeTable));
            if (auto v = storedInteger(ic, id); v && table && ic.type == std::uint8_t(ColumnType::Long))
                wr32(reinterpret_cast<std::uint8_t*>(id.bytes.data()), std::uint32_t(mapId(pages, std::int32_t(*v))));
        }
        out.add(row);
    }
}

void copyEverything(Database& src, Database& dst)
{
    // Definition pages first, so that relationship indexes can name their related table.
    std::vector<CatalogEntry> tables;
    PageMap pages{{kCatalogPage, kCatalogPage}};
    for (const auto& e : src.catalog())
        if (e.type == kObjectTypeTable && e.tdefPage() != kCatalogPage)
            tables.push_back(e);
    {
        Transaction tx(dst.file());
        for (const auto& t : tables)
            if (!pages.emplace(t.tdefPage(), tx.allocate()).second)
                throw JetError(ErrorKind::Corrupt, "two catalogue entries name the table definition on page " +
                                                        std::to_string(t.tdefPage()));
        tx.commit();
    }
    for (const auto& t : tables) {
        NewTable nt = newTableLike(readTableDef(src.file(), t.tdefPage()), t.name);
        for (auto& ix : nt.indexes) {
            if (ix.type != 0x02)
                continue;
            auto it = pages.find(ix.relatedTablePage);
            if (it == pages.end())
                throw JetError(ErrorKind::Unsupported, "the relationship index '" + ix.name + "' of table '" + t.name +
                                                           "' refers to a table the file does not have");
            ix.relatedTablePage = it->second;
        }
        createTableDefinition(dst, nt, pages.at(t.tdefPage()));
    }
    auto copyTable = [&](std::uint32_t srcPage, const std::string& name) {
        TableDef def = readTableDef(src.file(), srcPage);
        try {
            TableLoader loader(dst, pages.at(srcPage), name);
            copyRows(src, def, name, pages, loader);
            loader.finish();
        } catch (const JetError& e) {
            throw JetError(e.kind(), "table '" + name + "': " + e.what());
        }
    };
    for (const auto& t : tables)
        copyTable(t.tdefPage(), t.name);
    copyTable(kCatalogPage, "MSysObjects");
    dst.invalidate();
}

constexpr std::size_t kCompactCachePages = 2048; // 8 MiB per file

} // namespace

void compactDatabase(const std::string& source, const std::string& password, const std::string& target,
                     const CompactOptions& options)
{
    OpenOptions ro;
    ro.access = PageFile::Access::ReadOnly;
    Database src(source, password, ro);
    // Each page is read about once, and each page of the copy written once: small caches
    // keep the compaction's memory apart from the size of the file.
    src.file().setCacheLimit(kCompactCachePages);
    if (::access(target.c_str(), F_OK) == 0)
        throw JetError(ErrorKind::Io, "will not overwrite '" + target + "'");
    const std::string tmp = temporaryCopy(target);
    removeCopy(tmp);
    writeSourceNote(source, tmp);
    struct NoteGone {
        std::string note;
        ~NoteGone() { ::unlink(note.c_str()); }
    } noteGone{sourceNote(source)};
    CreateOptions co;
    co.password = options.newPassword ? *options.newPassword : password;
    if (src.header().password.empty() && !options.newPassword)
        co.password.clear();
    co.encodePages = src.header().databaseKey != 0;
    co.creationDate = src.header().creationDate;
    co.codePage = src.header().codePage;
    co.sortOrder = src.header().sortOrder;
    co.sortVersion = src.header().sortVersion;
    co.bare = true; // every table and catalogue row comes from the source
    co.catalog = newTableLike(readTableDef(src.file(), kCatalogPage), "MSysObjects");
    try {
        {
            // The copy is synced once as a whole before it is renamed into place.
            DurableOff fast;
            createDatabase(tmp, co);
            Database dst(tmp, co.password);
            dst.file().setCacheLimit(kCompactCachePages);
            copyEverything(src, dst);
        }
        int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            int e = errno;
            if (fd >= 0)
                ::close(fd);
            throw JetError(ErrorKind::Io, "cannot sync '" + tmp + "': " + std::strerror(e));
        }
        ::close(fd);
        if (::rename(tmp.c_str(), target.c_str()) != 0)
            throw JetError(ErrorKind::Io, "cannot move the compacted copy to '" + target + "': " + std::strerror(errno));
    } catch (...) {
        ::unlink((tmp + ".new").c_str());
        ::unlink(journalPath(tmp + ".new").c_str());
        ::unlink(tmp.c_str());
        ::unlink(journalPath(tmp).c_str());
        throw;
    }
}

} // namespace jet
