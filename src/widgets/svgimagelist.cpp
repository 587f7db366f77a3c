#include "widgets/svgimagelist.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QSvgRenderer>

namespace wlq {

namespace {
Q_LOGGING_CATEGORY(lcIcons, "wlq.icons", QtInfoMsg)
}

QPixmap RenderSvg(const QString& svg, const QSize& size, qreal dpr)
{
    QSvgRenderer r(svg.toUtf8());
    if (!r.isValid() || size.isEmpty())
        return {};
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    r.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return pm;
}

SvgImageList::SvgImageList(QObject* parent, const QSize& size) : QObject(parent), size_(size) {}

void SvgImageList::addBuiltin(const QStringList& names)
{
    for (const QString& n : names) {
        const QString svg = BuiltinIcons().value(n);
        if (svg.isEmpty())
            qCWarning(lcIcons) << "no drawing named" << n << "(tools/wlq-icondb/icons, widgets/imagenames.cpp)";
        setSvg(n, svg);
    }
}

void SvgImageList::setSvg(const QString& name, const QString& svg)
{
    if (!order_.contains(name))
        order_.append(name);
    svg_.insert(name, svg);
}

QString SvgImageList::svg(const QString& name) const
{
    return svg_.value(name);
}

QPixmap SvgImageList::pixmap(const QString& name, const QSize& size) const
{
    return RenderSvg(svg_.value(name), size.isValid() ? size : size_, 2.0);
}

QIcon SvgImageList::icon(const QString& name) const
{
    const QString s = svg_.value(name);
    if (s.isEmpty())
        return {};
    // One icon per drawing for the whole program. The pixmaps Qt derives from an icon (its
    // disabled and active looks, other sizes) go to the program-wide pixmap cache under the
    // source pixmap's key: icons rendered anew for every window would leave a new set of
    // them behind with every window opened and closed, until that cache is full. The
    // drawings are few (the designed-in ones and three icon sets), so this cache is bounded.
    // Freed with the application object, before the pixmap system goes.
    static QHash<QString, QIcon>* gerendert = nullptr;
    if (!gerendert && qApp) {
        gerendert = new QHash<QString, QIcon>;
        QObject::connect(qApp, &QObject::destroyed, [] {
            delete gerendert;
            gerendert = nullptr;
        });
    }
    if (gerendert)
        if (const auto it = gerendert->constFind(s); it != gerendert->cend())
            return *it;
    QIcon icon;
    for (int px : {16, 24, 32, 48})
        icon.addPixmap(RenderSvg(s, QSize(px, px)));
    if (gerendert)
        gerendert->insert(s, icon);
    return icon;
}

void SvgImageList::warnIfUnknown(const QString& name) const
{
    if (!svg_.contains(name))
        qCWarning(lcIcons) << "image" << name << "is not in the window's image list";
}

void SvgImageList::bind(QAction* action, const QString& name)
{
    warnIfUnknown(name);
    actions_.append({action, name});
    action->setIcon(icon(name));
}

void SvgImageList::bind(QAbstractButton* button, const QString& name)
{
    warnIfUnknown(name);
    buttons_.append({button, name});
    button->setIcon(icon(name));
}

void SvgImageList::rebuild()
{
    for (const auto& [a, n] : actions_)
        if (a)
            a->setIcon(icon(n));
    for (const auto& [b, n] : buttons_)
        if (b) {
            b->setIcon(icon(n));
            b->update();
        }
    emit imagesChanged();
}

} // namespace wlq
