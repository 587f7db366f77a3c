// Feeds arbitrary bytes to every reader of server and proxy answers: FTP reply lines,
// FEAT, PWD and MDTM replies, MLSD and LIST lines and whole listings, HTTP CONNECT answers, SSH key blobs and
// the checks of remote names (the temporary upload names too), SFTP reply headers and status codes. The readers must never read outside the input, and what
// they give back must lie inside it.
#include "exchange/serverreplies.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace wlq;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= all.size()) {
        const std::size_t end = all.find('\n', start);
        lines.emplace_back(all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    for (const std::string& line : lines) {
        (void)ParseFtpTimeVal(line);
        (void)FtpReplyCode(line);
        (void)IsFinalReplyLine(line);
        if (const auto dir = ParsePwdReply(line))
            check(dir->size() < line.size());
        if (const auto t = ParseMdtmReply(line))
            check(t->month >= 1 && t->month <= 12 && t->day >= 1 && t->day <= 31);
        if (const auto e = ParseMlsdLine(line))
            check(!e->name.empty() && e->name.size() < line.size());
        if (const auto e = ParseListLine(line))
            check(!e->name.empty() && e->name.size() < line.size());
        (void)IsSafeRemoteName(line);
        (void)IsTeilDateiName(line);
    }
    for (const bool mlsd : {true, false}) {
        std::size_t n = 0;
        ForEachListingEntry(all, mlsd, [&](RemoteEntry&& e) {
            check(!e.name.empty() && e.name.size() < all.size());
            return ++n < 64;
        });
    }
    (void)ParseFeatReply(lines);
    if (const auto end = HttpHeaderEnd(all))
        check(*end <= all.size());
    (void)ParseHttpStatusLine(all);
    if (const auto kopf = ParseSftpKopf(data, size)) {
        check(kopf->rest <= 256 * 1024);
        if (size > 9)
            (void)ParseSftpStatus(kopf->typ, data + 9, size - 9);
    }
    if (const auto bits = SshRsaModulusBits(data, size))
        check(*bits > 0 && std::size_t(*bits) <= size * 8);
    return 0;
}
