#include "jet/compact.h"

#include "jet/create.h"
#include "jet/journal.h"
#include "jet/writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace jet {

namespace {

struct DurableOff {
    bool was = durableCommits();
    DurableOff() { setDurableCommits(false); }
    ~DurableOff() { setDurableCommits(was); }
};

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
    try {
        {
            // The copy is synced once as a whole before it is renamed into place.
            DurableOff fast;
            createDatabase(tmp, co);
            Database dst(tmp, co.password);
            Writer w(dst);
            for (const auto& name : src.tableNames()) {
                auto def = src.tableDef(name);
                createTable(dst, newTableLike(*def, name));
                std::vector<ColumnValues> rows;
                auto cur = src.openTable(name);
                while (cur.next()) {
                    ColumnValues row;
                    const auto& vals = cur.values();
                    for (std::size_t i = 0; i < vals.size(); ++i)
                        if (!vals[i].isNull())
                            row.emplace_back(def->columns[i].name, vals[i]);
                    rows.push_back(std::move(row));
                }
                if (!rows.empty())
                    w.insertMany(name, rows);
            }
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
