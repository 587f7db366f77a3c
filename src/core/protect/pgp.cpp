// The OpenPGP layer's protection and opening of files: the recipient's key judged at a time
// OpenPGP can express, the rings kept open for the session, encryption and decryption.
#include "core/protect/pgp.h"

#include "core/protect/armor.h"
#include "core/protect/pendingsync.h"
#include "core/protect/rnpffi.h"
#include "shared/atomicfile.h"
#include "shared/textutils.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace wlq {

using namespace rnp;

namespace {

// ---------------------------------------------------------------------------------------
// The time of an operation. The library judges a key by the time it is given (else by the
// system's clock): a key whose self-signature lies later is not valid yet, and OpenPGP
// counts seconds in 32 bits, up to 2106-02-07 06:28:15 UTC, beyond which the library takes
// every key for not yet valid. A school computer's clock may be far off (a dead clock
// battery, a date typed wrong), and the grades must be protected all the same. So an
// encryption runs at the program clock's time held within what OpenPGP can express, and
// never before the newest signature the key made on itself: nothing was signed in the
// future, so a clock behind that is wrong.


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

} // namespace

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

} // namespace pgp

} // namespace wlq
