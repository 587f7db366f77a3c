#include "jet/compact.h"

#include "jet/create.h"
#include "jet/journal.h"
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

// Every row of a source table as named values, with the table references mapped.
std::vector<ColumnValues> copyRows(Database& src, const std::shared_ptr<const TableDef>& def, const std::string& name,
                                   const PageMap& pages)
{
    const bool catalog = def->page == kCatalogPage;
    const bool aces = equalsNoCase(name, "MSysACEs");
    const int idCol = catalog ? def->columnIndex("Id") : aces ? def->columnIndex("ObjectId") : -1;
    const int typeCol = catalog ? def->columnIndex("Type") : -1;
    std::vector<ColumnValues> rows;
    TableCursor cur(src.file(), def);
    while (cur.next()) {
        const auto& vals = cur.values();
        ColumnValues row;
        row.reserve(vals.size());
        const bool table = !catalog || (typeCol >= 0 && !vals[std::size_t(typeCol)].isNull() &&
                                        vals[std::size_t(typeCol)].toInteger() == kObjectTypeTable);
        for (std::size_t i = 0; i < vals.size(); ++i) {
            if (vals[i].isNull())
                continue;
            if (int(i) == idCol && table)
                row.emplace_back(def->columns[i].name, Value::integer(mapId(pages, std::int32_t(vals[i].toInteger()))));
            else
                row.emplace_back(def->columns[i].name, vals[i]);
        }
        rows.push_back(std::move(row));
    }
    return rows;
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
    Writer w(dst);
    auto copyTable = [&](std::uint32_t srcPage, const std::string& name) {
        auto def = std::make_shared<const TableDef>(readTableDef(src.file(), srcPage));
        auto rows = copyRows(src, def, name, pages);
        if (!rows.empty())
            w.insertMany(pages.at(srcPage), rows);
    };
    for (const auto& t : tables)
        copyTable(t.tdefPage(), t.name);
    copyTable(kCatalogPage, "MSysObjects");
    dst.invalidate();
}

} // namespace

void compactDatabase(const std::string& source, const std::string& password, const std::string& target,
                     const CompactOptions& options)
{
    OpenOptions ro;
    ro.access = PageFile::Access::ReadOnly;
    Database src(source, password, ro);
    if (::access(target.c_str(), F_OK) == 0)
        throw JetError(ErrorKind::Io, "will not overwrite '" + target + "'");
    const std::string tmp = target + ".compact";
    ::unlink(tmp.c_str());
    ::unlink(journalPath(tmp).c_str());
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
        ::unlink(tmp.c_str());
        ::unlink(journalPath(tmp).c_str());
        throw;
    }
}

} // namespace jet
