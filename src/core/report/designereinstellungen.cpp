/*
 * Reads and writes the report designer's settings as INI text. readIni loads the file and gives an
 * empty document when the file cannot be opened or is larger than kMaxBytes. fromIni turns an
 * IniDocument into DesignerEinstellungen, and each value outside its range keeps its default.
 * Writing first reads the existing file, so sections and keys not handled here stay in it. It then
 * overwrites the four Designer keys and the Fenster record, makes the folder and writes the whole
 * text in one step.
 */
#include "core/report/designereinstellungen.h"

#include "core/config/inifile.h"
#include "core/config/windowrecord.h"
#include "shared/atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace wlq::report {

namespace {

const QString kDesigner = QStringLiteral("Designer");
const QString kFenster = QStringLiteral("Fenster");
constexpr qint64 kMaxBytes = 1024 * 1024; // the file holds a few lines

IniDocument readIni(const QString& fileName)
{
    QFile f(fileName);
    // An oversized file counts as empty here. Reading then gives the defaults, and
    // SchreibeDesignerEinstellungen then starts from an empty document.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxBytes)
        return {};
    return IniDocument::fromText(QString::fromUtf8(f.readAll()));
}

DesignerEinstellungen fromIni(const IniDocument& ini)
{
    DesignerEinstellungen e;
    // The grid step is written with a dot; a comma is read as well.
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,2}([.,][0-9]{1,2})?$"));
    QString raster = ini.ReadString(kDesigner, QStringLiteral("Raster"), QString());
    if (number.match(raster).hasMatch()) {
        const double v = raster.replace(QLatin1Char(','), QLatin1Char('.')).toDouble();
        if (v >= 0.5 && v <= 20)
            e.raster = v;
    }
    e.rasterAnzeigen = ini.ReadBool(kDesigner, QStringLiteral("RasterAnzeigen"), true);
    e.amRasterAusrichten = ini.ReadBool(kDesigner, QStringLiteral("AmRasterAusrichten"), true);
    const int zoom = ini.ReadInteger(kDesigner, QStringLiteral("Zoom"), 100);
    // For example, a stored 500 or 10 reads as 100.
    e.zoom = zoom >= 25 && zoom <= 400 ? zoom : 100;
    // Without a Fenster section the window record stays at its default, with W/H 0.
    if (ini.SectionExists(kFenster))
        ReadFormular(e.fenster, ini, kFenster, 0, 0, 0, 0);
    return e;
}

} // namespace

DesignerEinstellungen ParseDesignerEinstellungen(const QByteArray& text)
{
    // Text holds the same size limit as a file; larger text gives the defaults.
    if (text.size() > kMaxBytes)
        return {};
    return fromIni(IniDocument::fromText(QString::fromUtf8(text)));
}

DesignerEinstellungen LeseDesignerEinstellungen(const QString& fileName) { return fromIni(readIni(fileName)); }

QString SchreibeDesignerEinstellungen(const DesignerEinstellungen& e, const QString& fileName)
{
    IniDocument ini = readIni(fileName);
    // Rounds to hundredths: 2.456 becomes 245.6, rounds to 246 and is written as "2.46".
    // QString::number writes a dot, which the pattern in fromIni reads back.
    ini.WriteString(kDesigner, QStringLiteral("Raster"), QString::number(std::round(e.raster * 100) / 100));
    ini.WriteBool(kDesigner, QStringLiteral("RasterAnzeigen"), e.rasterAnzeigen);
    ini.WriteBool(kDesigner, QStringLiteral("AmRasterAusrichten"), e.amRasterAusrichten);
    ini.WriteInteger(kDesigner, QStringLiteral("Zoom"), e.zoom);
    WriteFormular(e.fenster, ini, kFenster);
    // The folder may not exist yet on first use.
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QString fehler;
    if (!AtomicFile::writeWhole(fileName, ini.toText().toUtf8(), AtomicFile::kKeepMode, &fehler))
        return QStringLiteral("Die Einstellungen des Report-Designers lassen sich nicht in %1 speichern: %2")
            .arg(QDir::toNativeSeparators(fileName), fehler);
    return {};
}

} // namespace wlq::report
