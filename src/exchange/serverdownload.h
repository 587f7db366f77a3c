#pragma once
// Downloads from the grade server: the teacher's grade files and class overviews of the
// current section from the server folder "download", the catalogue lists from the start
// folder, and the action "Download".
//
// Every file lands in the local folder under the name the listing gave, only when that name
// is a plain file name (no folder part, nothing that leaves the grade folder), through the
// connection's temporary file, with the server's date kept, so a later run fetches it only
// when the server has a newer one. The open grade file is never overwritten by the bulk
// download; the single download of the current grade file asks first and backs it up. A
// grade file that would replace a local one arrives under a name of its own and replaces it
// only when the teacher's key decrypts it and it opens as a grade file; otherwise it is
// removed and the local file stays.
#include <QString>
#include <QStringList>

namespace wlq {

class tFTPConnection;
struct ServerFenster;

// Masks of the current section in "download": <id> + "_<year>_<section>" + "*.rzt", and
// <id> + "*" + "_<year>_<section>" + ".kd".
QString NotendateiMaske(const QString& User);
QString KlassenUebersichtMaske(const QString& User);

// Whether a name from a server listing may become a file in a local folder: a plain name,
// no folder part, not "." or "..".
bool IstLokalerDateiname(const QString& name);

// The grade files of the section: Anzahl = how many the server holds, Geladen = how many
// were fetched (newer on the server or missing here), Liste = their names, ",". A listing
// that fails is no folder without grade files: Anzahl is then -1. False when the listing
// failed or a file that was to come did not (failed, refused by its check, or cancelled).
bool DownloadNotendateien(tFTPConnection& con, const QString& User, int& Anzahl, QString& Liste, int& Geladen);
// Every newer class overview of the section; the success of the last download tried (false
// when none was tried).
bool DownloadKlassenUebersichten(tFTPConnection& con, const QString& User);
// A catalogue list from the start folder (text mode, the last listing decides whether it is
// there), reloaded afterwards.
void DownloadKompetenzDatei(tFTPConnection& con, const QString& FN, int Jg);
void DownloadASVBemDatei(tFTPConnection& con, const QString& FN);

// A copy of the grade file in the local backup folder (ArchivPath), named
// <name without extension>_<yyyyMMdd-hhmmss><extension>; true when it was written whole.
bool SichereNotendateiLokal(const QString& datei);

// The current grade file from "download": asks when the server's copy is older, asks before
// it overwrites, backs the local file up first (no backup, no overwrite), closes the grade
// file and downloads; a download that fails the check is removed and the teacher told why.
// True when the grade file was downloaded; it is not reopened here. On every failure after
// the closing, a grade file that was open is opened again (notendateiOeffnen).
bool DownloadNotendatei(tFTPConnection& con, const ServerFenster& fenster);

// The action "Download": class overviews, then either every grade file of the section (no
// grade file set: "Download: n von m Notendateien" and the choice) or the current one.
void Action_NotendateiDownloadExecute(tFTPConnection& con, const ServerFenster& fenster);

} // namespace wlq
