#pragma once
// Helpers of the configuration-file tests: fixtures are made with the wlq-inicrypt tool,
// the same way a person would make them.
#include "core/config/inifile.h"
#include "core/config/keyconfig.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace wlqtest {

inline QString inicryptTool() { return QStringLiteral(WLQ_BIN_DIR "/wlq-inicrypt"); }

// Runs the tool; the test fails when it is missing or fails.
inline QByteArray inicrypt(const QStringList& args)
{
    QProcess p;
    p.start(inicryptTool(), args);
    EXPECT_TRUE(p.waitForStarted()) << "wlq-inicrypt missing";
    p.waitForFinished(30000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return p.readAllStandardOutput();
}

// String-cipher texts made by the tool; the cipher has no random element, so each value
// is asked for once per test process, and toolStrAll asks for many in one start.
inline QHash<QString, QString>& toolStrCache()
{
    static QHash<QString, QString> made;
    return made;
}

inline void toolStrAll(const QStringList& plains)
{
    QStringList missing;
    for (const QString& p : plains) {
        if (!p.isEmpty() && !toolStrCache().contains(p) && !missing.contains(p))
            missing << p;
    }
    if (missing.isEmpty())
        return;
    const QStringList lines = QString::fromUtf8(inicrypt(QStringList{QStringLiteral("str")} + missing))
                                  .split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), missing.size());
    for (int i = 0; i < missing.size(); ++i)
        toolStrCache().insert(missing[i], lines[i]);
}

inline QString toolStr(const QString& plain)
{
    if (plain.isEmpty())
        return QString();
    toolStrAll({plain});
    return toolStrCache().value(plain);
}

// Writes plain INI text into dir/name.plain and encrypts it with the tool into target.
inline void toolEnc(const QString& plainText, const QString& target)
{
    const QString plain = target + QStringLiteral(".plain");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(plainText.toUtf8());
    f.close();
    inicrypt({QStringLiteral("enc"), plain, target});
    QFile::remove(plain);
}

// The plain INI text of an encrypted file, as the tool shows it.
inline QString toolDec(const QString& file) { return QString::fromUtf8(inicrypt({QStringLiteral("dec"), file})); }

inline void writeBytes(const QString& path, const QByteArray& data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace wlqtest
