// The OpenPGP layer's key pairs: generating one, testing a passphrase, a ring's fingerprint,
// and detached signatures.
#include "core/protect/pgp.h"

#include "core/protect/rnpffi.h"
#include "shared/atomicfile.h"
#include "shared/clock.h"

#include <unistd.h>

namespace wlq::pgp {

using namespace rnp;

// Steps in order: fixes the library clock, generates the RSA key under a placeholder user id, adds
// the real id as primary and removes every other id, protects the secret material, and serialises
// both rings in memory before touching the disk. Any RnpError ends the call with ok false and no
// ring file replaced.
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
        // Every creation and signature time the library stamps during this call comes from this
        // value, not from the system clock.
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
        // The real id gets a self-signature made at the fixed time, with the primary flag set.
        check(rnp_key_add_uid(key, uid.constData(), nullptr, 0, 0x0F, true));
        size_t uids = 0;
        check(rnp_key_get_uid_count(key, &uids));
        // Counts down, so removing the id at i never shifts the ids still to be visited. Every id
        // whose bytes differ from the UTF-8 user name goes, the placeholder included.
        for (size_t i = uids; i-- > 0;) {
            UidHandle h;
            check(rnp_key_get_uid_handle_at(key, i, &h));
            char* data = nullptr;
            size_t len = 0;
            check(rnp_uid_get_data(h, reinterpret_cast<void**>(&data), &len));
            // Copied before the library's buffer is freed on the next line.
            QByteArray text(data, qsizetype(len));
            rnp_buffer_destroy(data);
            if (text != uid)
                check(rnp_uid_remove(key, h));
        }
        // The last argument, 0, lets the library choose the S2K iteration count.
        check(rnp_key_protect(key, passphrase.toUtf8().constData(), "CAST5", "CFB", "SHA1", 0));

        // Serialises every key of the ffi in the binary GPG ring format. The buffer stays owned by
        // the output (false), so it is copied into the QByteArray before out goes out of scope.
        auto save = [&](uint32_t which) {
            Output out;
            check(rnp_output_to_memory(&out, 0));
            check(rnp_save_keys(ffi, "GPG", out, which));
            uint8_t* buf = nullptr;
            size_t len = 0;
            check(rnp_output_memory_get_buf(out, &buf, &len, false));
            return QByteArray(reinterpret_cast<const char*>(buf), qsizetype(len));
        };
        // Both rings are built in memory first, so a serialisation failure throws before any file
        // is created.
        const QByteArray pub = save(RNP_LOAD_SAVE_PUBLIC_KEYS);
        const QByteArray sec = save(RNP_LOAD_SAVE_SECRET_KEYS);

        AtomicFile pkr(baseName + QStringLiteral(".pkr"), 0600);
        AtomicFile skr(baseName + QStringLiteral(".skr"), 0600);
        openTarget(pkr);
        openTarget(skr);
        // The || stops at the first short write. Either way, both files' error details are joined
        // into the log detail.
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
        // Only the ring's first key is loaded, with its secret part.
        importFirstKey(ffi, secretRing, true);
        KeyHandle key;
        firstPrimaryKey(ffi, key);
        const rnp_result_t rc = rnp_key_unlock(key, passphrase.toUtf8().constData());
        // Set before check throws, so a wrong passphrase reaches the caller as badPassphrase along
        // with the German text; any other failure leaves it false.
        r.badPassphrase = rc == RNP_ERROR_BAD_PASSWORD;
        check(rc);
        // Locked again at once, so the check leaves the key as it found it.
        rnp_key_lock(key);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
    }
    return r;
}

// Returns an empty string on any RnpError; error is written only when the caller passed a pointer.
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
        // Example: a v4 fingerprint of 40 hex digits gives ten groups, "ABCD 1234 ...". A length
        // not divisible by four leaves a shorter last group.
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
        // Only the ring's first key is loaded, so a signature made by any other key cannot verify
        // and fails the loop below.
        importFirstKey(ffi, publicRing, false);
        Input data;
        Input signature;
        check(rnp_input_from_path(&data, enc(dataPath).constData()));
        check(rnp_input_from_path(&signature, enc(signaturePath).constData()));
        VerifyOp op;
        check(rnp_op_verify_detached_create(&op, ffi, data, signature));
        // Its result is held back: the signatures the operation found are inspected first, so
        // their count and per-signature status give the more specific message.
        const rnp_result_t rc = rnp_op_verify_execute(op);
        size_t count = 0;
        rnp_op_verify_get_signature_count(op, &count);
        // A signature file holding no signature ends here, with the library's name for rc as the
        // detail.
        if (count == 0)
            throw RnpError{QStringLiteral("Die Signaturdatei enthält keine Signatur."),
                           QString::fromUtf8(rnp_result_to_string(rc))};
        for (size_t i = 0; i < count; ++i) {
            rnp_op_verify_signature_t sig = nullptr;
            check(rnp_op_verify_get_signature_at(op, i, &sig));
            const rnp_result_t status = rnp_op_verify_signature_get_status(sig);
            // The first signature with any status other than success ends the check, so one bad
            // signature fails the whole file even when others are valid.
            if (status != RNP_SUCCESS)
                throw RnpError{QStringLiteral("Die Signatur ist ungültig: ") + rnpText(status),
                               QString::fromUtf8(rnp_result_to_string(status))};
        }
        // Reached only when every signature passed; an overall failure of the operation still
        // fails the result.
        check(rc);
        r.ok = true;
    } catch (const RnpError& e) {
        r.error = e.text;
        r.detail = e.detail;
    }
    return r;
}

} // namespace wlq::pgp
