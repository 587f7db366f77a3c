/*
 * Maps CSV columns to the import fields and turns records into import rows. ReadCSVHeader takes
 * the columns from a column profile through ApplySZProfil when the parameters ask for one.
 * Otherwise it matches each upper-cased header field against the field titles and then the
 * aliases, storing 1-based columns, and matches part-grade columns by their full title.
 * LeseCsvImport feeds the file in pieces to a CsvStromLeser. Its callback builds the mapping from
 * the first record and turns every later record into an ImportZeile at once. After the read it
 * checks, in a fixed order, for cancel, an overlong record, unreadable bytes, too many rows and
 * missing fields, and only then sorts the rows.
 */
#include "core/import/spaltenzuordnung.h"

#include "core/import/csvtabelle.h"
#include "shared/textutils.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <optional>

namespace wlq {

namespace {

// Upper-cased titles the fields are known by, in field order.
const std::array<const char*, fidAnzahl> kFeldTitel = {
    "KLASSE", "NAME", "NACHNAME", "VORNAME", "FACH", "KURS", "ART", "NOTE", "PUNKTE",
    "FS", "UFS", "ZUW.", "M.", "FB"};

struct Alias {
    const char* Name;
    tFIDs Feld;
};
// Further header names of a field, upper-cased.
const Alias kAliase[] = {
    {"KL.", fidKlasse},     {"PKTE.", fidPunkte},    {"WARNUNG", fidWarn},
    {"W.", fidWarn},        {"MAHNUNG", fidWarn},    {"BEMERKUNG", fidFB},
    {"BEM.", fidFB},        {"FACHBEMERKUNG", fidFB}, {"FACHBEZOGENE BEMERKUNG", fidFB},
};

// Label of each field in the protocol line "Spaltenzuordnungen: ...", in its order.
struct ProtokollFeld {
    const char* Label;
    tFIDs Feld;
};
const ProtokollFeld kProtokollFelder[] = {
    {"Name", fidName},   {"Nachname", fidNachname}, {"Vorname", fidVorname}, {"Klasse", fidKlasse},
    {"Fach", fidFach},   {"Kurs", fidKurs},         {"Art", fidArt},         {"Note", fidNote},
    {"Pkte.", fidPunkte}, {"FS", fidFS},            {"uFS", fiduFS},         {"Zuw.", fidZuw},
    {"M.", fidWarn},     {"FB", fidFB},
};

// The part-grade name of a grid title "name~TLN:id".
QString TLName(const QString& titel)
{
    // A title without "~TL" is returned whole; "Test~TLN:7" gives "Test".
    const qsizetype p = titel.indexOf(QStringLiteral("~TL"));
    return p < 0 ? titel : titel.left(p);
}

} // namespace

int FeldIdZuName(const QString& upperName)
{
    // Index f is the enum value because kFeldTitel is in field order, and titles are tried before
    // aliases. The match is exact, so the caller must upper-case and any stray space makes the
    // name unknown.
    for (int f = 0; f < fidAnzahl; ++f) {
        if (upperName == QLatin1String(kFeldTitel[f]))
            return f;
    }
    for (const Alias& a : kAliase) {
        if (upperName == QLatin1String(a.Name))
            return a.Feld;
    }
    return -1;
}

bool HatNotwendigeFelder(const tFeldIds& ids)
{
    // Columns are 1-based and -1 means absent, so only a positive value counts as present.
    return ids[fidKlasse] > 0 && ids[fidFach] > 0
        && (ids[fidName] > 0 || (ids[fidNachname] > 0 && ids[fidVorname] > 0));
}

QList<QPair<QString, int>> SplitSZProfil(const QString& sz)
{
    QList<QPair<QString, int>> items;
    // "Klasse=2;Name=1;" splits into "Klasse=2", "Name=1" and "", and the empty last part is
    // dropped, giving two items. An empty profile gives no item. An empty part in the middle gives
    // an item with an empty name and -1.
    const QStringList parts = sz.split(u';');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& item = parts[i];
        // The text after the last ";" is an item only when it holds something: a profile
        // typed by hand without the final ";" keeps its last field.
        if (i == parts.size() - 1 && item.trimmed().isEmpty())
            break;
        const qsizetype eq = item.indexOf(u'=');
        const QString name = eq < 0 ? item : item.left(eq);
        bool ok = false;
        // The name is not trimmed, but the number is: "Note= 4" gives 4, while "Note=x" and an
        // item without "=" give -1.
        const int column = eq < 0 ? -1 : item.mid(eq + 1).trimmed().toInt(&ok);
        items.append({name, ok ? column : -1});
    }
    return items;
}

