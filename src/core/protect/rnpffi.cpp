/*
 * Holds the helpers shared by the OpenPGP layer. check turns a failing library result into an
 * RnpError that carries the German text and the library's English name, and the AtomicFile
 * wrappers do the same for target files. importFirstKey and firstPrimaryKey load a ring's first
 * key into an ffi and then pick its primary key, in that order. LogCapture routes library
 * diagnostics into the debug log, and the two time functions turn a QDateTime into OpenPGP's
 * unsigned 32-bit seconds.
 */
#include "core/protect/rnpffi.h"

#include "core/protect/rnpfehler.h"
#include "shared/atomicfile.h"
#include "shared/textutils.h"

#include <limits>

#include <unistd.h>

namespace wlq::rnp {

// Debug messages are off by default at info level, so captured library output stays hidden unless
// the category is enabled.
Q_LOGGING_CATEGORY(lcPgp, "wlq.pgp", QtInfoMsg)

QString rnpText(rnp_result_t rc) { return pgp::RnpFehlerText(rc); }

void check(rnp_result_t rc)
{
    if (rc != RNP_SUCCESS)
        throw RnpError{rnpText(rc), QString::fromUtf8(rnp_result_to_string(rc))};
}

QString takeRnpString(char* s)
{
    QString r = QString::fromUtf8(s ? s : "");
    rnp_buffer_destroy(s);
    return r;
}

LogCapture::LogCapture()
{
    log_ = std::tmpfile();
    if (log_) {
        // Flushed first, so output buffered before the redirection still reaches the real stderr.
        std::fflush(stderr);
        savedStderr_ = ::dup(STDERR_FILENO);
        // Redirected only when the original descriptor was saved, so the destructor can put it
        // back.
        if (savedStderr_ >= 0)
            ::dup2(::fileno(log_), STDERR_FILENO);
    }
}

LogCapture::~LogCapture()
{
    if (!log_)
        return;
    std::fflush(stderr);
    if (savedStderr_ >= 0) {
        ::dup2(savedStderr_, STDERR_FILENO);
        ::close(savedStderr_);
    }
    std::rewind(log_);
    char line[1024];
    // Each line becomes one debug entry; a line longer than 1023 bytes is split across several
    // entries.
    while (std::fgets(line, sizeof line, log_))
        qCDebug(lcPgp).noquote() << QString::fromUtf8(line).trimmed();
    std::fclose(log_);
}

void LogCapture::attach(rnp_ffi_t ffi) const
{
    if (!log_)
        return;
    // The ffi gets its own duplicate descriptor, which is closed here only when the library
    // refuses it.
    int fd = ::dup(::fileno(log_));
    if (fd >= 0 && rnp_ffi_set_log_fd(ffi, fd) != RNP_SUCCESS)
        ::close(fd);
}

void importFirstKey(rnp_ffi_t ffi, const QString& ring, bool secret)
{
    Input in;
    check(rnp_input_from_path(&in, enc(ring).constData()));
    // Single and permissive: only the first key is read, and packets the library cannot use are
    // skipped instead of failing the import.
    uint32_t flags = RNP_LOAD_SAVE_SINGLE | RNP_LOAD_SAVE_PERMISSIVE
        | (secret ? RNP_LOAD_SAVE_SECRET_KEYS : RNP_LOAD_SAVE_PUBLIC_KEYS);
    rnp_result_t rc = rnp_import_keys(ffi, in, flags, nullptr);
    // An EOF result is tolerated here; the count below decides whether a key arrived.
    if (rc != RNP_SUCCESS && rc != RNP_ERROR_EOF)
        throw RnpError{QStringLiteral("Der Schlüsselbund %1 kann nicht gelesen werden: %2").arg(QuotedStr(ring), rnpText(rc)),
                       QString::fromUtf8(rnp_result_to_string(rc))};
    size_t count = 0;
    if (secret)
        rnp_get_secret_key_count(ffi, &count);
    else
        rnp_get_public_key_count(ffi, &count);
    if (count == 0)
        throw RnpError{QStringLiteral("Der Schlüsselbund %1 enthält keinen %2Schlüssel.")
                           .arg(QuotedStr(ring), secret ? QStringLiteral("geheimen ") : QString())};
}

void firstPrimaryKey(rnp_ffi_t ffi, KeyHandle& key)
{
    IdIterator it;
    check(rnp_identifier_iterator_create(ffi, &it, "fingerprint"));
    const char* fp = nullptr;
    while (rnp_identifier_iterator_next(it, &fp) == RNP_SUCCESS && fp) {
        KeyHandle k;
        // Keys that cannot be located are skipped. The first primary key in iteration order is
        // then located again into the caller's handle.
        if (rnp_locate_key(ffi, "fingerprint", fp, &k) != RNP_SUCCESS || !k)
            continue;
        bool primary = false;
        rnp_key_is_primary(k, &primary);
        if (primary) {
            check(rnp_locate_key(ffi, "fingerprint", fp, &key));
            return;
        }
    }
    throw RnpError{QStringLiteral("Der Schlüsselbund enthält keinen Hauptschlüssel.")};
}

std::optional<uint32_t> openPgpZeit(const QDateTime& when)
{
    // An invalid QDateTime maps to 0 and so to nullopt, as does any time before one second past
    // 1970. The upper bound is 4294967295 seconds, which falls in 2106.
    const qint64 s = when.isValid() ? when.toSecsSinceEpoch() : 0;
    if (s < 1 || s > qint64(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return uint32_t(s);
}

uint32_t openPgpZeitBegrenzt(const QDateTime& when)
{
    if (const std::optional<uint32_t> t = openPgpZeit(when))
        return *t;
    // Example: a time past 2106 clamps to 4294967295, while an invalid time, or one at or before
    // 1970, clamps to 1.
    return when.isValid() && when.toSecsSinceEpoch() > 0 ? std::numeric_limits<uint32_t>::max() : 1;
}

void noCloseCb(void*, bool) {}

void openTarget(AtomicFile& out)
{
    if (!out.open())
        throw RnpError{QStringLiteral("Die Zieldatei %1 kann nicht angelegt werden: %2")
                           .arg(QuotedStr(out.fileName()), out.errorString()),
                       out.errorDetail()};
}

[[noreturn]] void throwWriteError(const AtomicFile& out)
{
    throw RnpError{QStringLiteral("Die Zieldatei %1 kann nicht geschrieben werden: %2")
                       .arg(QuotedStr(out.fileName()), out.errorString()),
                   out.errorDetail()};
}

void commitTarget(AtomicFile& out)
{
    if (!out.commit())
        throwWriteError(out);
}

} // namespace wlq::rnp
