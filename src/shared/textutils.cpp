/*
 * Implements the text, list, number and date routines declared in the header as free functions
 * without shared state. Case-insensitive work goes through mapCase, which replaces each code point
 * in place. Because of this, a lowered copy has the same length as the original, and findText can
 * search the lowered copy and return positions that index the original text; the Pos, Copy and
 * Replace routines build on it. The field routines append a missing final separator so that every
 * field ends with one. The list look-ups compare a trimmed line or one kFeldTrenner field of it
 * via linePart.
 */
#include "shared/textutils.h"

#include "shared/clock.h"
#include "shared/windate.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <cctype>
#include <cstring>

namespace wlq {

namespace {

// One-to-one case mapping per code point; the length of the text never changes.
template <typename Map>
QString mapCase(const QString& s, Map map)
{
    // Works on a copy: writing through data() affects only `out`, never the caller's string.
    QString out = s;
    QChar* d = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A valid surrogate pair is mapped as one code point; a lone surrogate falls to the
        // single-unit branch.
        if (d[i].isHighSurrogate() && i + 1 < n && d[i + 1].isLowSurrogate()) {
            const char32_t cp = map(QChar::surrogateToUcs4(d[i], d[i + 1]));
            // When the mapped code point fits in one unit, the original pair is kept, so the
            // length never changes.
            if (QChar::requiresSurrogates(cp)) {
                d[i] = QChar(QChar::highSurrogate(cp));
                d[i + 1] = QChar(QChar::lowSurrogate(cp));
            }
            // Skips the low surrogate that was just handled with its high half.
            ++i;
        } else {
            const char32_t cp = map(d[i].unicode());
            // A single unit whose mapping would need a pair is left as it is, again keeping the
            // length.
            if (!QChar::requiresSurrogates(cp))
                d[i] = QChar(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Position (0-based) of sub in s from `from`, or -1; empty sub is never found.
qsizetype findText(const QString& sub, const QString& s, bool caseSensitive, qsizetype from = 0)
{
    // Returns -1 up front, because indexOf would find an empty sub at `from`.
    if (sub.isEmpty() || s.isEmpty())
        return -1;
    if (caseSensitive)
        return s.indexOf(sub, from, Qt::CaseSensitive);
    // Both sides are lowered with the same length-keeping mapping, so the position indexes s
    // itself: findText("B", "abc", false) searches "b" in "abc" and returns 1.
    return LowerCaseText(s).indexOf(LowerCaseText(sub), from, Qt::CaseSensitive);
}

bool isBlankSeparator(const QString& sep)
{
    // Rejects any separator that trims to nothing, including the empty one, except a tab, which
    // TrimText would drop but which counts as a real separator.
    return sep != QLatin1String("\t") && TrimText(sep).isEmpty();
}

// Blank means U+0020 or below: the space and all C0 control characters, NUL included.
bool isBlankChar(QChar c) { return c.unicode() <= ' '; }

} // namespace

// --- Text routines --------------------------------------------------------------------

QString TrimText(const QString& s)
{
    // Moves two indices inward past blanks; for "  a " b becomes 2 and e becomes 3, giving "a". An
    // all-blank text ends with b == e and gives an empty string.
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankChar(s[b]))
        ++b;
    while (e > b && isBlankChar(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString UpperCaseText(const QString& s)
{
    return mapCase(s, [](char32_t c) { return QChar::toUpper(c); });
}

QString LowerCaseText(const QString& s)
{
    return mapCase(s, [](char32_t c) { return QChar::toLower(c); });
}

bool SameTextAnyCase(const QString& a, const QString& b)
{
    // The size test is only a shortcut, valid because the case mapping keeps the length.
    return a.size() == b.size() && LowerCaseText(a) == LowerCaseText(b);
}

int CountOccurrences(const QString& sub, const QString& s)
{
    if (sub.isEmpty() || s.isEmpty())
        return 0;
    int count = 0;
    qsizetype pos = 0;
    while ((pos = s.indexOf(sub, pos, Qt::CaseSensitive)) >= 0) {
        ++count;
        // Counting "aa" in "aaaa" gives 2, not 3.
        pos += sub.size(); // left to right, without overlap
    }
    return count;
}

int CountFields(const QString& sep, const QString& s)
{
    if (sep.isEmpty())
        return 0;
    // Counting separators after ensuring a final one gives the field count: "a;b" becomes "a;b;"
    // for 2 fields, and "" becomes ";" for 1.
    return CountOccurrences(sep, s.endsWith(sep) ? s : s + sep);
}

int PosText(const QString& sub, const QString& s, bool caseSensitive)
{
    // Converts to 1-based: -1 for not found becomes 0.
    return static_cast<int>(findText(sub, s, caseSensitive) + 1);
}

bool IsItemInList(const QString& item, const QString& list, bool caseSensitive, const QString& sep)
{
    if (item.isEmpty())
        return false;
    // A single blank as separator means "guess it from the list". Wrapping both sides in the
    // separator makes only whole items match: ";b;" is found in ";a;b;c;", but ";b;" is not found
    // in ";ab;c;".
    const QString usedSep = sep == QLatin1String(" ") ? GuessListSeparator(list) : sep;
    return findText(usedSep + item + usedSep, usedSep + list + usedSep, caseSensitive) >= 0;
}

QString CopyTextBefore(const QString& sep, const QString& s, bool caseSensitive)
{
    const qsizetype p = findText(sep, s, caseSensitive);
    // Gives an empty text, not s, when sep is missing.
    return p < 0 ? QString() : s.left(p);
}

QString CopyTextAfter(const QString& sep, const QString& s, bool caseSensitive)
{
    const qsizetype p = findText(sep, s, caseSensitive);
    return p < 0 ? QString() : s.mid(p + sep.size());
}

QString CopyTextBetween(const QString& sep1, const QString& sep2, const QString& s, bool caseSensitive)
{
    const qsizetype p1 = findText(sep1, s, caseSensitive);
    if (p1 < 0)
        return {};
    const qsizetype start = p1 + sep1.size();
    // sep2 is searched only after sep1, so the two cannot overlap: "[x]" with "[" and "]" gives
    // start 1, p2 2 and the result "x".
    const qsizetype p2 = findText(sep2, s, caseSensitive, start);
    return p2 < 0 ? QString() : s.mid(start, p2 - start);
}

QString GetField(int n, const QString& sep, const QString& s)
{
    // A non-positive n, a blank text or a blank separator other than a tab all give an empty text.
    if (n <= 0 || TrimText(s).isEmpty() || isBlankSeparator(sep))
        return {};
    const QString t = s.endsWith(sep) ? s : s + sep;
    qsizetype start = 0;
    for (int i = 1;; ++i) {
        const qsizetype p = t.indexOf(sep, start, Qt::CaseSensitive);
        if (p < 0)
            return {};
        // GetField(2, ";", "a;b"): t is "a;b;", the first separator is at 1, start becomes 2, the
        // next is at 3, so the result is "b". An n beyond the last field runs out of separators
        // and gives an empty text.
        if (i == n)
            return t.mid(start, p - start);
        start = p + sep.size();
    }
}

QString GetQuotedField(int n, QChar sep, QChar quote, const QString& s)
{
    // The separator must be a printing character or a tab.
    if (n <= 0 || (isBlankChar(sep) && sep != QLatin1Char('\t')) || TrimText(s).isEmpty())
        return {};
    QString t = s.endsWith(sep) ? s : s + sep;

    // Separators inside quotes are masked by a character the text does not hold.
    QChar mask;
    // If all three candidates already occur in the text, mask stays null and separators inside
    // quotes split fields like any other.
    for (QChar c : {QLatin1Char('#'), QLatin1Char('~'), QLatin1Char('\\')}) {
        if (!t.contains(c)) {
            mask = c;
            break;
        }
    }
    if (!mask.isNull() && !quote.isNull()) {
        bool inside = false;
        // Each quote toggles the inside state. For a,"b,c",d with a mask of # the text becomes
        // a,"b#c",d, so field 2 is "b#c".
        for (QChar& c : t) {
            if (c == quote)
                inside = !inside;
            else if (inside && c == sep)
                c = mask;
        }
    }

    QString field;
    qsizetype start = 0;
    for (int i = 1; i <= n; ++i) {
        const qsizetype p = t.indexOf(sep, start);
        if (p < 0)
            return {};
        field = t.mid(start, p - start);
        // Advances by one because the separator is a single character.
        start = p + 1;
    }
    // Keeps the text between the opening quote and the next quote and drops anything after it; an
    // unclosed quote loses only its opening character.
    if (!quote.isNull() && !isBlankChar(quote) && field.startsWith(quote)) {
        const qsizetype close = field.indexOf(quote, 1);
        field = close < 0 ? field.mid(1) : field.mid(1, close - 1);
    }
    // The mask occurs nowhere in the original text, so this restores exactly the masked
    // separators: b#c becomes b,c.
    if (!mask.isNull())
        field.replace(mask, sep);
    return field;
}

QString EnsureSuffix(const QString& suffix, const QString& s, bool trimFirst)
{
    const QString t = trimFirst ? TrimText(s) : s;
    // Trimming happens before the check, so "a " with suffix ";" and trimFirst gives "a;".
    return t.endsWith(suffix) ? t : t + suffix;
}

QString EnsurePrefix(const QString& prefix, const QString& s, bool trimFirst)
{
    const QString t = trimFirst ? TrimText(s) : s;
    return t.startsWith(prefix) ? t : prefix + t;
}

QString DeleteOccurrences(const QString& sub, const QString& s)
{
    // An empty sub would make remove meaningless, so s comes back unchanged.
    if (sub.isEmpty())
        return s;
    QString t = s;
    return t.remove(sub, Qt::CaseSensitive);
}

QString ReplaceText(const QString& oldText, const QString& newText, const QString& s,
                    bool replaceAll, bool caseSensitive)
{
    if (oldText.isEmpty())
        return s;
    // Copies the unmatched stretches of s and inserts newText between them. Searching resumes in s
    // after each match, so inserted text is never searched again: replacing "a" by "aa" in "aa"
    // gives "aaaa".
    QString out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = findText(oldText, s, caseSensitive, from);
        if (p < 0)
            break;
        out += QStringView(s).mid(from, p - from);
        out += newText;
        from = p + oldText.size();
        if (!replaceAll)
            break;
    }
    out += QStringView(s).mid(from);
    return out;
}

QString ReplaceAllText(const QString& oldText, const QString& newText, const QString& s)
{
    // Replaces all occurrences, ignoring case.
    return ReplaceText(oldText, newText, s, true, false);
}

QString GuessListSeparator(const QString& s)
{
    QString best = QStringLiteral(";");
    int bestCount = -1;
    // Only a strictly larger count replaces the best one, so ties go to the earlier candidate:
    // "a,b;c" gives ";".
    for (const char* cand : {";", ",", "|", "\t"}) {
        const QString c = QString::fromLatin1(cand);
        const int n = CountOccurrences(c, s);
        if (n > bestCount) {
            bestCount = n;
            best = c;
        }
    }
    return best; // all zero: the first candidate, ";"
}

QStringList SplitToStringList(const QString& sep, QChar quote, const QString& s)
{
    QStringList list;
    // Unlike the field routines, a final separator adds no empty last field: "a;b;" gives "a" and
    // "b", while "a;;b" gives "a", "" and "b".
    if (s.isEmpty() || sep.isEmpty())
        return list;
    qsizetype pos = 0;
    const qsizetype n = s.size();
    while (pos < n) {
        if (!quote.isNull() && s[pos] == quote) {
            // Quoted field: up to the next quote; what follows up to the next separator is
            // skipped. A quoted last field without final separator loses its quotes too.
            const qsizetype close = s.indexOf(quote, pos + 1);
            if (close < 0) {
                list << s.mid(pos + 1);
                break;
            }
            list << s.mid(pos + 1, close - pos - 1);
            const qsizetype next = s.indexOf(sep, close + 1);
            if (next < 0)
                break;
            pos = next + sep.size();
        } else {
            const qsizetype next = s.indexOf(sep, pos);
            if (next < 0) {
                list << s.mid(pos);
                break;
            }
            list << s.mid(pos, next - pos);
            pos = next + sep.size();
        }
    }
    return list;
}

QString JoinStringList(const QString& sep, const QStringList& list)
{
    // An empty separator gives an empty text even for a non-empty list.
    return sep.isEmpty() ? QString() : list.join(sep);
}

QString AppendWithSeparator(const QString& s, const QString& addition, const QString& sep,
                            bool trimBoth, bool skipIfContained)
{
    const QString a = trimBoth ? TrimText(s) : s;
    const QString b = trimBoth ? TrimText(addition) : addition;
    // The containment test ignores case and looks for b as a whole item of a, using the separator
    // guessed from a rather than sep.
    if (skipIfContained && IsItemInList(b, a, false, QStringLiteral(" ")))
        return a;
    // No separator is added when either side is empty: "" and "x" give "x".
    if (a.isEmpty() || b.isEmpty())
        return a + b;
    return a + sep + b;
}

QString ConvertToHtmlEntities(const QString& s)
{
    QString t = s;
    // Composite list-line separators become a plain " - " before escaping.
    t.replace(kFeldTrenner, QStringLiteral(" - "));
    QString out;
    out.reserve(t.size() + 16);
    for (QChar c : t) {
        // Only these seven letters become entities; every other character is copied as it is.
        switch (c.unicode()) {
        case u'ä': out += QStringLiteral("&auml;"); break;
        case u'Ä': out += QStringLiteral("&Auml;"); break;
        case u'ö': out += QStringLiteral("&ouml;"); break;
        case u'Ö': out += QStringLiteral("&Ouml;"); break;
        case u'ü': out += QStringLiteral("&uuml;"); break;
        case u'Ü': out += QStringLiteral("&Uuml;"); break;
        case u'ß': out += QStringLiteral("&szlig;"); break;
        default: out += c;
        }
    }
    return out;
}

bool MatchesWildcard(const QString& s, const QString& pattern, bool caseSensitive)
{
    // Case-insensitive matching upper-cases both sides with the length-keeping mapping.
    const QString t = caseSensitive ? s : UpperCaseText(s);
    const QString p = caseSensitive ? pattern : UpperCaseText(pattern);
    // Greedy matching with one back-track point per "*": linear in practice, never
    // exponential, same answers as trying every split of the text.
    qsizetype ti = 0, pi = 0, starP = -1, starT = 0;
    while (ti < t.size()) {
        // '?' takes any one character; a '*' in the pattern never matches a literal character
        // here.
        if (pi < p.size() && (p[pi] == QLatin1Char('?') || (p[pi] != QLatin1Char('*') && p[pi] == t[ti]))) {
            ++ti;
            ++pi;
        } else if (pi < p.size() && p[pi] == QLatin1Char('*')) {
            // Remembers the star and the text position, then first lets the star match nothing.
            starP = pi++;
            starT = ti;
        } else if (starP >= 0) {
            // On a mismatch after a star, the star takes one more character and matching restarts
            // just after it. For "abc" against "a*c", 'b' fails against 'c', the star absorbs 'b',
            // and 'c' matches.
            pi = starP + 1;
            ti = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match an empty rest of the text.
    while (pi < p.size() && p[pi] == QLatin1Char('*'))
        ++pi;
    return pi == p.size();
}

QString RepeatChar(QChar ch, int n)
{
    // Zero or a negative count gives an empty text.
    return n <= 0 ? QString() : QString(n, ch);
}

bool IsAlphaNumChar(QChar ch)
{
    const char16_t c = ch.unicode();
    // Counts ASCII digits and letters plus exactly Ä, Ö, Ü and ß.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')
        || c == u'Ä' || c == u'Ö' || c == u'Ü' || c == u'ß';
}

bool IsWordChar(QChar ch)
{
    // Adds these eight symbols to the letters and digits.
    return IsAlphaNumChar(ch) || QStringView(u"%&()*+-§").contains(ch);
}

QString QuotedStr(const QString& s)
{
    QString t = s;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString GetFirstLine(const QString& s)
{
    // Lines end at CR; texts edited on this system end lines with LF alone, so LF ends
    // the first line as well.
    qsizetype end = s.size();
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\r') || s[i] == QLatin1Char('\n')) {
            end = i;
            break;
        }
    }
    // Keeps at most 50 characters of the first line and appends " ..." whenever anything was cut:
    // "ab\ncd" gives "ab ...".
    const QString r = s.left(qMin<qsizetype>(end, 50));
    return r == s ? r : r + QStringLiteral(" ...");
}

// --- Number routines ------------------------------------------------------------------

QString IntToText(qint64 value)
{
    return QString::number(value);
}

QString IntToTextOrEmpty(qint64 value)
{
    // Zero is written as an empty text.
    return value == 0 ? QString() : QString::number(value);
}

qint64 TextToInt64Def(const QString& s, qint64 def)
{
    qsizetype i = 0;
    // Only leading spaces are skipped; a trailing space later fails the digit check.
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool neg = false;
    // Accepts one sign, which also applies to hex values.
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+')))
        neg = s[i++] == QLatin1Char('-');
    int base = 10;
    // '$' or "0x"/"0X" after the sign selects base 16.
    if (i < s.size() && s[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < s.size() && s[i] == QLatin1Char('0')
               && (s[i + 1] == QLatin1Char('x') || s[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    const QString digits = s.mid(i);
    // A second sign is rejected, so "--5" and "-$-5" give def.
    if (digits.isEmpty() || digits[0] == QLatin1Char('+') || digits[0] == QLatin1Char('-'))
        return def;
    // Every remaining character must be an ASCII digit of the chosen base; anything else, a blank
    // included, gives def.
    for (QChar c : digits)
        if (c.unicode() > 0x7F || !(base == 16 ? std::isxdigit(c.unicode()) : std::isdigit(c.unicode())))
            return def;
    bool ok = false;
    if (base == 16) {
        const quint64 v = digits.toULongLong(&ok, 16);
        if (!ok)
            return def;
        // Hex is read unsigned, so "$FFFFFFFFFFFFFFFF" gives -1 through the cast; more than 16 hex
        // digits overflow and give def.
        return neg ? -static_cast<qint64>(v) : static_cast<qint64>(v); // hex wraps like a bit pattern
    }
    // The sign stays in the decimal text, so the full qint64 range parses, and overflow yields def
    // through ok.
    const qint64 v = (neg ? QString(QLatin1Char('-') + digits) : digits).toLongLong(&ok, 10);
    return ok ? v : def;
}

QString FloatToText(double value, int precision, int digits)
{
    // Non-finite values are written as NAN, INF or -INF.
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN") : (value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF"));
    // Magnitudes below 1e-13 are written as zero.
    if (std::fabs(value) < 1e-13)
        value = 0.0;
    // Precision is held to 1 to 18 and the decimals to 0 to 18.
    precision = qBound(1, precision, 18);
    digits = qBound(0, digits, 18);
    // Round to the significant digits first, then write the decimals.
    const double rounded = QString::number(value, 'g', precision).toDouble();
    QString text = QString::number(rounded, 'f', digits);
    bool allZero = true;
    for (QChar c : text)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    // Drops the sign of a value that rounds to zero: -0.001 with 2 decimals gives "-0.00", which
    // becomes "0,00".
    if (allZero && text.startsWith(QLatin1Char('-')))
        text.remove(0, 1);
    // 'f' output has no grouping, so only the decimal point turns into a comma.
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

// --- Date and time routines -----------------------------------------------------------

QString DateToText(QDate date)
{
    // The fixed format makes the text independent of the system locale.
    return date.isValid() ? date.toString(QLatin1String(kDateFormat)) : QString();
}

QString DateTimeToText(const QDateTime& value)
{
    if (!value.isValid())
        return {};
    return value.date().toString(QLatin1String(kDateFormat)) + QLatin1Char(' ')
        + value.time().toString(QLatin1String(kTimeFormat));
}

QString GetDateText()
{
    return DateToText(Clock::today());
}

QString GetTimeText(bool shortForm)
{
    // The short form drops the seconds.
    return Clock::now().time().toString(QLatin1String(shortForm ? kShortTimeFormat : kTimeFormat));
}

QString GetDateTimeText(double value)
{
    // Date number 0 means no date; values that fromWinDate rejects also give "n.d.".
    if (value == 0.0)
        return QStringLiteral("n.d.");
    const QDateTime dt = fromWinDate(value);
    return dt.isValid() ? DateTimeToText(dt) : QStringLiteral("n.d.");
}

QString GetDateTimeText(const QDateTime& value)
{
    return value.isValid() ? DateTimeToText(value) : QStringLiteral("n.d.");
}

QString GetLocalDateTimeText(const QDateTime& utcValue)
{
    if (!utcValue.isValid())
        return QStringLiteral("n.d.");
    // The calendar fields are taken as UTC whatever the value's own time spec, then converted to
    // local time.
    const QDateTime utc(utcValue.date(), utcValue.time(), QTimeZone::utc());
    const QDateTime local = utc.toLocalTime();
    return DateTimeToText(QDateTime(local.date(), local.time()));
}

std::optional<QDateTime> TextToDateTime(const QString& s)
{
    // Day, month and hour may have one or two digits; the year must have four.
    static const QRegularExpression german(QStringLiteral(
        R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression timeOnly(QStringLiteral(R"(^(\d{1,2}):(\d{2})(?::(\d{2}))?$)"));
    const QString t = TrimText(s);
    // Optional groups that did not take part capture an empty text, which converts to 0, so
    // "1.2.2026 7:05" gives 2026-02-01 07:05:00.
    auto num = [](const QRegularExpressionMatch& m, int i) { return m.captured(i).toInt(); };
    auto make = [](QDate d, int h, int mi, int se) -> std::optional<QDateTime> {
        const QTime tm(h, mi, se);
        // Calendar values out of range, such as 31.2.2026 or 25:00, give nullopt instead of an
        // invalid QDateTime.
        if (!d.isValid() || !tm.isValid())
            return std::nullopt;
        return QDateTime(d, tm);
    };
    if (auto m = german.match(t); m.hasMatch())
        return make(QDate(num(m, 3), num(m, 2), num(m, 1)), num(m, 4), num(m, 5), num(m, 6));
    if (auto m = iso.match(t); m.hasMatch())
        return make(QDate(num(m, 1), num(m, 2), num(m, 3)), num(m, 4), num(m, 5), num(m, 6));
    if (auto m = timeOnly.match(t); m.hasMatch())
        return make(winDateEpoch(), num(m, 1), num(m, 2), num(m, 3));
    return std::nullopt;
}

bool IsDateTimeText(const QString& s)
{
    return TextToDateTime(s).has_value();
}

bool IsDateInRange(bool inclLow, bool inclHigh, double value, double low, double high)
{
    // Each bound is exclusive unless its incl flag is set.
    return (low < value || (inclLow && value == low)) && (value < high || (inclHigh && value == high));
}

bool IsDateInRange(bool inclLow, bool inclHigh, const QDateTime& value, const QDateTime& low,
                   const QDateTime& high)
{
    // Compares as date numbers; an invalid QDateTime becomes 0 and is compared as that number.
    return IsDateInRange(inclLow, inclHigh, toWinDate(value), toWinDate(low), toWinDate(high));
}

bool AreBuffersDifferent(QByteArrayView buffer1, QByteArrayView buffer2, quint16 len)
{
    const qsizetype n1 = qMin<qsizetype>(len, buffer1.size());
    const qsizetype n2 = qMin<qsizetype>(len, buffer2.size());
    // Compares at most len bytes. When one buffer is shorter than len and the other is not, the
    // counts differ and the buffers count as different: with len 4, "abc" and "abcd" differ.
    return n1 != n2 || std::memcmp(buffer1.data(), buffer2.data(), static_cast<size_t>(n1)) != 0;
}

// --- List look-ups --------------------------------------------------------------------

QString ListLineField1(const QString& line)
{
    // A line without the separator is itself field 1.
    const qsizetype p = line.indexOf(kFeldTrenner);
    return p < 0 ? line : line.left(p);
}

namespace {
QString linePart(const QString& line, int fieldMode)
{
    // fieldMode 0 or below compares the whole line, 1 compares field 1, and any higher value
    // compares that kFeldTrenner field.
    if (fieldMode <= 0)
        return TrimText(line);
    if (fieldMode == 1)
        return TrimText(ListLineField1(line));
    return TrimText(GetField(fieldMode, kFeldTrenner, line));
}
} // namespace

int FindInList(const QString& value, const QStringList& list, int fieldMode, bool caseSensitive)
{
    // The value is trimmed; an empty value is never found.
    const QString v = TrimText(value);
    if (v.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        const QString part = linePart(list[i], fieldMode);
        // The first matching line wins.
        if (caseSensitive ? part == v : SameTextAnyCase(part, v))
            return i;
    }
    return -1;
}

int FindInListPartial(const QString& value, const QStringList& list, int fieldMode,
                      bool caseSensitive, bool prefixOnly)
{
    const QString v = TrimText(value);
    if (v.isEmpty())
        return -1;
    for (int i = 0; i < list.size(); ++i) {
        const QString part = linePart(list[i], fieldMode);
        // Matches when the value occurs anywhere in the part, or only at its start when prefixOnly
        // is set.
        const qsizetype p = findText(v, part, caseSensitive);
        if (prefixOnly ? p == 0 : p >= 0)
            return i;
    }
    return -1;
}

int LookupListValue(QString& value, const QStringList& list, bool caseSensitive, bool prefixOnly,
                    bool emptyIsMinus2)
{
    // value is both input and output: it is trimmed and, for case-insensitive look-ups,
    // upper-cased before matching.
    value = TrimText(value);
    if (!caseSensitive)
        value = UpperCaseText(value);
    // With emptyIsMinus2 an empty value gives -2, which callers can tell apart from "not found".
    if (value.isEmpty())
        return emptyIsMinus2 ? -2 : -1;
    if (list.isEmpty())
        return -1;
    // Tries an exact match on field 1 first, then a partial one.
    int i = FindInList(value, list, 1, caseSensitive);
    if (i < 0)
        i = FindInListPartial(value, list, 1, caseSensitive, prefixOnly);
    // On success value takes the list line's own field 1, so callers get the list's spelling; on
    // failure it keeps its trimmed, possibly upper-cased form.
    if (i >= 0)
        value = TrimText(ListLineField1(list[i]));
    return i;
}

bool CheckListValue(QString& value, const QStringList& list, bool caseSensitive, bool prefixOnly)
{
    // An empty value passes, because -2 differs from -1.
    return LookupListValue(value, list, caseSensitive, prefixOnly, true) != -1;
}

// --- Grade words ----------------------------------------------------------------------

QString GetNotenText(int grade)
{
    // Grades 1 to 6 have words; any other number gives an empty text.
    switch (grade) {
    case 1: return QStringLiteral("sehr gut");
    case 2: return QStringLiteral("gut");
    case 3: return QStringLiteral("befriedigend");
    case 4: return QStringLiteral("ausreichend");
    case 5: return QStringLiteral("mangelhaft");
    case 6: return QStringLiteral("ungenügend");
    default: return {};
    }
}

QString GetNotenTextKurz(int grade)
{
    switch (grade) {
    case 1: return QStringLiteral("sehr gut");
    case 2: return QStringLiteral("gut");
    case 3: return QStringLiteral("befr.");
    case 4: return QStringLiteral("ausr.");
    case 5: return QStringLiteral("man.");
    case 6: return QStringLiteral("ung.");
    default: return {};
    }
}

// 1 and 2 are green, 3 and 4 blue, 5 and 6 red, and anything else black.
QColor GetNotenFarbe(int grade)
{
    switch (grade) {
    case 1:
    case 2: return QColor(0, 128, 0);
    case 3:
    case 4: return QColor(0, 0, 255);
    case 5:
    case 6: return QColor(255, 0, 0);
    default: return QColor(0, 0, 0);
    }
}

} // namespace wlq
