#pragma once
// Window records in the settings file: one INI section per window with its place, size,
// zoom, menu state, splitter positions and grid states, and the rule that pulls a stored
// window back onto the desktop.
//
// Keys, in the order written: links, oben, Breite, Höhe, Zoomfaktor, MenueAnzeige,
// MenueSeite, SB1, Aufteilung_1..5, Spalten_1..3 (grid column states), Sortierung_1..3
// (grid sort settings).
#include "core/config/inifile.h"
#include "core/state/records.h"

#include <QRect>

namespace wlq {

// Reads a window section (missing keys: the caller's geometry, zoom 0, menu shown, menu
// page 0, SB1 and splitters -1, grid texts empty), then fits it to the desktop.
void ReadFormular(tFormular& formular, const IniDocument& ini, const QString& section,
                  int defLinks, int defOben, int defBreite, int defHoehe);
// The same against a given desktop rectangle (tests; the one above asks the screens).
void ReadFormular(tFormular& formular, const IniDocument& ini, const QString& section,
                  int defLinks, int defOben, int defBreite, int defHoehe, const QRect& desktop);
void WriteFormular(const tFormular& formular, IniDocument& ini, const QString& section);

// Pulls a window whose left or top edge lies beyond 80 % of the desktop, or that lies more
// than 80 % left of or above it, back to the desktop's edge; a width or height of 0 or
// less becomes the default. An invalid desktop rectangle only applies the size rule.
void FitFormularToDesktop(tFormular& formular, const QRect& desktop, int defBreite, int defHoehe);

// The rectangle that holds every attached screen; invalid without screens.
QRect DesktopRect();

} // namespace wlq
