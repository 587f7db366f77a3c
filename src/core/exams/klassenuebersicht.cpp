/*
 * Turns the class-overview data into the texts and colours the window shows, without any shared
 * state between calls. BaueKUeTabelle lays out the grid: KUeSpaltenJeFach fixes one or two columns
 * per subject, KUeNotenSpalte places each subject's grade column, and in two-column mode
 * KUeInfoText fills the column just before it. KUeNotenFarbe then colours each grade cell the
 * table marks in notenSpalten, and KUeDruckTitel names the printout.
 */
#include "core/exams/klassenuebersicht.h"

#include "core/state/wlqdat.h"
#include "shared/textutils.h"

#include <QFileInfo>

namespace wlq {

QString KUeKlasseAusDatei(const QString& pfad, const QString& kuerzel)
{
    // With an empty id the start marker would be "_" alone and would match the first underscore of
    // any file name, so no class is returned instead.
    if (kuerzel.isEmpty())
        return {};
    return CopyTextBetween(kuerzel + QLatin1Char('_'), QStringLiteral("_"), QFileInfo(pfad).fileName(), false);
}

int KUeSpaltenJeFach(int anzahlSpalten) { return anzahlSpalten <= 0 ? 1 : 2; }

// Columns 0 to 2 hold number, class and name. Example: subject k = 0 with s = 2 lands in column 4,
// with its information in column 3; with s = 1 it lands in column 3.
int KUeNotenSpalte(int k, int s) { return (k + 1) * s + 2; }

QString KUeInfoText(const tKUeLeistung& l)
{
    QStringList zeilen;
    auto dazu = [&zeilen](const QString& t) {
        const QString z = TrimText(t);
        if (!z.isEmpty())
            zeilen << z;
    };
    dazu(l.LK);
    dazu(l.KurzBez);
    // The course kind is compared after trimming, so " PUK" is left out as well.
    if (TrimText(l.KursArtKrz) != QLatin1String("PUK"))
        dazu(l.KursArtKrz);
    // Absences appear only when there are excused or total hours, e.g. "5/0" when none of five is
    // unexcused.
    if (l.Fehlstd > 0)
        dazu(QString::number(l.Fehlstd) + QLatin1Char('/') + QString::number(l.uFehlstd));
    // Both marks share one line, e.g. "[F][W]"; with neither, the empty text is dropped by dazu.
    dazu((l.Lernentw.isEmpty() ? QString() : QStringLiteral("[F]")) + (l.Warnung ? QStringLiteral("[W]") : QString()));
    return zeilen.join(QLatin1Char('\n'));
}

QColor KUeNotenFarbe(const QString& text, bool punkte)
{
    const QColor gruen(0x00, 0x80, 0x00); // Windows colour $008000
    const QColor rot(0xFF, 0x00, 0x00);   // $0000FF
    if (text.isEmpty())
        return Qt::black;
    if (punkte) {
        const qint64 p = TextToInt64Def(text, 0);
        // Points 5 to 9 stay black.
        return p >= 10 ? gruen : p <= 4 ? rot : QColor(Qt::black);
    }
    // Only the first character decides for grades, so "2-" and "2+" are green, while only the
    // exact text "4-" is red and "4" or "4+" stay black.
    const QChar c = text[0];
    if (c == QLatin1Char('1') || c == QLatin1Char('2'))
        return gruen;
    if (c == QLatin1Char('5') || c == QLatin1Char('6') || text == QLatin1String("4-"))
        return rot;
    return Qt::black;
}

KUeTabelle BaueKUeTabelle(const TKlassenUebersichtsdaten& d, int anzahlSpalten, int notenPunkte)
{
    KUeTabelle t;
    t.titel = {QStringLiteral("#"), QStringLiteral("Klasse"), QStringLiteral("Name"), QString()};
    // Without pupils the table keeps the four default titles and the default S_GUID column 3.
    if (d.dicLS.isEmpty())
        return t;
    const QStringList faecher = d.Faecher.split(ListenTrenner, Qt::SkipEmptyParts);
    const int s = KUeSpaltenJeFach(anzahlSpalten);
    const bool punkte = notenPunkte >= 1;
    // Example: three subjects with two columns each give 3 * 2 + 4 = 10 columns: 0 to 2 fixed, 3
    // to 8 for the subjects, 9 for S_GUID.
    const int spalten = faecher.isEmpty() ? 4 : int(faecher.size()) * s + 4;
    t.guidSpalte = spalten - 1;
    t.titel = QStringList(spalten, QString());
    t.titel[0] = QStringLiteral("#");
    t.titel[1] = QStringLiteral("Klasse");
    t.titel[2] = QStringLiteral("Name");
    t.titel[t.guidSpalte] = QStringLiteral("S_GUID");
    for (int k = 0; k < faecher.size(); ++k) {
        const int c = KUeNotenSpalte(k, s);
        t.notenSpalten.insert(c);
        t.titel[c] = faecher[k];
    }
    for (const auto& [guid, schueler] : d.dicLS) {
        QStringList z(spalten, QString());
        z[1] = schueler.Klasse;
        z[2] = schueler.Name;
        z[t.guidSpalte] = schueler.S_GUID;
        for (int k = 0; k < faecher.size(); ++k) {
            // A pupil without data for a subject keeps both of its cells empty.
            const tKUeLeistung* l = d.dicLD.Find(KUeLeistungKey(schueler.S_GUID, faecher[k]));
            if (!l)
                continue;
            const int c = KUeNotenSpalte(k, s);
            // Radio index 1 or above shows points, 0 shows the grade code.
            z[c] = punkte ? l->Punkte : l->NotenKrz;
            if (s == 2)
                z[c - 1] = KUeInfoText(*l);
        }
        t.zeilen << z;
    }
    return t;
}

QString KUeDruckTitel(const QString& klasse, int schuljahr, int abschnitt)
{
    return QStringLiteral("Leistungsdaten: Klassenübersicht: ") + klasse + QStringLiteral(" (")
           + QString::number(schuljahr) + QStringLiteral(" / ") + QString::number(abschnitt) + QLatin1Char(')');
}

} // namespace wlq
