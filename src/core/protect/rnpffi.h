#pragma once
// The plumbing of the OpenPGP layer (pgp.h) over the RNP library: errors as German text,
// one library context per operation with its diagnostics captured, owned handles, the first
// key of a ring, OpenPGP's seconds, and targets replaced whole. Used by the layer alone.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QString>

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

namespace wlq {

class AtomicFile;

namespace rnp {

// The OpenPGP layer's log ("wlq.pgp"): the library's diagnostics and the layer's notes.
Q_DECLARE_LOGGING_CATEGORY(lcPgp)

// A failed step: the German text, and the library's English name of the result for the log.
struct RnpError {
    RnpError(QString t, QString d = {}) : text(std::move(t)), detail(std::move(d)) {}
    QString text;
    QString detail; // the library's English name of the result
};

QString rnpText(rnp_result_t rc);

// Throws RnpError for any result but success.
void check(rnp_result_t rc);

// The library's string as text; the library's buffer is released.
QString takeRnpString(char* s);

// A path as the library and the system take it.
inline QByteArray enc(const QString& path) { return QFile::encodeName(path); }

// The library writes diagnostics both to a context's log descriptor and straight to stderr;
// while an operation runs, both go into a temporary file that is passed on to our log
// afterwards. The program runs this on the GUI thread only.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The context's log descriptor writes into this capture (the context closes its copy
    // when it gets another one or is destroyed).
    void attach(rnp_ffi_t ffi) const;

private:
    FILE* log_ = nullptr;
    int savedStderr_ = -1;
};

// Owns one library context.
class Context {
public:
    Context() = default;
    ~Context()
    {
        if (ffi_)
            rnp_ffi_destroy(ffi_);
    }
    Context(Context&& o) noexcept : ffi_(std::exchange(o.ffi_, nullptr)) {}
    Context& operator=(Context&& o) noexcept
    {
        std::swap(ffi_, o.ffi_);
        return *this;
    }
    static Context create()
    {
        Context c;
        if (rnp_ffi_create(&c.ffi_, "GPG", "GPG") != RNP_SUCCESS)
            throw RnpError{QStringLiteral("Die OpenPGP-Bibliothek kann nicht initialisiert werden.")};
        return c;
    }
    rnp_ffi_t get() const { return ffi_; }
    explicit operator bool() const { return ffi_ != nullptr; }

private:
    rnp_ffi_t ffi_ = nullptr;
};

// One fresh library context per operation, its diagnostics captured for its lifetime.
class Ffi {
public:
    Ffi() : ctx_(Context::create()) { capture_.attach(ctx_.get()); }
    operator rnp_ffi_t() const { return ctx_.get(); }

private:
    LogCapture capture_; // first: captures from before the context exists until after it is gone
    Context ctx_;
};

template <typename T, rnp_result_t (*Destroy)(T)>
class Handle {
public:
    Handle() = default;
    ~Handle()
    {
        if (h_)
            Destroy(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    T* operator&() { return &h_; }
    operator T() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    T h_ = nullptr;
};

using Input = Handle<rnp_input_t, rnp_input_destroy>;
using Output = Handle<rnp_output_t, rnp_output_destroy>;
using KeyHandle = Handle<rnp_key_handle_t, rnp_key_handle_destroy>;
using UidHandle = Handle<rnp_uid_handle_t, rnp_uid_handle_destroy>;
using SigHandle = Handle<rnp_signature_handle_t, rnp_signature_handle_destroy>;
using EncryptOp = Handle<rnp_op_encrypt_t, rnp_op_encrypt_destroy>;
using VerifyOp = Handle<rnp_op_verify_t, rnp_op_verify_destroy>;
using GenerateOp = Handle<rnp_op_generate_t, rnp_op_generate_destroy>;
using IdIterator = Handle<rnp_identifier_iterator_t, rnp_identifier_iterator_destroy>;

// Imports the first key (with its subkeys) of a key-ring file.
void importFirstKey(rnp_ffi_t ffi, const QString& ring, bool secret);

// The primary key that was imported first.
void firstPrimaryKey(rnp_ffi_t ffi, KeyHandle& key);

// Seconds since 1970 as OpenPGP stores them; nullopt when the time lies outside (before
// 1970-01-01 00:00:01 or after 2106-02-07 06:28:15 UTC). 0 is left out: to the library it
// means "the system's clock".
std::optional<uint32_t> openPgpZeit(const QDateTime& when);
// The same held within those bounds.
uint32_t openPgpZeitBegrenzt(const QDateTime& when);

// An output callback's close that leaves the target to its owner.
void noCloseCb(void*, bool);

// Targets are replaced whole or not at all (AtomicFile): a failed run leaves neither a
// partial new file nor a damaged old one. Protected grade files, their plain content and key
// rings are the teacher's alone, whatever the umask (AtomicFile(…, 0600)).
void openTarget(AtomicFile& out);
[[noreturn]] void throwWriteError(const AtomicFile& out);
void commitTarget(AtomicFile& out);

} // namespace rnp
} // namespace wlq
