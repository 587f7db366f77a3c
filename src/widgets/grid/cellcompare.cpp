/*
 * Parses cell texts as numbers or dates and compares them, falling back to a case-insensitive
 * German collation. The text comparison is used when neither cell parses, or always for Text
 * columns. CompareCells parses on every call. CellSortKeyOf does the parsing and builds the
 * collation key once, so that CompareSortKeys can apply the same rules to prepared keys. Both
 * comparisons return only -1, 0 or 1.
 */
#include "widgets/grid/cellcompare.h"

#include <QCollator>
#include <QLocale>

#include <cmath>

namespace wlq {

// ---------------------------------------------------------------------------------------
// Comparing cells

namespace {

std::optional<double> parseNumber(const QString& s) {
    QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // A comma becomes a dot, so "3,5" parses as 3.5. A text with both marks, such as "1.234,5",
    // becomes "1.234.5" and fails to parse.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    // Infinite and NaN results are rejected, so such cells sort as non-numbers.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<QDate> parseDate(const QString& s) {
    const QString t = s.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only the date part counts; a time after a blank is ignored.
    const QString d = t.section(QLatin1Char(' '), 0, 0);
    // Four-digit formats are tried first, so "5.3.2024" and "2024-03-05" never reach the two-digit
    // case.
    for (const char* fmt : {"d.M.yyyy", "yyyy-MM-dd"}) {
        const QDate date = QDate::fromString(d, QLatin1String(fmt));
        if (date.isValid())
            return date;
    }
    QDate date = QDate::fromString(d, QStringLiteral("d.M.yy"));
    if (date.isValid()) {
        // A two-digit year that parsed to before 1950 is moved a century on, so parsed years
        // 1900–1949 become 2000–2049 and 1950–1999 stay as they are.
        if (date.year() < 1950)
            date = date.addYears(100);
        return date;
    }
    return std::nullopt;
}

const QCollator& textCollator() {
    // Built once on first use; C++ guarantees that this local static is initialised only once,
    // even when called from several threads.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // With numeric mode off, "10" sorts before "9", as plain text.
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

// An empty optional sorts before any value, and two empties are equal; values are ordered with <
// only.
template <typename T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    return *a < *b ? -1 : (*b < *a ? 1 : 0);
}

} // namespace

CellSortKey CellSortKeyOf(const QString& s, SortStyle style) {
    return {style == SortStyle::Number ? parseNumber(s) : std::nullopt,
            style == SortStyle::Date ? parseDate(s) : std::nullopt, textCollator().sortKey(s)};
}

int CompareSortKeys(const CellSortKey& a, const CellSortKey& b, SortStyle style) {
    if (style == SortStyle::Number) {
        const int c = compareOptional(a.number, b.number);
        // A zero result with a.number set means that both cells hold equal numbers ("1,0" and
        // "1.0"), so 0 is returned without a text tie-break. Only when both cells are empty does
        // the text decide.
        if (c != 0 || a.number)
            return c;
    } else if (style == SortStyle::Date) {
        const int c = compareOptional(a.date, b.date);
        if (c != 0 || a.date)
            return c;
    }
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Applies the same rules as CompareSortKeys but parses and collates on each call; Text goes
// straight to the collator.
int CompareCells(const QString& a, const QString& b, SortStyle style) {
    switch (style) {
    case SortStyle::Number: {
        const int c = compareOptional(parseNumber(a), parseNumber(b));
        if (c != 0 || (parseNumber(a)))
            return c;
        break; // neither is a number: compare as text
    }
    case SortStyle::Date: {
        const int c = compareOptional(parseDate(a), parseDate(b));
        if (c != 0 || (parseDate(a)))
            return c;
        break;
    }
    case SortStyle::Text:
        break;
    }
    const int c = textCollator().compare(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

} // namespace wlq
