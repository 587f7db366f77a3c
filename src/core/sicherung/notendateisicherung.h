// core/sicherung: local backups of the grade file and the protocol report's tables.
#pragma once
// Grade-file backups in the backup folder (ArchivPath): a byte copy of the grade file as it
// lies on disk, named <base>_S_yyyy_MM_dd-hh_mm_ss.wlqs, where base is the grade file's
// name cut before its first "." (empty for a name without "."). The restore list reads
// base, date and time back from the names.
#include "core/sicherung/namenlesen.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {

// The name part before the first "." of the file name (without folder); '' without ".".
QString SicherungsBasis(const QString& notendatei);
// base + "_S_" + time stamp + ".wlqs" (no folder).
QString SicherungsName(const QString& notendatei, const QDateTime& wann);


// The backups (names without folder) in the folder, not its sub-folders, sorted by name
// without regard to case; empty for a missing folder.
QStringList SicherungsDateien(const QString& archivPath);

// Copies the grade file into ArchivPath under the name of now (Clock). With showMessage the
// teacher is told the outcome; the action log gets one line either way. True when copied.
// A second copy within the same second replaces the first. Only a protected file is
// copied: a grade file left plain (its protection at closing failed) gives no backup, and
// nothing of one is left behind. Backups are the teacher's alone (0600).
bool CreateNotendateiSicherung(const QString& notendatei, bool showMessage);

// What "Einlesen" needs of the window: the choice among the list's rows (index, or -1 when
// cancelled), and the grade file's close (data module, no missing-grade check) and full open.
struct SicherungEinlesenOps {
    std::function<int(const QStringList& zeilen)> waehlen;
    std::function<void()> schliessen;
    // Opens the grade file again; true when it is open.
    std::function<bool()> oeffnen;
    // Whether a backup can take the grade file's place (German reason on false); empty:
    // PruefeGeschuetzteNotendatei (core/data/notendateipruefung.h).
    std::function<bool(const QString& datei, QString& grund)> pruefen;
};

// "Einlesen": the teacher picks a backup of ArchivPath, confirms, and it replaces the grade
// file NotenDateiFN. Before the file is replaced it is itself copied into ArchivPath
// silently, under a name that takes no existing backup's place; when that copy fails the
// file is not replaced. A backup of another grade file (other base) is replaced only after
// a second question. The chosen backup is checked before anything is replaced (it must
// decrypt with the teacher's key and open as a grade file); a backup that fails replaces
// nothing and the teacher is told why. When the restored file does not open, the file it
// replaced is put back from the safety copy and opened, and the teacher told so. The file
// is opened again after every attempt that closed it. True when the grade file was
// replaced (and stays so).
bool NotendateiSicherungEinlesen(const SicherungEinlesenOps& ops);

} // namespace wlq
