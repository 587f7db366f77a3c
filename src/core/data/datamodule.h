// core/data: the grade file - the only code that opens, reads or writes it: engine access,
// table catalogue, the data module and its readers and writes, look-ups, the file choice.
#pragma once
// The data module: the one connection to the grade file, its five edited tables, opening
// (decrypt in place, open with the engine's exclusive lock, compact and retry once, open
// the tables) and closing (missing-grades question, close, encrypt in place), every
// reader that fills the program state from the file, and every write to it.
//
// One file per concern: datamodule.cpp opens and closes; datamodule_lesen.cpp holds the
// readers (the tables read at opening among them); datamodule_schreiben.cpp holds the
// record writes of the grade tab; datamodule_datei.cpp the grade file on disk meanwhile. A new concern (class-teacher data, support
// measures, exams, import) adds its members here and its own datamodule_<concern>.cpp.
//
// Readers see every write: a write marks the row set of its table as stale (the next
// reader of that table reads it again) and brings the in-memory grade lists up to date.
// A new write goes through SchreibeFelder or calls TabelleGeschrieben itself.
//
// Protection rule: whatever way an opening ends, a file this module decrypted is either
// open (and locked) or encrypted again on disk. The module remembers the path it
// decrypted; it never derives it from anything else.
#include "core/data/datensatzzugriff.h"
#include "core/data/kaltordb.h"
#include "core/state/wlqdat.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <memory>

namespace wlq {

enum class TSchliessErgebnis {
    Geschlossen,     // closed (also when nothing was open) and protected again
    Abgelehnt,       // the teacher declined at the missing-grades question; still open
    NichtGeschuetzt, // closed, but encrypting the file failed: it lies unprotected on disk,
                     // its marker beside it until it is protected
};

class TdmWLQ {
public:
    TdmWLQ();
    ~TdmWLQ();
    TdmWLQ(const TdmWLQ&) = delete;
    TdmWLQ& operator=(const TdmWLQ&) = delete;

    TRZTVerbindung conRZT;
    TRZTQuery tblLeistungsdaten;     // SchuelerLeistungsDaten
    TRZTQuery tblKopfnoten;          // Kopfnoten
    TRZTQuery tblBemerkungen;        // SchuelerLD_PSFachBem
    TRZTQuery tblTeilLeistungsdaten; // Teilleistungen
    TRZTQuery tblZPLeistungsdaten;   // SchuelerBKFaecher (optional)

    // Opens the grade file (decrypting it in place). Never throws: a failure is shown, and a
    // file this opening decrypted is protected again. With `abschliessen` false the opening
    // is not finished here: the decrypted file's way to the disk runs on beside the caller's
    // reading until OeffnenAbschliessen(), which the caller must call at the end of its
    // opening (any write or closing before waits for it, too).
    bool OpenDBRZT(const QString& file, bool abschliessen = true);
    // Waits until the decrypted file is on disk and its encrypted original removed. False
    // when that failed (the teacher was told): the file is closed, its encrypted form back.
    bool OeffnenAbschliessen();
    TSchliessErgebnis CloseDBRZT(bool check);
    bool IsOpen() const { return conRZT.Connected(); }
    // The file this module has open (and encrypts when closing); '' when none.
    const QString& OffeneDatei() const { return m_datei; }

