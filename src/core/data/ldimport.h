#pragma once
// Check and transfer of imported performance data: each row of the import window is
// matched to a grade record of the open file (WLQDat.lstLeistungen), its values compared
// with the stored ones, and the changed values of ticked rows written field by field into
// the grade file through the record access, under the same locks and checks as typing.
// The import window shows the rows; the decisions and every write live here.
//
// A value cell keeps the import value and the stored value apart: the window shows
// "import/stored", but a value that itself holds "/" (a remark "und/oder") is never cut.
#include "core/data/datensatzzugriff.h"
#include "core/import/spaltenzuordnung.h"
#include "core/state/records.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

namespace wlq {

// The value columns of the import grid that the check compares, in the grid's order.
enum LDImportFeld { lifNote, lifPunkte, lifFS, lifuFS, lifZuw, lifM, lifFB, lifAnzahl };

// One value cell. After a check that compared it, `Gespeichert` holds the stored value as
// shown: the value itself, "-" when nothing is stored, "*" for a remark equal to the
// imported one, "x" for a part grade the pupil does not have.
struct LDImportWert {
    QString Import;
    QString Gespeichert;
    bool Verglichen = false; // the check compared this cell (shown as import "/" stored)
    bool Neu = false;        // the import differs from what is stored
    QString Anzeige() const { return Verglichen ? Import + QLatin1Char('/') + Gespeichert : Import; }
    // Import and stored value differ and the stored one is no equal remark: highlighted.
    bool Hervorheben() const { return Verglichen && Import != Gespeichert && Gespeichert != QLatin1String("*"); }
    bool operator==(const LDImportWert&) const = default;
};

// One row of the import grid.
struct LDImportDatensatz {
    QString Klasse, Name, Fach, Kurs, Art;
    std::array<LDImportWert, lifAnzahl> Werte;
    QList<LDImportWert> TL; // one per part-grade column (LDImportKontext::TLSpalten)
    int ID = -1;            // position of the matched record in WLQDat.lstLeistungen
    QString Hinweis;
    bool Markiert = false;
    bool operator==(const LDImportDatensatz&) const = default;
};

// A row as read from a file or the clipboard (part grades by grid column).
LDImportDatensatz LDImportDatensatzAus(const ImportZeile& z, const QList<TLSpalte>& tlSpalten);

// The records of WLQDat.lstLeistungen by class, name and subject, for checking many rows
// (a search through the list per row costs the check of 20,000 rows seconds). Valid while
// the list keeps its records in their places with their class, name and subject: a
// transfer changes only values, a new reading of the list needs a new index.
class LeistungsIndex {
public:
    LeistungsIndex(); // of the list as it is now
    // What FindLeistungen gives, in list order.
    QList<int> finde(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                     const QString& art) const;

private:
    QHash<QString, QList<int>> eintraege_;
};

struct LDImportKontext {
    QList<TLSpalte> TLSpalten; // part-grade columns (title "name~TLN:id"), in grid order
    bool TLModus = false;      // part-grade columns are shown
    const LeistungsIndex* Index = nullptr; // when set, rows are matched through it
    LDDatensatzZugriff* Zugriff = nullptr; // the open grade file (transfer only)
    // Set by LDImportUebertragung while a row goes in a batch: a failed database call breaks
    // the batch and is noted by its place with its message; a place noted before is reported
    // as failed again without the call being made.
    QHash<QString, QString>* Fehlschlaege = nullptr;
    bool* StapelGebrochen = nullptr;
};

// The part-grade type of a column title ("~TLN:" or "~TLB:" and the number); -1 when none.
int TLArtIDAusTitel(const QString& titel);
bool IstTLNotenTitel(const QString& titel);        // "~TLN:"
QString TLAnzeigeTitel(const QString& titel);      // the part before "~TL"

// "Klasse: Name: Fach: Fach: Kurs: Kurs: Art: Art" as the protocol names a row.
QString ImportZeilenText(const LDImportDatensatz& d);

// The first record whose class, name and subject equal the given ones exactly (letter case
// counts), whose course equals `kurs` unless that is empty and whose course type equals
// `art` unless that is empty.
bool FindLeistung(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                  const QString& art, int& index);

// Every record FindLeistung would consider, in list order.
QList<int> FindLeistungen(const QString& klasse, const QString& name, const QString& fach, const QString& kurs,
                          const QString& art);
// When the records `treffer` belong to more than one pupil (same-named pupils of a class):
// the German text naming each record by what tells them apart (course, course type, year
// level where they differ, and the pupil's GUID), e.g. "Nicht eindeutig: 2 Schüler passen
// (GUID {A…}; GUID {B…})". Empty when they are one pupil's.
QString MehrdeutigHinweis(const QList<int>& treffer);

// The protocol lines at the start of a check ("Starte Überprüfung:" and the hints).
QStringList PruefungsKopf();

// Matches the row, takes the record's course and course type, compares every value and
// ticks the row when something would change. A cell compared before is compared anew. A
// row that fits records of several pupils matches none: it is marked as not unique, never
// ticked, and the transfer does not write it.
void PruefeZeile(LDImportDatensatz& d, const LDImportKontext& k, QStringList& protokoll);

// The value is allowed for the record at `index`: "NotenKrz" against the record's grade
// catalogue (replaced by the matched code), "Punkte" against the points; "AGGT" courses
// take only their own codes. Empty is allowed.
bool IsNoteGueltig(int index, const QString& feld, QString& wert, const QString& kursart);

// Writes the row's changed values into the grade file, field by field, each write atomic
// with the record marked modified and read back into WLQDat. Returns the text for the
// "Hinweis" column: "Gespeichert!", "Fehler: a, b" (behind it " Hinweis: ..." naming the
// fields skipped because they are locked), or "Nicht übernommen! Hinweis: ..." when locks
// kept everything out. `gespeichert` turns true on any write.
QString SaveImportZeile(LDImportDatensatz& d, const LDImportKontext& k, QStringList& protokoll, bool& gespeichert);

// The transfer of the ticked rows, in steps that the import window runs between its
// paints, so it shows progress and can be cancelled (what was written stays written).
//
// Rows go into the file in batches of the record access (one atomic, synced write for many
// rows instead of one per field): a kill at any moment leaves each row written whole or not
// at all. Each row keeps the result and protocol lines SaveImportZeile gives it alone. A
// row whose database call fails breaks its batch, which is abandoned (file and memory as
// before it); the rows before it go in again as a batch of their own, then the failing row
// alone, tried again with each failed call reported as failed without being made, until the
// rest of it goes in whole. A failed commit (a full disk) leaves the rows of that batch
// unwritten, each with the error, and ends the transfer.
class LDImportUebertragung {
public:
    struct Zeile {
        LDImportDatensatz Datensatz; // as SaveImportZeile left it
        QString Ergebnis;            // SaveImportZeile's result (the "Hinweis" column)
        QStringList Protokoll;
    };

