#pragma once
// The report designer's own settings: a plain INI file in the settings folder, named after
// the program ("WLQ_RB.INI", DesignerEinstellungenDatei in druckauswahl.h). Section "Designer": Raster (grid step in millimetres, "2.5"),
// RasterAnzeigen, AmRasterAusrichten (0/1), Zoom (percent); section "Fenster": the window
// record (place, size, Aufteilung_1/_2 = widths of the field list and the property list).
// Values outside their range read as the default; sections and keys the designer does not
// know are kept when it writes the file.
#include "core/state/records.h"

#include <QByteArray>
#include <QString>

namespace wlq::report {

struct DesignerEinstellungen {
    double raster = 2.5;          // millimetres, 0.5 to 20
    bool rasterAnzeigen = true;
    bool amRasterAusrichten = true;
    int zoom = 100;               // percent, 25 to 400
    tFormular fenster;            // W/H 0: not stored yet
    bool operator==(const DesignerEinstellungen&) const = default;
};

// The settings from INI text (UTF-8); anything unreadable gives the default.
DesignerEinstellungen ParseDesignerEinstellungen(const QByteArray& text);
// From the file; a missing or unreadable file gives the defaults.
DesignerEinstellungen LeseDesignerEinstellungen(const QString& fileName);
// Writes the settings in one step (temporary file, rename), keeping what else the file
// holds. '' or a German error.
QString SchreibeDesignerEinstellungen(const DesignerEinstellungen& e, const QString& fileName);

} // namespace wlq::report
