#pragma once
// Disk space for downloads: a download never fills the teacher's disk (where other programs
// would then fail too). Before it starts, the size the server announced must fit into the
// free space of the target's file system with kPlatzReserve to spare; while it runs, the
// free space is looked at every kPlatzBlick bytes, and the download stops once less than
// kPlatzReserve would be left.
#include "shared/fileutils.h" // FreierPlatz

#include <QIODevice>
#include <QString>

namespace wlq {

// What a download leaves free on the target's file system.
inline constexpr qint64 kPlatzReserve = qint64(64) << 20;
// How many bytes a running download writes between two looks at the free space.
inline constexpr qint64 kPlatzBlick = qint64(1) << 20;

// How many bytes a download into the folder may bring: the free space less kPlatzReserve and
// the kPlatzBlick that a running download writes between two looks (0 when not even that
// is free); -1 when the free space is unknown. What fits passes the running looks too,
// unless others fill the disk meanwhile.
qint64 PlatzFuerDownload(const QString& ordner);

// The teacher's message when a download does not fit: `dateiGroesse` is the size the server
// announced (-1 when not known), `frei` the free space; `begonnen` says whether the download
// had started (and was stopped) or was refused before it began.
QString PlatzFehltText(const QString& ordner, qint64 dateiGroesse, qint64 frei, bool begonnen);

// Writes through to `ziel`, looking at the free space of `ordner` before the first write and
// every kPlatzBlick bytes after: a write that would leave less than kPlatzReserve fails (-1)
// and platzFehlt() is set. Open it WriteOnly after `ziel` was opened.
class PlatzWache : public QIODevice {
public:
    PlatzWache(QIODevice& ziel, const QString& ordner);
    bool platzFehlt() const { return platzFehlt_; }
    qint64 freiZuletzt() const { return frei_; } // the free space at the last look
    qint64 geschrieben() const { return geschrieben_; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 len) override;

private:
    QIODevice& ziel_;
    QString ordner_;
    qint64 seitBlick_ = kPlatzBlick; // the first write looks at once
    qint64 frei_ = -1;
    qint64 geschrieben_ = 0;
    bool platzFehlt_ = false;
};

} // namespace wlq
