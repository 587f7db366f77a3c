#pragma once
// Access to grade-file databases (Jet 4.0 with a database password) on our Jet engine:
// opening with the two known passwords, the list of table names, composed queries with
// parameters, the catalogue readers, the year levels, reading and writing support
// measures, compaction and repair, and the error report of database failures.
//
// A connection holds the engine's exclusive lock on the file for as long as it is open:
// nobody else (also no second instance of the program) can open the file meanwhile.
// Values from files or users never become part of a statement text; they go in as `?`
// parameters.
#include "core/data/fehlertexte.h"
#include "core/data/gradetables.h"
#include "core/data/lookups.h"
#include "core/state/wlqdat.h"
#include "jet/database.h"
#include "jet/query.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace wlq {

// The two database passwords of grade files: the current one (tried first, used for
// compaction after a failed open) and the legacy one (second try, repair). They are
// settings (section "Datenbank" of the settings file, read by ReadEinstellungen) with
// these defaults; never log or show them.
struct TDBPasswoerter {
    QString aktuell = QStringLiteral("Qvt7Lmpa0Rxw3#");
    QString alt = QStringLiteral("pelrit");
};
const TDBPasswoerter& GetDBPasswoerter();
void SetDBPasswoerter(const TDBPasswoerter& pw);

// One open grade database.
class TRZTVerbindung {
public:
    TRZTVerbindung() = default;
    TRZTVerbindung(const TRZTVerbindung&) = delete;
    TRZTVerbindung& operator=(const TRZTVerbindung&) = delete;

    bool Connected() const { return m_db != nullptr; }
    const QString& FileName() const { return m_file; }
    // Opens exclusively; throws jet::JetError (WrongPassword, Locked, NotJet, ...).
    void Open(const QString& file, const QString& password);
    void Close();
    jet::Database& Db() { return *m_db; }

private:
    std::unique_ptr<jet::Database> m_db;
    QString m_file;
};

// A query: the statement it ran and its rows (read completely when it opens).
struct TRZTQuery {
    QStringList sql;           // statement lines
    std::vector<jet::Value> params;
    jet::ResultSet rs;
    bool active = false;
    bool veraltet = false;     // the table was written since its rows were read
    void Close()
    {
        active = false;
        veraltet = false;
        rs = jet::ResultSet();
    }
};

// Field access by column name (any case). A missing column throws jet::JetError(NoSuchColumn).
bool HatFeld(const jet::ResultSet& rs, const char* name);
QString FeldText(const jet::ResultSet& rs, const char* name);
int FeldInt(const jet::ResultSet& rs, const char* name);        // NULL -> 0
int GetIntegerFeld(const jet::ResultSet& rs, const char* name); // NULL -> -1
bool FeldBool(const jet::ResultSet& rs, const char* name);
double FeldDatum(const jet::ResultSet& rs, const char* name);   // Windows date number, NULL -> 0
bool FeldFlag(const jet::ResultSet& rs, const char* name);      // text "+"

// A column of a result found once per read instead of once per row and value. A column the
// result lacks throws NoSuchColumn where it is read, as the access by name does (an empty
// result reads nothing and so reports nothing).
struct Feld {
    Feld(const jet::ResultSet& rs, const char* name) : index(rs.columnIndex(name)), name(name) {}
    bool vorhanden() const { return index >= 0; }
    int index;
    const char* name;
};
const jet::Value& FeldWert(const jet::ResultSet& rs, const Feld& f);
QString FeldText(const jet::ResultSet& rs, const Feld& f);
int FeldInt(const jet::ResultSet& rs, const Feld& f);
bool FeldBool(const jet::ResultSet& rs, const Feld& f);
double FeldDatum(const jet::ResultSet& rs, const Feld& f);
bool FeldFlag(const jet::ResultSet& rs, const Feld& f);

