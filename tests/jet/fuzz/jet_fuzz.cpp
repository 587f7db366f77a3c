// libFuzzer target: opens arbitrary bytes as a Jet database and reads everything a
// reader can reach (catalogue, every table definition, every row and long value, the
// CSV export, a query, the relationships the writer keeps, and every index: its tree
// walked and checked, its keys computed from the rows). Input starting with "SQL:" goes to the query parser instead.
// Any crash, sanitizer report, hang or exception other than JetError is a finding.
#include "jet/csvexport.h"
#include "jet/database.h"
#include "jet/indexwrite.h"
#include "jet/query.h"

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && std::memcmp(data, "SQL:", 4) == 0) {
        try {
            jet::checkQuerySyntax(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
        } catch (const jet::JetError&) {
        }
        return 0;
    }
    static int fd = memfd_create("jet-fuzz", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        abort();
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = pwrite(fd, data + done, size - done, off_t(done));
        if (n <= 0)
            abort();
        done += std::size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    try {
        jet::OpenOptions opts;
        opts.checkPassword = false; // reach past the header even when the bytes hold a password
        jet::Database db(path, "", opts);
        try {
            (void)db.relationships();
        } catch (const jet::JetError&) {
        }
        for (const auto& t : db.tableNames()) {
            try {
                std::ostringstream sink;
                jet::exportCsv(db, t, sink);
                auto def = db.tableDef(t);
                if (!def->columns.empty()) {
                    const std::string col = "[" + def->columns.front().name + "]";
                    db.query("SELECT * FROM [" + t + "] WHERE " + col + " IS NOT NULL OR " + col + " LIKE '*a?' ORDER BY " + col + " DESC");
                }
            } catch (const jet::JetError&) {
            }
            try {
                auto def = db.tableDef(t);
                for (const auto& ri : def->realIndexes) {
                    jet::checkIndexTree(db.file(), ri);
                    try {
                        jet::readIndexEntries(db.file(), ri);
                    } catch (const jet::JetError&) {
                    }
                    jet::expectedIndexEntries(db.file(), *def, ri);
                }
            } catch (const jet::JetError&) {
            }
        }
    } catch (const jet::JetError&) {
    }
    return 0;
}
