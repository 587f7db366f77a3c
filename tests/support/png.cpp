#include "support/png.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace wlqtest {

QString savePng(QWidget* widget, const QString& name)
{
    if (!widget)
        return {};
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    const QString path = QStringLiteral(WLQ_PNG_DIR) + QLatin1Char('/') + name + QStringLiteral(".png");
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
    QDir().mkpath(QStringLiteral(WLQ_PNG_DIR));
    if (!widget->isVisible())
        widget->show();
    QApplication::processEvents();
    QPixmap pic = widget->grab();
    QPainter p(&pic);
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top != widget->window() && (top->windowFlags() & Qt::WindowType_Mask) == Qt::ToolTip)
            p.drawPixmap(widget->mapFromGlobal(top->mapToGlobal(QPoint(0, 0))), top->grab());
    p.end();
    const QString path = QStringLiteral(WLQ_PNG_DIR) + QLatin1Char('/') + name + QStringLiteral(".png");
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
    const QString path = QStringLiteral(WLQ_BINARY_DIR) + QStringLiteral("/tmp/") + owner + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace wlqtest
