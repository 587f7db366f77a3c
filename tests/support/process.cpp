/*
 * Starts a program and waits up to timeoutMs, killing it if it has not ended; returns its standard
 * output, then its standard error if asked. A timeout or failed start yields a marker text and
 * exit code -1.
 */
#include "support/process.h"

#include <QProcess>

namespace wlqtest {

QString runProgram(const QString& program, const QStringList& args, int* exitCode, bool withStderr, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    const bool ended = p.waitForFinished(timeoutMs);
    if (!ended)
        p.kill();
    if (exitCode)
        *exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (!ended)
        return QStringLiteral("<not started or timed out: %1>").arg(program);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    return withStderr ? out + QString::fromUtf8(p.readAllStandardError()) : out;
}

} // namespace wlqtest
