/*
 * Turns program data into the rows of the report explorer's two grids, and turns ticked rows back
 * into the selection a print runs on. Each grid row carries an ID column that the matching
 * selection function reads back. For learning groups this is the line's index in slLerngruppen
 * (LGGridZeilen with LDAuswahl). For the class-teacher grid it is the pupil's key (KLGridZeilen
 * with KLAuswahl). The remaining functions give the explorer its messages, template and extension
 * per mode, and the path of the designer's settings file.
 */
#include "core/report/druckauswahl.h"

#include "core/report/vorlagen.h"
#include "core/state/commandline.h"
#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <QFileInfo>

#include <algorithm>

namespace wlq::report {

namespace {
// 0 gives an empty cell rather than "0".
QString zahl(int v) { return v == 0 ? QString() : QString::number(v); }
QString kreuz(const QString& s) { return s.isEmpty() ? QString() : QStringLiteral("X"); }
} // namespace

QList<QStringList> LGGridZeilen(const QStringList& slLerngruppen)
{
    QList<QStringList> rows;
    for (int i = 0; i < slLerngruppen.size(); ++i) {
        // 8 columns: for example, the second line gives "2", its fields 1 to 6, and then "1", its
        // 0-based index, which LDAuswahl reads back.
        QStringList r{QString::number(i + 1)};
        for (int f = 1; f <= 6; ++f)
            r << GetField(f, FeldTrenner, slLerngruppen[i]);
        r << QString::number(i);
        rows << r;
    }
    if (rows.isEmpty())
        rows << QStringList(8, QString());
    return rows;
}

QList<QStringList> KLGridZeilen(const TDictionary<QString, TKSchueler>& schueler)
{
    QList<QStringList> rows;
    for (const auto& [guid, s] : schueler)
        rows << QStringList{QString(),    s.Klasse,          s.NachVorName,     zahl(s.SumFehlstd),
                            zahl(s.SumFehlstdU), zahl(s.Gesamtnote_GS), zahl(s.Gesamtnote_NW), kreuz(s.ASV),
                            kreuz(s.AuE), kreuz(s.ZB),      guid};
    // Case-insensitive, by Klasse and then by name. stable_sort keeps the dictionary order of
    // pupils that compare equal on both.
    std::stable_sort(rows.begin(), rows.end(), [](const QStringList& a, const QStringList& b) {
        const int k = QString::compare(a[1], b[1], Qt::CaseInsensitive);
        return k != 0 ? k < 0 : QString::compare(a[2], b[2], Qt::CaseInsensitive) < 0;
    });
    // "#" is numbered only after sorting, so it follows the shown order.
    for (int i = 0; i < rows.size(); ++i)
        rows[i][0] = QString::number(i + 1);
    return rows;
}

QStringList LDAuswahl(const QList<AuswahlZeile>& zeilen, const QStringList& slLerngruppen)
{
    QStringList out;
    for (const AuswahlZeile& z : zeilen) {
        bool ok = false;
        // The ID is trimmed and read as a number. A non-numeric or out-of-range ID adds nothing.
        const int i = z.id.trimmed().toInt(&ok);
        if (z.markiert && ok && i >= 0 && i < slLerngruppen.size())
            out << slLerngruppen[i];
    }
    return out;
}

TDictionary<int, TKSchueler> KLAuswahl(const QList<AuswahlZeile>& zeilen,
                                       const TDictionary<QString, TKSchueler>& schueler)
{
    TDictionary<int, TKSchueler> out;
    int zaehler = 0;
    for (const AuswahlZeile& z : zeilen) {
        if (!z.markiert)
            continue;
        // Every ticked row takes a number before the lookup. Ticked rows A, blank, B give keys 1
        // and 3.
        ++zaehler;
        if (const TKSchueler* s = schueler.Find(z.id))
            out.Add(zaehler, *s);
    }
    return out;
}

QString AuswahlFehler(tDruckModus modus, bool nichtsGewaehlt)
{
    if (!nichtsGewaehlt)
        return {};
    return modus == dmLeistungsdaten
        ? QStringLiteral("Es wurde noch keine Lerngruppe gewählt. Markieren Sie zumindest eine Lerngruppe, für die "
                         "der Ausdruck erfolgen soll.")
        : QStringLiteral("Es wurde noch kein Schüler gewählt. Markieren Sie zumindest einen Schüler, für den der "
                         "Ausdruck erfolgen soll.");
}

QString ReportdateiFehler(const QString& fileName, bool* isError)
{
    *isError = false;
    // An empty name is only information: *isError stays false.
    if (fileName.isEmpty())
        return QStringLiteral("Es wurde noch keine Reportdatei festgelegt. Klicken Sie auf \"Neu\" und legen eine "
                              "neue Reportdatei fest.");
    // isFile is false for a missing path and for a folder. Only this case counts as an error.
    if (!QFileInfo(fileName).isFile()) {
        *isError = true;
        return QStringLiteral("Reportdatei nicht gefunden!");
    }
    return {};
}

QString VorlageName(tDruckModus modus) { return modus == dmLeistungsdaten ? kLDVorlage : kKLVorlage; }

QString ReportEndung(tDruckModus modus)
{
    return modus == dmLeistungsdaten ? QStringLiteral(".rLG") : QStringLiteral(".rKL");
}

QString ReportdateiMitEndung(const QString& chosen, tDruckModus modus)
{
    const QFileInfo fi(chosen);
    const QString suffix = fi.suffix();
    // QFileInfo::suffix is the part after the last dot of the file name. "a.b.txt" becomes "a.b"
    // and then "a.b.rKL"; a name without a suffix gets the extension appended.
    const QString base = suffix.isEmpty() ? chosen : chosen.left(chosen.size() - suffix.size() - 1);
    return base + ReportEndung(modus);
}

QString VorlageFehltText(const QString& vorlage)
{
    return QStringLiteral("Vorlagendatei ") + vorlage
        + QStringLiteral(" nicht gefunden. Führen Sie entweder eine vollständige Installation durch oder kopieren Sie "
                         "die Datei in den Vorlagenordner.");
}

QString DesignerEinstellungenDatei()
{
    // No separator is inserted between IniPath and the file name.
    return WLQDat.IniPath + GetProgrammKurzname() + QStringLiteral("_RB.INI");
}

} // namespace wlq::report
