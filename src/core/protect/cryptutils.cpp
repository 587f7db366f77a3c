#include "core/protect/cryptutils.h"

#include "shared/textutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSet>
#include <QCryptographicHash>

#include <rnp/rnp.h>
#include <rnp/rnp_err.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <array>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <mutex>
#include <utility>
#include <vector>
#include <cstdio>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/protect/keyrings.h"
#include "core/protect/message.h"
#include "core/protect/pendingsync.h"
#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "core/services/fileutils_ui.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/atomicfile.h"
#include "shared/clock.h"
#include "shared/fileutils.h"

Q_LOGGING_CATEGORY(lcPgp, "wlq.pgp", QtInfoMsg)

namespace wlq {

namespace {

// ---------------------------------------------------------------------------------------
// Messages. Every text the user sees from this unit is built here.

QString inUseText(const QString& file)
{
    return QStringLiteral("Fehlermeldung: Die Datei %1 kann nicht bearbeitet werden, weil sie schreibgeschützt ist "
                          "oder von einem anderen Programm verwendet wird.").arg(QuotedStr(QFileInfo(file).fileName()));
}

void showError(const QString& text)
{
    ShowMessageDlg(text, mtError, mbOK);
}

void showTaskError(const QString& title, const QString& instruction, const QString& content)
{
    ShowTaskMessageDlg(title, instruction, content, mtError, mbOK);
}

// A failed encryption or decryption: the German text in the dialog, the library's English
// detail in the action log.
void meldePgpFehler(const QString& titel, const QString& datei, const QString& text, const QString& detail)
{
    // Logged first: an end the system asks for may finish the program while it is shown.
    WriteProtokoll(titel + QLatin1Char(' ') + QuotedStr(datei) + QStringLiteral(" - Fehlermeldung: ") + text
                   + (detail.isEmpty() ? QString() : QStringLiteral(" (Detail: ") + detail + QLatin1Char(')')));
    showTaskError(titel, QuotedStr(datei), QStringLiteral("Fehlermeldung: ") + text);
}

// ---------------------------------------------------------------------------------------
// Small file helpers (POSIX: device/inode identity, rename(2), seconds of the mtime). The
// shared date-text helpers work in DOS time (two-second steps); a protected file must keep
// its modification time to the second, so the seconds are carried here as they are.

QByteArray enc(const QString& path) { return QFile::encodeName(path); }

bool statOf(const QString& path, struct stat& st) { return ::stat(enc(path).constData(), &st) == 0; }

bool renameFile(const QString& from, const QString& to)
{
    // rename(2) replaces `to` atomically: at every instant one of the two names holds the data.
    return ::rename(enc(from).constData(), enc(to).constData()) == 0;
}

QDateTime lastWriteOf(const QString& path)
{
    struct stat st {};
    if (!statOf(path, st))
        return {};
    return QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
}

bool setLastWrite(const QString& path, const QDateTime& when)
{
    if (!when.isValid())
        return false;
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when.toSecsSinceEpoch();
    times[1].tv_nsec = 0;
    return ::utimensat(AT_FDCWD, enc(path).constData(), times, 0) == 0;
}

// ---------------------------------------------------------------------------------------
// RNP plumbing.

} // namespace

// Every result the library can give, in German; the library's own English name of the
// result is the detail for the log.
QString pgp::RnpFehlerText(quint32 rc)
{
    switch (rc) {
    case RNP_SUCCESS:
        return QStringLiteral("Kein Fehler.");
    case RNP_ERROR_GENERIC:
        return QStringLiteral("Die OpenPGP-Verarbeitung ist fehlgeschlagen.");
    case RNP_ERROR_BAD_FORMAT:
    case RNP_ERROR_UNKNOWN_TAG:
    case RNP_ERROR_PACKET_NOT_CONSUMED:
        return QStringLiteral("Die Daten sind keine gültige OpenPGP-Nachricht oder kein gültiger Schlüssel.");
    case RNP_ERROR_NOT_ENOUGH_DATA:
    case RNP_ERROR_EOF:
        return QStringLiteral("Die OpenPGP-Daten sind unvollständig (die Datei ist abgeschnitten).");
    case RNP_ERROR_BAD_PARAMETERS:
    case RNP_ERROR_NULL_POINTER:
    case RNP_ERROR_SHORT_BUFFER:
    case RNP_ERROR_BAD_STATE:
        return QStringLiteral("Interner Fehler bei der OpenPGP-Verarbeitung (Programmfehler).");
    case RNP_ERROR_NOT_IMPLEMENTED:
    case RNP_ERROR_NOT_SUPPORTED:
        return QStringLiteral("Die Nachricht oder der Schlüssel verwendet ein Verfahren, das das Programm nicht "
                              "unterstützt.");
    case RNP_ERROR_OUT_OF_MEMORY:
        return QStringLiteral("Für die OpenPGP-Verarbeitung reicht der Arbeitsspeicher nicht aus.");
    case RNP_ERROR_ACCESS:
        return QStringLiteral("Auf die Datei kann nicht zugegriffen werden (fehlende Berechtigung).");
    case RNP_ERROR_READ:
        return QStringLiteral("Die Datei kann nicht gelesen werden.");
    case RNP_ERROR_WRITE:
        return QStringLiteral("Die Zieldatei kann nicht geschrieben werden (Datenträger voll?).");
    case RNP_ERROR_MAC_INVALID:
    case RNP_ERROR_DECRYPT_FAILED:
        return QStringLiteral("Die Nachricht ist beschädigt (Integritätsprüfung fehlgeschlagen).");
    case RNP_ERROR_SIGNATURE_INVALID:
    case RNP_ERROR_SIGNATURE_EXPIRED:
    case RNP_ERROR_VERIFICATION_FAILED:
    case RNP_ERROR_SIGNATURE_UNKNOWN:
    case RNP_ERROR_NO_SIGNATURES_FOUND:
        return QStringLiteral("Eine Signatur der OpenPGP-Daten ist ungültig oder fehlt.");
    case RNP_ERROR_SIGNING_FAILED:
        return QStringLiteral("Die OpenPGP-Daten konnten nicht signiert werden.");
    case RNP_ERROR_KEY_GENERATION:
        return QStringLiteral("Das Schlüsselpaar konnte nicht erzeugt werden.");
    case RNP_ERROR_RNG:
        return QStringLiteral("Der Zufallszahlengenerator des Systems steht nicht zur Verfügung.");
    case RNP_ERROR_BAD_PASSWORD:
        return QStringLiteral("Die Passphrase passt nicht zum geheimen Schlüssel.");
    case RNP_ERROR_KEY_NOT_FOUND:
        return QStringLiteral("Der Schlüsselbund enthält keinen passenden Schlüssel.");
    case RNP_ERROR_NO_SUITABLE_KEY:
        return QStringLiteral("Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die Entschlüsselung gefunden.");
    case RNP_ERROR_NO_USERID:
        return QStringLiteral("Der Schlüssel trägt keine Benutzerkennung.");
    default:
        return QStringLiteral("Unbekannter Fehler der OpenPGP-Verarbeitung (Code 0x%1).")
            .arg(QString::number(rc, 16));
    }
}

namespace {

QString rnpText(rnp_result_t rc) { return pgp::RnpFehlerText(rc); }

struct RnpError {
    RnpError(QString t, QString d = {}) : text(std::move(t)), detail(std::move(d)) {}
    QString text;
    QString detail; // the library's English name of the result
};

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

// The library writes diagnostics both to a context's log descriptor and straight to stderr;
// while an operation runs, both go into a temporary file that is passed on to our log
// afterwards. The program runs this on the GUI thread only.
class LogCapture {
public:
    LogCapture()
    {
        log_ = std::tmpfile();
        if (log_) {
            std::fflush(stderr);
            savedStderr_ = ::dup(STDERR_FILENO);
            if (savedStderr_ >= 0)
                ::dup2(::fileno(log_), STDERR_FILENO);
        }
    }
    ~LogCapture()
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
        while (std::fgets(line, sizeof line, log_))
            qCDebug(lcPgp).noquote() << QString::fromUtf8(line).trimmed();
        std::fclose(log_);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The context's log descriptor writes into this capture (the context closes its copy
    // when it gets another one or is destroyed).
    void attach(rnp_ffi_t ffi) const
    {
        if (!log_)
            return;
        int fd = ::dup(::fileno(log_));
        if (fd >= 0 && rnp_ffi_set_log_fd(ffi, fd) != RNP_SUCCESS)
            ::close(fd);
    }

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
void importFirstKey(rnp_ffi_t ffi, const QString& ring, bool secret)
{
    Input in;
    check(rnp_input_from_path(&in, enc(ring).constData()));
    uint32_t flags = RNP_LOAD_SAVE_SINGLE | RNP_LOAD_SAVE_PERMISSIVE
        | (secret ? RNP_LOAD_SAVE_SECRET_KEYS : RNP_LOAD_SAVE_PUBLIC_KEYS);
    rnp_result_t rc = rnp_import_keys(ffi, in, flags, nullptr);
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

// The primary key that was imported first.
void firstPrimaryKey(rnp_ffi_t ffi, KeyHandle& key)
{
    IdIterator it;
    check(rnp_identifier_iterator_create(ffi, &it, "fingerprint"));
    const char* fp = nullptr;
    while (rnp_identifier_iterator_next(it, &fp) == RNP_SUCCESS && fp) {
        KeyHandle k;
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

// ---------------------------------------------------------------------------------------
// The time of an operation. The library judges a key by the time it is given (else by the
// system's clock): a key whose self-signature lies later is not valid yet, and OpenPGP
// counts seconds in 32 bits, up to 2106-02-07 06:28:15 UTC, beyond which the library takes
// every key for not yet valid. A school computer's clock may be far off (a dead clock
// battery, a date typed wrong), and the grades must be protected all the same. So an
// encryption runs at the program clock's time held within what OpenPGP can express, and
// never before the newest signature the key made on itself: nothing was signed in the
// future, so a clock behind that is wrong.

// Seconds since 1970 as OpenPGP stores them; nullopt when the time lies outside (before
// 1970-01-01 00:00:01 or after 2106-02-07 06:28:15 UTC). 0 is left out: to the library it
// means "the system's clock".
std::optional<uint32_t> openPgpZeit(const QDateTime& when)
{
    const qint64 s = when.isValid() ? when.toSecsSinceEpoch() : 0;
    if (s < 1 || s > qint64(std::numeric_limits<uint32_t>::max()))
        return std::nullopt;
    return uint32_t(s);
}

// The same held within those bounds.
uint32_t openPgpZeitBegrenzt(const QDateTime& when)
{
    if (const std::optional<uint32_t> t = openPgpZeit(when))
        return *t;
    return when.isValid() && when.toSecsSinceEpoch() > 0 ? std::numeric_limits<uint32_t>::max() : 1;
}

// The creation of the key, of its subkeys and of every signature the key made on itself
// (user ids, direct-key and subkey bindings), whichever is newest.
uint32_t neuesteEigensignatur(rnp_key_handle_t key)
{
    uint32_t neueste = 0;
    char* id = nullptr;
    if (rnp_key_get_keyid(key, &id) != RNP_SUCCESS)
        return neueste;
    const QString keyid = takeRnpString(id);
    const auto erstellt = [&](rnp_key_handle_t k) {
        uint32_t t = 0;
        if (rnp_key_get_creation(k, &t) == RNP_SUCCESS)
            neueste = std::max(neueste, t);
    };
    const auto eigene = [&](const SigHandle& sig) {
        char* von = nullptr;
        uint32_t t = 0;
        if (sig && rnp_signature_get_keyid(sig, &von) == RNP_SUCCESS && takeRnpString(von) == keyid
            && rnp_signature_get_creation(sig, &t) == RNP_SUCCESS)
            neueste = std::max(neueste, t);
    };
    // Direct-key signatures of a primary key, binding signatures of a subkey.
    const auto anSchluessel = [&](rnp_key_handle_t k) {
        size_t n = 0;
        if (rnp_key_get_signature_count(k, &n) == RNP_SUCCESS)
            for (size_t i = 0; i < n; ++i) {
                SigHandle sig;
                rnp_key_get_signature_at(k, i, &sig);
                eigene(sig);
            }
    };
    erstellt(key);
    anSchluessel(key);
    size_t n = 0;
    if (rnp_key_get_uid_count(key, &n) == RNP_SUCCESS)
        for (size_t u = 0; u < n; ++u) {
            UidHandle uid;
            size_t m = 0;
            if (rnp_key_get_uid_handle_at(key, u, &uid) != RNP_SUCCESS || rnp_uid_get_signature_count(uid, &m) != RNP_SUCCESS)
                continue;
            for (size_t i = 0; i < m; ++i) {
                SigHandle sig;
                rnp_uid_get_signature_at(uid, i, &sig);
                eigene(sig);
            }
        }
    if (rnp_key_get_subkey_count(key, &n) == RNP_SUCCESS)
        for (size_t i = 0; i < n; ++i) {
            KeyHandle sub;
            if (rnp_key_get_subkey_at(key, i, &sub) != RNP_SUCCESS || !sub)
                continue;
            erstellt(sub);
            anSchluessel(sub);
        }
    return neueste;
}

// The first key of a public ring, read in a context of its own whose time is `zeit`: the
// library judges the key when it reads it.
struct Empfaenger {
    Empfaenger(const QString& ring, uint32_t zeit)
    {
        check(rnp_set_timestamp(ffi, zeit));
        importFirstKey(ffi, ring, false);
        firstPrimaryKey(ffi, key);
    }
    Ffi ffi;
    KeyHandle key; // after the context: released before it
};

// The recipient's context, its key judged at `when` or at its newest self-signature when the
// clock is behind that.
void oeffneEmpfaenger(std::optional<Empfaenger>& e, const QString& ring, const QDateTime& when)
{
    const uint32_t jetzt = openPgpZeitBegrenzt(when);
    e.emplace(ring, jetzt);
    if (const uint32_t signiert = neuesteEigensignatur(e->key); signiert > jetzt) {
        qCInfo(lcPgp) << "the clock" << when << "is behind the key's self-signature of"
                      << QDateTime::fromSecsSinceEpoch(signiert, Qt::UTC) << "; the key is judged at that time";
        e.reset();
        e.emplace(ring, signiert);
    }
}

// Runs the encryption; a key the library will not encrypt for (it finds that out here) is
// reported as such: the library's own text for it names decryption.
void verschluessele(rnp_op_encrypt_t op, const QString& ring)
{
    const rnp_result_t rc = rnp_op_encrypt_execute(op);
    if (rc == RNP_ERROR_NO_SUITABLE_KEY)
        throw RnpError{QStringLiteral("Der öffentliche Schlüssel in %1 kann nicht zum Verschlüsseln verwendet werden "
                                      "(er ist abgelaufen, widerrufen oder ungültig).")
                           .arg(QuotedStr(QFileInfo(ring).fileName())),
                       QString::fromUtf8(rnp_result_to_string(rc))};
    check(rc);
}

// ---------------------------------------------------------------------------------------
// Unlocked secret keys. Unlocking a key runs its passphrase derivation (tens of millions of
// hash rounds by design) and the library's check of the key; both cost more than decrypting
// a grade file. As the agent of the user's own tools does, a ring opened with a passphrase
// stays open for the session: the process holds the passphrase anyway, so the open key
// gives nothing more away. An entry is found only by the very ring (its path and every byte
// of it) together with the very passphrase, so another key, a re-protected ring or a wrong
// passphrase never meets an open key. Few entries: the current ring and kept earlier ones.

class UnlockedRings {
public:
    // Hands out the context opened for `id` (removed while in use), or an empty one. An
    // unlock of that ring still running ahead is waited for.
    Context take(const QByteArray& id)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pending_.contains(id); });
        for (auto e = entries_.begin(); e != entries_.end(); ++e) {
            if (e->id == id) {
                Context c = std::move(e->ctx);
                entries_.erase(e);
                return c;
            }
        }
        return {};
    }
    void put(const QByteArray& id, Context&& ctx)
    {
        std::lock_guard lock(mutex_);
        putLocked(id, std::move(ctx));
    }
    // Runs `unlock` on a worker thread for `id`, unless that ring is open or being opened.
    void unlockAhead(const QByteArray& id, std::function<Context()> unlock)
    {
        std::lock_guard lock(mutex_);
        if (pending_.contains(id) || std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; }))
            return;
        pending_.insert(id);
        workers_.emplace_back([this, id, unlock = std::move(unlock)] {
            Context ctx = unlock();
            std::lock_guard lock(mutex_);
            if (ctx)
                putLocked(id, std::move(ctx));
            pending_.remove(id);
            changed_.notify_all();
        });
    }
    bool isOpen(const QByteArray& id)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !pending_.contains(id); });
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.id == id; });
    }
    // Waits for the unlocks running ahead, then closes every ring.
    void clear()
    {
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(mutex_);
            workers.swap(workers_);
        }
        for (std::thread& w : workers)
            w.join();
        std::lock_guard lock(mutex_);
        entries_.clear();
    }