// Texts of one column read row by row: a text met before in this column comes back as the
// same shared QString instead of a new conversion (grade rows repeat pupils, classes,
// subjects and grades over and over). Holds at most a few hundred distinct texts; more are
// converted each time.
class TextSpalte {
public:
    TextSpalte(const jet::ResultSet& rs, const char* name) : feld_(rs, name) {}
    const Feld& feld() const { return feld_; }
    QString text(const jet::ResultSet& rs);

private:
    Feld feld_;
    std::string letzterRoh_;
    QString letzter_;
    bool hatLetzten_ = false;
    std::unordered_map<std::string, QString> bekannt_;
};
// The message of any exception for the teacher (core/data/fehlertexte.h): engine errors in
// German, naming the grade file open now; ExceptionDetail gives the English detail for
// the action log (empty for the program's own texts).
QString ExceptionText(const std::exception& e);
QString ExceptionDetail(const std::exception& e);

// --- Opening ----------------------------------------------------------------------------
bool OpenRZTDatenbank(const QString& file, TRZTVerbindung& con);
void CloseADOVerbindung(TRZTVerbindung& con);
bool IsADOVerbunden(const TRZTVerbindung* con);
bool IsInSortierteListe(const QString& name, const QStringList& list);
bool HasTabelle(const QString& table);

// --- Queries ----------------------------------------------------------------------------
// "select" / " where" / " order" as separate lines; a blank is put in front of the where
// and order texts that lack one.
QStringList ComposeSQL(const QString& select, const QString& where, const QString& order);
bool ExecSQLQuery(TRZTVerbindung& con, const QString& select, const QString& where, const QString& order,
                  TRZTQuery& query, const std::vector<jet::Value>& params = {});
bool OpenSichtbarQuery(TRZTVerbindung& con, const QString& select, const QString& where, const QString& order,
                       TRZTQuery& query, const std::vector<jet::Value>& params = {});

// --- Catalogue readers ------------------------------------------------------------------
bool GetslNoten(TRZTVerbindung& con, bool alleArten, QStringList& list);
bool GetslNotenPunkte(TRZTVerbindung& con, QStringList& list);
bool GetslTeilleistungsarten(TRZTVerbindung& con, QStringList& list);
void FillNotenListe(TRZTQuery& query, QStringList& list);       // throws on a bad row
void FillNotenPunkteListe(TRZTQuery& query, QStringList& list); // throws on a bad row
bool FillIDBezeichnungListe(TRZTQuery& query, QStringList& list, const QString& table);
bool LoadJahrgaenge(TRZTQuery& query, TDictionary<int, tJahrgang>& dic);

// --- Support measures -------------------------------------------------------------------
// Throws on a reading error (a missing column).
void LoadFoerderMassnahmen(TRZTQuery& query, TDictionary<QString, tFoerderMassnahme>& dic,
                           const QString& schuelerFilter);
// `query` was opened on the rows with the measure's GU_ID; mode '+', '-' or 'e'.
bool WriteFoerderMassnahme(TRZTVerbindung& con, TRZTQuery& query, const tFoerderMassnahme& fm, QChar modus);

// --- Maintenance ------------------------------------------------------------------------
// Every write of our engine is committed and synced on its own; there is no cache to flush.
void RefreshJetCache(TRZTVerbindung& con);
// Compacts the file in place (temporary "<name>.temp.mdb", replaced by rename). Throws
// std::runtime_error with "Fehler beim exklusiven Öffnen von <file>." when the file stays
// in use, and the engine's or the system's error otherwise; the file is then unchanged.
void CompactDatenbank(const QString& file, const QString& password);
// Repair of a ".rzt"/".mdb" file: compacts it into "<file>x" and replaces the file by rename.
bool RepairDatenbank(const QString& file, TRZTVerbindung* con, const QString& password);

// Error dialog and log line of a database failure; for an exception the dialog shows its
// German text, the log line adds the English detail.
void ShowDBFehler(const QString& kontext, const QString& fehler, const QString& detail = QString());
void ShowDBFehler(const QString& kontext, const std::exception& e);
// "Fehler beim Zugriff auf die Tabelle "X"" (table name in double quotes).
QString TabellenZugriffText(const QString& table);

// --- Engine boundary --------------------------------------------------------------------
// Writes a defragmented copy of `source` to `target` (which must not exist), with the same
// password, through the engine's compaction. Throws jet::JetError.
void EngineCompactDatabase(const QString& source, const QString& target, const QString& password);

} // namespace wlq
