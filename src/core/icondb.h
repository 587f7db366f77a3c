#pragma once
#include <QHash>
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QAbstractButton;

namespace wlq {

// One row of table "tbl_Icons" of the icon database "Icons.db3".
struct DBIcon {
    qint64 id = 0;
    QString bildName; // matches an image name of a window's image list
    QString data;     // the SVG document
    int collection = 0; // 0 "Farbig", 1 "Office", 2 "Monochrom"
};

// The icon set held in memory. slIcons holds "name — svg" lines ordered by name;
// colId names the set held there and is -1 whenever slIcons is not a complete set.
struct IconDatRecord {
    QString dbFn;
    bool dbExist = false;
    QStringList slIcons;
    int colId = -1;
};
// TODO: use the program-wide IconDat record once it is on main.
IconDatRecord& IconDatLocal();

inline constexpr const char* kIconDbName = "Icons.db3";

// True when dbFn names an existing file. Otherwise dbFn becomes "Icons.db3" in the
// program's folder (never the current folder, which may be anything) and dbExist tells
// whether that file exists.
bool CheckIconsDBPath(IconDatRecord& dat);

// Loads set id into IconDatLocal(). A set already held is not read again. Empty sets and read
// errors give false, an empty list and colId -1, so a later request reads again instead of
// "finding" a set that never arrived.
bool GetslIconsFromDB(int id);
// Empties the held set (colId -1).
void ClearIconCollection();
// The SVG of the held set's icon of that name (any case); empty when none.
QString GetIconSVG(const QString& imageName);

// Where icon-database errors go: (instruction, content). Until the program wires its
// dialog service in, errors are written to the debug log.
using IconDbFehlerAnzeige = std::function<void(const QString& instruction, const QString& content)>;
void SetIconDbFehlerAnzeige(IconDbFehlerAnzeige anzeige);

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
