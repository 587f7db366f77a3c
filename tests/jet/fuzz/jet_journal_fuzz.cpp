// libFuzzer target: a left-over journal beside a small database, as the opening finds it
// after a crash. The opening rolls back, keeps or drops the journal; afterwards the file
// must still open and read. Any crash, sanitizer report, hang or exception other than
// JetError is a finding.
//
// Input: the first byte chooses how the rest becomes the journal.
//   0: the bytes as they are;
//   1: a current-layout journal built around the bytes, with the checksums right, so that
//      the fuzzer reaches the rollback and the finished-write check: 4 bytes old page
//      count, 8 bytes salt, then segments, each: 1 byte kind (odd: commit segment), 2 bytes
//      length, that many body bytes (the saved pages' count and pages, for a commit
//      segment followed by the written-page list).
#include "jet/create.h"
#include "jet/database.h"
#include "jet/journal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull)
{
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

void put64(std::vector<std::uint8_t>& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::vector<std::uint8_t> built(const std::uint8_t* p, std::size_t n)
{
    std::vector<std::uint8_t> out = {'W', 'L', 'Q', 'J', 'R', 'N', 'L', '3'};
    if (n < 12)
        return out;
    out.insert(out.end(), p, p + 4); // page count before the write
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), p + 4, p + 12); // salt
    const std::uint64_t seed = fnv1a(out.data() + 16, 8);
    std::size_t pos = 12;
    while (pos + 3 <= n) {
        const bool commit = p[pos] & 1;
        std::size_t len = std::size_t(p[pos + 1]) | std::size_t(p[pos + 2]) << 8;
        pos += 3;
        if (len > n - pos)
            len = n - pos;
        const std::size_t start = out.size();
        out.insert(out.end(), p + pos, p + pos + len);
        pos += len;
        put64(out, fnv1a(out.data() + start, out.size() - start, seed));
        const char* end = commit ? "SEGMENTC" : "SEGMENTK";
        out.insert(out.end(), end, end + 8);
    }
    return out;
}

void writeAll(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        abort();
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w <= 0)
            abort();
        done += std::size_t(w);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One small database, made once; every input starts from its pristine bytes.
    static std::string dir;
    static std::vector<std::uint8_t> pristine;
    if (dir.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/wlq-journal-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            abort();
        dir = tmpl;
        std::atexit([] {
            ::unlink((dir + "/made.mdb").c_str());
            ::unlink((dir + "/db.mdb").c_str());
            ::unlink(jet::journalPath(dir + "/db.mdb").c_str());
            ::rmdir(dir.c_str());
        });
        jet::setDurableCommits(false);
        const std::string made = dir + "/made.mdb";
        jet::createDatabase(made);
        int fd = ::open(made.c_str(), O_RDONLY | O_CLOEXEC);
        std::uint8_t buf[65536];
        for (ssize_t r; (r = ::read(fd, buf, sizeof buf)) > 0;)
            pristine.insert(pristine.end(), buf, buf + r);
        ::close(fd);
    }
    if (size == 0)
        return 0;
    const std::string db = dir + "/db.mdb";
    writeAll(db, pristine);
    writeAll(jet::journalPath(db), data[0] == 1 ? built(data + 1, size - 1)
                                                : std::vector<std::uint8_t>(data + 1, data + size));
    try {
        jet::Database d(db);
        for (const auto& t : d.tableNames())
            (void)d.tableDef(t);
    } catch (const jet::JetError&) {
    }
    ::unlink(jet::journalPath(db).c_str());
    return 0;
}
