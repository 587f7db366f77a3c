#pragma once
#include <QString>
#include <QStringList>

namespace wlqtest {

// Runs a peer program (mdbtools, gpg, our own tools) and waits for it. Returns what it wrote
// on standard output, then, with withStderr, on standard error. *exitCode (when given) is -1
// when the program could not start, crashed or did not end within timeoutMs.
QString runProgram(const QString& program, const QStringList& args, int* exitCode = nullptr, bool withStderr = true,
                   int timeoutMs = 180000);

} // namespace wlqtest