    tLeistung GetLeistungsdaten() const; // current row of tblLeistungsdaten
    // The readers of the edited tables: false when the table could not be read (an engine
    // error, e.g. a column missing; shown with the table's text).
    bool GetlstLeistungsdaten(QList<tLeistung>& list);
    bool CheckFehlendeNoten();
    bool GetlstTeilLeistungsdaten(QList<tTeilLeistung>& list);
    bool GetdicZPLeistungsdaten(TDictionary<int, tZPLeistung>& dic); // absent table: true, untouched
    bool GetDicFoerderMassnahmen(TDictionary<QString, tFoerderMassnahme>& dic, const QString& schuelerFilter);
    bool EditFoerderMassnahme(const tFoerderMassnahme& fm, QChar modus);
    bool GetBemerkungen(const QString& abschnittId, QString& asv, QString& aue, QString& zb);
    bool GetdicKSchueler(TDictionary<QString, TKSchueler>& dic);
    bool GetdicLSchueler(TDictionary<int, TLSchueler>& dic);
    void GetRZTslFaecher(QStringList& list);
    bool GetslFloskeln(QStringList& gruppen, QStringList& floskeln);
    bool GetRZTKlassenUebersicht(const QString& file, TKlassenUebersichtsdaten& data);
    bool GetRZTUserDat(TRZTUserDat& user);
    bool GetdicJahrgaenge(TDictionary<int, tJahrgang>& dic);
    // Catalogues of the open file (kaltordb.h: GetslNoten & co.); false when none is open.
    bool GetslNoten(bool alleArten, QStringList& list);
    bool GetslNotenPunkte(QStringList& list);
    bool GetslTeilleistungsarten(QStringList& list);
    // Whether the open file holds class-teacher rows (table Kopfnoten read and not empty).
    bool HatKopfnoten() const;
    // Repairs a file that does not open (RepairDatenbank with the legacy password).
    bool RepariereDatei(const QString& file);

    // ---- Record writes (datamodule_schreiben.cpp) ----------------------------------------
    // Record access on the open file for the write-back of single fields (ldschreiben):
    // reads the current values, writes through SchreibeFelder.
    LDDatensatzZugriff& Datensatzzugriff();
    // The texts of `felder` (NULL as '') of the row whose id column holds `id` (a number, or
    // a text compared without regard to case); false when the file is not open or no row has
    // it. Engine errors throw std::exception.
    bool LeseFelder(const QString& tabelle, const QString& idSpalte, const QVariant& id, const QStringList& felder,
                    QStringList& werte);
    // Sets fields of that row in one atomic, synced step; an invalid QVariant stores NULL.
    // Throws std::exception (nothing changed) when the file is not open, no row has the id
    // or the engine refuses. Afterwards every reader and the in-memory lists
    // (WLQDat.lstLeistungen, WLQDat.lstTeilLeistungen) show the new values.
    void SchreibeFelder(const QString& tabelle, const QString& idSpalte, const QVariant& id,
                        const QList<QPair<QString, QVariant>>& werte);
    // Whether a table of the open file has the column (any case); optional columns are
    // written only where the file has them.
    bool HatSpalte(const QString& tabelle, const QString& spalte);
    // A batch of SchreibeFelder calls on number ids (the import's transfer): until
    // StapelAbschliessen() they reach the file as one atomic, synced write, or not at all
    // (StapelVerwerfen(), a failed commit, closing). Readers see them meanwhile. The
    // in-memory lists are not put back by an abandoned batch: the caller restores them.
    // False when no file is open or a batch is open already.
    bool BeginneStapel();
    // Throws std::exception when the commit failed (nothing of the batch is in the file).
    void StapelAbschliessen();
    void StapelVerwerfen();
    // Pages the open batch changed so far (4 KiB each, kept in memory).
    std::size_t StapelSeiten() const;
    // The characters a text column of the open file holds, from its table definition; 0 for
    // a memo (no limit), any other column, or no open file.
    int TextSpaltenLaenge(const QString& tabelle, const QString& spalte);
    // The maximum a text editor for that column may offer: the wanted maximum (0 or less:
    // none), never above what the column holds.
    int EditorMaximum(const QString& tabelle, const QString& spalte, int gewuenscht);
    // Marks the row set of a table as stale after a write that did not go through
    // SchreibeFelder (name any case; tables without a row set are ignored).
    void TabelleGeschrieben(const QString& tabelle);

