/*
 * Guards disk space for downloads in two steps. PlatzFuerDownload sizes a download before it
 * starts, and PlatzWache repeats the check while bytes flow through it to the wrapped device.
 * PlatzFehltText words the refusal, with sizes in German traditional units.
 */
#include "exchange/speicherplatz.h"

#include <QLocale>

namespace wlq {

namespace {

QString groesse(qint64 bytes)
{
    return QLocale(QLocale::German).formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

} // namespace

qint64 PlatzFuerDownload(const QString& ordner)
{
    const qint64 frei = FreierPlatz(ordner);
    if (frei < 0)
        return -1;
    // Example: 100 MiB free leaves 100 - 64 - 1 = 35 MiB, and 50 MiB free gives 0.
    return qMax<qint64>(0, frei - kPlatzReserve - kPlatzBlick);
}

QString PlatzFehltText(const QString& ordner, qint64 dateiGroesse, qint64 frei, bool begonnen)
{
    QString text = QStringLiteral("Zu wenig freier Speicherplatz im Ordner '%1' für den Download").arg(ordner);
    text += dateiGroesse >= 0 ? QStringLiteral(" (Datei: %1, frei: %2").arg(groesse(dateiGroesse), groesse(frei))
                              : QStringLiteral(" (frei: %1").arg(groesse(frei));
    text += QStringLiteral(", davon bleiben %1 für andere Programme frei)").arg(groesse(kPlatzReserve));
    text += begonnen ? QStringLiteral(" - der Download wurde abgebrochen")
                     : QStringLiteral(" - der Download wurde nicht begonnen");
    return text;
}

PlatzWache::PlatzWache(QIODevice& ziel, const QString& ordner) : ziel_(ziel), ordner_(ordner) {}

qint64 PlatzWache::writeData(const char* data, qint64 len)
{
    // After one refusal every later write fails too, so a download cannot go on past the limit.
    if (platzFehlt_)
        return -1;
    seitBlick_ += len;
    if (seitBlick_ >= kPlatzBlick) {
        seitBlick_ = 0;
        frei_ = FreierPlatz(ordner_);
        // Until the next look this write and up to kPlatzBlick more bytes go to the disk.
        if (frei_ >= 0 && frei_ - len - kPlatzBlick < kPlatzReserve) {
            platzFehlt_ = true;
            setErrorString(QStringLiteral("zu wenig freier Speicherplatz"));
            return -1;
        }
    }
    const qint64 n = ziel_.write(data, len);
    // Only bytes the target accepted are counted; the target's own result is returned unchanged.
    if (n > 0)
        geschrieben_ += n;
    return n;
}

} // namespace wlq
