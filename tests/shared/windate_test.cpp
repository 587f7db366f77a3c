/*
 * Tests the conversion between Windows date numbers and QDateTime, and the reading of dates that a
 * user types. A date number counts days from 30.12.1899, with the time of day as its fraction.
 * 0.0, NaN and numbers far out of range give an invalid result, meaning no date. The conversion
 * cases are checked in both directions, and each typed text is checked for acceptance, for
 * emptiness and for the day it yields.
 */
#include "shared/windate.h"

#include <gtest/gtest.h>

namespace {

TEST(WinDate, ConvertsBothWays)
{
    // The fraction counts forward from the day's midnight even for negative numbers. -1.25 is day
    // -1, 29.12.1899, plus a quarter day, so 06:00, not 18:00 of the day before.
    struct Case { double value; QDateTime dt; };
    const Case cases[] = {
        {1.0, QDateTime(QDate(1899, 12, 31), QTime(0, 0))},
        {2.0, QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {0.5, QDateTime(QDate(1899, 12, 30), QTime(12, 0))},
        {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
        {36526.0, QDateTime(QDate(2000, 1, 1), QTime(0, 0))},
        {45351.75, QDateTime(QDate(2024, 2, 29), QTime(18, 0))},
        {2958465.0, QDateTime(QDate(9999, 12, 31), QTime(0, 0))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wlq::fromWinDate(c.value), c.dt) << c.value;
        // Compared within a few units in the last place, since a time's fraction is not exact in
        // binary.
        EXPECT_DOUBLE_EQ(wlq::toWinDate(c.dt), c.value) << c.value;
    }
}

TEST(WinDate, ZeroAndInvalidMeanNoDate)
{
    EXPECT_FALSE(wlq::fromWinDate(0.0).isValid());
    EXPECT_FALSE(wlq::fromWinDate(std::nan("")).isValid());
    EXPECT_FALSE(wlq::fromWinDate(1e12).isValid());
    EXPECT_FALSE(wlq::dateFromWinDate(0.0).isValid());
    EXPECT_EQ(wlq::toWinDate(QDateTime()), 0.0);
    EXPECT_EQ(wlq::toWinDate(QDate()), 0.0);
}

TEST(WinDate, TimesRoundToTheMillisecondAcrossMidnight)
{
    // One second in date numbers is not exact in binary; it must come back exact.
    const QDateTime t(QDate(2025, 6, 30), QTime(23, 59, 59));
    EXPECT_EQ(wlq::fromWinDate(wlq::toWinDate(t)), t);
    // Just short of midnight rounds to the next day, before and after day 0.
    EXPECT_EQ(wlq::fromWinDate(45000.9999999999), QDateTime(QDate(2023, 3, 16), QTime(0, 0)));
    EXPECT_EQ(wlq::fromWinDate(-1.9999999999), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    // The time is dropped without rounding: .99 of a day is 23:45:36, and it does not carry into
    // the next day.
    EXPECT_EQ(wlq::dateFromWinDate(45351.99), QDate(2024, 2, 29));
}

} // namespace

TEST(WinDate, TypedDaysAreReadAsATeacherWritesThem)
{
    // gueltig tells whether LeseDatumEingabe returns a value, leer whether that value marks an
    // empty field, and tag the date it must carry.
    struct Fall {
        const char* text;
        bool gueltig;
        bool leer;
        QDate tag;
    };
    // Dotted dates with one- or two-digit parts are accepted, as are six or eight digits without
    // dots and one trailing dot; the two-digit year 26 becomes 2026. A text of only blanks, dots
    // or underscores is a valid empty entry, not an error.
    const Fall faelle[] = {
        {"01.02.2026", true, false, QDate(2026, 2, 1)},
        {"1.2.2026", true, false, QDate(2026, 2, 1)},
        {"01022026", true, false, QDate(2026, 2, 1)},
        {"010226", true, false, QDate(2026, 2, 1)},
        {"1.2.26", true, false, QDate(2026, 2, 1)},
        {" 1. 2.2026 ", true, false, QDate(2026, 2, 1)}, // the blanks of a masked field
        {"01.02.2026.", true, false, QDate(2026, 2, 1)},
        {"", true, true, QDate()},
        {"  .  .    ", true, true, QDate()},
        {"__.__.____", true, true, QDate()},
        {"31.02.2026", false, false, QDate()},
        {"14.09.1752", false, false, QDate()},  // before 1900: no day of this program
        {"01.13.2026", false, false, QDate()},
        {"01.02.202", false, false, QDate()},
        {"0102202", false, false, QDate()},
        {"1.2", false, false, QDate()},
        {"a1.02.2026", false, false, QDate()},
        {"01.02.20266", false, false, QDate()},
        {"x", false, false, QDate()},
        {"+1.2.2026", false, false, QDate()},
    };
    for (const Fall& f : faelle) {
        const std::optional<wlq::DatumEingabe> e = wlq::LeseDatumEingabe(QString::fromLatin1(f.text));
        // ASSERT ends the test at the first mismatch, so an absent value is never read below.
        ASSERT_EQ(e.has_value(), f.gueltig) << f.text;
        if (!e)
            continue;
        EXPECT_EQ(e->leer, f.leer) << f.text;
        EXPECT_EQ(e->datum, f.tag) << f.text;
    }
}
