#pragma once
// Command line and data folders.
//
// The program reads at most five values from its arguments (user id, password, data
// folder, grade-folder root, program folder) and derives every working folder and fixed
// file name from them. Folder texts always end with a path separator ("/"); paths are kept
// exactly as given (letters as typed, relative paths relative to the current folder).

#include "core/state/wlqdat.h"

#include <QString>
#include <QStringList>

namespace wlq {

// Reads the arguments into d. arguments excludes the program name; currentDir is the
// current folder at start, which becomes the program folder unless "WLQ=" is given.
// Each of the keys "BN=", "PW=", "SV=", "NV=", "WLQ=" is searched anywhere in every
// argument, without regard to case; its value is the rest of that argument after the
// first occurrence of the key, letters as typed. A later argument overwrites an earlier
// one; one argument may set several fields. Other arguments are ignored. An empty
// "WLQ=" value leaves the program folder at currentDir.
void ParseKommandozeile(TWLQDat& d, const QStringList& arguments, const QString& currentDir);
// The same for WLQDat, with the process's arguments (ProgrammArgumente) and current folder.
void ParseKommandozeile();

// The sign-on password may come as "PW=...", and a process's arguments are readable by every
// local user (ps, /proc/<pid>/cmdline). The program takes its arguments (argv[0] first) at
// its very start into Programmargumente and overwrites what follows each "PW=" (any case) in
// the process's own argument memory with zero bytes: from then on others read "PW=" alone.
void UebernimmArgumente(int argc, char** argv);
// The arguments taken at the start, else Qt's (the program name first).
QStringList ProgrammArgumente();

// Derives the folders and fixed file names from WLQPath, SVPath and NVPath and creates
// missing folders one level deep. A folder that cannot be created stays missing; nothing
// is reported (later file operations in it report their own failures).
void InitVerzeichnisse(TWLQDat& d);
// The same for WLQDat; afterwards the icon module checks its database path.
void InitVerzeichnisse();
// Makes the files of the teacher's own data folders that hold secrets or pupil data
// readable by their owner only: every file of the key folder (kept pairs too), of the Ini,
// Prot and Temp folders, and the grade files, class overviews, their "_tmp" and journals and
// the backups of the grade and backup folders. Files of other owners, links and files
// elsewhere are not touched. Missing folders are skipped.
void SchaerfeDateirechte(const TWLQDat& d);
// Removes what the file writer of a killed run left in the folders the program writes
// (program, data, Ini, Temp, help, Prot, backup, report, template, grade and key folders, the
// key folder's subfolders too): its temporary files (".wlqtmp-" and eight letters or digits)
// that no writer holds, of this process or another (AtomicFile::removeStaleTemporaries).
// Returns the paths removed.
QStringList EntferneVerwaisteTemporaere(const TWLQDat& d);

// The program's short name "WLQ" (settings file name, registry key).
QString GetProgrammKurzname();

} // namespace wlq
