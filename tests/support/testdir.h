#pragma once
// ctest runs every test case as a process of its own and in parallel, so each case gets
// a folder named after itself.
#include "support/png.h"

#include <QString>
#include <gtest/gtest.h>

namespace wlqtest {
inline QString caseDir()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QString name = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return freshDir(QStringLiteral("logstyle/") + name);
}
} // namespace wlqtest
