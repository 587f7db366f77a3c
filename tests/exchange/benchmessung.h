#pragma once
// What the exchange benchmarks share: a run that ends at the first failed operation, each
// operation timed alone with a monotonic clock, and medians.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace wlqtest {

[[noreturn]] inline void die(const QString& what)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(what));
    std::exit(1);
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds the operation took; a failed one ends the run.
inline double timed(const std::function<bool()>& op, const char* what)
{
    QElapsedTimer t;
    t.start();
    if (!op())
        die(QStringLiteral("%1 failed").arg(QLatin1String(what)));
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace wlqtest
