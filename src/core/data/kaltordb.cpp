/*
 * Manages the program's single grade-file connection and the process-wide state around it: the two
 * passwords, the open file's name for error texts, and the sorted table list. OpenRZTDatenbank
 * must succeed before queries run: it opens the file with the current or old password and fills
 * TabellenListe, sorted so HasTabelle can binary-search it. ExecSQLQuery builds the SQL from parts
 * and leaves an active result that the field readers (FeldText, GetIntegerFeld, FeldFlag …) turn
 * into Qt values row by row. Compaction and repair write a copy with restricted rights and rename
 * it over the original. Every database error goes through ShowDBFehler, which both shows and logs
 * it.
 */
#include "core/data/kaltordb.h"

#include "core/log/actionlog.h"
#include "core/services/dialogs.h"
#include "jet/compact.h"
#include "jet/error.h"
#include "jet/writer.h"
#include "shared/clock.h"
#include "shared/fileutils.h"
#include "shared/textutils.h"
#include "shared/windate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include <sys/stat.h>

namespace wlq {

namespace {

// One function-local instance for the whole program, set by SetDBPasswoerter and read when a file
// is opened.
TDBPasswoerter& passwoerter()
{
    static TDBPasswoerter pw;
    return pw;
}

std::string utf8(const QString& s) { return s.toStdString(); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Replaces only the last suffix, or appends when there is none: "noten.rzt" with ".ldb" gives
// "noten.ldb", "a.b.rzt" gives "a.b.ldb", and "noten" gives "noten.ldb".
QString withExtension(const QString& file, const QString& ext)
{
    const QFileInfo fi(file);
    const QString suffix = fi.suffix();
    if (suffix.isEmpty())
        return file + ext;
    return file.left(file.size() - suffix.size() - 1) + ext;
}

// The compacted copy holds the file's plain content: while the engine makes it, it is
// readable by its owner only (the program runs one thread, so the process-wide mask is
// ours for that time); then it takes the access rights of the file it replaces.
void kompaktiereKopie(const QString& source, const QString& target, const QString& password)
{
    // The source's mode is read before anything is created, so the copy can get it afterwards.
    const int modus = FileModeOf(source);
    // A mask of 077 takes group and other rights off every file created until it is restored.
    const mode_t alt = ::umask(077);
    // The guard restores the old mask also when compaction throws.
    const auto zurueck = qScopeGuard([alt] { ::umask(alt); });
    EngineCompactDatabase(source, target, password);
    // Reached only when compaction did not throw, so a failed copy keeps its owner-only rights.
    SetFileMode(target, modus);
}

// The file of the open connection (one connection in the program), for error texts.
QString& offeneDatei()
{
    static QString datei;
    return datei;
}

} // namespace

const TDBPasswoerter& GetDBPasswoerter() { return passwoerter(); }
void SetDBPasswoerter(const TDBPasswoerter& pw) { passwoerter() = pw; }

// --- Connection -------------------------------------------------------------------------

void TRZTVerbindung::Open(const QString& file, const QString& password)
{
    // The old connection, its lock and its recorded name are released first. If the constructor
    // throws, m_db stays empty and the object counts as not connected.
    Close();
    m_db = std::make_unique<jet::Database>(utf8(file), utf8(password));
    m_file = file;
    // Recorded only after the engine accepted file and password.
    offeneDatei() = file;
}

void TRZTVerbindung::Close()
{
    // The shared name is cleared only when this connection had a database open.
    if (m_db)
        offeneDatei().clear();
    m_db.reset(); // releases the lock
    m_file.clear();
}

QString OffeneDatenbank() { return offeneDatei(); }

// --- Fields -----------------------------------------------------------------------------

bool HatFeld(const jet::ResultSet& rs, const char* name) { return rs.hasColumn(name); }
QString FeldText(const jet::ResultSet& rs, const char* name)
{
    // Text straight from the stored UTF-8 (read per row and column); other kinds as text.
    const jet::Value& v = rs.value(name);
    // A Text value is converted from its stored string directly; any other kind goes through the
    // engine's text conversion.
    return v.type() == jet::ValueType::Text ? qs(v.asString()) : qs(v.toText());
}
// No NULL check here, unlike GetIntegerFeld below.
int FeldInt(const jet::ResultSet& rs, const char* name) { return int(rs.value(name).toInteger()); }
int GetIntegerFeld(const jet::ResultSet& rs, const char* name)
{
    const jet::Value& v = rs.value(name);
    // NULL becomes -1, so callers can tell a missing value from a stored 0.
    return v.isNull() ? -1 : int(v.toInteger());
}
bool FeldBool(const jet::ResultSet& rs, const char* name) { return rs.value(name).toBoolean(); }
double FeldDatum(const jet::ResultSet& rs, const char* name) { return rs.value(name).toJetDays(); }
bool FeldFlag(const jet::ResultSet& rs, const char* name)
{
    const jet::Value& v = rs.value(name);
    // On only for exactly "+": "", " +" and "++" are all off.
    return v.type() == jet::ValueType::Text ? v.asString() == "+" : v.toText() == "+";
}

// The column's index is looked up beforehand; a negative index means no such column was found, and
// the read throws an error that names the column.
const jet::Value& FeldWert(const jet::ResultSet& rs, const Feld& f)
{
    if (f.index < 0)
        throw jet::JetError(jet::ErrorKind::NoSuchColumn, std::string("the result has no column named '") + f.name + "'");
    return rs.value(std::size_t(f.index));
}
QString FeldText(const jet::ResultSet& rs, const Feld& f)
{
    const jet::Value& v = FeldWert(rs, f);
    return v.type() == jet::ValueType::Text ? qs(v.asString()) : qs(v.toText());
}
int FeldInt(const jet::ResultSet& rs, const Feld& f) { return int(FeldWert(rs, f).toInteger()); }
bool FeldBool(const jet::ResultSet& rs, const Feld& f) { return FeldWert(rs, f).toBoolean(); }
double FeldDatum(const jet::ResultSet& rs, const Feld& f) { return FeldWert(rs, f).toJetDays(); }
bool FeldFlag(const jet::ResultSet& rs, const Feld& f)
{
    const jet::Value& v = FeldWert(rs, f);
    return v.type() == jet::ValueType::Text ? v.asString() == "+" : v.toText() == "+";
}

// Caches conversions for a column whose values repeat. The last raw value and its QString are
// returned again without work, and up to 512 distinct raw strings are kept in a map. After that,
// new strings are converted each time but still become the last value.
QString TextSpalte::text(const jet::ResultSet& rs)
{
    const jet::Value& v = FeldWert(rs, feld_);
    if (v.type() != jet::ValueType::Text)
        return qs(v.toText());
    const std::string& roh = v.asString();
    // The empty string bypasses both caches.
    if (roh.empty())
        return qs(roh); // as FeldText gives it (empty, not null)
    if (hatLetzten_ && roh == letzterRoh_)
        return letzter_;
    constexpr std::size_t kHoechstens = 512;
    if (auto it = bekannt_.find(roh); it != bekannt_.end()) {
        letzter_ = it->second;
    } else {
        letzter_ = qs(roh);
        // Example: the 513th distinct value is converted and returned, but never stored in the
        // map.
        if (bekannt_.size() < kHoechstens)
            bekannt_.emplace(roh, letzter_);
    }
    letzterRoh_ = roh;
    hatLetzten_ = true;
    return letzter_;
}

// The text names the file of the open connection, or none after Close.
QString ExceptionText(const std::exception& e) { return FehlerText(e, offeneDatei()); }
QString ExceptionDetail(const std::exception& e) { return FehlerDetail(e); }

// --- Opening ----------------------------------------------------------------------------

bool OpenRZTDatenbank(const QString& file, TRZTVerbindung& con)
{
    // Returns before Close, so a missing file leaves an existing connection open.
    if (!QFileInfo::exists(file)) {
        ShowMessageDlg(QStringLiteral("RZT-Datenbank ") + QuotedStr(file) + QStringLiteral(" nicht gefunden!"), mtError, mbOK);
        return false;
    }
    con.Close();
    // Each try starts from a closed connection, because Open calls Close itself.
    auto tryPassword = [&](const QString& password) {
        try {
            con.Open(file, password);
            return true;
        } catch (const std::exception&) {
            con.Close(); // any failure of a try counts as "not this password"; nothing is shown
            return false;
        }
    };
    const TDBPasswoerter& pw = GetDBPasswoerter();
    // The old password is tried only after the current one fails.
    if (tryPassword(pw.aktuell) || tryPassword(pw.alt)) {
        try {
            // Sorted without regard to case, as IsInSortierteListe requires for its binary search.
            QStringList names;
            for (const std::string& n : con.Db().tableNames())
                names << qs(n);
            names.sort(Qt::CaseInsensitive);
            TabellenListe = names;
            return true;
        } catch (const std::exception&) {
            // A failure while listing tables closes the connection and ends in the same message as
            // a wrong password.
            con.Close();
        }
    }
    // One text for every failure; it is shown and written to the log.
    const QString text = QStringLiteral("RZT-Datenbank ") + QuotedStr(file) + QStringLiteral(" konnte nicht geöffnet werden!");
    ShowMessageDlg(text, mtError, mbOK);
    WriteProtokoll(text);
    return false;
}

void CloseADOVerbindung(TRZTVerbindung& con)
{
    if (con.Connected())
        con.Close();
}

// A null pointer counts as not connected.
bool IsADOVerbunden(const TRZTVerbindung* con) { return con && con->Connected(); }

// Binary search with case-insensitive ordering, so the list must be sorted that way: "noten" is
// found in a list holding "Noten".
bool IsInSortierteListe(const QString& name, const QStringList& list)
{
    if (list.isEmpty())
        return false;
    const auto less = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(list.cbegin(), list.cend(), name, less);
    return it != list.cend() && it->compare(name, Qt::CaseInsensitive) == 0;
}

bool HasTabelle(const QString& table) { return IsInSortierteListe(table, TabellenListe); }

// --- Queries ----------------------------------------------------------------------------

QStringList ComposeSQL(const QString& select, const QString& where, const QString& order)
{
    // Empty parts are dropped and a leading space is added where missing: ("SELECT * FROM Noten",
    // "Where x", "") gives ["SELECT * FROM Noten", " Where x"], joined with line breaks before
    // running.
    QStringList lines{select};
    for (const QString& part : {where, order})
        if (!part.isEmpty())
            lines << (part.startsWith(QLatin1Char(' ')) ? part : QLatin1Char(' ') + part);
    return lines;
}

bool ExecSQLQuery(TRZTVerbindung& con, const QString& select, const QString& where, const QString& order,
                  TRZTQuery& query, const std::vector<jet::Value>& params)
{
    if (!con.Connected())
        return false;
    // The old result is closed first, so on failure the query is left inactive and not on stale
    // rows.
    query.Close();
    query.sql = ComposeSQL(select, where, order);
    // SQL and parameters stay in the query object together with its result.
    query.params = params;
    try {
        query.rs = con.Db().query(utf8(query.sql.join(QLatin1Char('\n'))), params);
        // active is set only after the engine returned a result; the write functions check it.
        query.active = true;
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(QStringLiteral("Fehler bei Datenbankabfrage"), e);
        return false;
    }
}

bool OpenSichtbarQuery(TRZTVerbindung& con, const QString& select, const QString& where, const QString& order,
                       TRZTQuery& query, const std::vector<jet::Value>& params)
{
    return ExecSQLQuery(con, select, where, order, query, params);
}

// --- Catalogue readers ------------------------------------------------------------------

void FillNotenListe(TRZTQuery& query, QStringList& list)
{
    // Each entry is Krz, Bezeichnung, Zeugnisnotenbez and Punkte, joined by FeldTrenner.
    while (query.rs.next())
        list << FeldText(query.rs, "Krz") + FeldTrenner + FeldText(query.rs, "Bezeichnung") + FeldTrenner
                    + FeldText(query.rs, "Zeugnisnotenbez") + FeldTrenner + FeldText(query.rs, "Punkte");
}

void FillNotenPunkteListe(TRZTQuery& query, QStringList& list)
{
    while (query.rs.next()) {
        const QString punkte = FeldText(query.rs, "Punkte");
        // Rows with points "--" are left out, and the points come first in each entry, with Krz
        // last.
        if (punkte == QLatin1String("--"))
            continue;
        list << punkte + FeldTrenner + FeldText(query.rs, "Bezeichnung") + FeldTrenner
                    + FeldText(query.rs, "Zeugnisnotenbez") + FeldTrenner + FeldText(query.rs, "Krz");
    }
}

namespace {
bool readNoten(TRZTVerbindung& con, bool alleArten, bool punkte, QStringList& list)
{
    TRZTQuery query;
    // Only visible grades are read; Art 'N' is also required unless all kinds or the point list
    // are asked for.
    QString where = QStringLiteral("Where (Sichtbar = '+')");
    if (!punkte && !alleArten)
        where += QStringLiteral(" and (Art = 'N')");
    if (!OpenSichtbarQuery(con, QStringLiteral("SELECT * FROM Noten"), where, QStringLiteral("ORDER BY Sortierung"), query))
        return false;
    // Cleared only after the query opened, so a failed query leaves the caller's list as it was.
    list.clear();
    try {
        if (punkte)
            FillNotenPunkteListe(query, list);
        else
            FillNotenListe(query, list);
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(QStringLiteral("Fehler beim Zugriff auf die Tabelle Schulnoten"), e);
        return false;
    }
}
} // namespace

bool GetslNoten(TRZTVerbindung& con, bool alleArten, QStringList& list) { return readNoten(con, alleArten, false, list); }
bool GetslNotenPunkte(TRZTVerbindung& con, QStringList& list) { return readNoten(con, true, true, list); }

bool FillIDBezeichnungListe(TRZTQuery& query, QStringList& list, const QString& table)
{
    try {
        // Appends without clearing; only Bezeichnung is trimmed.
        while (query.rs.next())
            list << FeldText(query.rs, "ID") + FeldTrenner + FeldText(query.rs, "Bezeichnung").trimmed();
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(QStringLiteral("Fehler beim Zugriff auf die Tabelle ") + table, e);
        return false;
    }
}

bool GetslTeilleistungsarten(TRZTVerbindung& con, QStringList& list)
{
    TRZTQuery query;
    if (!OpenSichtbarQuery(con, QStringLiteral("SELECT * FROM Teilleistungsarten"), QString(),
                           QStringLiteral("ORDER BY Sortierung"), query))
        return false;
    list.clear();
    return FillIDBezeichnungListe(query, list, QStringLiteral("Teilleistungsarten"));
}

bool LoadJahrgaenge(TRZTQuery& query, TDictionary<int, tJahrgang>& dic)
{
    dic.Clear();
    try {
        const jet::ResultSet& rs = query.rs;
        while (query.rs.next()) {
            tJahrgang jg;
            jg.ID = GetIntegerFeld(rs, "ID");
            jg.InternKrz = FeldText(rs, "InternKrz");
            jg.ASDJahrgang = FeldText(rs, "ASDJahrgang");
            jg.SekStufe = FeldText(rs, "SekStufe");
            if (HatFeld(rs, "ASDBezeichnung"))
                jg.ASDBezeichnung = FeldText(rs, "ASDBezeichnung");
            if (HatFeld(rs, "Beschreibung"))
                jg.ASDBezeichnung = FeldText(rs, "Beschreibung");
            // A file without the Sichtbar column treats every year as visible; hidden years are
            // not added.
            jg.Sichtbar = !HatFeld(rs, "Sichtbar") || FeldFlag(rs, "Sichtbar");
            if (jg.Sichtbar)
                dic.AddOrSetValue(jg.ID, jg);
        }
        return true;
    } catch (const std::exception& e) {
        ShowDBFehler(QStringLiteral("Fehler beim Zugriff auf die Tabelle Jahrgaenge"), e);
        return false;
    }
}

// --- Maintenance ------------------------------------------------------------------------

void RefreshJetCache(TRZTVerbindung& con)
{
    (void)con; // each engine write is journalled and synced when it returns
}

void CompactDatenbank(const QString& file, const QString& password)
{
    // "noten.rzt" gives the copy "noten.temp.mdb" and the lock "noten.ldb", in the same folder.
    const QString temp = withExtension(file, QStringLiteral(".temp.mdb"));
    const QString lock = withExtension(file, QStringLiteral(".ldb"));
    if (QFileInfo::exists(lock))
        QFile::remove(lock); // a stale lock file of another program; failure does not matter
    // A leftover copy that cannot be deleted stops the run; errno 0 is reported as EACCES.
    if (QFileInfo::exists(temp) && !QFile::remove(temp))
        throw std::system_error(errno ? errno : EACCES, std::generic_category(),
                                "cannot delete " + temp.toStdString());
    // If exclusive access is not obtained, nothing has been written yet.
    if (!WaitForExclusiveAccess(file, 10, 100))
        throw std::runtime_error(QStringLiteral("Fehler beim exklusiven Öffnen von %1.").arg(file).toStdString());
    kompaktiereKopie(file, temp, password);
    // The compacted copy replaces the file by rename in the same folder: the only good copy
    // is never deleted before its replacement is complete.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(file).constData()) != 0) {
        // errno is saved before QFile::remove can change it.
        const int err = errno;
        QFile::remove(temp);
        throw std::system_error(err, std::generic_category(), "cannot replace " + file.toStdString());
    }
}

// Only .mdb and .rzt files are accepted, in any case. The connection is closed, the file is
// compacted into file+"x" ("noten.rztx"), and that copy is renamed over the file. A connection
// that was open is reopened afterwards, whatever the outcome. Returns whether the file was
// replaced.
bool RepairDatenbank(const QString& file, TRZTVerbindung* con, const QString& password)
{
    const QString ext = QFileInfo(file).suffix().toUpper();
    if (ext != QLatin1String("MDB") && ext != QLatin1String("RZT")) {
        ShowMessageDlg(QStringLiteral("Datenbank ist keine MS-Access-Datei!"), mtError, mbOK);
        return false;
    }
    bool warVerbunden = false;
    QString conFile;
    if (con) {
        RefreshJetCache(*con);
        warVerbunden = con->Connected();
        conFile = con->FileName();
        con->Close();
    }
    const QString lock = withExtension(file, QStringLiteral(".ldb"));
    if (QFileInfo::exists(lock))
        QFile::remove(lock);
    bool ok = false;
    if (!WaitForExclusiveAccess(file, 10, 100)) {
        ShowMessageDlg(QStringLiteral("Kann %1 nicht exklusive öffnen.").arg(file), mtError, mbOK);
    } else {
        const QString copy = file + QLatin1Char('x');
        // A leftover copy must be removed first; if it cannot be, nothing is tried and ok stays
        // false.
        if (!QFileInfo::exists(copy) || QFile::remove(copy)) {
            try {
                kompaktiereKopie(file, copy, password);
                // Success needs both the copy and its rename over the original.
                ok = QFileInfo::exists(copy)
                     && std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()) == 0;
            } catch (const std::exception&) {
                ok = false;
            }
            // On any failure the original stays and the partial copy is removed.
            if (!ok)
                QFile::remove(copy);
        }
    }
    if (con && warVerbunden) {
        try {
            // Reopens the connection's own earlier file, which can differ from the repaired one.
            con->Open(conFile, password);
        } catch (const std::exception& e) {
            ShowDBFehler(QStringLiteral("Fehler bei Datenbankabfrage"), e);
        }
    }
    return ok;
}

void ShowDBFehler(const QString& kontext, const QString& fehler, const QString& detail)
{
    // The dialog shows only the error; the log line also gets the detail.
    ShowTaskMessageDlg(QString(), kontext, QStringLiteral("Fehlermeldung:\r\r") + fehler, mtError, mbOK);
    WriteProtokoll(kontext + QStringLiteral(" - Fehlermeldung: ") + MitDetail(fehler, detail));
}

void ShowDBFehler(const QString& kontext, const std::exception& e)
{
    ShowDBFehler(kontext, ExceptionText(e), ExceptionDetail(e));
}

QString TabellenZugriffText(const QString& table)
{
    return QStringLiteral("Fehler beim Zugriff auf die Tabelle \"") + table + QLatin1Char('"');
}

// --- Engine boundary --------------------------------------------------------------------

void EngineCompactDatabase(const QString& source, const QString& target, const QString& password)
{
    // The engine takes the password before the target, unlike this function.
    jet::compactDatabase(source.toStdString(), password.toStdString(), target.toStdString());
}

} // namespace wlq
