/*
 * Converts between QDate/QDateTime and Windows date numbers counted from winDateEpoch, and parses
 * dates typed into masked fields. toWinDate splits a value into whole days plus the time as a
 * fraction of kMsPerDay. fromWinDate reverses this after a range check with millisecond rounding,
 * and dateFromWinDate keeps only its day. LeseDatumEingabe strips mask characters, splits the rest
 * into day, month and year and checks them as a real date.
 */
#include "shared/windate.h"

#include <QStringList>

#include <cmath>

namespace wlq {

namespace {
constexpr qint64 kMsPerDay = 86400000;
// Beyond these the value is no date any Windows date routine accepts (years 1 ... 9999).
constexpr double kMinWinDate = -693593.0;
constexpr double kMaxWinDate = 2958466.0;
} // namespace

double toWinDate(QDate date)
{
    if (!date.isValid())
        return 0.0;
    return static_cast<double>(winDateEpoch().daysTo(date));
}

double toWinDate(const QDateTime& value)
{
    if (!value.isValid())
        return 0.0;
    const double days = toWinDate(value.date());
    const double frac = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMsPerDay;
    // Before the epoch the fraction is subtracted so that it still counts forward from midnight:
    // 1899-12-29 06:00 gives -1 - 0.25 = -1.25.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime fromWinDate(double value)
{
    // 0 means no date, and non-finite or out-of-range values give an invalid QDateTime.
    if (value == 0.0 || !std::isfinite(value) || value < kMinWinDate || value >= kMaxWinDate)
        return {};
    double whole = std::trunc(value);
    // The fraction is taken as an absolute value, so -1.25 decodes to day -1 at 06:00.
    qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
    if (ms >= kMsPerDay) { // rounding reached the next midnight: one calendar day later
        ms -= kMsPerDay;
        whole += 1;
    }
    const QDate date = winDateEpoch().addDays(static_cast<qint64>(whole));
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

QDate dateFromWinDate(double value)
{
    const QDateTime dt = fromWinDate(value);
    return dt.isValid() ? dt.date() : QDate();
}

std::optional<DatumEingabe> LeseDatumEingabe(const QString& text)
{
    QString t;
    for (QChar c : text)
        if (c != u' ' && c != u'_')
            t += c;
    bool ziffern = false;
    for (QChar c : t)
        ziffern = ziffern || (c >= u'0' && c <= u'9');
    if (!ziffern)
        return t.isEmpty() || t.count(u'.') == t.size() ? std::optional<DatumEingabe>(DatumEingabe{}) : std::nullopt;
    QStringList teile;
    if (t.contains(u'.')) {
        teile = t.split(u'.');
        if (teile.size() == 4 && teile.last().isEmpty())
            teile.removeLast(); // "1.2.2026."
    } else if (t.size() == 8 || t.size() == 6) {
        // Digits only: 8 characters are read as ddMMyyyy and 6 as ddMMyy; other lengths leave no
        // parts and give nullopt.
        teile = {t.left(2), t.mid(2, 2), t.mid(4)};
    }
    if (teile.size() != 3)
        return std::nullopt;
    int zahl[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString& z = teile[i];
        const int laenge = int(z.size());
        // Day and month have at most two digits, the year at most four.
        if (laenge == 0 || laenge > (i == 2 ? 4 : 2))
            return std::nullopt;
        for (QChar c : z)
            if (c < u'0' || c > u'9')
                return std::nullopt;
        zahl[i] = z.toInt();
    }
    const int jahrStellen = int(teile[2].size());
    // Only two- or four-digit years are accepted; "1.2.26" gives 2026.
    if (jahrStellen == 2)
        zahl[2] += 2000;
    else if (jahrStellen != 4)
        return std::nullopt;
    const QDate d(zahl[2], zahl[1], zahl[0]);
    // Rejects impossible days such as 30.02 and years before 1900.
    if (!d.isValid() || d.year() < 1900)
        return std::nullopt;
    return DatumEingabe{false, d};
}

} // namespace wlq
