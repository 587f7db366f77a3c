// shared: general utilities without program state - texts and lists, files and locks, dates,
// the clock, colours, the Windows-1252 codec. Qt Core and Gui only.
#pragma once
#include <QByteArrayView>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// Text, list, number and date utilities.
//
// Conventions every caller relies on:
// - positions and field numbers count from 1; 0 (or -1 for list indexes) means "not found";
// - a separated text holds fields that each end with the separator; a missing final
//   separator counts as present, so "a;b" and "a;b;" both hold two fields, "" holds one;
// - a failed look-up answers '' or -1; an empty search text is never found;
// - "any case" compares character by character with the simple one-to-one case mapping,
//   so no text changes its length (ß stays ß, it never becomes "SS");
// - dates and times are written as dd.MM.yyyy and HH:mm:ss, whatever the system locale,
//   and every text written here parses back (four-digit years only).

namespace wlq {

// Separator of the fields of composite list lines: blank, em dash, blank.
inline const QString kFeldTrenner = QStringLiteral(" \u2014 ");

// --- Text routines --------------------------------------------------------------------

QString TrimText(const QString& s); // drops leading/trailing blanks and control characters
int CountOccurrences(const QString& sub, const QString& s);
int CountFields(const QString& sep, const QString& s);
int PosText(const QString& sub, const QString& s, bool caseSensitive);
bool IsItemInList(const QString& item, const QString& list, bool caseSensitive, const QString& sep);
QString CopyTextBefore(const QString& sep, const QString& s, bool caseSensitive);
QString CopyTextAfter(const QString& sep, const QString& s, bool caseSensitive);
QString CopyTextBetween(const QString& sep1, const QString& sep2, const QString& s, bool caseSensitive);
QString GetField(int n, const QString& sep, const QString& s);
QString GetQuotedField(int n, QChar sep, QChar quote, const QString& s);
QString EnsureSuffix(const QString& suffix, const QString& s, bool trimFirst);
QString EnsurePrefix(const QString& prefix, const QString& s, bool trimFirst);
QString DeleteOccurrences(const QString& sub, const QString& s);
QString ReplaceAllText(const QString& oldText, const QString& newText, const QString& s);
QString ReplaceText(const QString& oldText, const QString& newText, const QString& s,
                    bool replaceAll, bool caseSensitive);
QString GuessListSeparator(const QString& s);
QStringList SplitToStringList(const QString& sep, QChar quote, const QString& s);
QString JoinStringList(const QString& sep, const QStringList& list);
QString AppendWithSeparator(const QString& s, const QString& addition, const QString& sep,
                            bool trimBoth, bool skipIfContained);
QString ConvertToHtmlEntities(const QString& s);
bool MatchesWildcard(const QString& s, const QString& pattern, bool caseSensitive);
QString RepeatChar(QChar ch, int n);
QString UpperCaseText(const QString& s);
QString LowerCaseText(const QString& s);
bool IsAlphaNumChar(QChar ch);
bool IsWordChar(QChar ch);
QString GetFirstLine(const QString& s);
// The text in single quotes with inner single quotes doubled: 'it''s'.
QString QuotedStr(const QString& s);
inline QString IfThenStr(bool condition, const QString& a, const QString& b) { return condition ? a : b; }
inline int IfThenInt(bool condition, int a, int b) { return condition ? a : b; }

// Equality "any case" in the sense above.
bool SameTextAnyCase(const QString& a, const QString& b);

// --- Number routines ------------------------------------------------------------------

QString IntToText(qint64 value);
QString IntToTextOrEmpty(qint64 value);
qint64 TextToInt64Def(const QString& s, qint64 def);
// Fixed-point with `precision` significant digits and `digits` decimals, decimal comma.
QString FloatToText(double value, int precision, int digits);

// --- Date and time routines -----------------------------------------------------------

inline constexpr const char* kDateFormat = "dd.MM.yyyy";
inline constexpr const char* kTimeFormat = "HH:mm:ss";
inline constexpr const char* kShortTimeFormat = "HH:mm";

QString GetDateText();                 // today, from wlq::Clock
QString GetTimeText(bool shortForm);   // now, "HH:mm" when shortForm
QString DateToText(QDate date);        // dd.MM.yyyy; '' for an invalid date
QString DateTimeToText(const QDateTime& value); // "dd.MM.yyyy HH:mm:ss"; '' when invalid
// Date number (days since 1899-12-30) as text; "n.d." for 0.
QString GetDateTimeText(double value);
QString GetDateTimeText(const QDateTime& value); // "n.d." when invalid
QString GetLocalDateTimeText(const QDateTime& utcValue);
// Parses "d.M.yyyy", "d.M.yyyy H:mm[:ss]", "H:mm[:ss]" (a time alone lies on 1899-12-30)
// and the ISO form "yyyy-MM-dd[ HH:mm:ss]". nullopt when S is no date-time.
std::optional<QDateTime> TextToDateTime(const QString& s);
bool IsDateTimeText(const QString& s);
bool IsDateInRange(bool inclLow, bool inclHigh, double value, double low, double high);
bool IsDateInRange(bool inclLow, bool inclHigh, const QDateTime& value, const QDateTime& low,
                   const QDateTime& high);
bool AreBuffersDifferent(QByteArrayView buffer1, QByteArrayView buffer2, quint16 len);

// --- List look-ups (field numbers refer to kFeldTrenner fields) ------------------------

// Field 1 of a list line: the text before the first kFeldTrenner, or the whole line.
QString ListLineField1(const QString& line);
int FindInList(const QString& value, const QStringList& list, int fieldMode, bool caseSensitive);
int FindInListPartial(const QString& value, const QStringList& list, int fieldMode,
                      bool caseSensitive, bool prefixOnly);
int LookupListValue(QString& value, const QStringList& list, bool caseSensitive, bool prefixOnly,
                    bool emptyIsMinus2);
bool CheckListValue(QString& value, const QStringList& list, bool caseSensitive, bool prefixOnly);

// --- Grade words ----------------------------------------------------------------------

QString GetNotenText(int grade);
QString GetNotenTextKurz(int grade);
QColor GetNotenFarbe(int grade);

} // namespace wlq
