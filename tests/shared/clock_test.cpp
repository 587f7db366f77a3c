/*
 * Checks that a time set with wlq::Clock::setFixed is what now() and today() return until reset(),
 * after which now() follows the real clock within two seconds.
 */
#include "shared/clock.h"

#include <gtest/gtest.h>

TEST(Clock, FixedTimeWinsUntilReset)
{
    const QDateTime fixed(QDate(2024, 2, 29), QTime(23, 59, 58));
    wlq::Clock::setFixed(fixed);
    EXPECT_EQ(wlq::Clock::now(), fixed);
    EXPECT_EQ(wlq::Clock::today(), QDate(2024, 2, 29));
    wlq::Clock::reset();
    EXPECT_FALSE(wlq::Clock::isFixed());
    EXPECT_LE(qAbs(wlq::Clock::now().secsTo(QDateTime::currentDateTime())), 2);
}
