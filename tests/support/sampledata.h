#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace wlq {
struct TWLQDat;
}

namespace wlqtest {

// Writes a sample data folder for teacher "MUE" with build/bin/wlq-sample into `dir` (made
// anew; `extra` are further tool arguments such as "--rows", "5000" or "--plain") and points
// the program state at it: key folder, grade folder, action log, teacher id, passphrase and the
// learning section 2025/1 the tool writes. Returns the grade file's path, or an empty string
// with the tool's output in *error.
QString makeSampleData(const QString& dir, const QString& passphrase, const QStringList& extra = {},
                       QString* error = nullptr);

// A teacher's data folder as scripts/make-demo.sh makes it, for a whole program start with
// "SV=<dir>/", "BN=MUE" and "PW=<passwort>": wlq-sample's folder (made anew), the user
// password `passwort` in the connection file in place of the start password, and a settings
// file that knows the teacher, with the reader's defaults changed by `einstellungen`. Uses
// the key configuration in force. `extra`: further wlq-sample arguments (e.g.
// "--without-column", "T.C"). Returns '' or what went wrong.
QString makeDemoData(const QString& dir, const QString& passwort,
                     const std::function<void(wlq::TWLQDat&)>& einstellungen = {}, const QStringList& extra = {});

// The file is an unprotected Jet database (its header names "Standard Jet DB").
bool isPlainJet(const QString& file);

// The rows of a table of an unprotected grade file as mdb-export writes them, each by column
// name (quotes removed). Empty with the tool's output in *error when mdb-export fails.
QList<QHash<QString, QString>> mdbExportRows(const QString& plainFile, const QString& table, QString* error = nullptr);

} // namespace wlqtest
