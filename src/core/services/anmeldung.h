#pragma once
// Sign-on of the teacher before any grade data are shown: the connection file is found (or
// copied into place with the user's consent), read and checked against the settings file;
// a new connection file's start password is replaced by the teacher's own user password;
// otherwise the login dialog asks for id and password.
#include "core/state/wlqdat.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace wlq {

// Where the sign-on looks for a missing connection file besides the program folder.
struct AnmeldungOrte {
    QString desktop;    // the user's desktop folder
    QString downloads;  // the user's downloads folder
    QString suchWurzel; // root of the whole-tree search (symbolic links are not followed)
    // The desktop's user folders; the search root is VerbindungsdateiSuchwurzel()
    // (connectionfile.h).
    static AnmeldungOrte standard();
};
// Replaces the places standard() gives (nullptr: the desktop's folders again); returns the
// replacement set before (none: the desktop's folders).
std::optional<AnmeldungOrte> SetStandardAnmeldungOrte(const AnmeldungOrte* orte);

// Lets the user choose one of several found connection files; '' when nothing was chosen.
// The window layer installs the selection dialog; without one nothing is chosen.
using VerbindungsdateiAuswahl = std::function<QString(const QStringList& paths)>;
// Returns the one installed before.
VerbindungsdateiAuswahl SetVerbindungsdateiAuswahl(VerbindungsdateiAuswahl choose);

// The sign-on. fileName: the connection file (IniPath + "wlq_vd.ini"); suchen: the settings
// file was missing at start, so the program folder tree is searched for "*_VD.Ini" too.
// Every refusal shows its reason once and returns false; nothing is written then.
// owner: parent of the login dialog.
bool CheckAnmeldung(const QString& fileName, TWLQDat& d, bool suchen, QWidget* owner = nullptr,
                    const AnmeldungOrte& orte = AnmeldungOrte::standard());

} // namespace wlq
