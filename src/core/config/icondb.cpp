#include "core/config/icondb.h"

#include "core/services/dialogs.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QtDebug>
#include <sqlite3.h>

namespace wlq {

namespace {

// The database is only read: opened read-only, one query with the set number bound.
bool readCollection(const QString& fn, int id, QStringList& out)
{
    const QString name = QFileInfo(fn).fileName();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(fn).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString err = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        ZeigeFehlermeldung(QStringLiteral("Die Datenbank %1 konnte nicht geöffnet werden").arg(name), err);
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* st = nullptr;
    const char* sql = "SELECT ID, Bildname, Data, Collection FROM tbl_Icons WHERE Collection = ?1 ORDER BY Bildname";
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        ZeigeFehlermeldung(QStringLiteral("Fehler bei Datenbankabfrage"), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return false;
    }
    sqlite3_bind_int(st, 1, id);
    bool ok = true;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        tDBIcon icon;
        icon.ID = int(sqlite3_column_int64(st, 0));
        const auto text = [st](int col) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
            return p ? QString::fromUtf8(p, sqlite3_column_bytes(st, col)) : QString();
        };
        icon.BildName = text(1);
        icon.Data = text(2);
        icon.Collection = sqlite3_column_int(st, 3);
        if (icon.BildName.isEmpty()) {
            ZeigeFehlermeldung(QStringLiteral("Fehler beim Lesen der Bildinformation"),
                               QStringLiteral("Zeile %1 hat keinen Bildnamen.").arg(icon.ID));
            ok = false;
            break;
        }
        out.append(icon.BildName + FeldTrenner + icon.Data);
    }
    if (ok && rc != SQLITE_DONE) {
        ZeigeFehlermeldung(QStringLiteral("Fehler beim Lesen der Bildinformation"), QString::fromUtf8(sqlite3_errmsg(db)));
        ok = false;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok;
}

} // namespace

void ZeigeFehlermeldung(const QString& hinweis, const QString& fehler)
{
    ShowTaskMessageDlg(QString(), hinweis, QStringLiteral("Fehlermeldung:\r\r") + fehler, mtError, mbOK);
}

bool CheckIconsDBPath(tIconDat& dat)
{
    if (!dat.DBFN.isEmpty() && QFileInfo(dat.DBFN).isFile()) {
        dat.DBExist = true;
        return true;
    }
    dat.DBFN = QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(kIconDbName));
    dat.DBExist = QFileInfo(dat.DBFN).isFile();
    return dat.DBExist;
}

void ClearIconCollection()
{
    IconDat.slIcons.clear();
    IconDat.ColID = -1;
}

bool GetslIconsFromDB(int id)
{
    tIconDat& dat = IconDat;
    if (dat.ColID == id && !dat.slIcons.isEmpty())
        return true;
    ClearIconCollection();
    if (dat.DBFN.isEmpty()) {
        ShowMessageDlg(QStringLiteral("Datenbank \"Icons.db3\" NICHT gefunden!"), mtError, mbOK);
        return false;
    }
    if (!QFileInfo(dat.DBFN).isFile()) {
        ShowMessageDlg(QStringLiteral("Datenbank %1 NICHT gefunden!").arg(QFileInfo(dat.DBFN).fileName()), mtError, mbOK);
        return false;
    }
    QStringList lines;
    if (!readCollection(dat.DBFN, id, lines) || lines.isEmpty())
        return false;
    dat.slIcons = lines;
    dat.ColID = id;
    return true;
}

QString GetIconSVG(const QString& imageName)
{
    for (const QString& line : IconDat.slIcons) {
        const int sep = line.indexOf(FeldTrenner);
        if (sep >= 0 && line.left(sep).compare(imageName, Qt::CaseInsensitive) == 0)
            return line.mid(sep + FeldTrenner.size());
    }
    return {};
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
    for (const QString& n : names)
        setSvg(n, BuiltinIcons().value(n));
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
    QIcon icon;
    for (int px : {16, 24, 32, 48})
        icon.addPixmap(RenderSvg(s, QSize(px, px)));
    return icon;
}

void SvgImageList::bind(QAction* action, const QString& name)
{
    actions_.append({action, name});
    action->setIcon(icon(name));
}

void SvgImageList::bind(QAbstractButton* button, const QString& name)
{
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
