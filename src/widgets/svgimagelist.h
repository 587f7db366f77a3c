#pragma once
// Named SVG images of a window and the designed-in drawings; icon sets from the icon
// database (core/config/icondb.h) replace them by name.
#include <QHash>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QAbstractButton;

namespace wlq {

// The designed-in icons by name (the "Farbig" drawings).
const QHash<QString, QString>& BuiltinIcons();
// Renders an SVG document; a null pixmap when it does not parse.
QPixmap RenderSvg(const QString& svg, const QSize& size, qreal dpr = 1.0);

// A window's list of named SVG images. Actions and buttons bound to a name get its icon,
// and get it again whenever an icon set replaces the image.
class SvgImageList : public QObject {
    Q_OBJECT
public:
    explicit SvgImageList(QObject* parent = nullptr, const QSize& size = QSize(16, 16));
    // Adds images with their designed-in drawing.
    void addBuiltin(const QStringList& names);
    void setSvg(const QString& name, const QString& svg);
    QString svg(const QString& name) const;
    QStringList names() const { return order_; }
    int indexOf(const QString& name) const { return order_.indexOf(name); }
    QSize imageSize() const { return size_; }
    QIcon icon(const QString& name) const;
    QIcon icon(int index) const { return icon(order_.value(index)); }
    QPixmap pixmap(const QString& name, const QSize& size = {}) const;

    void bind(QAction* action, const QString& name);
    void bind(QAbstractButton* button, const QString& name);
    // Gives every bound action and button its current icon and tells the owners.
    void rebuild();

signals:
    void imagesChanged();

private:
    void warnIfUnknown(const QString& name) const;

    QSize size_;
    QStringList order_;
    QHash<QString, QString> svg_;
    QList<QPair<QPointer<QAction>, QString>> actions_;
    QList<QPair<QPointer<QAbstractButton>, QString>> buttons_;
};

} // namespace wlq
