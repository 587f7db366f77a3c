#pragma once
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/state/wlqdat.h"

class QAction;
class QAbstractButton;

namespace wlq {

inline constexpr const char* kIconDbName = "Icons.db3";

// True when DBFN of the record names an existing file. Otherwise DBFN becomes
// "Icons.db3" in the program's folder (never the current folder, which may be anything)
// and DBExist tells whether that file exists.
bool CheckIconsDBPath(tIconDat& dat);

// Loads set id into IconDat (one "name — svg" line per icon, ordered by name). A set
// already held is not read again. Empty sets and read errors give false, an empty list
// and ColID -1, so a later request reads again instead of "finding" a set that never
// arrived. The database is only read, with the set number bound as a parameter.
bool GetslIconsFromDB(int id);
// Empties the held set (ColID -1).
void ClearIconCollection();
// The SVG of the held set's icon of that name (any case); empty when none.
QString GetIconSVG(const QString& imageName);

// Reports a database error: task dialog with the instruction and "Fehlermeldung:" + error.
void ZeigeFehlermeldung(const QString& hinweis, const QString& fehler);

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
    QSize size_;
    QStringList order_;
    QHash<QString, QString> svg_;
    QList<QPair<QPointer<QAction>, QString>> actions_;
    QList<QPair<QPointer<QAbstractButton>, QString>> buttons_;
};

} // namespace wlq