    LDImportUebertragung(QList<LDImportDatensatz> zeilen, const LDImportKontext& k);

    // Transfers rows for about `ms` milliseconds (at least one batch). False when every row
    // is done or the transfer ended on a failed commit.
    bool weiter(int ms);
    bool fertig() const { return naechste_ >= zeilen_.size() || abgebrochen_; }
    qsizetype anzahl() const { return zeilen_.size(); }
    // Rows done so far (their results are final), in the given order.
    qsizetype erledigt() const { return ergebnisse_.size(); }
    const QList<Zeile>& ergebnisse() const { return ergebnisse_; }
    bool gespeichert() const { return gespeichert_; }
    // The message of the failed commit that ended the transfer; '' when none did.
    const QString& commitFehler() const { return commitFehler_; }

    // Rows per batch at most (tests make it small).
    static int setStapelZeilen(int n);

private:
    struct Stand; // the in-memory records a row may change, to put back
    // Rows [von, bis) in one batch, ending early at a row that broke it (then its index).
    // Returns the first row not done.
    qsizetype stapel(qsizetype von, qsizetype bis, const QElapsedTimer& uhr, qint64 ms);
    void einzeln(qsizetype i);
    Zeile schreibe(qsizetype i, QHash<QString, QString>* fehlschlaege, bool* gebrochen, bool& gespeichert);
    Stand sichere(qsizetype i) const;
    // A failed commit: the rows [von, bis) keep nothing and carry the error; the transfer ends.
    void commitFehlgeschlagen(qsizetype von, qsizetype bis, const QString& meldung);

    QList<LDImportDatensatz> zeilen_;
    LDImportKontext k_;
    QList<Zeile> ergebnisse_;
    qsizetype naechste_ = 0;
    bool gespeichert_ = false;
    bool abgebrochen_ = false;
    QString commitFehler_;
};

} // namespace wlq