    // Applies a design number of the settings (Design; -1 and unknown numbers mean
    // "Standard") to the whole application's style, which every window takes on (through
    // the design hook of core/services/windowhooks.h).
    void InitDesign(int design);

private:
    bool openTable(TRZTQuery& table, const QString& name);
    bool oeffnen(const QString& file, bool abschliessen);
    // Reads the tables a grade file opens with and the pupils (part of OpenDBRZT); false
    // after a failure, which was shown.
    bool leseTabellenBeimOeffnen();
    // Encrypts the file in place (its journal done first) and gives it back the owner's
    // part of the access rights it had when opened.
    bool schuetze(const QString& file);
    // A file left plain because its protection failed: logged, its marker kept, and known to
    // this run (m_nichtGeschuetzt).
    void nichtGeschuetzt(const QString& file);
    // Reads a table's rows again when it was written since they were read; false when the
    // table is not open (or reading it failed, which was shown).
    bool aktuell(TRZTQuery& table, const QString& name);
    JetDatensatzZugriff& satz();
    void alleTabellenVeraltet();
    TRZTQuery* zeilenVon(const QString& tabelle);
    void listenNachfuehren(const QString& tabelle, const QString& idSpalte, const QVariant& id,
                           const QList<QPair<QString, QVariant>>& werte);
    void closeTables();
    bool failOpen();
    // Waits for the opening's decryption worker of the open file; false when it failed (now
    // or earlier: every later write is refused).
    bool entschluesselungAbwarten();
    std::unique_ptr<LDDatensatzZugriff> m_zugriff;
    // The engine side of the record writes (remembers where each id's row was last seen).
    JetDatensatzZugriff m_satz{nullptr};
    // Where each id's record stands in WLQDat.lstLeistungen / lstTeilLeistungen (checked
    // before each use; listenNachfuehren).
    QHash<qint64, qsizetype> m_ldPlaetze, m_tlPlaetze;
    QString m_datei;             // the file opened, as the caller named it
    bool m_entschluesselt = false; // this opening decrypted it
    int m_modus = -1;              // access rights of the protected file before opening
    bool m_syncFehler = false;     // the decrypted file did not reach the disk
    // Files (absolute paths) this run closed without being able to protect them: plain, with
    // their marker, until a closing protects them.
    QSet<QString> m_nichtGeschuetzt;
};

// The one data module of the program (created at start-up, before the main window).
extern TdmWLQ* dmWLQ;

// --- The open file on disk (datamodule_datei.cpp) -------------------------------------------
// Another program (a second instance) holds the file open: its lock is on it.
bool InAnderemFensterGeoeffnet(const QString& file);
// The marker beside a file while the program has it open (".<name>.offen" in its folder).
QString OffenMarke(const QString& file);
bool OffenMarkeVorhanden(const QString& file);
void SetzeOffenMarke(const QString& file, bool offen);
// A file the program had open when it ended abnormally lies plain on disk: it is protected
// at once, the teacher told once, and the action log notes it. False when protecting
// failed (reported by the protection step).
bool SchuetzeVerlassenDatei(const QString& file);
// The engine's journal beside a plain file ("<file>-journal": the pages of a write, pupil
// data among them) rolled into the file or back, as the next opening would, and removed;
// true when none is left. Called before a plain file is protected, so nothing plain stays
// beside the protected one.
bool JournalAbschliessen(const QString& file);
// At the start, before anything is asked or shown: every grade file and class overview of
// the folder that an interrupted run left plain (put back from its "_tmp", or found plain
// with the marker of an open file, which a protection that failed at closing leaves too) is
// protected at once for the public key of its teacher
// (the name before "_"), its journal done with first; only the public key is needed. A file
// another instance holds open is left alone. No dialog (a failure is logged); returns the
// files protected, for the teacher to be told once signed on.
QStringList SchuetzeVerlasseneDateienBeimStart(const QString& folder, const QString& keyFolder);
// The notice of such a file ("... ungeschützt vorgefunden." / "Sie ist jetzt wieder
// verschlüsselt.").
void MeldeVerlasseneDatei(const QString& file);

} // namespace wlq
