// The grade file on disk while the data module works with it: the marker of an open file,
// the test for another instance holding it, protecting a file left plain by an abnormal
// end, and access rights.
#include "core/data/datamodule.h"

#include "core/log/actionlog.h"
#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "jet/journal.h"

#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace wlq {

namespace {
Q_LOGGING_CATEGORY(lcDatei, "wlq.notendatei", QtInfoMsg)
}

bool InAnderemFensterGeoeffnet(const QString& file)
{
    const QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable())
        return false;
    // The engine holds an exclusive lock on a file it has open for writing; a shared probe
    // fails only against such a lock.
    FileLock probe;
    return !probe.lock(file, FileLock::Shared) && (probe.error() == EAGAIN || probe.error() == EACCES);
}

QString OffenMarke(const QString& file)
{
    const QFileInfo fi(file);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".offen");
}

bool OffenMarkeVorhanden(const QString& file) { return QFileInfo::exists(OffenMarke(file)); }

void SetzeOffenMarke(const QString& file, bool offen)
{
    const QString marke = OffenMarke(file);
    if (!offen) {
        QFile::remove(marke);
        return;
    }
    QFile f(marke);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) // no marker: the notice is lost, nothing else
        f.close();
}

void MeldeVerlasseneDatei(const QString& file)
{
    ShowTaskMessageDlg(QStringLiteral("Notendatei"),
                       QStringLiteral("Die Notendatei %1 wurde nach einem unerwarteten Programmende ungeschützt "
                                      "vorgefunden.")
                           .arg(QuotedStr(QFileInfo(file).fileName())),
                       QStringLiteral("Sie ist jetzt wieder verschlüsselt."), mtWarning, mbOK);
}

namespace {

void protokolliereVerlassen(const QString& file)
{
    WriteProtokoll(QStringLiteral("Notendatei ") + QuotedStr(QFileInfo(file).fileName())
                   + QStringLiteral(" nach einem unerwarteten Programmende ungeschützt vorgefunden und wieder geschützt"));
}

} // namespace

bool SchuetzeVerlassenDatei(const QString& file)
{
    JournalAbschliessen(file);
    if (!EncryptNotendatei(file))
        return false;
    protokolliereVerlassen(file);
    MeldeVerlasseneDatei(file);
    return true;
}

bool JournalAbschliessen(const QString& file)
{
    const std::string pfad = QFile::encodeName(file).toStdString();
    const QString journal = QFile::decodeName(jet::journalPath(pfad).c_str());
    if (!QFileInfo::exists(journal))
        return true;
    const int fd = ::open(pfad.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        qCWarning(lcDatei) << "cannot open" << file << "to finish its journal:" << std::strerror(errno);
        return false;
    }
    try {
        jet::recoverJournal(pfad, fd, true);
    } catch (const std::exception& e) {
        qCWarning(lcDatei) << "journal of" << file << "not finished:" << e.what();
    }
    ::close(fd);
    if (QFileInfo::exists(journal)) {
        qCWarning(lcDatei) << "the journal" << journal << "stays";
        return false;
    }
    return true;
}

namespace {

// The teacher a grade file belongs to, before anyone signs on: the first part of its name
// ("mue_2025_1.rzt"), spelt as the key ring that protects it is named ("MUE.pkr"), the id the
// sign-on uses; `ring` is that ring (it may not exist).
QString kuerzelDerDatei(const QString& file, const QString& keyFolder, QString& ring)
{
    const QString kuerzel = QFileInfo(file).fileName().section(u'_', 0, 0);
    ring = kuerzel.isEmpty() ? QString() : FindKeyDatei(keyFolder, kuerzel + QStringLiteral(".pkr"));
    return QFileInfo::exists(ring) ? QFileInfo(ring).completeBaseName() : kuerzel;
}

} // namespace

QStringList SchuetzeVerlasseneDateienBeimStart(const QString& folder, const QString& keyFolder)
{
    QStringList geschuetzt;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return geschuetzt;
    const QString tmp = QStringLiteral("_tmp");
    QStringList kandidaten;
    QString ring;
    for (const QString& mask : {QStringLiteral("*.rzt_tmp"), QStringLiteral("*.kd_tmp")})
        for (const QString& moved : ListFiles(folder, mask, true)) {
            const QString file = moved.left(moved.size() - tmp.size());
            const VorlaeufigesKuerzel fuerProtokoll(kuerzelDerDatei(file, keyFolder, ring));
            if (RestoreTmpDatei(file) && !kandidaten.contains(file))
                kandidaten << file;
        }
    for (const QString& mask : {QStringLiteral("*.rzt"), QStringLiteral("*.kd")})
        for (const QString& file : ListFiles(folder, mask, true))
            if (OffenMarkeVorhanden(file) && !kandidaten.contains(file))
                kandidaten << file;
    for (const QString& file : std::as_const(kandidaten)) {
        // An OpenPGP message of any form is protected already: never encrypted a second time.
        if (!QFileInfo(file).isFile() || IsPGPDatei(file) || InAnderemFensterGeoeffnet(file))
            continue;
        const VorlaeufigesKuerzel fuerProtokoll(kuerzelDerDatei(file, keyFolder, ring));
        if (!QFileInfo::exists(ring)) {
            qCWarning(lcDatei) << "no public key to protect" << file << "at the start";
            continue;
        }
        JournalAbschliessen(file);
        if (!EncryptNotendatei(file, QString(), ring)) {
            WriteProtokoll(QStringLiteral("Notendatei ") + file + QStringLiteral(" konnte nicht verschlüsselt werden!"));
            continue;
        }
        SetzeOffenMarke(file, false);
        protokolliereVerlassen(file);
        geschuetzt << file;
    }
    return geschuetzt;
}

} // namespace wlq
