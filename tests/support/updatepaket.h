#pragma once
// The maker's side of an update for the tests: a signing key made by gpg (the independent
// OpenPGP peer), update packages encrypted with the update key and signed detached by that
// key, and their control file with its own detached signature ("wlq_update.inf.sig").
#include "core/config/aescrypt.h"
#include "core/config/keyconfig.h"

#include "support/gpg.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace wlqtest {

class UpdateHersteller {
public:
    // Makes a signing key in gpg's throw-away home and exports its public key to pubFile.
    void erzeugeSchluessel(const QString& pubFile)
    {
        Gpg::Run r = gpg_.run({QStringLiteral("--passphrase"), QString(), QStringLiteral("--quick-gen-key"),
                               QStringLiteral("WLQ Update <update@zensurwerker.example>"), QStringLiteral("ed25519"),
                               QStringLiteral("sign"), QStringLiteral("never")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        r = gpg_.run({QStringLiteral("--armor"), QStringLiteral("--output"), pubFile, QStringLiteral("--export"),
                      QStringLiteral("update@zensurwerker.example")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }
    // A detached signature (binary) of file into sigFile.
    void signiere(const QString& file, const QString& sigFile)
    {
        QFile::remove(sigFile);
        const Gpg::Run r = gpg_.run({QStringLiteral("--output"), sigFile, QStringLiteral("--detach-sign"), file});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
    }

    // A detached signature (binary) over the bytes, made through files in folder.
    QByteArray signatur(const QByteArray& daten, const QString& folder)
    {
        const QString datei = folder + QStringLiteral("/zu-signieren");
        EXPECT_TRUE(schreibe(datei, daten));
        signiere(datei, datei + QStringLiteral(".sig"));
        return lies(datei + QStringLiteral(".sig"));
    }

    // The setup program as the package carries it, encrypted with the update key in force.
    static QByteArray verschluessele(const QByteArray& plain)
    {
        return wlq::EncryptBytesEcb256(plain, wlq::GetUpdateSchluessel());
    }
    static QByteArray sha256(const QByteArray& data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    static QByteArray steuerdatei(const QString& version, const QString& paket, const QByteArray& paketDaten,
                                  const QString& signatur, const QByteArray& sha = {})
    {
        return "[Update]\nVersion=" + version.toUtf8() + "\nPaket=" + paket.toUtf8()
            + "\nGroesse=" + QByteArray::number(paketDaten.size()) + "\nSHA256=" + (sha.isEmpty() ? sha256(paketDaten) : sha)
            + "\nSignatur=" + signatur.toUtf8() + "\n";
    }
    static bool schreibe(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    }
    static QByteArray lies(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Waits up to ten seconds for a file that a started program writes.
    static bool warteAufDatei(const QString& path)
    {
        const QDeadlineTimer frist(10000);
        while (!QFile::exists(path) && !frist.hasExpired())
            QThread::msleep(20);
        return QFile::exists(path);
    }
    // A setup program: a shell script that writes "<marker>" with its arguments' count. The
    // marker appears whole (written beside it, then renamed), so a test that sees it never
    // reads it half written.
    static QByteArray stubSetup(const QString& marker)
    {
        const QByteArray m = marker.toUtf8();
        return "#!/bin/sh\necho \"setup $#\" > '" + m + ".tmp' && mv '" + m + ".tmp' '" + m + "'\n";
    }

private:
    Gpg gpg_;
};

} // namespace wlqtest
