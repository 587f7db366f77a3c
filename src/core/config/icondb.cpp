/*
 * Finds the icon database file and loads one icon set from it into the global IconDat, which then
 * answers SVG look-ups by image name. CheckIconsDBPath settles DBFN first: the given file, else
 * the database in the settable folder or the program's folder. GetslIconsFromDB needs that DBFN;
 * it opens the SQLite file read-only and keeps each icon as one "name, separator, SVG" line,
 * together with the set number in ColID. GetIconSVG only searches the lines already held, and
 * ClearIconCollection empties them. Database errors are reported through a task dialog.
 */
#include "core/config/icondb.h"

#include "core/services/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <utility>
#include <QtDebug>
#include <sqlite3.h>

namespace wlq {

namespace {

// The database is only read: opened read-only, one query with the set number bound.
bool readCollection(const QString& fn, int id, QStringList& out)
{
    const QString name = QFileInfo(fn).fileName();
    sqlite3* db = nullptr;
    // A failed open can still leave a handle, or null when memory ran out; it is closed either
    // way, since sqlite3_close accepts null.
    if (sqlite3_open_v2(QFile::encodeName(fn).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString err = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
        sqlite3_close(db);
        ZeigeFehlermeldung(QStringLiteral("Die Datenbank %1 konnte nicht geöffnet werden").arg(name), err);
        return false;
    }
    // Waits up to 2 seconds on a locked database before a step gives up with SQLITE_BUSY.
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
        // A nameless icon could never be found by GetIconSVG, so the whole read fails and the
        // caller drops the lines gathered so far.
        if (icon.BildName.isEmpty()) {
            ZeigeFehlermeldung(QStringLiteral("Fehler beim Lesen der Bildinformation"),
                               QStringLiteral("Zeile %1 hat keinen Bildnamen.").arg(icon.ID));
            ok = false;
            break;
        }
        out.append(icon.BildName + FeldTrenner + icon.Data);
    }
    // The loop also ends on errors; only SQLITE_DONE means every row was read.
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

namespace {
QString& iconsDBOrdner()
{
    static QString ordner;
    return ordner;
}
} // namespace

QString SetIconsDBOrdner(const QString& ordner) { return std::exchange(iconsDBOrdner(), ordner); }

bool CheckIconsDBPath(tIconDat& dat)
{
    if (!dat.DBFN.isEmpty() && QFileInfo(dat.DBFN).isFile()) {
        dat.DBExist = true;
        return true;
    }
    const QString ordner = iconsDBOrdner().isEmpty() ? QCoreApplication::applicationDirPath() : iconsDBOrdner();
    dat.DBFN = QDir(ordner).filePath(QString::fromLatin1(kIconDbName));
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
    // A repeated request for the held set needs no database access; an empty list never counts as
    // held.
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
    // Lines go to a local list first, so a failed or empty read leaves IconDat cleared with ColID
    // -1.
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
        // The name is everything before the first separator, compared without case; the SVG is the
        // rest after the separator.
        if (sep >= 0 && line.left(sep).compare(imageName, Qt::CaseInsensitive) == 0)
            return line.mid(sep + FeldTrenner.size());
    }
    return {};
}

} // namespace wlq
