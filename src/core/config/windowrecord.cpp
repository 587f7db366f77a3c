/*
 * Reads and writes one window's record in its INI section. ReadFormular reads every key with its
 * default and then calls FitFormularToDesktop to correct the geometry for the current desktop.
 * WriteFormular writes the same keys back without any correction.
 */
#include "core/config/windowrecord.h"

#include <QGuiApplication>
#include <QScreen>

namespace wlq {

void ReadFormular(tFormular& formular, const IniDocument& ini, const QString& section,
                  int defLinks, int defOben, int defBreite, int defHoehe)
{
    // Uses DesktopRect, the union of the screens at the time of reading.
    ReadFormular(formular, ini, section, defLinks, defOben, defBreite, defHoehe, DesktopRect());
}

void ReadFormular(tFormular& f, const IniDocument& ini, const QString& section, int defLinks,
                  int defOben, int defBreite, int defHoehe, const QRect& desktop)
{
    f.L = ini.ReadInteger(section, QStringLiteral("links"), defLinks);
    f.T = ini.ReadInteger(section, QStringLiteral("oben"), defOben);
    f.W = ini.ReadInteger(section, QStringLiteral("Breite"), defBreite);
    f.H = ini.ReadInteger(section, QStringLiteral("Höhe"), defHoehe);
    f.ZoomFaktor = ini.ReadInteger(section, QStringLiteral("Zoomfaktor"), 0);
    f.MenueAnzeige = ini.ReadBool(section, QStringLiteral("MenueAnzeige"), true);
    f.MenueSeite = ini.ReadInteger(section, QStringLiteral("MenueSeite"), 0);
    f.SB1 = ini.ReadInteger(section, QStringLiteral("SB1"), -1);
    // The splitter and grid arrays are used from index 1, so the index equals the key suffix;
    // index 0 is neither read nor written.
    for (int i = 1; i <= 5; ++i)
        f.Aufteilung[i] = ini.ReadInteger(section, QStringLiteral("Aufteilung_%1").arg(i), -1);
    for (int i = 1; i <= 3; ++i)
        f.asgSettings[i] = ini.ReadString(section, QStringLiteral("Spalten_%1").arg(i), QString());
    for (int i = 1; i <= 3; ++i)
        f.asgSortSettings[i] = ini.ReadString(section, QStringLiteral("Sortierung_%1").arg(i), QString());
    FitFormularToDesktop(f, desktop, defBreite, defHoehe);
}

void WriteFormular(const tFormular& f, IniDocument& ini, const QString& section)
{
    ini.WriteInteger(section, QStringLiteral("links"), f.L);
    ini.WriteInteger(section, QStringLiteral("oben"), f.T);
    ini.WriteInteger(section, QStringLiteral("Breite"), f.W);
    ini.WriteInteger(section, QStringLiteral("Höhe"), f.H);
    ini.WriteInteger(section, QStringLiteral("Zoomfaktor"), f.ZoomFaktor);
    ini.WriteBool(section, QStringLiteral("MenueAnzeige"), f.MenueAnzeige);
    ini.WriteInteger(section, QStringLiteral("MenueSeite"), f.MenueSeite);
    ini.WriteInteger(section, QStringLiteral("SB1"), f.SB1);
    for (int i = 1; i <= 5; ++i)
        ini.WriteInteger(section, QStringLiteral("Aufteilung_%1").arg(i), f.Aufteilung[i]);
    for (int i = 1; i <= 3; ++i)
        ini.WriteString(section, QStringLiteral("Spalten_%1").arg(i), f.asgSettings[i]);
    for (int i = 1; i <= 3; ++i)
        ini.WriteString(section, QStringLiteral("Sortierung_%1").arg(i), f.asgSortSettings[i]);
}

void FitFormularToDesktop(tFormular& f, const QRect& desktop, int defBreite, int defHoehe)
{
    if (desktop.isValid()) {
        const double left = desktop.left();
        const double top = desktop.top();
        // Example with a desktop at 0,0 sized 1920×1080: a left of 1600 reaches 1536 and becomes
        // 0, and a top of 900 reaches 864 and becomes 0. A width of 800 at left -700 gives 640 -
        // 700 = -60 ≤ 0, so that window also moves to 0.
        if (f.L >= (left + desktop.width()) * 0.8)
            f.L = desktop.left();
        if (f.T >= (top + desktop.height()) * 0.8)
            f.T = desktop.top();
        if (f.W * 0.8 + f.L <= left)
            f.L = desktop.left();
        if (f.H * 0.8 + f.T <= top)
            f.T = desktop.top();
    }
    // Applies even to an invalid desktop, so a zero or negative stored size always becomes the
    // caller's default.
    if (f.W <= 0)
        f.W = defBreite;
    if (f.H <= 0)
        f.H = defHoehe;
}

QRect DesktopRect()
{
    QRect all;
    // Screens are asked only in a GUI application; otherwise the null rectangle is returned.
    // Uniting a null rectangle with a screen gives that screen, so the first screen starts the
    // union.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        for (const QScreen* s : QGuiApplication::screens())
            all = all.united(s->geometry());
    }
    return all;
}

} // namespace wlq
