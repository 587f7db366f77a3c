#pragma once
// The server protocol: a trace of the teacher's exchanges on the grade server (who logged
// in, who delivered or fetched which grade file).
#include <QString>

namespace wlq {

class tFTPConnection;

// One protocol line: "<teacher id>: <dd.MM.yyyy> <HH:mm:ss>: <text>", the time from
// wlq::Clock.
QString ServerProtokollZeile(const QString& S);

// Appends the line for S to the server protocol and, with Lokal, writes S to the local
// action log. With FTPCanAppend (WLQDat) the line is appended to "prot.dat" in the start
// folder (through a scratch file TempPath + "prot.dat", removed afterwards); without it
// every line is kept in ProtPath + "RProt.dat" and that whole file replaces
// "prot/<teacher id in lower case>_prot.dat". Both are text transfers that connect when
// needed; a failed upload is reported by the connection object (the append without a
// dialog, but as an error of a gathered run like the other) and the caller goes on. True
// when the line reached the server.
bool WriteServerProtokoll(tFTPConnection& con, const QString& S, bool Lokal);

} // namespace wlq
