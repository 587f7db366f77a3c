/*
 * Defines the separators of composite texts, the ordinal comparers that SortList and BinarySearch
 * use to order grade rows and part grades, and the key under which class-overview grade rows are
 * stored.
 */
#include "core/state/records.h"

namespace wlq {

const QString FeldTrenner = QStringLiteral(" \u2014 ");
const QChar ListenTrenner = u'|';

int CompareJoinedOrdinal(const QString& left1, const QString& left2, const QString& right1,
                         const QString& right2)
{
    // Walks the two virtual concatenations without building them: the comparer runs
    // n log n times while a grade file's rows are sorted.
    const qsizetype leftLen = left1.size() + left2.size();
    const qsizetype rightLen = right1.size() + right2.size();
    const qsizetype common = std::min(leftLen, rightLen);
    const QChar* l1 = left1.constData();
    const QChar* l2 = left2.constData();
    const QChar* r1 = right1.constData();
    const QChar* r2 = right2.constData();
    const qsizetype lSplit = left1.size();
    const qsizetype rSplit = right1.size();
    // Both sides are read as one joined text. For example, "5a" with "Li" and "5" with "aLo" both
    // read "5aLi" and "5aLo", and they first differ at index 3.
    for (qsizetype i = 0; i < common; ++i) {
        const char16_t a = i < lSplit ? l1[i].unicode() : l2[i - lSplit].unicode();
        const char16_t b = i < rSplit ? r1[i].unicode() : r2[i - rSplit].unicode();
        if (a != b)
            return int(a) - int(b);
    }
    // When one text is a prefix of the other, the shorter one sorts first: "5aLi" against "5aLia"
    // gives 4 - 5 = -1.
    return int(leftLen - rightLen);
}

int TLeistungComparer::Compare(const tLeistung& left, const tLeistung& right) const
{
    return CompareJoinedOrdinal(left.Klasse, left.NachVorName, right.Klasse, right.NachVorName);
}

int TTeilLeistungComparer::Compare(const tTeilLeistung& left, const tTeilLeistung& right) const
{
    // Uses < rather than subtraction, so ids far apart cannot overflow int.
    if (left.Leistung_ID != right.Leistung_ID)
        return left.Leistung_ID < right.Leistung_ID ? -1 : 1;
    if (left.Art_ID != right.Art_ID)
        return left.Art_ID < right.Art_ID ? -1 : 1;
    return 0;
}

QString KUeLeistungKey(const QString& sGuid, const QString& fachBez)
{
    // For example, "G1" and "Mathe" give "G1 — Mathe".
    return sGuid + FeldTrenner + fachBez;
}

} // namespace wlq
