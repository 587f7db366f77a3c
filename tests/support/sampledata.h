#pragma once
#include <QString>
#include <QStringList>

namespace wlqtest {

// Writes a sample data folder for teacher "MUE" with build/bin/wlq-sample into `dir` (made
// anew; `extra` are further tool arguments such as "--rows", "5000" or "--plain") and points
// the program state at it: key folder, grade folder, action log, teacher id, passphrase and the
// learning section 2025/1 the tool writes. Returns the grade file's path, or an empty string
// with the tool's output in *error.
QString makeSampleData(const QString& dir, const QString& passphrase, const QStringList& extra = {},
                       QString* error = nullptr);

// The file is an unprotected Jet database (its header names "Standard Jet DB").
bool isPlainJet(const QString& file);

} // namespace wlqtest
