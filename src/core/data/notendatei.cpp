/*
 * Builds the file names and masks of the current learning section from WLQDat.LAPara, searches
 * NotenPath for the teacher's grade files and class-overview files, and lets the installed
 * selection callback pick one when several are found. Each search first restores leftover "_tmp"
 * files before listing. The other functions read program state into texts or into caller-owned
 * records: section and status texts, pupils copied from dicKSchueler, dicLSchueler or
 * lstLeistungen, list intersection, filter reset, row colours and the global busy flag
 * VerarbeitungAktiv.
 */
#include "core/data/notendatei.h"

#include "core/protect/cryptutils.h"
#include "core/services/dialogs.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"

#include <QFileInfo>

#include <utility>

namespace wlq {

namespace {

// Function-local static: the callback starts empty and lives for the whole program.
// SetAuswahlListeDialog swaps it, and SelectNotendatei tests it for emptiness before calling it.
AuswahlListeFn& auswahlDialog()
{
    static AuswahlListeFn fn;
    return fn;
}

// A section counts as set only for a school year above 2000 and a section number from 1 to 4. The
// three text functions below answer kUndefiniert otherwise.
bool gueltigerAbschnitt()
{
    return WLQDat.LAPara.SchulJahr > 2000 && WLQDat.LAPara.Abschnitt >= 1 && WLQDat.LAPara.Abschnitt <= 4;
}

const QString kUndefiniert = QStringLiteral("<undefiniert>");

bool vorherigerVerarbeitungsstatus = false; // remembered by BeginDatenverarbeitung, read by nothing

} // namespace

// Example: SchulJahr 2023 and Abschnitt 2 give "_2023_2", and as a mask "*_2023_2*.rzt".
QString GetLernabschnittsKennung(bool alsMaske)
{
    const QString id = QLatin1Char('_') + QString::number(WLQDat.LAPara.SchulJahr) + QLatin1Char('_')
                       + QString::number(WLQDat.LAPara.Abschnitt);
    return alsMaske ? QLatin1Char('*') + id + QStringLiteral("*.rzt") : id;
}

bool FindKlassenUebersichten(QStringList& list, const QString& kuerzel)
{
    list.clear();
    if (WLQDat.NotenPath.isEmpty())
        return false;
    RestoreTmpDateien(WLQDat.NotenPath); // a file an interrupted protection step left as "_tmp"
    // The teacher id is followed by "_" at once: "AB" never takes the files of "ABC".
    const QString mask = kuerzel + QStringLiteral("_*") + GetLernabschnittsKennung(false) + QStringLiteral("*.kd");
    // Example: teacher id "AB", 2023, section 1 give the mask "AB_*_2023_1*.kd".
    list = ListFiles(WLQDat.NotenPath, mask, true);
    return !list.isEmpty();
}

bool HasKlassenUebersichten(const QString& kuerzel)
{
    QStringList list;
    return FindKlassenUebersichten(list, kuerzel);
}

bool FindNotendateien(QStringList& list, bool melden)
{
    list.clear();
    // The teacher id is lower-cased into the mask, and the section id follows it directly.
    // Example: Kuerzel "AB", 2023, section 1 give "ab_2023_1*.rzt".
    const QString mask = WLQDat.Lehrer.Kuerzel.toLower() + GetLernabschnittsKennung(false) + QStringLiteral("*.rzt");
    if (!WLQDat.NotenPath.isEmpty()) {
        RestoreTmpDateien(WLQDat.NotenPath); // a file an interrupted protection step left as "_tmp"
        list = ListFiles(WLQDat.NotenPath, mask, false); // matched without regard to case
    }
    // Reported only when nothing was found, which includes an empty NotenPath where no search ran.
    // The details give the folder, teacher id, year and section, separated by carriage returns.
    if (list.isEmpty() && melden) {
        ShowTaskMessageDlg(QStringLiteral("Notendatei(en)"),
                           QStringLiteral("Es konnten keine zuteffenden Kaltor-Notendateien auf diesen PC gefunden werden!"),
                           QStringLiteral("Notenverzeichnis: ") + WLQDat.NotenPath + QLatin1Char('\r')
                               + QStringLiteral("Lehrkraftkennung: ") + WLQDat.Lehrer.Kuerzel + QLatin1Char('\r')
                               + QStringLiteral("Schuljahr: ") + QString::number(WLQDat.LAPara.SchulJahr)
                               + QLatin1Char('\r') + QStringLiteral("Lernabschnitt: ")
                               + QString::number(WLQDat.LAPara.Abschnitt),
                           mtError, mbOK);
    }
    return !list.isEmpty();
}

bool HasNotendateien(bool melden)
{
    QStringList list;
    return FindNotendateien(list, melden);
}

AuswahlListeFn SetAuswahlListeDialog(AuswahlListeFn fn) { return std::exchange(auswahlDialog(), std::move(fn)); }

bool SelectNotendatei(QString& fileName, bool melden)
{
    fileName.clear();
    QStringList files;
    if (!FindNotendateien(files, melden))
        return false;
    // A single match is taken without a dialog, with its name taken from the listed line by
    // ListLineField1.
    if (files.size() == 1) {
        fileName = WLQDat.NotenPath + ListLineField1(files.first());
        return true;
    }
    QString chosen;
    bool ok = false;
    // Without an installed dialog, ok stays false. Several files then always end in false, with a
    // message when melden is set.
    if (auswahlDialog())
        ok = auswahlDialog()(QStringLiteral("Notendatei wählen"), QStringLiteral("Datei;Datum;Größe"), files, chosen);
    // Only a name that really is one of the offered files is accepted.
    if (ok && !chosen.isEmpty() && files.contains(chosen)) {
        fileName = WLQDat.NotenPath + chosen;
        return true;
    }
    if (melden)
        ShowMessageDlg(QStringLiteral("Keine Notendatei gewählt!"), mtError, mbOK);
    return false;
}

QString GetNotendateiInfo()
{
    // Status text with three outcomes: name not set, file missing, or name with its modification
    // time as formatted by DateTimeToText.
    const QString& fn = WLQDat.NotenDateiFN;
    if (fn.isEmpty())
        return QStringLiteral("Notendatei nicht festgelegt");
    const QFileInfo fi(fn);
    if (!fi.exists())
        return QStringLiteral("Notendatei ") + fn + QStringLiteral(" nicht gefunden");
    return QStringLiteral("Notendatei: ") + fn + QStringLiteral(" vom ") + DateTimeToText(fi.lastModified());
}

QString GetLehrkraftkennung(const QString& fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // QFileInfo strips the folder first, so an underscore in a folder name is not taken. Example:
    // ".../ab_2023_1.rzt" gives "ab".
    const qsizetype p = name.indexOf(QLatin1Char('_'));
    return p < 0 ? QString() : name.left(p);
}

bool MatchesLernabschnitt(const QString& fileName)
{
    // An empty name counts as matching. Otherwise the section id may occur anywhere in the name:
    // "ab_2023_1.rzt" matches for 2023, section 1.
    if (fileName.isEmpty())
        return true;
    return fileName.contains(GetLernabschnittsKennung(false));
}

QString GetSchuljahrText()
{
    if (!gueltigerAbschnitt())
        return kUndefiniert;
    const int j = WLQDat.LAPara.SchulJahr;
    // Example: 2023 gives "2023/24", because 2023 - 1999 = 24.
    return QString::number(j) + QLatin1Char('/') + QString::number(j - 1999);
}

QString GetAbschnittText()
{
    if (!gueltigerAbschnitt())
        return kUndefiniert;
    return QString::number(WLQDat.LAPara.Abschnitt) + QStringLiteral(". Abschnitt");
}

QString GetLernabschnittText()
{
    if (!gueltigerAbschnitt())
        return kUndefiniert;
    // Example: 2023, section 1 give "Schuljahr: 2023/24: 1. Abschnitt".
    return QStringLiteral("Schuljahr: ") + GetSchuljahrText() + QStringLiteral(": ") + GetAbschnittText();
}

QString GetZeitfensterBeginnText(const tZeitFenster& zf) { return GetDateTimeText(zf.Beginn); }
QString GetZeitfensterEndeText(const tZeitFenster& zf) { return GetDateTimeText(zf.Ende); }

bool GetKSchueler(const QString& sGuid, tKaltorSchueler& out)
{
    // Resetting out first means a miss leaves no fields of an earlier pupil behind.
    out = tKaltorSchueler();
    const TKSchueler* s = WLQDat.dicKSchueler.Find(sGuid);
    if (!s)
        return false;
    out.NachVorName = s->NachVorName;
    out.NachName = s->Nachname;
    out.Vorname = s->Vorname;
    out.Klasse = s->Klasse;
    out.GU_ID = s->S_GUID;
    out.Geschlecht = s->Geschlecht;
    out.ASDJahrgang = s->ASDJahrgang;
    return true;
}

bool GetLSchueler(int schuelerId, TLSchueler& out)
{
    out = TLSchueler();
    const TLSchueler* s = WLQDat.dicLSchueler.Find(schuelerId);
    if (!s)
        return false;
    out = *s;
    return true;
}

bool GetLeistungSchueler(int index, tKaltorSchueler& out)
{
    out = tKaltorSchueler();
    if (index < 0 || index >= WLQDat.lstLeistungen.size())
        return false;
    const tLeistung& l = WLQDat.lstLeistungen[index];
    out.NachVorName = l.NachVorName;
    // Splits at the first ", ". Example: "X, Y Z" gives "X" and "Y Z". Without ", " both name
    // parts stay empty and only NachVorName is set.
    const qsizetype p = l.NachVorName.indexOf(QStringLiteral(", "));
    if (p >= 0) {
        out.NachName = l.NachVorName.left(p);
        out.Vorname = l.NachVorName.mid(p + 2);
    }
    out.Klasse = l.Klasse;
    out.GU_ID = l.S_GUID;
    out.Geschlecht = l.Geschlecht;
    out.ASDJahrgang = l.ASDJahrgang;
    return true;
}

QString IntersectListe(const QString& ordnung, const QString& liste, QChar sep)
{
    // Matching ignores case, but each item is written as spelled in ordnung. Empty items are
    // skipped, and a repeated item of ordnung is appended again. Example: "D;E;M" against "m;d"
    // gives "D;M;".
    if (ordnung.isEmpty())
        return liste;
    const QString s(sep);
    // Items of the list, compared between separators; the last one needs no closing separator.
    const QStringList listItems = liste.split(sep);
    const QStringList order = ordnung.split(sep);
    QString result;
    for (const QString& item : order) {
        if (item.isEmpty())
            continue;
        for (const QString& have : listItems)
            if (SameTextAnyCase(have, item)) {
                result += item + s;
                break;
            }
    }
    return result;
}

void InitLDFilter(tLDFilter& filter)
{
    // Resets every member to that of a default-constructed record.
    filter = tLDFilter();
}

// Only clears the five lists; there is nothing else to release.
void FreeLDFilter(tLDFilter& filter) { ClearLDFilter(filter); }

void ClearLDFilter(tLDFilter& filter)
{
    filter.slJG.clear();
    filter.slKlasse.clear();
    filter.slFach.clear();
    filter.slKurs.clear();
    filter.slArt.clear();
}

TColor GetZeilenFarbe(int row, bool fixedOrFocused, TColor farbe)
{
    // Example: row 2 is white and row 3 ZeilenwechselFarbe. Row 0, and any fixed or focused cell,
    // keep farbe.
    if (row > 0 && !fixedOrFocused)
        return (row % 2 == 0) ? TColor(0xFFFFFF) : WLQDat.ZeilenwechselFarbe;
    return farbe;
}

void BeginDatenverarbeitung()
{
    // Sets the global busy flag. The earlier value is only stored, and both End and Reset below
    // set the flag to false regardless of it.
    vorherigerVerarbeitungsstatus = VerarbeitungAktiv;
    VerarbeitungAktiv = true;
}

void EndDatenverarbeitung() { VerarbeitungAktiv = false; }
void ResetDatenverarbeitung() { VerarbeitungAktiv = false; }

} // namespace wlq
