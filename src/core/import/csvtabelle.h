// Reading of tables that come from outside: CSV files (RFC 4180) and tables pasted from the
// clipboard. One reader serves the preview of the column assignment and the import itself,
// so that a column number always names the same field in both.
#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <functional>
#include <optional>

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

// Bytes a file is read in at a time.
constexpr qsizetype kCsvStueck = 1 << 20;
// Characters a line or a record of a CSV file may have: far more than any grade row with its
// remarks, far less than what a broken or hostile file could make the reader hold.
constexpr qsizetype kMaxCsvSatz = 1000000;

// A CSV file's bytes read piece by piece, as they come from the file, each record handed
// on as soon as it is whole; a piece may end anywhere, inside a line or a character. The
// records, the header line and the separator equal those of ReadCsvBytes over the whole
// file (the text of DecodeCsvBytes split by SplitCsvRecords at the separator guessed from
// the first line), whatever the pieces. Holds no more than the line and record being read.
class CsvStromLeser {
public:
    // Called for each record, the header's too; the callee may take the fields away.
    using SatzFertig = std::function<void(QStringList& satz)>;
    explicit CsvStromLeser(SatzFertig satzFertig);

    void lies(QByteArrayView stueck); // the next bytes of the file
    void ende();                      // the file has ended: the last line and record follow

    const QString& kopfzeile() const { return kopfzeile_; } // the first line ('' before it)
    QChar trenner() const { return trenner_; }
    // False once a NUL came (bytes that are no text: nothing more is read), and after ende()
    // also when more than one character in a hundred was some other control character
    // (IstLesbarerText over the whole text). False as well once a line or a record grew
    // beyond kMaxCsvSatz characters (zuLang()): nothing more is read either.
    bool lesbar() const { return lesbar_; }
    bool zuLang() const { return zuLang_; }
    qint64 zeilen() const { return zeilen_; } // lines so far

private:
    void bytes(QByteArrayView b);     // after the BOM
    void byteZeilen(QByteArrayView b, bool ende);
    void text(QStringView t);         // decoded text of UTF-16 and UTF-7
    void textZeile(QString zeile);    // one line, decoded and repaired
    void zeile(QStringView z);
    void dazu(QStringView teil); // to the field being read
    QString feldFertig();         // the field read, at its size
    void satzEnde();
    void zuLangAbbrechen();

    SatzFertig satzFertig_;
    QByteArray anfang_;      // the first bytes, until the BOM is known
    bool kodierungBekannt_ = false;
    int kodierung_ = 0;      // TextEncoding
    QByteArray byteRest_;    // bytes of a line not yet ended
    QString textRest_;       // decoded text of a line not yet ended
    bool crZuletzt_ = false; // the last line ended with CR: an LF right after it belongs to it
    bool ersteByteZeile_ = true;
    std::optional<QStringDecoder> utf16_;
    QByteArray ungerade_;    // UTF-16: the odd byte of a piece, for the next one
    qint64 utf16Bytes_ = 0;  // UTF-16: bytes after the BOM
    bool ersteZeile_ = true;
    QString kopfzeile_;
    QChar trenner_ = u';';
    // The record being read
    QStringList satz_;
    QString feld_;
    bool inAnfuehrung_ = false;
    bool satzBegonnen_ = false;
    bool feldBegonnen_ = false;
    qsizetype satzZeichen_ = 0; // characters of the record so far, the line breaks in it counted
    bool zuLang_ = false;
    // Readability
    bool lesbar_ = true;
    qint64 zeichen_ = 0;
    qint64 steuerzeichen_ = 0;
    qint64 zeilen_ = 0;
};

CsvTabelle ReadCsvBytes(const QByteArray& bytes);
// found (when given) is false for a file that does not exist or cannot be read.
CsvTabelle ReadCsvFile(const QString& fileName, bool* found = nullptr);

// A table from the clipboard as spreadsheets put it there: cells separated by TAB, rows by
// line breaks, a cell with a line break or a quote in double quotes.
QList<QStringList> ReadClipboardTable(const QString& text);

} // namespace wlq