QString JoinSZProfil(const QList<QPair<QString, int>>& items)
{
    QString sz;
    for (const auto& [name, column] : items) {
        // Only -1 is dropped; 0 or negative columns are written as they are.
        if (column != -1)
            sz += name + u'=' + QString::number(column) + u';';
    }
    return sz;
}

CsvZuordnung ApplySZProfil(const QString& sz, const QList<TLSpalte>& tlSpalten)
{
    CsvZuordnung z;
    // An empty profile yields every column -1 and Ok false, with no protocol line.
    if (sz.isEmpty())
        return z;
    z.Protokoll << QStringLiteral("Spaltenzuordnungen: ") + sz;
    const auto items = SplitSZProfil(sz);
    for (const auto& [name, column] : items) {
        // Columns below 1 are skipped. The name is upper-cased first, so "klasse=2" works, and a
        // later item for the same field overwrites an earlier one.
        if (column < 1)
            continue;
        const int feld = FeldIdZuName(UpperCaseText(name));
        if (feld >= 0)
            z.FeldIds[feld] = column;
    }
    // Each part-grade column takes the first profile item whose name equals its part-grade name,
    // in any case; the break keeps it to one CSV column.
    for (const TLSpalte& tl : tlSpalten) {
        const QString tlName = TLName(tl.Titel);
        for (const auto& [name, column] : items) {
            if (column >= 1 && SameTextAnyCase(name, tlName)) {
                z.TLFeldIds.append({tl.GridColumn, column});
                break;
            }
        }
    }
    z.Ok = HatNotwendigeFelder(z.FeldIds);
    return z;
}

namespace {

// A text from the file as the protocol shows it: control characters other than TAB as '?'.
QString ohneSteuerzeichen(QString text)
{
    // CR, LF and DEL become '?', so text from the file cannot break a protocol line apart.
    for (QChar& c : text)
        if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
            c = u'?';
    return text;
}

} // namespace

CsvZuordnung ReadCSVHeader(const QStringList& header, const QString& headerLine,
                           const TLDImportPara& para, const QList<TLSpalte>& tlSpalten,
                           bool tlBemSpaltenAnzeigen)
{
    // With a profile the header record is ignored entirely, and no header protocol lines are
    // written.
    if (para.UseSZ)
        return ApplySZProfil(para.SZ, tlSpalten);

    CsvZuordnung z;
    z.Protokoll << QStringLiteral("CSV-Header: ") + ohneSteuerzeichen(headerLine);
    QStringList zaehlung;
    QStringList upper;
    // Empty header fields still appear in the count, so the numbers stay true positions. The third
    // field is reported as "=3".
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString name = UpperCaseText(header[i]);
        upper << name;
        zaehlung << ohneSteuerzeichen(name) + u'=' + QString::number(i + 1);
        if (name.isEmpty())
            continue;
        const int feld = FeldIdZuName(name);
        if (feld >= 0)
            z.FeldIds[feld] = int(i + 1);
    }
    z.Protokoll << QStringLiteral("CSV-Header: Spaltenzählung: ") + zaehlung.join(QStringLiteral(", "));

    // Unlike the profile path, this compares the full upper-cased title, "~TL" part included, and
    // does not stop at a match. Two header columns with the same title give two pairs for one grid
    // column.
    for (const TLSpalte& tl : tlSpalten) {
        const QString t = UpperCaseText(tl.Titel);
        for (qsizetype c = 0; c < upper.size(); ++c) {
            if (upper[c] == t)
                z.TLFeldIds.append({tl.GridColumn, int(c + 1)});
        }
    }

    z.Ok = HatNotwendigeFelder(z.FeldIds);
    if (z.Ok) {
        QStringList zuordnung;
        for (const ProtokollFeld& pf : kProtokollFelder) {
            const int c = z.FeldIds[pf.Feld];
            if (c > 0)
                zuordnung << QLatin1String(pf.Label) + u'=' + header.value(c - 1);
        }
        z.Protokoll << QStringLiteral("Spaltenzuordnungen: ") + zuordnung.join(QStringLiteral(", "));
        if (!tlSpalten.isEmpty()) {
            QStringList teil;
            for (const auto& [gridColumn, c] : z.TLFeldIds) {
                for (const TLSpalte& tl : tlSpalten) {
                    if (tl.GridColumn == gridColumn)
                        teil << tl.Titel + u'=' + header.value(c - 1);
                }
            }
            z.Protokoll << QStringLiteral("Teilleistungen: ") + teil.join(QStringLiteral(", "));
            // The hint appears only when part-grade columns exist and the caller asks for it.
            if (tlBemSpaltenAnzeigen)
                z.Protokoll << QStringLiteral(
                    "Hinweis: Bemerkungen zu den einzelnen Teilleistungen können nicht importiert werden.");
        }
    }
    return z;
}

