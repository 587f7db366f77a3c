/*
 * Finds the teacher's rings by exact name or by a name differing only in case, copies an existing
 * pair into the "alt" folder under a stamped name before a new pair replaces it, lists the kept
 * secret rings newest first and asks for a kept key's passphrase. kStempelFormat and keptName tie
 * these together: SichereSchluesselpaar writes the names, and AlteGeheimeSchluessel and
 * GesichertAm parse them back. The passphrase entry is held in one function-local static slot that
 * stays empty until SetAltePassphraseEingabe installs one.
 */
#include "core/protect/keyrings.h"

#include "core/protect/pgp.h"
#include "core/services/dialogs.h"
#include "core/state/wlqdat.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace wlq {

namespace {

// Fixed-width fields, most significant first, so comparing two stamps as text orders them by time;
// the sort in AlteGeheimeSchluessel relies on that.
constexpr char kStempelFormat[] = "yyyy-MM-dd_HH-mm-ss";

// Created on first use and empty until an entry is installed; FrageAltePassphrase checks it before
// asking anything.
AltePassphraseEingabe& eingabeSlot()
{
    static AltePassphraseEingabe e;
    return e;
}

// "<name>_<stamp>[_<n>].skr": the name, the stamp and the counter.
const QRegularExpression& keptName()
{
    // Groups: 1 the name (greedy, so it may itself contain underscores, since the stamp is matched
    // from the end), 2 the stamp, 3 the optional counter, 4 the extension.
    static const QRegularExpression re(
        QStringLiteral(R"(^(.+)_(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2})(?:_(\d+))?\.(pkr|skr)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

} // namespace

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
    // With no match the exact path is returned although it does not exist, so a caller can still
    // create the file there.
    return exact;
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
    // Both the passphrase and both rings are needed; otherwise nothing is unlocked ahead.
    if (!WLQDat.Lehrer.PGPPassphrase.isEmpty() && HasPGPSchluesselpaar())
        pgp::unlockAhead(GetSecretKeyDatei(), WLQDat.Lehrer.PGPPassphrase);
}

bool SichereSchluesselpaar(const QString& baseName, QStringList& kept, QString& fehler)
{
    kept.clear();
    const QFileInfo base(baseName);
    const QString folder = base.path();
    const QString name = base.fileName();
    QStringList vorhanden;
    for (const QString& ext : {QStringLiteral(".pkr"), QStringLiteral(".skr")}) {
        const QString ring = FindKeyDatei(folder, name + ext);
        if (QFileInfo(ring).isFile())
            vorhanden << ring;
    }
    // No ring to keep counts as success, with `kept` left empty.
    if (vorhanden.isEmpty())
        return true;

    const QString altOrdner = QDir(folder).filePath(QString::fromLatin1(kAlteSchluesselOrdner));
    // Tested before mkpath, so 0700 is set only on a folder this call creates and never on one
    // that already exists.
    const bool neuerOrdner = !QFileInfo(altOrdner).isDir();
    if (!QDir().mkpath(altOrdner)) {
        fehler = QStringLiteral("Der Ordner %1 für das bisherige Schlüsselpaar kann nicht angelegt werden.")
                     .arg(QuotedStr(altOrdner));
        return false;
    }
    // The kept secret rings are as secret as the current one: folder and copies are the
    // teacher's alone.
    if (neuerOrdner)
        SetFileMode(altOrdner, 0700);
    // One stamp for both rings, with a counter when a pair was kept in this second already.
    const QString stempel = Clock::now().toLocalTime().toString(QString::fromLatin1(kStempelFormat));
    QString stamm;
    // n = 1 gives no counter, n = 2 gives "_2", and so on; a stem is taken only when neither ring
    // name exists, so both rings of one pair share a stem.
    for (int n = 1;; ++n) {
        stamm = QDir(altOrdner).filePath(name + QLatin1Char('_') + stempel +
                                         (n > 1 ? QLatin1Char('_') + QString::number(n) : QString()));
        if (!QFileInfo::exists(stamm + QStringLiteral(".pkr")) && !QFileInfo::exists(stamm + QStringLiteral(".skr")))
            break;
    }
    for (const QString& ring : vorhanden) {
        // The lower-cased suffix makes a ring found as "X.SKR" be kept as ".skr".
        const QString ziel = stamm + QLatin1Char('.') + QFileInfo(ring).suffix().toLower();
        // On a failed copy, the copies already made are removed, so no half pair is left behind.
        if (!CopyFileChecked(ring, ziel, false)) {
            for (const QString& k : kept)
                QFile::remove(k);
            kept.clear();
            fehler = QStringLiteral("Das bisherige Schlüsselpaar kann nicht nach %1 gesichert werden.")
                         .arg(QuotedStr(altOrdner));
            return false;
        }
        SetFileMode(ziel, 0600);
        kept << ziel;
    }
    return true;
}

QStringList AlteGeheimeSchluessel(const QString& keyFolder, const QString& name)
{
    const QDir dir(QDir(keyFolder).filePath(QString::fromLatin1(kAlteSchluesselOrdner)));
    struct Eintrag {
        QString pfad, stempel;
        int nummer;
    };
    QList<Eintrag> eintraege;
    for (const QString& entry : dir.entryList({QStringLiteral("*")}, QDir::Files)) {
        const QRegularExpressionMatch m = keptName().match(entry);
        if (!m.hasMatch() || m.captured(4).compare(QLatin1String("skr"), Qt::CaseInsensitive) != 0
            || m.captured(1).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // A missing counter counts as 1, so the first copy of a second sorts after its "_2".
        eintraege.append({dir.filePath(entry), m.captured(2), m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()});
    }
    std::sort(eintraege.begin(), eintraege.end(), [](const Eintrag& a, const Eintrag& b) {
        // Descending by stamp, then by counter within the same second: newest first.
        return a.stempel != b.stempel ? a.stempel > b.stempel : a.nummer > b.nummer;
    });
    QStringList out;
    for (const Eintrag& e : eintraege)
        out << e.pfad;
    return out;
}

QStringList GetAlteSecretKeyDateien()
{
    return AlteGeheimeSchluessel(WLQDat.KeyPath, WLQDat.Lehrer.Kuerzel);
}

QDateTime GesichertAm(const QString& keptRing)
{
    const QRegularExpressionMatch m = keptName().match(QFileInfo(keptRing).fileName());
    if (!m.hasMatch())
        return {};
    // Read back as local time, matching the toLocalTime used when the stamp was written.
    return QDateTime::fromString(m.captured(2), QString::fromLatin1(kStempelFormat));
}

bool PruefePassphrase(const QString& secretRing, const QString& passphrase)
{
    return pgp::checkPassphrase(secretRing, passphrase).ok;
}

AltePassphraseEingabe SetAltePassphraseEingabe(AltePassphraseEingabe eingabe)
{
    // The previous entry is returned so that a caller can install it again later.
    AltePassphraseEingabe old = std::move(eingabeSlot());
    eingabeSlot() = std::move(eingabe);
    return old;
}

bool FrageAltePassphrase(const QString& file, const QString& secretRing, QString& passphrase)
{
    // With no entry installed, no dialog is shown at all.
    if (!eingabeSlot())
        return false;
    const QDateTime am = GesichertAm(secretRing);
    const QString wann = am.isValid() ? QStringLiteral(" (ersetzt am %1)").arg(DateTimeToText(am)) : QString();
    const int antwort = ShowTaskMessageDlg(
        QStringLiteral("Schlüsselüberprüfung"),
        QStringLiteral("Die Datei %1 ist mit Ihrem früheren Schlüsselpaar%2 verschlüsselt.")
            .arg(QuotedStr(QFileInfo(file).fileName()), wann),
        QStringLiteral("Die aktuelle Passphrase öffnet den früheren privaten Schlüssel nicht.\r"
                       "Passphrase des früheren Schlüsselpaars eingeben?"),
        mtConfirmation, mbYes | mbNo);
    if (antwort != mrYes)
        return false;
    // Only after the teacher answers yes; the entry fills `passphrase` and decides the result.
    return eingabeSlot()(secretRing, passphrase);
}

} // namespace wlq
