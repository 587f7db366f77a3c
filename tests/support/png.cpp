#include "support/png.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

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

QString freshDir(const QString& name)
{
    const QString path = QStringLiteral(WLQ_BINARY_DIR) + QStringLiteral("/tmp/") + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

} // namespace wlqtest
