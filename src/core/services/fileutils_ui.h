#pragma once
// The file routines that talk to the user. The decisions live in shared/fileutils.h; these
// add the messages, shown through the one dialog service.
#include "shared/fileutils.h"

#include <QFile>
#include <QString>

namespace wlq {

// IsFileInUse with the message: when the file is in use and showMessage is set, shows
// "Fehler: Gemeinsamer Dateizugriff!" with "Die Datei <name> wird bereits verwendet!" under
// title (empty: "Konflikt").
bool IsFileInUse(const QString& fileName, const QString& title, bool showMessage);

// Mode 1 opens for reading; any other mode creates or overwrites, and mode 2 first refuses a
// file in use (with the message, title "Datei öffnen"). A failed open is reported. True
// when file is open.
bool OpenTextFile(const QString& fileName, QFile& file, int mode);

} // namespace wlq
