/*
 * Small helpers for names taken from server listings: the last part of a path, visible control
 * characters, a check for them, and a folder prefix ending in a slash.
 */
#include "exchange/servernamen.h"

namespace wlq {

QString PfadNamensTeil(const QString& pfad)
{
    // Either separator counts, e.g. "a/b\c.rzt" gives "c.rzt"; without one the whole string
    // returns.
    const int i = qMax(pfad.lastIndexOf(QLatin1Char('/')), pfad.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? pfad : pfad.mid(i + 1);
}

QString SichtbarerName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        // C0 and C1 control characters become \x plus two upper-case hex digits, e.g. a tab
        // becomes "\x09".
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            out += QStringLiteral("\\x") + QStringLiteral("%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

bool OhneSteuerzeichen(const QByteArray& pfad)
{
    // An empty path fails the check as well.
    if (pfad.isEmpty())
        return false;
    for (const char c : pfad)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

QByteArray ListenPraefix(const QByteArray& ordner)
{
    return ordner.endsWith('/') ? ordner : ordner + '/';
}

} // namespace wlq
