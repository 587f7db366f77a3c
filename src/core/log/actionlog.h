// core/log: what the program records - the action log file and the sink that feeds the log
// window.
#pragma once
#include <QDateTime>
#include <QString>

namespace wlq {

// The message as it goes between "<m>" and "</m>": each line break (CR LF, CR or LF)
// becomes "<br>" and a closing tag "</m>" becomes "&lt;/m&gt;", so an event always stays
// one line and the reader's "text up to the next closing tag" rule finds the whole message.
QString EscapeProtokollText(const QString& text);

// One line of the action log, without its CR LF:
// <d>dd.MM.yyyy / HH:mm:ss</d><s>year</s><a>section</a><m>message</m><b>id</b>
QString FormatProtokollZeile(const QDateTime& when, int schulJahr, int abschnitt,
                             const QString& text, const QString& kuerzel);

// Appends one event, stamped with Clock::now(), to the action log LProtFN of WLQDat, with
// the learning section (SchulJahr, Abschnitt of LAPara; -1 while none is set) and the
// teacher's Kuerzel (before the sign-on: that of a VorlaeufigesKuerzel in force).
// A log that cannot be written loses the line silently; the caller's work goes on.
void WriteProtokoll(const QString& text);

// While it lives, the lines written before a teacher is signed on (Kuerzel still empty) carry
// `kuerzel` as the teacher id: the start-up's work on a grade file that an earlier run left,
// whose teacher the file itself names. Nests; GUI thread only.
class VorlaeufigesKuerzel {
public:
    explicit VorlaeufigesKuerzel(const QString& kuerzel);
    ~VorlaeufigesKuerzel();
    VorlaeufigesKuerzel(const VorlaeufigesKuerzel&) = delete;
    VorlaeufigesKuerzel& operator=(const VorlaeufigesKuerzel&) = delete;

private:
    QString vorher_;
};

// Appends an already formatted line to the action log LProtFN of WLQDat.
void AppendProtokollZeile(const QString& zeile);

// Appends the line in Windows-1252 followed by CR LF; creates the file (without BOM) when
// missing. False when the file cannot be opened; then nothing is written.
bool AppendLineToFile(const QString& line, const QString& fileName);

} // namespace wlq
