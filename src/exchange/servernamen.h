#pragma once
// Names and paths as the connection object handles them: the name part of a path, a name
// as the log may show it, a folder the server named that may go into a command, and the
// prefix the names of a listing follow.
#include <QByteArray>
#include <QString>

namespace wlq {

// The name part of a local or remote path.
QString PfadNamensTeil(const QString& pfad);

// A name as the log may show it: control characters as \xNN.
QString SichtbarerName(const QString& name);

// A folder the server named (PWD) that may go into our commands: not empty, no control
// characters (a CR or LF would end the command line early).
bool OhneSteuerzeichen(const QByteArray& pfad);

// The folder of a listing with the "/" that its names follow.
QByteArray ListenPraefix(const QByteArray& ordner);

} // namespace wlq
