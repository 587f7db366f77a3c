// core/data: the grade file - the only code that opens, reads or writes it: engine access,
// table catalogue, the data module and its readers and writes, look-ups, the file choice.
#pragma once
// The data module: the one connection to the grade file, its five edited tables, opening
// (decrypt in place, open with the engine's exclusive lock, compact and retry once, open
// the tables) and closing (missing-grades question, close, encrypt in place), and every
// reader that fills the program state from the file.
//
// Protection rule: whatever way an opening ends, a file this module decrypted is either
// open (and locked) or encrypted again on disk. The module remembers the path it
// decrypted; it never derives it from anything else.
#include "core/data/kaltordb.h"
#include "core/state/wlqdat.h"

#include <QString>

namespace wlq {

enum class TSchliessErgebnis {
    Geschlossen,     // closed (also when nothing was open) and protected again
    Abgelehnt,       // the teacher declined at the missing-grades question; still open
    NichtGeschuetzt, // closed, but encrypting the file failed: it lies unprotected on disk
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

    bool OpenDBRZT(const QString& file);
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
    // Applies a design number of the settings (Design; -1 and unknown numbers mean
    // "Standard") to the whole application's style, which every window takes on (through
    // the design hook of core/services/windowhooks.h).
    void InitDesign(int design);

private:
    bool openTable(TRZTQuery& table, const QString& name);
    // Encrypts the file in place and gives it back the access rights it had when opened.
    bool schuetze(const QString& file);
    void closeTables();
    bool failOpen();
    void AddLDFilterWerte(const tLeistung& l);
    QString m_datei;             // the file opened, as the caller named it
    bool m_entschluesselt = false; // this opening decrypted it
    int m_modus = -1;              // access rights of the protected file before opening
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

} // namespace wlq
