#include "core/protect/cryptutils.h"

#include "core/log/actionlog.h"
#include "core/protect/message.h"
#include "core/protect/pendingsync.h"
#include "core/services/dialogs.h"
#include "core/services/fileutils_ui.h"
#include "core/services/services.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wlq {

namespace {

Q_LOGGING_CATEGORY(lcPgp, "wlq.pgp", QtInfoMsg)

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

} // namespace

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
