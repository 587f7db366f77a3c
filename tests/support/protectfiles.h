#pragma once
// Small file helpers of the protection tests: the fixture key rings, whole-file reads and writes.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace wlqtest {

// A file of tests/core/protect/pgp (key rings MUE and XYZ).
inline QString fixture(const QString& name)
{
    return QStringLiteral(WLQ_SOURCE_DIR "/tests/core/protect/pgp/") + name;
}

// The whole file, or "<missing>".
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(data), data.size());
}

} // namespace wlqtest