private:
    void putLocked(const QByteArray& id, Context&& ctx)
    {
        if (entries_.size() >= kMaxEntries)
            entries_.erase(entries_.begin());
        entries_.push_back({id, std::move(ctx)});
    }
    struct Entry {
        QByteArray id;
        Context ctx;
    };
    static constexpr size_t kMaxEntries = 4;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Entry> entries_;
    QSet<QByteArray> pending_;       // ids being unlocked ahead
    std::vector<std::thread> workers_; // joined by clear()
};

// Never destroyed: the library's secure memory may be gone when static objects are.
UnlockedRings& unlockedRings()
{
    static auto* rings = new UnlockedRings;
    return *rings;
}

// Identity of a ring opened with a passphrase; empty when the ring cannot be read.
QByteArray unlockedRingId(const QString& ring, const QByteArray& passphrase)
{
    QFile f(ring);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto addField = [&h](const QByteArray& b) {
        const quint64 n = quint64(b.size());
        h.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n));
        h.addData(b);
    };
    addField(enc(QFileInfo(ring).absoluteFilePath()));
    addField(f.readAll());
    addField(passphrase);
    return h.result();
}

// Unlocks every secret key of the context that may decrypt. True when at least one was
// unlocked and none refused the passphrase.
bool unlockDecryptionKeys(rnp_ffi_t ffi, const QByteArray& passphrase)
{
    IdIterator it;
    if (rnp_identifier_iterator_create(ffi, &it, "fingerprint") != RNP_SUCCESS)
        return false;
    int unlocked = 0;
    const char* fp = nullptr;
    while (rnp_identifier_iterator_next(it, &fp) == RNP_SUCCESS && fp) {
        KeyHandle k;
        if (rnp_locate_key(ffi, "fingerprint", fp, &k) != RNP_SUCCESS || !k)
            continue;
        bool secret = false;
        bool usable = false;
        bool locked = false;
        if (rnp_key_have_secret(k, &secret) != RNP_SUCCESS || !secret
            || rnp_key_allows_usage(k, "encrypt", &usable) != RNP_SUCCESS || !usable
            || rnp_key_is_locked(k, &locked) != RNP_SUCCESS)
            continue;
        if (locked && rnp_key_unlock(k, passphrase.constData()) != RNP_SUCCESS)
            return false;
        ++unlocked;
    }
    return unlocked > 0;
}

