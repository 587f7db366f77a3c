#pragma once
// Readers of what a grade server or a proxy sends back, in plain C++ (no Qt) so that the
// fuzz target can build them alone: FTP reply lines, FEAT, PWD and MDTM replies, MLSD and
// LIST listing lines, the status line of an HTTP CONNECT answer and the RSA public key of
// an SSH host. Every reader takes untrusted bytes, never reads outside them and answers
// "nothing" (std::nullopt, false, an empty set) for anything it does not understand.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wlq {

// A moment as FTP servers send it (MDTM, MLSD "modify"): always UTC.
struct RemoteTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const RemoteTime&) const = default;
};

// One entry of a remote folder listing. Names are the bytes the server sent.
struct RemoteEntry {
    std::string name;
    bool isDir = false;
    std::optional<std::uint64_t> size;
    std::optional<RemoteTime> modified; // UTC; from MLSD exact to the second
    bool operator==(const RemoteEntry&) const = default;
};

// "YYYYMMDDHHMMSS" with an optional fraction ".sss" (ignored); the fields must form a real
// date and time.
std::optional<RemoteTime> ParseFtpTimeVal(std::string_view text);

// The three-digit code at the start of a reply line ("230 ..." or "211-..."), else nothing.
std::optional<int> FtpReplyCode(std::string_view line);
// True for the last line of a reply: code followed by a blank (or the bare code).
bool IsFinalReplyLine(std::string_view line);

// The folder of a "257" reply: the text between the first quote and the closing quote,
// with doubled quotes ("") read as one. Nothing when the line is no 257 reply or the
// quote is not closed.
std::optional<std::string> ParsePwdReply(std::string_view line);

// "213 YYYYMMDDHHMMSS" (MDTM).
std::optional<RemoteTime> ParseMdtmReply(std::string_view line);

// The features of a FEAT reply, its lines as received: the first word of every feature
// line (the ones between "211-" and "211 "), in upper case ("MLST", "MFMT", "UTF8", ...).
std::set<std::string> ParseFeatReply(const std::vector<std::string>& lines);

// What one listing may hold: lines (entries) and bytes. A school's folder holds thousands
// of files at most; a listing beyond these is refused whole.
inline constexpr std::size_t kMaxListenEintraege = 1000000;
inline constexpr std::size_t kMaxListenBytes = std::size_t(256) << 20;
// The longest name a local file may have (NAME_MAX, bytes).
inline constexpr std::size_t kMaxNamensLaenge = 255;

// An MLSD line: "fact=value;fact=value; name" (RFC 3659). type=file or dir (cdir and pdir,
// the folder itself and its parent, give nothing); size and modify where present.
std::optional<RemoteEntry> ParseMlsdLine(std::string_view line);

// A LIST line in Unix ("-rw-r--r-- 1 u g 1234 Dec 12 22:18 name") or DOS/IIS form
// ("12-12-26  10:18PM  <DIR>  name"). Its time is only to the minute (or only a day) and is
// not used; `size` and `isDir` are. The Unix form's name begins after the one blank that
// follows the time or year, so a name may begin with a blank; the DOS form's name is
// taken after the column gap. Symbolic links give the name before " -> ". Total
// lines and anything unknown give nothing.
std::optional<RemoteEntry> ParseListLine(std::string_view line);

// The entries of a whole MLSD or LIST listing (lines ended by LF, with or without CR), in
// order; lines that give no entry are skipped. `eintrag` takes each and answers whether to
// go on; false when it stopped the reading.
bool ForEachListingEntry(std::string_view data, bool mlsd, const std::function<bool(RemoteEntry&&)>& eintrag);

// The temporary name an upload of this program uses on the server beside its target:
// ".wlq-" followed by eight lower-case hexadecimal digits and ".part".
bool IsTeilDateiName(std::string_view name);

// Position just after the blank line that ends an HTTP header block ("\r\n\r\n" or
// "\n\n"), or nothing while the block is incomplete.
std::optional<std::size_t> HttpHeaderEnd(std::string_view data);
// Status code of "HTTP/1.x NNN reason".
std::optional<int> ParseHttpStatusLine(std::string_view data);

// Size in bits of the modulus of an SSH "ssh-rsa" public key blob (string "ssh-rsa",
// mpint e, mpint n; RFC 4253 6.6), leading zero bytes not counted. Nothing for any other
// key type or a malformed blob.
std::optional<int> SshRsaModulusBits(const std::uint8_t* blob, std::size_t size);

// The 9 bytes that begin an SFTP reply (draft-ietf-secsh-filexfer-02, 3): uint32 length,
// byte type, uint32 request id. `rest` is what follows the id. Nothing when the length is
// below 5 or above 256 KiB (OpenSSH's limit of a packet).
struct SftpKopf {
    std::uint8_t typ = 0;
    std::uint32_t id = 0;
    std::uint32_t rest = 0;
};
std::optional<SftpKopf> ParseSftpKopf(const std::uint8_t* kopf, std::size_t size);
// The status code of what follows the id of an SSH_FXP_STATUS reply (type 101); nothing
// for another type or fewer than 4 bytes.
std::optional<std::uint32_t> ParseSftpStatus(std::uint8_t typ, const std::uint8_t* rest, std::size_t size);

// A name from a server that may become a local file name or the argument of a command:
// not empty, not "." or "..", and without "/", "\", ".." or control characters (below
// 0x20, 0x7F). The bytes are UTF-8 or Windows-1252; C1 controls (U+0080..U+009F) in UTF-8
// are refused too.
bool IsSafeRemoteName(std::string_view name);

} // namespace wlq
