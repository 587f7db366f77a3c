/*
 * Helpers shared by the Jet tests. They locate and copy the sample .mdb files and make fresh
 * scratch directories. They also read and write whole files as bytes, and run code or external
 * commands in child processes with their exit status and output captured.
 */
#include "jettest.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace jettest {

fs::path samplesDir() { return fs::path(WLQ_SHARED_DIR) / "jet-samples"; }
fs::path sample(const std::string& name) { return samplesDir() / name; }

std::vector<std::string> sampleNames()
{
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code given, a missing samples directory gives an empty list instead of
    // throwing.
    for (const auto& e : fs::directory_iterator(samplesDir(), ec))
        if (e.path().extension() == ".mdb")
            names.push_back(e.path().filename().string());
    // The list is sorted so tests come out in a stable order.
    std::sort(names.begin(), names.end());
    return names;
}

fs::path scratchDir(const std::string& name)
{
    fs::path d = fs::path(WLQ_BINARY_DIR) / "test-scratch" / "jet" / name;
    // Anything left from an earlier run is removed, so each test starts in an empty directory.
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

fs::path copySample(const std::string& name, const fs::path& dir)
{
    fs::path dst = dir / name;
    fs::copy_file(sample(name), dst, fs::copy_options::overwrite_existing);
    // The copy gets owner read and write permissions, so tests can change it whatever mode the
    // sample has.
    fs::permissions(dst, fs::perms::owner_read | fs::perms::owner_write);
    return dst;
}

std::vector<std::uint8_t> readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& p, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + p.string());
}

// The body runs in a forked child, which exits with 0 on return and 3 on any exception. The caller
// gets that status, or -1 if the fork fails or the child ends by a signal.
int exitStatusInChild(const std::function<void()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    int st = 0;
    // Waiting is retried while waitpid is interrupted by a signal.
    while (::waitpid(pid, &st, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

RunResult run(const std::vector<std::string>& argv)
{
    RunResult r;
    int out[2], err[2];
    if (pipe(out) != 0)
        return r;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    pid_t pid = fork();
    if (pid < 0)
        return r;
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Status 127 reports that the program could not be started.
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    // Both pipes are drained together, so a child filling one while we wait on the other
    // cannot block.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0)
            break;
        for (int i = 0; i < 2; ++i) {
            // A closed pipe has its fd set to -1, and poll ignores negative fds.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, std::size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (const auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<std::string> splitLines(const std::string& s)
{
    std::vector<std::string> lines;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

std::string sampleTestName(const std::string& file)
{
    // The last four characters are dropped as the extension, and anything not alphanumeric becomes
    // '_'. For example, "Nordwind 2.mdb" becomes "Nordwind_2".
    std::string n = file.substr(0, file.size() - 4);
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return n;
}

std::vector<std::string> mdbExportCommand(const std::string& file, const std::string& table)
{
    // Dates and times are exported in one fixed format, so the output can be compared as text.
    return {"mdb-export", "-D", "%Y-%m-%d %H:%M:%S", "-T", "%Y-%m-%d %H:%M:%S", file, table};
}

} // namespace jettest
