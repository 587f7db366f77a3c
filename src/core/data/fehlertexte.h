#pragma once
// Errors of the database engine in the teacher's words. The engine reports in English with
// internal file names (the "_tmp" of the protection step, the ".temp.mdb" of a compaction);
// the teacher gets a German sentence that names the grade file as the teacher knows it,
// and the English detail goes to the action log.
#include <QString>

#include <exception>

namespace jet {
enum class ErrorKind;
}

namespace wlq {

// The German sentence for an engine error of `kind` whose English message is `message`,
// about the file `datei` (path or name; only the name is shown; a class-overview file
// ".kd" is called "Klassenübersicht", any other "Notendatei"; empty: the file is not named).
// A table or column the engine names in its message is named too.
QString EngineFehlerText(jet::ErrorKind kind, const QString& message, const QString& datei);

// The text to show for an exception from a grade-file routine: engine errors as above,
// errors of memory and of the operating system in German, the program's own (German)
// exceptions as they are.
QString FehlerText(const std::exception& e, const QString& datei);
// The English detail for the action log; empty when FehlerText is the exception's own text.
QString FehlerDetail(const std::exception& e);

// The grade file (or class overview) the program's connection has open now; '' when none
// (kept by the connection, core/data/kaltordb.h).
QString OffeneDatenbank();

// "<text> (Detail: <detail>)", or the text alone without detail: log lines carry both.
QString MitDetail(const QString& text, const QString& detail);

} // namespace wlq
