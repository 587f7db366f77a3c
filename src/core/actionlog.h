#pragma once
#include <QDateTime>
#include <QString>
#include <functional>

namespace wlq {

// What an action-log line needs besides the message: the file and the program state of
// the moment. The program hands in a provider at start-up; tests set their own.
struct ProtokollKontext {
    QString fileName;  // the action log, "<protocol folder>/LProt.Dat"
    int schulJahr = -1; // -1 when no learning section is set
    int abschnitt = -1; // -1 when no learning section is set
    QString kuerzel;    // the teacher's short id
};
using ProtokollKontextQuelle = std::function<ProtokollKontext()>;
void SetProtokollKontextQuelle(ProtokollKontextQuelle quelle);

// The message as it goes between "<m>" and "</m>": each line break (CR LF, CR or LF)
// becomes "<br>" and a closing tag "</m>" becomes "&lt;/m&gt;", so an event always stays
// one line and the reader's "text up to the next closing tag" rule finds the whole message.
QString EscapeProtokollText(const QString& text);

// One line of the action log, without its CR LF:
// <d>dd.MM.yyyy / HH:mm:ss</d><s>year</s><a>section</a><m>message</m><b>id</b>
QString FormatProtokollZeile(const QDateTime& when, int schulJahr, int abschnitt,
                             const QString& text, const QString& kuerzel);

// Appends one event, stamped with Clock::now(), to the action log of the current context.
// A log that cannot be written loses the line silently; the caller's work goes on.
void WriteProtokoll(const QString& text);
// Appends an already formatted line to the action log of the current context.
void AppendProtokollZeile(const QString& zeile);

// Appends the line in Windows-1252 followed by CR LF; creates the file (without BOM) when
// missing. False when the file cannot be opened; then nothing is written.
bool AppendLineToFile(const QString& line, const QString& fileName);

} // namespace wlq
