// Which CSV column holds which import field: from the file's header (names and their
// aliases, any letter case) or from a column profile "Feld=Spalte;..." the teacher set up.
// Reading a CSV file into import rows builds on it. No widgets; the import window shows
// the rows and the protocol lines.
#pragma once
#include "core/state/records.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>

namespace wlq {

// Import fields, in this order.
enum tFIDs {
    fidKlasse, fidName, fidNachname, fidVorname, fidFach, fidKurs, fidArt, fidNote, fidPunkte,
    fidFS, fiduFS, fidZuw, fidWarn, fidFB, fidAnzahl
};

// One CSV column (1-based position in the line) per field; -1: not present.
using tFeldIds = std::array<int, fidAnzahl>;

// Field of an upper-cased header name or profile field name after its alias ("KL." is
// the class, "PKTE." the points, "MAHNUNG" the warning, "BEM." the remark, ...); -1 when
// the name is none of them.
int FeldIdZuName(const QString& upperName);

// A part-grade column of the import grid: its grid column and full title
// (part-grade name, "~TLN:", the part-grade type's ID).
struct TLSpalte {
    int GridColumn = 0;
    QString Titel;
};

struct CsvZuordnung {
    tFeldIds FeldIds;
    QList<QPair<int, int>> TLFeldIds; // grid column, CSV column
    QStringList Protokoll;
    bool Ok = false;
    CsvZuordnung() { FeldIds.fill(-1); }
};

// True when class and subject have a column and either "Name" or both "Nachname" and
// "Vorname" have one.
bool HatNotwendigeFelder(const tFeldIds& ids);

// Columns from the header record (fields as the CSV reader split them; headerLine is the
// line as it stands, for the protocol), or from para.SZ when para.UseSZ is set. Two
// columns naming the same field: the later one wins.
CsvZuordnung ReadCSVHeader(const QStringList& header, const QString& headerLine,
                           const TLDImportPara& para, const QList<TLSpalte>& tlSpalten,
                           bool tlBemSpaltenAnzeigen);
CsvZuordnung ApplySZProfil(const QString& sz, const QList<TLSpalte>& tlSpalten);

// The items of a column profile in their order: field name and column number (-1 when the
// text after "=" is no number). Only ";"-terminated items count; "Klasse=2;Name=1" holds one.
QList<QPair<QString, int>> SplitSZProfil(const QString& sz);
// "Feld=Spalte;" for every entry whose column is not -1, in the given order.
QString JoinSZProfil(const QList<QPair<QString, int>>& items);

// One row of the import grid as read from a file.
struct ImportZeile {
    QString Klasse, Name, Fach, Kurs, Art, Note, Punkte, FS, uFS, Zuw, Warn, FB;
    QList<QPair<int, QString>> TL; // part-grade grid column, value
    bool operator==(const ImportZeile&) const = default;
};

// Rows of the records below the header, as the columns say. Name without a "Name" column:
// "Nachname, Vorname".
QList<ImportZeile> ImportZeilenAusCsv(const QList<QStringList>& records, const CsvZuordnung& z);
ImportZeile ImportZeileAusCsv(const QStringList& record, const CsvZuordnung& z);

// Sorted by class, then subject, then name, ascending, without regard to case; stable.
void SortiereImportZeilen(QList<ImportZeile>& rows);

// What an import takes at most: data rows and bytes of the file. A file with more is refused
// whole: no teacher's import comes near, and the window keeps every row it reads (about
// 2.5 KB each, and its text in two bytes a character), so these keep it below 500 MB.
constexpr qsizetype kMaxImportZeilen = 50000;
constexpr qint64 kMaxImportBytes = qint64(128) << 20;

struct CsvImport {
    enum Ergebnis { Gelesen, KeinDateiname, DateiFehlt, FelderFehlen, Unlesbar, ZuGross, ZuVieleZeilen, Lesefehler,
                    Abgebrochen };
    Ergebnis Status = Gelesen;
    QString Fehler; // the error text for the message box; empty when read or cancelled
    QStringList Protokoll;
    QList<ImportZeile> Zeilen; // sorted
};

// How far a read has come, and the wish to end it: the read runs on a thread of its own,
// the window shows the bytes read and sets `abbrechen`.
struct CsvLeseStand {
    std::atomic<qint64> gelesen{0}; // bytes of the file read so far
    std::atomic<qint64> groesse{0}; // bytes of the file
    std::atomic<bool> abbrechen{false};
};

// The whole CSV read of the import window: protocol lines, rows, error. The file is read in
// pieces and only the fields the columns name are kept of each record. With `stand`, the
// read reports its progress there and ends soon after `abbrechen` is set (status
// Abgebrochen, no rows). Uses no program state: it may run on any thread.
CsvImport LeseCsvImport(const QString& fileName, const TLDImportPara& para,
                        const QList<TLSpalte>& tlSpalten, bool tlBemSpaltenAnzeigen,
                        CsvLeseStand* stand = nullptr);

} // namespace wlq