bool armorWriterCb(void* ctx, const void* buf, size_t len)
{
    return static_cast<pgp::ArmorWriter*>(ctx)->add(static_cast<const char*>(buf), len);
}

// The plain content of a decryption on its way to the target, counted against the limit.
struct KlartextZiel {
    QIODevice* device = nullptr;
    qint64 grenze = 0;
    qint64 geschrieben = 0;
    bool zuGross = false;
};

bool fileWriterCb(void* ctx, const void* buf, size_t len)
{
    auto* z = static_cast<KlartextZiel*>(ctx);
    if (qint64(len) > z->grenze - z->geschrieben) {
        z->zuGross = true; // the library stops reading the message
        return false;
    }
    z->geschrieben += qint64(len);
    return z->device->write(static_cast<const char*>(buf), qint64(len)) == qint64(len);
}

void noCloseCb(void*, bool) {}

struct PassContext {
    QByteArray passphrase;
    int asked = 0;
};

bool passProvider(rnp_ffi_t, void* ctx, rnp_key_handle_t key, const char* context, char buf[], size_t len)
{
    // The passphrase opens the teacher's secret key, nothing else: a message encrypted with a
    // password alone (gpg -c) is not for that key and is not tried with it.
    if (!key && context && std::strcmp(context, "decrypt (symmetric)") == 0)
        return false;
    auto* pc = static_cast<PassContext*>(ctx);
    ++pc->asked;
    if (size_t(pc->passphrase.size()) + 1 > len)
        return false;
    std::memcpy(buf, pc->passphrase.constData(), size_t(pc->passphrase.size()));
    buf[pc->passphrase.size()] = '\0';
    return true;
}

QString unsyncedText(const UnsyncedFile& f)
{
    return f.diskFull() ? QStringLiteral("Schreibfehler (Datenträger voll?)")
                        : QStringLiteral("Schreibfehler auf dem Datenträger");
}

// Targets are replaced whole or not at all (AtomicFile): a failed run leaves neither a
// partial new file nor a damaged old one. Protected grade files, their plain content and key
// rings are the teacher's alone, whatever the umask (AtomicFile(…, 0600)).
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

} // namespace

