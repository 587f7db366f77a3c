// Reading of tables that come from outside: CSV files (RFC 4180) and tables pasted from the
// clipboard. One reader serves the preview of the column assignment and the import itself,
// so that a column number always names the same field in both.
#pragma once
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace wlq {

// Records of a CSV text, RFC 4180: fields separated by `sep`, records ended by CR LF, CR or
// LF; a field that starts with '"' runs to the next lone '"', and '""' inside it stands for
// one '"'; separators and line breaks inside such a field belong to it. Lenient where
// files from spreadsheets are sloppy: a '"' inside an unquoted field is kept as text, text
// after a closing quote is appended to the field, an unclosed quote runs to the end.
// Empty lines give no record.
QList<QStringList> SplitCsvRecords(const QString& text, QChar sep);

// One record as CSV text (no line end): a field is quoted when it holds the separator, a
// quote or a line break, or when it is the only field and empty. SplitCsvRecords reads it
// back field for field.
QString JoinCsvRecord(const QStringList& fields, QChar sep);

// Text of a CSV file's bytes: a BOM decides the encoding; without one, each line that is
// valid UTF-8 is read as UTF-8, every other line as Windows-1252. Lines are joined by LF.
QString DecodeCsvBytes(const QByteArray& bytes);

struct CsvTabelle {
    QChar Trenner = u';';   // guessed from the first line: the most frequent of ; , | TAB
    QString Kopfzeile;       // the first line as it stands in the file
    QList<QStringList> Zeilen; // every record, the header included
    // False for bytes that are no text (a spreadsheet's binary file, a picture): then the
    // table is empty, and nothing of the bytes is kept.
    bool Lesbar = true;
};

// Whether a decoded text is one a person wrote: no NUL, and hardly any other control
// character (TAB, line and page breaks and the old end-of-file mark are text).
bool IstLesbarerText(const QString& text);

CsvTabelle ReadCsvBytes(const QByteArray& bytes);
// found (when given) is false for a file that does not exist or cannot be read.
CsvTabelle ReadCsvFile(const QString& fileName, bool* found = nullptr);

// A table from the clipboard as spreadsheets put it there: cells separated by TAB, rows by
// line breaks, a cell with a line break or a quote in double quotes.
QList<QStringList> ReadClipboardTable(const QString& text);

} // namespace wlq
