#pragma once
// A folder on a full disk, for the cases where a file must be replaced whole or not at all:
// a small tmpfs (KleinesDateisystem) that fuellen() fills, leaving `frei` bytes. Where the
// tests do not run as root no tmpfs can be mounted: the folder is then a plain one and
// fuellen() makes the writes of the program's file writer (AtomicFile) fail with ENOSPC
// instead, each one that no longer fits into the `frei` bytes left.
//
//   wlqtest::VollerOrdner voll(caseDir() + "/voll");
//   ... put the old files into voll.path() ...
//   voll.fuellen();
//   ... the step under test; the old files must be as they were ...
//   voll.leeren();
#include "shared/atomicfile.h"
#include "support/kleinesdateisystem.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>

namespace wlqtest {

class VollerOrdner {
public:
    explicit VollerOrdner(const QString& dir, qint64 bytes = 3 * 1024 * 1024) : fs_(dir, bytes)
    {
        QDir().mkpath(dir);
    }
    ~VollerOrdner() { leeren(); }
    VollerOrdner(const VollerOrdner&) = delete;
    VollerOrdner& operator=(const VollerOrdner&) = delete;

    QString path() const { return fs_.path(); }
    // A real file system is full (else the failure is injected).
    bool echt() const { return fs_.ok(); }

    // From now on writes fail with ENOSPC once `frei` more bytes went in.
    bool fuellen(qint64 frei = 0)
    {
        if (!fs_.ok()) {
            frei_() = frei;
            wlq::AtomicFile::setFaultForTests(&injiziert);
            return true;
        }
        const QString platz = fs_.path() + QStringLiteral("/.platz");
        if (frei > 0) {
            QFile f(platz);
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(frei, '\0')) != frei || !f.flush())
                return false;
        }
        const bool voll = fs_.fill();
        QFile::remove(platz);
        return voll;
    }
    void leeren()
    {
        if (fs_.ok())
            fs_.release();
        else
            wlq::AtomicFile::setFaultForTests(nullptr);
    }

    // The names in the folder (hidden ones too) but the filler: what a step left behind.
    QStringList dateien(const QString& unterordner = QString()) const
    {
        QStringList namen = QDir(fs_.path() + QLatin1Char('/') + unterordner)
                                .entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
        namen.removeAll(QStringLiteral(".fueller"));
        return namen;
    }

private:
    // Without root: the bytes the writes may still take.
    static std::atomic<qint64>& frei_()
    {
        static std::atomic<qint64> n{0};
        return n;
    }
    static int injiziert(wlq::AtomicFile::Step step, qint64 bytes)
    {
        if (step != wlq::AtomicFile::Step::Write)
            return 0;
        if (bytes > frei_())
            return ENOSPC;
        frei_() -= bytes;
        return 0;
    }

    KleinesDateisystem fs_;
};

} // namespace wlqtest
