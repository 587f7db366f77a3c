/*
 * Runs gpg as a child process against a temporary home folder the object owns. run() puts that
 * folder, batch mode and loopback pinentry before every call's arguments, so a passphrase goes in
 * on the command line and no terminal is needed. import() builds on run() and fails the test when
 * gpg exits with a nonzero code. The destructor stops that home's agent through gpgconf, and only
 * then is the member folder removed.
 */
#pragma once
// gpg, the independent OpenPGP peer of the tests, with a throw-away home folder (short path
// under the system's temporary folder: the agent's socket lives in it). A missing gpg fails
// the test.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace wlqtest {

class Gpg {
public:
    Gpg() : home_(QDir::tempPath() + QStringLiteral("/wlq-gpg-XXXXXX"))
    {
        QFile::setPermissions(home_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~Gpg()
    {
        QProcess::execute(QStringLiteral("gpgconf"), {QStringLiteral("--homedir"), home_.path(),
                                                      QStringLiteral("--kill"), QStringLiteral("gpg-agent")});
    }
    struct Run {
        // Stays -1 when gpg cannot start or does not end normally.
        int code = -1;
        QByteArray out, err;
    };
    Run run(QStringList args, const QString& passphrase = QString())
    {
        QStringList all = {QStringLiteral("--homedir"), home_.path(), QStringLiteral("--batch"),
                           QStringLiteral("--no-tty"), QStringLiteral("--pinentry-mode"), QStringLiteral("loopback")};
        // A null passphrase adds no option; an empty but non-null one is still passed.
        if (!passphrase.isNull())
            all << QStringLiteral("--passphrase") << passphrase;
        all += args;
        QProcess p;
        p.start(QStringLiteral("gpg"), all);
        Run r;
        if (!p.waitForStarted(10000)) {
            ADD_FAILURE() << "gpg cannot be started: it is the peer of these tests";
            return r;
        }
        // gpg gets end of input at once instead of waiting on stdin.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }
    void import(const QString& ring, const QString& passphrase)
    {
        Run r = run({QStringLiteral("--import"), ring}, passphrase);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

private:
    QTemporaryDir home_;
};

} // namespace wlqtest