ImportZeile ImportZeileAusCsv(const QStringList& r, const CsvZuordnung& z)
{
    // value() gives an empty string past the record's end, so a short record yields empty fields
    // instead of failing.
    auto feld = [&](tFIDs f) { return z.FeldIds[f] > 0 ? r.value(z.FeldIds[f] - 1) : QString(); };
    ImportZeile row;
    row.Klasse = feld(fidKlasse);
    // Without a "Name" column, "Muster" and "Max" become "Muster, Max".
    row.Name = z.FeldIds[fidName] > 0 ? feld(fidName) : feld(fidNachname) + QStringLiteral(", ") + feld(fidVorname);
    row.Fach = feld(fidFach);
    row.Kurs = feld(fidKurs);
    row.Art = feld(fidArt);
    row.Note = feld(fidNote);
    row.Punkte = feld(fidPunkte);
    row.FS = feld(fidFS);
    row.uFS = feld(fiduFS);
    row.Zuw = feld(fidZuw);
    row.Warn = feld(fidWarn);
    row.FB = feld(fidFB);
    for (const auto& [gridColumn, c] : z.TLFeldIds)
        row.TL.append({gridColumn, r.value(c - 1)});
    return row;
}

QList<ImportZeile> ImportZeilenAusCsv(const QList<QStringList>& records, const CsvZuordnung& z)
{
    QList<ImportZeile> rows;
    rows.reserve(records.size());
    for (const QStringList& r : records)
        rows << ImportZeileAusCsv(r, z);
    return rows;
}

void SortiereImportZeilen(QList<ImportZeile>& rows)
{
    // For equal class, subject and name the stable sort keeps file order. "5a" and "5A" compare
    // equal, so the subject decides.
    std::stable_sort(rows.begin(), rows.end(), [](const ImportZeile& a, const ImportZeile& b) {
        for (auto [x, y] : {std::pair{&a.Klasse, &b.Klasse}, std::pair{&a.Fach, &b.Fach},
                            std::pair{&a.Name, &b.Name}}) {
            const int c = QString::compare(*x, *y, Qt::CaseInsensitive);
            if (c != 0)
                return c < 0;
        }
        return false;
    });
}

