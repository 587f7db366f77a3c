#pragma once
// The action "Verbindungstest": connect without the fingerprint comparison, let the teacher
// decide on a changed certificate (before any login), then the eleven steps of
// tFTPConnection::CheckFTPVerbindung. A declined certificate ends the action silently.
namespace wlq {

class tFTPConnection;
struct ServerFenster;

void Action_VerbindungstestExecute(tFTPConnection& con, const ServerFenster& fenster);

} // namespace wlq
