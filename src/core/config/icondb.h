#pragma once
// The icon database "Icons.db3": icon sets of named SVG drawings, read into IconDat. The
// widgets that show them are widgets/svgimagelist.h.
#include <QString>
#include <QStringList>

#include "core/state/wlqdat.h"

namespace wlq {

inline constexpr const char* kIconDbName = "Icons.db3";

// True when DBFN of the record names an existing file. Otherwise DBFN becomes
// "Icons.db3" in the program's folder (never the current folder, which may be anything)
// and DBExist tells whether that file exists.
bool CheckIconsDBPath(tIconDat& dat);
// The folder that CheckIconsDBPath looks in instead of the program's folder ('' = the
// program's folder, the default); returns the one set before. For tests of a missing database.
QString SetIconsDBOrdner(const QString& ordner);

// Loads set id into IconDat (one "name — svg" line per icon, ordered by name). A set
// already held is not read again. Empty sets and read errors give false, an empty list
// and ColID -1, so a later request reads again instead of "finding" a set that never
// arrived. The database is only read, with the set number bound as a parameter.
bool GetslIconsFromDB(int id);
// Empties the held set (ColID -1).
void ClearIconCollection();
// The SVG of the held set's icon of that name (any case); empty when none.
QString GetIconSVG(const QString& imageName);

// Reports a database error: task dialog with the instruction and "Fehlermeldung:" + error.
void ZeigeFehlermeldung(const QString& hinweis, const QString& fehler);

} // namespace wlq