// =======================================================================================
// OpenPGP layer

namespace pgp {

namespace {
std::atomic<qint64> groessterKlartext{kGroessterKlartext};
} // namespace

void setGroessterKlartext(qint64 bytes) { groessterKlartext = bytes > 0 ? bytes : kGroessterKlartext; }

Result encryptFile(const QString& readPath, const QString& targetPath, const QString& publicRing,
                   const QString& literalName, const QDateTime& when)
{
    Result r;
    try {
        std::optional<Empfaenger> empfaenger;
        oeffneEmpfaenger(empfaenger, publicRing, when);
        const rnp_ffi_t ffi = empfaenger->ffi;

        Input in;
        check(rnp_input_from_path(&in, enc(readPath).constData()));
        AtomicFile target(targetPath, 0600);
        openTarget(target);
        pgp::ArmorWriter armor(&target);
        Output out;
        check(rnp_output_to_callback(&out, armorWriterCb, noCloseCb, &armor));

        EncryptOp op;
        check(rnp_op_encrypt_create(&op, ffi, in, out));
        check(rnp_op_encrypt_add_recipient(op, empfaenger->key));
        check(rnp_op_encrypt_set_cipher(op, "CAST5"));
        check(rnp_op_encrypt_set_aead(op, "None")); // integrity protection by MDC
        check(rnp_op_encrypt_set_compression(op, "Uncompressed", 0));
        check(rnp_op_encrypt_set_armor(op, false)); // our own armour, see ArmorWriter
        check(rnp_op_encrypt_set_file_name(op, literalName.toUtf8().constData()));
        check(rnp_op_encrypt_set_file_mtime(op, openPgpZeitBegrenzt(when)));
        verschluessele(op, publicRing);
        check(rnp_output_finish(out));
        if (!armor.finish())
            throwWriteError(target);
        commitTarget(target);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

Result checkEncryptable(const QString& publicRing, const QDateTime& when)
{
    Result r;
    try {
        std::optional<Empfaenger> empfaenger;
        oeffneEmpfaenger(empfaenger, publicRing, when);
        // One byte, encrypted into nothing: the library judges the key only when it runs.
        static const uint8_t einByte = 0;
        Input in;
        Output out;
        check(rnp_input_from_memory(&in, &einByte, 1, false));
        check(rnp_output_to_null(&out));
        EncryptOp op;
        check(rnp_op_encrypt_create(&op, empfaenger->ffi, in, out));
        check(rnp_op_encrypt_add_recipient(op, empfaenger->key));
        check(rnp_op_encrypt_set_cipher(op, "CAST5"));
        verschluessele(op, publicRing);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

void forgetUnlockedKeys() { unlockedRings().clear(); }

void unlockAhead(const QString& secretRing, const QString& passphrase)
{
    const QByteArray pass = passphrase.toUtf8();
    const QByteArray id = unlockedRingId(secretRing, pass);
    if (id.isEmpty())
        return;
    // The worker logs nothing of its own: the library's diagnostics go where a context
    // without a log descriptor sends them (a failure shows again at the decryption).
    unlockedRings().unlockAhead(id, [ring = secretRing, pass] {
        try {
            Context ctx = Context::create();
            importFirstKey(ctx.get(), ring, true);
            if (unlockDecryptionKeys(ctx.get(), pass))
                return ctx;
        } catch (const RnpError&) {
        }
        return Context();
    });
}

bool isUnlocked(const QString& secretRing, const QString& passphrase)
{
    const QByteArray id = unlockedRingId(secretRing, passphrase.toUtf8());
    return !id.isEmpty() && unlockedRings().isOpen(id);
}

Result decryptFile(const QString& readPath, const QString& targetPath, const QString& secretRing,
                   const QString& passphrase, int* unsyncedFd)
{
    Result r;
    try {
        LogCapture capture;
        PassContext pass{passphrase.toUtf8(), 0};
        const QByteArray ringId = unlockedRingId(secretRing, pass.passphrase);
        Context ctx = ringId.isEmpty() ? Context() : unlockedRings().take(ringId);
        bool keepOpen = bool(ctx);
        if (!ctx) {
            ctx = Context::create();
            capture.attach(ctx.get());
            importFirstKey(ctx.get(), secretRing, true);
            keepOpen = !ringId.isEmpty() && unlockDecryptionKeys(ctx.get(), pass.passphrase);
        } else {
            capture.attach(ctx.get());
        }
        // Handed back for the next file however this one ends: the keys stay what they are.
        const auto handBack = qScopeGuard([&] {
            if (!keepOpen)
                return;
            rnp_ffi_set_pass_provider(ctx.get(), nullptr, nullptr); // `pass` ends here
            unlockedRings().put(ringId, std::move(ctx));
        });
        const rnp_ffi_t ffi = ctx.get();
        check(rnp_ffi_set_pass_provider(ffi, passProvider, &pass));

        // The message is read at once; our armour (and gpg's) is decoded here, several times
        // faster than the library does it line by line. Anything else goes to the library as
        // it is, which reads or rejects it as it always did.
        QByteArray message;
        QByteArray binary;
        Input in;
        if (QFile file(readPath); file.open(QIODevice::ReadOnly)) {
            message = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw RnpError{rnpText(RNP_ERROR_READ), file.errorString()};
        }
        if (!message.isEmpty()) {
            if (pgp::dearmorMessage(message, binary)) {
                message = std::exchange(binary, {});
            } else if (pgp::startsAsArmor(message)) {
                // Armour as other programs write it (blanks around the lines, a byte-order
                // mark) in the form both decoders read.
                QByteArray trimmed = pgp::trimArmorLines(message);
                message = pgp::dearmorMessage(trimmed, binary) ? std::exchange(binary, {}) : std::move(trimmed);
            }
            check(rnp_input_from_memory(&in, reinterpret_cast<const uint8_t*>(message.constData()),
                                        size_t(message.size()), false));
        } else { // missing, unreadable or empty: the library's own report
            check(rnp_input_from_path(&in, enc(readPath).constData()));
        }
        // The plain content is the teacher's alone: only the owner may read it.
        AtomicFile target(targetPath, 0600);
        UnsyncedFile unsynced(targetPath);
        QIODevice* device = &target;
        if (unsyncedFd) {
            if (!unsynced.open())
                throw RnpError{QStringLiteral("Die Zieldatei %1 kann nicht angelegt werden: %2")
                                   .arg(QuotedStr(targetPath), unsyncedText(unsynced)),
                               unsynced.error()};
            device = unsynced.device();
        } else {
            openTarget(target);
        }
        KlartextZiel ziel{device, groessterKlartext.load()};
        Output out;
        check(rnp_output_to_callback(&out, fileWriterCb, noCloseCb, &ziel));

        VerifyOp op;
        check(rnp_op_verify_create(&op, ffi, in, out));
        check(rnp_op_verify_set_flags(op, RNP_VERIFY_IGNORE_SIGS_ON_DECRYPT));
        rnp_result_t rc = rnp_op_verify_execute(op);
        if (ziel.zuGross)
            throw RnpError{QStringLiteral("Der entschlüsselte Inhalt wäre größer als %1 MB; so groß ist keine Notendatei.")
                               .arg(std::max<qint64>(ziel.grenze >> 20, 1)),
                           QStringLiteral("decrypted content exceeds %1 bytes (compressed data that inflates beyond "
                                          "the limit)")
                               .arg(ziel.grenze)};
        if (rc != RNP_SUCCESS && rc != RNP_ERROR_SIGNATURE_INVALID) {
            // Tell "none of our keys fits" apart from "our key fits but stays locked".
            size_t recipients = 0;
            rnp_op_verify_get_recipient_count(op, &recipients);
            bool haveFitting = false;
            QStringList ids;
            for (size_t i = 0; i < recipients; ++i) {
                rnp_recipient_handle_t rcp = nullptr;
                if (rnp_op_verify_get_recipient_at(op, i, &rcp) != RNP_SUCCESS)
                    continue;
                char* keyid = nullptr;
                if (rnp_recipient_get_keyid(rcp, &keyid) != RNP_SUCCESS)
                    continue;
                QByteArray id = takeRnpString(keyid).toLatin1();
                ids << QString::fromLatin1(id);
                KeyHandle k;
                bool secret = false;
                if (rnp_locate_key(ffi, "keyid", id.constData(), &k) == RNP_SUCCESS && k
                    && rnp_key_have_secret(k, &secret) == RNP_SUCCESS && secret)
                    haveFitting = true;
            }
            // Encrypted with a password alone: the message is for no key of the teacher's.
            size_t kennwoerter = 0;
            rnp_op_verify_get_symenc_count(op, &kennwoerter);
            if (recipients == 0 && kennwoerter > 0) {
                r.noFittingKey = true;
                throw RnpError{QStringLiteral("Die Datei ist nicht für Ihren Schlüssel verschlüsselt, sondern nur mit "
                                              "einem Kennwort."),
                               QStringLiteral("the message is encrypted with a password only (no public-key session "
                                              "key)")};
            }
            if (recipients > 0 && !haveFitting) {
                r.noFittingKey = true;
                // The teacher reads the program's text; the log names the keys the message
                // is for, so that whoever sent it can be told which key was used.
                throw RnpError{QStringLiteral("No appropriate secret key for this message"),
                               QStringLiteral("No appropriate secret key for this message; it is encrypted for key id ")
                                   + ids.join(QStringLiteral(", "))};
            }
            if (haveFitting && pass.asked > 0 && rc == RNP_ERROR_NO_SUITABLE_KEY)
                rc = RNP_ERROR_BAD_PASSWORD;
            r.badPassphrase = rc == RNP_ERROR_BAD_PASSWORD;
            check(rc);
        }
        check(rnp_output_finish(out));
        if (unsyncedFd) {
            *unsyncedFd = unsynced.commit();
            if (*unsyncedFd < 0)
                throw RnpError{QStringLiteral("Die Zieldatei %1 kann nicht geschrieben werden: %2")
                                   .arg(QuotedStr(targetPath), unsyncedText(unsynced)),
                               unsynced.error()};
        } else {
            commitTarget(target);
        }
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

Result generateKeyPair(const QString& passphrase, const QString& userName, const QString& baseName)
{
    Result r;
    try {
        // Creation time and signature times come from the program clock. A clock past what
        // OpenPGP can express (2106) would date the pair wrapped around, or ahead of every
        // clock that is right, where other programs refuse it: the teacher sets the date.
        const QDateTime jetzt = Clock::now();
        const std::optional<uint32_t> zeit = openPgpZeit(jetzt);
        if (!zeit)
            throw RnpError{QStringLiteral("Das Datum des Computers (%1) ist falsch. Bitte stellen Sie Datum und Uhrzeit "
                                          "richtig ein und erzeugen Sie das Schlüsselpaar dann noch einmal.")
                               .arg(jetzt.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"))),
                           QStringLiteral("clock outside the OpenPGP time range: ") + jetzt.toString(Qt::ISODate)};
        Ffi ffi;
        check(rnp_set_timestamp(ffi, *zeit));
        GenerateOp gen;
        check(rnp_op_generate_create(&gen, ffi, "RSA"));
        check(rnp_op_generate_set_bits(gen, 1024));
        // The library cannot mark the primary user id while generating: a placeholder id
        // is generated and replaced below by the real one with the primary flag.
        const QByteArray placeholder = QByteArrayLiteral("wlq-placeholder-") + QByteArray::number(::getpid());
        check(rnp_op_generate_set_userid(gen, placeholder.constData()));
        check(rnp_op_generate_set_expiration(gen, 0));
        check(rnp_op_generate_add_usage(gen, "sign"));
        check(rnp_op_generate_add_usage(gen, "certify"));
        check(rnp_op_generate_add_usage(gen, "encrypt"));
        check(rnp_op_generate_execute(gen));
        KeyHandle key;
        check(rnp_op_generate_get_key(gen, &key));

        // Key flags: certify, sign, encrypt communications and storage (no subkey carries them).
        const QByteArray uid = userName.toUtf8();
        check(rnp_key_add_uid(key, uid.constData(), nullptr, 0, 0x0F, true));
        size_t uids = 0;
        check(rnp_key_get_uid_count(key, &uids));
        for (size_t i = uids; i-- > 0;) {
            UidHandle h;
            check(rnp_key_get_uid_handle_at(key, i, &h));
            char* data = nullptr;
            size_t len = 0;
            check(rnp_uid_get_data(h, reinterpret_cast<void**>(&data), &len));
            QByteArray text(data, qsizetype(len));
            rnp_buffer_destroy(data);
            if (text != uid)
                check(rnp_uid_remove(key, h));
        }
        check(rnp_key_protect(key, passphrase.toUtf8().constData(), "CAST5", "CFB", "SHA1", 0));

        auto save = [&](uint32_t which) {
            Output out;
            check(rnp_output_to_memory(&out, 0));
            check(rnp_save_keys(ffi, "GPG", out, which));
            uint8_t* buf = nullptr;
            size_t len = 0;
            check(rnp_output_memory_get_buf(out, &buf, &len, false));
            return QByteArray(reinterpret_cast<const char*>(buf), qsizetype(len));
        };
        const QByteArray pub = save(RNP_LOAD_SAVE_PUBLIC_KEYS);
        const QByteArray sec = save(RNP_LOAD_SAVE_SECRET_KEYS);

        AtomicFile pkr(baseName + QStringLiteral(".pkr"), 0600);
        AtomicFile skr(baseName + QStringLiteral(".skr"), 0600);
        openTarget(pkr);
        openTarget(skr);
        if (pkr.write(pub) != pub.size() || skr.write(sec) != sec.size())
            throw RnpError{QStringLiteral("Die Schlüsseldateien können nicht geschrieben werden."),
                           pkr.errorDetail() + skr.errorDetail()};
        // Both rings whole on disk before either replaces its file: a pair stays a pair.
        if (!skr.finishWriting())
            throwWriteError(skr);
        if (!pkr.finishWriting())
            throwWriteError(pkr);
        commitTarget(skr);
        commitTarget(pkr);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

Result checkPassphrase(const QString& secretRing, const QString& passphrase)
{
    Result r;
    try {
        Ffi ffi;
        importFirstKey(ffi, secretRing, true);
        KeyHandle key;
        firstPrimaryKey(ffi, key);
        const rnp_result_t rc = rnp_key_unlock(key, passphrase.toUtf8().constData());
        r.badPassphrase = rc == RNP_ERROR_BAD_PASSWORD;
        check(rc);
        rnp_key_lock(key);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
    }
    return r;
}

QString keyFingerprint(const QString& publicRing, QString* error)
{
    try {
        Ffi ffi;
        importFirstKey(ffi, publicRing, false);
        KeyHandle key;
        firstPrimaryKey(ffi, key);
        char* fp = nullptr;
        check(rnp_key_get_fprint(key, &fp));
        const QString hex = QString::fromLatin1(fp).toUpper();
        rnp_buffer_destroy(fp);
        QStringList gruppen;
        for (qsizetype i = 0; i < hex.size(); i += 4)
            gruppen << hex.mid(i, 4);
        return gruppen.join(QLatin1Char(' '));
    } catch (const RnpError& e) {
        if (error)
            *error = e.text;
    }
    return {};
}

Result verifyDetached(const QString& dataPath, const QString& signaturePath, const QString& publicRing)
{
    Result r;
    try {
        Ffi ffi;
        importFirstKey(ffi, publicRing, false);
        Input data;
        Input signature;
        check(rnp_input_from_path(&data, enc(dataPath).constData()));
        check(rnp_input_from_path(&signature, enc(signaturePath).constData()));
        VerifyOp op;
        check(rnp_op_verify_detached_create(&op, ffi, data, signature));
        const rnp_result_t rc = rnp_op_verify_execute(op);
        size_t count = 0;
        rnp_op_verify_get_signature_count(op, &count);
        if (count == 0)
            throw RnpError{QStringLiteral("Die Signaturdatei enthält keine Signatur."),
                           QString::fromUtf8(rnp_result_to_string(rc))};
        for (size_t i = 0; i < count; ++i) {
            rnp_op_verify_signature_t sig = nullptr;
            check(rnp_op_verify_get_signature_at(op, i, &sig));
            const rnp_result_t status = rnp_op_verify_signature_get_status(sig);
            if (status != RNP_SUCCESS)
                throw RnpError{QStringLiteral("Die Signatur ist ungültig: ") + rnpText(status),
                               QString::fromUtf8(rnp_result_to_string(status))};
        }
        check(rc);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

} // namespace pgp

// =======================================================================================
// File routines

QString DecryptFehlertext(const QString& componentMessage)
{
    if (componentMessage.toUpper().contains(QLatin1String("NO APPROPRIATE")))
        return QStringLiteral("Es wurde kein geeigneter OpenPGP-Geheimschlüssel für die Entschlüsselung gefunden.");
    return componentMessage;
}

bool IsSameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (!statOf(a, sa) || !statOf(b, sb))
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

TmpDatei PrepareTmpDatei(QString& source, QString& target)
{
    // An opening's decryption of either must be on disk before the file is moved.
    WarteAufEntschluesselung(source);
    if (target != source)
        WarteAufEntschluesselung(target);
    TmpDatei tmp;
    if (IsSameFile(source, target)) {
        // Work on the real file behind any symlink, so the link itself survives. The move
        // is a rename, refused while another program holds the file.
        const QString real = QFileInfo(target).canonicalFilePath();
        const QString moved = real + QStringLiteral("_tmp");
        if (!MoveFileChecked(real, moved)) {
            tmp.ok = false;
            return tmp;
        }
        tmp.inPlace = true;
        tmp.original = real;
        source = moved;
        target = real;
    }
    tmp.lastWrite = lastWriteOf(source);
    return tmp;
}

void FinishTmpDatei(const TmpDatei& tmp, const QString& source, const QString& target, bool success)
{
    if (!success) {
        if (tmp.inPlace && !renameFile(source, tmp.original))
            qCWarning(lcPgp) << "cannot restore" << source;
        return;
    }
    if (tmp.inPlace) {
        // The new file keeps the access rights of the one it replaces (a grade file may be
        // read-only), unless it holds plain content; never more than its owner's.
        struct stat st {};
        if (tmp.rechteBehalten && statOf(source, st))
            ::chmod(enc(target).constData(), st.st_mode & 0700);
        QFile::remove(source);
    }
    setLastWrite(target, tmp.lastWrite); // a failure here is harmless
}

bool RestoreTmpDatei(const QString& file)
{
    WarteAufEntschluesselung(file); // our own opening's "_tmp" is not left over
    QString name = file;
    QFileInfo fi(file);
    if (fi.isSymLink())
        name = fi.symLinkTarget();
    const QString moved = name + QStringLiteral("_tmp");
    if (!QFileInfo::exists(moved))
        return false;
    if (QFileInfo::exists(name)) {
        const bool fileGeschuetzt = IsPGPDatei(name);
        if (fileGeschuetzt == IsPGPDatei(moved)) {
            qCWarning(lcPgp) << name << "and" << moved << "are both" << (fileGeschuetzt ? "encrypted" : "plain")
                             << "after an interrupted run; both left as they are";
            return false;
        }
        if (fileGeschuetzt) {
            // An encryption that ended before removing its source: the plain copy goes.
            if (!QFile::remove(moved)) {
                qCWarning(lcPgp) << "cannot remove the plain" << moved;
                return false;
            }
            WriteProtokoll(QStringLiteral("Unverschlüsselte Kopie ") + QuotedStr(moved)
                           + QStringLiteral(" einer unterbrochenen Verschlüsselung entfernt"));
            return false;
        }
        // A decryption not confirmed on disk: the encrypted original replaces the plain
        // file, unless another instance holds that one open (its lock) and works with it.
        FileLock lock;
        if (!lock.lock(name, FileLock::Shared) && (lock.error() == EAGAIN || lock.error() == EACCES)) {
            qCWarning(lcPgp) << name << "is open in another instance; its" << moved << "left as it is";
            return false;
        }
        if (!renameFile(moved, name)) {
            qCWarning(lcPgp) << "cannot restore" << name << "from" << moved;
            return false;
        }
        WriteProtokoll(QStringLiteral("Notendatei ") + QuotedStr(name)
                       + QStringLiteral(" aus der verschlüsselten Datei einer unterbrochenen Entschlüsselung wiederhergestellt"));
        return true;
    }
    if (!renameFile(moved, name))
        return false;
    qCInfo(lcPgp) << "restored" << name << "from an interrupted run";
    return true;
}

bool WarteAufEntschluesselung(const QString& file)
{
    const std::optional<pendingsync::Outcome> o = pendingsync::join(file);
    if (!o || o->ok)
        return true;
    // Nothing half done: the encrypted original comes back under the file's name. Once it
    // is removed (a folder sync failed after), the plain file stays for the caller to
    // protect again.
    if (QFileInfo::exists(o->moved) && !renameFile(o->moved, o->plain))
        qCWarning(lcPgp) << "cannot restore" << o->plain << "from" << o->moved;
    const QString text = o->error == ENOSPC || o->error == EDQUOT
                             ? QStringLiteral("Die entschlüsselte Datei kann nicht auf den Datenträger geschrieben werden (Datenträger voll?).")
                             : QStringLiteral("Die entschlüsselte Datei kann nicht auf den Datenträger geschrieben werden.");
    meldePgpFehler(QStringLiteral("Fehler beim Entschlüsseln der Datei"), file, text,
                   o->step + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(o->error)));
    return false;
}

void EntschluesselungenAbwarten()
{
    for (const QString& file : pendingsync::pendingFiles())
        WarteAufEntschluesselung(file);
}

int RestoreTmpDateien(const QString& folder)
{
    if (folder.isEmpty())
        return 0;
    int n = 0;
    const QString tmp = QStringLiteral("_tmp");
    for (const QString& mask : {QStringLiteral("*.rzt_tmp"), QStringLiteral("*.kd_tmp")})
        for (const QString& moved : ListFiles(folder, mask, true))
            if (RestoreTmpDatei(moved.left(moved.size() - tmp.size())))
                ++n;
    return n;
}

bool EncryptPGPDatei(const QString& source, const QString& target, const QString& publicKeyRing)
{
    if (!QFileInfo::exists(source)) {
        showError(QStringLiteral("Zu verschlüsselende Datei existiert nicht:\r") + QuotedStr(source));
        return false;
    }
    if (!QFileInfo::exists(publicKeyRing)) {
        showError(QStringLiteral("Datei mit öffentlichen Schlüssel existiert nicht:\r") + QuotedStr(publicKeyRing));
        return false;
    }
    QString readName = source;
    QString targetName = target;
    const TmpDatei tmp = PrepareTmpDatei(readName, targetName);
    if (!tmp.ok) {
        showTaskError(QStringLiteral("Fehler beim Verschlüsseln der Datei"), QuotedStr(source), inUseText(source));
        return false;
    }
    const pgp::Result r = pgp::encryptFile(readName, targetName, publicKeyRing,
                                           QFileInfo(readName).fileName(), Clock::now());
    // The file is back under its name before anything is shown; the teacher knows it by
    // that name, not by the "_tmp" it was read from.
    FinishTmpDatei(tmp, readName, targetName, r.ok);
    if (!r.ok)
        meldePgpFehler(QStringLiteral("Fehler beim Verschlüsseln der Datei"), source, r.error, r.detail);
    return r.ok;
}

bool DecryptPGPDatei(const QString& source, const QString& target, const QString& secretKeyRing,
                     const QString& passphrase)
{
    return DecryptPGPDatei(source, target, QStringList{secretKeyRing}, passphrase);
}

namespace {
bool decryptPGPDatei(const QString& source, const QString& target, const QStringList& secretKeyRings,
                     const QString& passphrase, bool ohneWarten);
} // namespace

bool DecryptPGPDatei(const QString& source, const QString& target, const QStringList& secretKeyRings,
                     const QString& passphrase)
{
    return decryptPGPDatei(source, target, secretKeyRings, passphrase, false);
}

namespace {
// ohneWarten: in place, the plain file is not waited for (DecryptNotendateiZumOeffnen).
bool decryptPGPDatei(const QString& source, const QString& target, const QStringList& secretKeyRings,
                     const QString& passphrase, bool ohneWarten)
{
    if (!QFileInfo::exists(source)) {
        showError(QStringLiteral("Zu entschlüsselnde Datei existiert nicht:\r") + QuotedStr(source));
        return false;
    }
    const QString secretKeyRing = secretKeyRings.value(0);
    if (!QFileInfo::exists(secretKeyRing)) {
        showError(QStringLiteral("Datei mit dem privaten Schlüssel existiert nicht:\r") + QuotedStr(secretKeyRing));
        return false;
    }
    QString readName = source;
    QString targetName = target;
    TmpDatei tmp = PrepareTmpDatei(readName, targetName);
    if (!tmp.ok) {
        showTaskError(QStringLiteral("Fehler beim Entschlüsseln der Datei"), QuotedStr(source), inUseText(source));
        return false;
    }
    tmp.rechteBehalten = false;
    int fd = -1;
    int* const unsynced = ohneWarten && tmp.inPlace ? &fd : nullptr;
    pgp::Result r = pgp::decryptFile(readName, targetName, secretKeyRing, passphrase, unsynced);
    // A message for an earlier key of the teacher: the kept rings, newest first. The first
    // one holding the message's key decides; its passphrase may differ from today's.
    for (qsizetype i = 1; !r.ok && r.noFittingKey && i < secretKeyRings.size(); ++i) {
        pgp::Result alt = pgp::decryptFile(readName, targetName, secretKeyRings[i], passphrase, unsynced);
        if (alt.noFittingKey)
            continue;
        QString altePassphrase;
        if (alt.badPassphrase && FrageAltePassphrase(source, secretKeyRings[i], altePassphrase))
            alt = pgp::decryptFile(readName, targetName, secretKeyRings[i], altePassphrase, unsynced);
        r = alt;
        break;
    }
    if (r.ok && fd >= 0) {
        // The encrypted original stays as "_tmp" until the worker has the plain file on disk.
        setLastWrite(targetName, tmp.lastWrite);
        pendingsync::start(targetName, readName, fd);
        return true;
    }
    FinishTmpDatei(tmp, readName, targetName, r.ok);
    if (!r.ok)
        meldePgpFehler(QStringLiteral("Fehler beim Entschlüsseln der Datei"), source, DecryptFehlertext(r.error),
                       r.detail);
    return r.ok;
}
} // namespace

bool CreatePGPSchluesselpaar(const QString& passphrase, const QString& userName, const QString& baseName)
{
    const auto fehler = [](const QString& text) {
        showTaskError(QStringLiteral("Schlüsselpaar erzeugen"), QStringLiteral("Fehler bei der Erstellung des Schlüsselpaares"),
                      QStringLiteral("Fehlermeldung:\r") + text);
        return false;
    };
    // The pair in place is kept first: what was encrypted for it must stay readable.
    QStringList kept;
    QString warum;
    if (!SichereSchluesselpaar(baseName, kept, warum))
        return fehler(warum);
    const QFileInfo base(baseName);
    const QStringList namen = {base.fileName() + QStringLiteral(".pkr"), base.fileName() + QStringLiteral(".skr")};
    QStringList bisher;
    for (const QString& name : namen)
        bisher << FindKeyDatei(base.path(), name);
    SetHourGlassCursor();
    const pgp::Result r = pgp::generateKeyPair(passphrase, userName, baseName);
    RestoreCursor();
    if (!r.ok) {
        for (const QString& k : kept) // the pair in place is unchanged: its copy is not needed
            QFile::remove(k);
        return fehler(r.error);
    }
    // Rings named in another letter case were not replaced by the new files: they are kept
    // above and must not stand beside the new pair.
    for (qsizetype i = 0; i < namen.size(); ++i)
        if (QFileInfo(bisher[i]).fileName() != namen[i])
            QFile::remove(bisher[i]);
    return true;
}

bool TestPGPSchluesselpaar(const QString& testFile, const QString& publicKeyRing,
                           const QString& secretKeyRing, const QString& passphrase)
{
    static const QByteArray kLine = QByteArrayLiteral("Schluesseltest");
    QFile created;
    if (!OpenTextFile(testFile, created, 2)) // reports why
        return false;
    auto cleanup = qScopeGuard([&] {
        QFile::remove(testFile);
        QFile::remove(testFile + QStringLiteral("_tmp"));
    });
    const bool written = created.write(kLine + "\r\n") == kLine.size() + 2;
    created.close();
    if (!written || created.error() != QFileDevice::NoError) {
        showError(QStringLiteral("Die Datei\r") + testFile + QStringLiteral("\rkann nicht geschrieben werden!"));
        return false;
    }
    if (!EncryptPGPDatei(testFile, testFile, publicKeyRing))
        return false;
    if (!DecryptPGPDatei(testFile, testFile, secretKeyRing, passphrase))
        return false;
    QFile f(testFile);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    return f.readLine(4096).trimmed() == kLine;
}

namespace {
pgp::MessageKind nachrichtIn(const QString& file)
{
    if (file.isEmpty() || !QFileInfo::exists(file))
        return pgp::MessageKind::None;
    QFile f;
    if (!OpenTextFile(file, f, 1)) // reports why
        return pgp::MessageKind::None;
    return pgp::classifyMessage(f.read(pgp::kMessageHead));
}
} // namespace

bool IsPGPDatei(const QString& file)
{
    return nachrichtIn(file) != pgp::MessageKind::None;
}

bool IsVerschluesseltePGPDatei(const QString& file)
{
    return nachrichtIn(file) == pgp::MessageKind::Encrypted;
}

// =======================================================================================
// Grade files

QString FindKeyDatei(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    const QString exact = dir.filePath(name);
    if (QFileInfo::exists(exact))
        return exact;
    // The teacher id in a grade file's name may be lower-case while the rings carry it in
    // upper case (or the other way round): match the name as Windows would.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return exact;
}

namespace {
// pruefRing: the public ring that protects the file again once it is closed (opening only).
bool decryptNotendatei(const QString& file, const QString& target, const QStringList& secretKeyRings,
                       const QString& passphrase, bool ohneWarten = false, const QString& pruefRing = QString())
{
    RestoreTmpDatei(file);
    const QString to = target.isEmpty() ? file : target;
    if (IsPGPDatei(file)) {
        // A grade file that could not be encrypted again after its work stays protected: it
        // is not opened at all, rather than left plain at its close.
        if (!pruefRing.isEmpty()) {
            const pgp::Result r = pgp::checkEncryptable(pruefRing, Clock::now());
            if (!r.ok) {
                meldePgpFehler(QStringLiteral("Fehler beim Entschlüsseln der Datei"), file,
                               QStringLiteral("Die Notendatei wird nicht entschlüsselt, weil sie danach nicht wieder "
                                              "verschlüsselt werden könnte: ")
                                   + r.error,
                               r.detail);
                return false;
            }
        }
        if (!decryptPGPDatei(file, to, secretKeyRings, passphrase, ohneWarten))
            return false;
        // A message inside the message: what an earlier version made of a file that another
        // program had encrypted (it did not know that form and encrypted it once more). Its
        // layers come off, up to a few, so that the plain database is what opens.
        for (int lage = 0; lage < kInnereNachrichten && IsPGPDatei(to); ++lage)
            if (!decryptPGPDatei(to, to, secretKeyRings, passphrase, ohneWarten))
                return false;
        return true;
    }
    if (target.isEmpty() || IsSameFile(file, to))
        return true;
    // A plain file asked for in another place: hand over a copy, so the caller finds the
    // plain content there as it would after decryption.
    if (!QFileInfo::exists(file)) {
        showError(QStringLiteral("Zu entschlüsselnde Datei existiert nicht:\r") + QuotedStr(file));
        return false;
    }
    // Atomic, with the file's modification time; the copy is readable by its owner only.
    if (!CopyFileChecked(file, to, false)
        || !QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        showTaskError(QStringLiteral("Fehler beim Entschlüsseln der Datei"), QuotedStr(file),
                      QStringLiteral("Fehlermeldung: Die Datei kann nicht nach %1 kopiert werden.").arg(QuotedStr(to)));
        return false;
    }
    return true;
}
} // namespace

bool DecryptNotendatei(const QString& file, const QString& target, const QString& secretKeyRing,
                       const QString& passphrase)
{
    return decryptNotendatei(file, target, QStringList{secretKeyRing}, passphrase);
}

bool EncryptNotendatei(const QString& file, const QString& target, const QString& publicKeyRing)
{
    RestoreTmpDatei(file);
    if (IsPGPDatei(file))
        return true;
    return EncryptPGPDatei(file, target.isEmpty() ? file : target, publicKeyRing);
}

bool NotendateiDecryptExecute(const QString& notenDatei, const QString& chosen,
                              const std::function<void()>& closeGradeFile,
                              const std::function<bool()>& openGradeFile,
                              const QString& secretKeyRing, const QString& passphrase)
{
    closeGradeFile();
    // Choosing the grade file itself (under whatever name) only closes and reopens it.
    if (!IsSameFile(notenDatei, chosen) && QFileInfo(notenDatei).absoluteFilePath() != QFileInfo(chosen).absoluteFilePath())
        DecryptNotendatei(notenDatei, chosen, secretKeyRing, passphrase);
    return openGradeFile();
}

QString GetPublicKeyDatei()
{
    return FindKeyDatei(WLQDat.KeyPath, WLQDat.Lehrer.Kuerzel + QStringLiteral(".pkr"));
}

QString GetSecretKeyDatei()
{
    return FindKeyDatei(WLQDat.KeyPath, WLQDat.Lehrer.Kuerzel + QStringLiteral(".skr"));
}

bool HasPGPSchluesselpaar()
{
    return QFileInfo::exists(GetPublicKeyDatei()) && QFileInfo::exists(GetSecretKeyDatei());
}

void SchluesselVorbereiten()
{
    if (!WLQDat.Lehrer.PGPPassphrase.isEmpty() && HasPGPSchluesselpaar())
        pgp::unlockAhead(GetSecretKeyDatei(), WLQDat.Lehrer.PGPPassphrase);
}

bool DecryptNotendatei(const QString& file, const QString& target)
{
    return decryptNotendatei(file, target, QStringList{GetSecretKeyDatei()} + GetAlteSecretKeyDateien(),
                             WLQDat.Lehrer.PGPPassphrase);
}

bool DecryptNotendateiZumOeffnen(const QString& file, const QString& secretKeyRing, const QString& passphrase)
{
    return decryptNotendatei(file, QString(), QStringList{secretKeyRing}, passphrase, true);
}

bool DecryptNotendateiZumOeffnen(const QString& file)
{
    return decryptNotendatei(file, QString(), QStringList{GetSecretKeyDatei()} + GetAlteSecretKeyDateien(),
                             WLQDat.Lehrer.PGPPassphrase, true, GetPublicKeyDatei());
}

bool EncryptNotendatei(const QString& file, const QString& target)
{
    return EncryptNotendatei(file, target, GetPublicKeyDatei());
}

bool NotendateiDecryptExecute(const QString& notenDatei, const QString& chosen,
                              const std::function<void()>& closeGradeFile,
                              const std::function<bool()>& openGradeFile)
{
    return NotendateiDecryptExecute(notenDatei, chosen, closeGradeFile, openGradeFile, GetSecretKeyDatei(),
                                    WLQDat.Lehrer.PGPPassphrase);
}

} // namespace wlq