CsvImport LeseCsvImport(const QString& fileName, const TLDImportPara& para,
                        const QList<TLSpalte>& tlSpalten, bool tlBemSpaltenAnzeigen, CsvLeseStand* stand)
{
    CsvImport imp;
    imp.Protokoll << QStringLiteral("Starte CSV-Import:") << QStringLiteral("=================");
    // Sets the status, logs the text, drops every row and returns a copy of imp. The call for
    // missing fields ignores the copy and relies on these changes alone.
    const auto fehler = [&](CsvImport::Ergebnis status, const QString& text) {
        imp.Status = status;
        imp.Fehler = text;
        imp.Protokoll << text;
        imp.Zeilen.clear();
        return imp;
    };
    if (fileName.isEmpty())
        return fehler(CsvImport::KeinDateiname, QStringLiteral("Fehler: Importdatei nicht festgelegt"));
    imp.Protokoll << QStringLiteral("Importdatei: ") + fileName;
    QFile f(fileName);
    // The isFile check also refuses a directory, which open could accept.
    if (!QFileInfo(fileName).isFile() || !f.open(QIODevice::ReadOnly))
        return fehler(CsvImport::DateiFehlt, QStringLiteral("Fehler: Importdatei nicht gefunden: ") + fileName);
    // The size is checked before any byte is read; the message gives the limit as 128 MB.
    if (f.size() > kMaxImportBytes)
        return fehler(CsvImport::ZuGross, QStringLiteral("Fehler: Die Importdatei ist größer als %1 MB und wird nicht "
                                                        "eingelesen: ")
                                                  .arg(kMaxImportBytes >> 20)
                                              + fileName);
    if (stand)
        stand->groesse = f.size();

    // The header's record gives the columns; every later one becomes a row at once, so only
    // the fields the import takes are kept.
    std::optional<CsvZuordnung> z;
    qsizetype datensaetze = 0;
    bool zuViele = false;
    // The reader object is referenced inside its own callback. This works because the callback
    // first runs from lies() or ende(), when kopfzeile() already holds the first line.
    CsvStromLeser leser([&](QStringList& satz) {
        if (!z) {
            z = ReadCSVHeader(satz, leser.kopfzeile(), para, tlSpalten, tlBemSpaltenAnzeigen);
            return;
        }
        // Once the mapping failed or the limit was passed, records are still parsed but dropped.
        if (!z->Ok || zuViele)
            return;
        // The 50001st data record sets zuViele and discards all rows; the loop stops after the
        // current piece.
        if (++datensaetze > kMaxImportZeilen) {
            zuViele = true;
            imp.Zeilen = {};
            return;
        }
        imp.Zeilen << ImportZeileAusCsv(satz, *z);
    });
    QByteArray stueck(kCsvStueck, Qt::Uninitialized);
    qint64 gelesen = 0;
    for (;;) {
        // Cancel is checked before each 1 MiB piece, so the read ends within one piece of the
        // request.
        if (stand && stand->abbrechen)
            break;
        const qint64 n = f.read(stueck.data(), stueck.size());
        if (n < 0)
            return fehler(CsvImport::Lesefehler,
                          QStringLiteral("Fehler: Die Importdatei konnte nicht gelesen werden: ") + fileName);
        if (n == 0)
            break;
        leser.lies(QByteArrayView(stueck.data(), n));
        gelesen += n;
        if (stand)
            stand->gelesen = gelesen;
        // Stops at the first piece that brings a NUL, an overlong record or too many rows.
        if (!leser.lesbar() || zuViele)
            break;
    }
    // Checked before ende(), so a cancelled read never hands on its last partial record.
    if (stand && stand->abbrechen) {
        imp.Status = CsvImport::Abgebrochen;
        imp.Zeilen.clear();
        imp.Protokoll << QStringLiteral("CSV-Import abgebrochen: Es wurden keine Daten eingelesen.");
        return imp;
    }
    // Flushes the last line and record. For a one-line file this is where the header callback
    // runs.
    leser.ende();
    // Tested before lesbar(), since an overlong record also makes lesbar() false and needs its own
    // message.
    if (leser.zuLang())
        return fehler(CsvImport::ZuGross,
                      QStringLiteral("Fehler: Die Importdatei enthält einen Datensatz von mehr als %1 Zeichen und wird "
                                     "nicht eingelesen: ")
                              .arg(QLocale(QLocale::German).toString(qlonglong(kMaxCsvSatz)))
                          + fileName);
    if (!leser.lesbar())
        return fehler(CsvImport::Unlesbar,
                      QStringLiteral("Fehler: Die Importdatei ist keine Textdatei im CSV-Format und kann nicht gelesen "
                                     "werden: ")
                          + fileName);
    // The mapping's protocol is added only after the file proved readable and short enough.
    if (z)
        imp.Protokoll << z->Protokoll;
    if (zuViele)
        return fehler(CsvImport::ZuVieleZeilen,
                      QStringLiteral("Fehler: Die Importdatei enthält mehr als %1 Datensätze und wird nicht "
                                     "eingelesen: ")
                              .arg(QLocale(QLocale::German).toString(qlonglong(kMaxImportZeilen)))
                          + fileName);
    // With no record at all, z stays empty. Neither branch runs, the status stays Gelesen and no
    // rows result.
    if (z && !z->Ok) {
        fehler(CsvImport::FelderFehlen,
               QStringLiteral(
                   "Fehler: Die notwendigen Felder \"Klasse\", \"Name\" und \"Fach\" konnten nicht ermittelt werden!"));
    } else if (z) {
        // Counts data records only, the header excluded.
        imp.Protokoll << QStringLiteral("Anzahl Datensätze: ") + QString::number(datensaetze);
        SortiereImportZeilen(imp.Zeilen);
    }
    imp.Protokoll << QStringLiteral("Fertig (CSV-Import)");
    return imp;
}

} // namespace wlq
