#include "support/png.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace wlqtest {

namespace {

// Where pictures and per-case folders go: build/png and build/tmp, or below the folder named
// by WLQ_TEST_OUT (the whole-suite runs of ctest, which run beside the single cases).
QString outDir(const char* sub, const QString& standard)
{
    const QString root = qEnvironmentVariable("WLQ_TEST_OUT");
    return root.isEmpty() ? standard : root + QLatin1Char('/') + QLatin1String(sub);
}

QString pngDir() { return outDir("png", QStringLiteral(WLQ_PNG_DIR)); }

} // namespace

QString savePng(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    QDir().mkpath(pngDir());
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    const QString path = pngDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}

QString saveImagePng(const QImage& image, const QString& name)
{
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    const QString path = QStringLiteral(WLQ_PNG_DIR) + QLatin1Char('/') + name + QStringLiteral(".png");
    return image.save(path, "PNG") ? path : QString();
}

QString savePngWithPopups(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    QDir().mkpath(pngDir());
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    QPixmap pic = widget->grab();
    QPainter p(&pic);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != widget->window() && (top->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip)
            p.drawPixmap(widget->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    p.end();
    const QString path = pngDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    return pic.save(path, "PNG") ? path : QString();
}

QString freshDir(const QString& name)
{
    // ctest runs test cases in parallel processes: a folder per running test case keeps
    // one case from wiping the files of another that asked for the same name.
    QString owner = QStringLiteral("_");
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        owner = QString::fromLatin1(info->test_suite_name()) + QLatin1Char('.') + QString::fromLatin1(info->name());
    owner.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString path = outDir("tmp", QStringLiteral(WLQ_BINARY_DIR "/tmp")) + QLatin1Char('/') + owner + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace wlqtest
