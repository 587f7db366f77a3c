/*
 * Tests the string helpers of wlq's textutils: fields and quoting, searching and case mapping,
 * list lookups, wildcards, number and date texts, and the grade words. Most tests are tables of
 * cases run in a loop, and each prints its input on failure. The date test pins the current time
 * with Clock::setFixed and resets it before parsing anything. Date numbers are built with
 * toWinDate and fromWinDate from windate.
 */
#include "shared/clock.h"
#include "shared/textutils.h"
#include "shared/windate.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace wlq;

namespace {

// A copy of the program's field separator. Cases build their texts from it, so they follow
// whatever the constant holds.
const QString FT = kFeldTrenner;

TEST(TextUtils, FieldsCountFromOneAndAMissingFinalSeparatorCounts)
{
    // n counts fields from 1. fields is CountFields' result for s, and field is what GetField must
    // return for n.
    struct Case { QString sep; QString s; int fields; int n; QString field; };
    const Case cases[] = {
        {";", "a;b", 2, 1, "a"},
        {";", "a;b;", 2, 2, "b"},
        {";", "", 1, 1, ""},
        {";", "abc", 1, 1, "abc"},         // field 1 without separator: whole text
        {";", "a;;c", 3, 2, ""},           // empty field between two separators
        {";", "a;b", 2, 3, ""},            // beyond the last field
        {";", "a;b", 2, 0, ""},            // field 0 does not exist
        {";", "   ", 1, 1, ""},            // blank text
        {" ", "a b", 2, 1, ""},            // blank separator
        {"\t", "a\tb", 2, 2, "b"},         // but a tab is allowed
        {FT, "5+" + FT + "sehr gut" + FT + "1", 3, 2, "sehr gut"},
        {"::", "x::y::z", 3, 3, "z"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountFields(c.sep, c.s), c.fields) << qPrintable(c.s);
        // A trailing separator adds no field, and an empty text is one field. GetField returns
        // empty for n outside 1..count, for blank text, and for the blank separator ' ', although
        // CountFields still counts 2 for 'a b' with it.
        EXPECT_EQ(GetField(c.n, c.sep, c.s), c.field) << qPrintable(c.s) << " n=" << c.n;
    }
}

TEST(TextUtils, QuotedStrDoublesInnerQuotes)
{
    // Every inner quote is doubled and the whole text is wrapped in single quotes. Two quotes as
    // input become four, plus the two outer ones, six in all.
    EXPECT_EQ(QuotedStr(QStringLiteral("O'Neil")), QStringLiteral("'O''Neil'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuotedStr(QStringLiteral("''")), QStringLiteral("''''''"));
}

TEST(TextUtils, EmptySearchTextIsNeverFound)
{
    // Positions count from 1, so 0 means not found. An empty search text is never found, even in
    // an empty text.
    EXPECT_EQ(PosText("", "abc", true), 0);
    EXPECT_EQ(PosText("", "abc", false), 0);
    EXPECT_EQ(PosText("", "", true), 0);
    EXPECT_EQ(CountOccurrences("", "abc"), 0);
    EXPECT_FALSE(IsItemInList("", "a;;b", true, ";"));
    EXPECT_EQ(CopyTextBefore("", "abc", true), "");
    EXPECT_EQ(CopyTextAfter("", "abc", true), "");
    EXPECT_EQ(CopyTextBetween("", "c", "abc", true), "");
    // Replacing or deleting an empty text leaves the input unchanged; it is not inserted at every
    // position.
    EXPECT_EQ(ReplaceText("", "x", "abc", true, true), "abc");
    EXPECT_EQ(DeleteOccurrences("", "abc"), "abc");
    EXPECT_EQ(FindInListPartial("", {"a", "b"}, 0, true, false), -1);
    // A blank value is treated like an empty one: it is not found, although the list holds '  '
    // itself.
    EXPECT_EQ(FindInList("  ", {"", "  "}, 0, true), -1);
}

TEST(TextUtils, PositionsAndCaseMapPerCharacter)
{
    // pos is PosText's 1-based result, 0 when not found. cs selects case-sensitive search.
    struct Case { QString sub; QString s; bool cs; int pos; };
    const Case cases[] = {
        {"b", "abcb", true, 2},
        {"B", "abcb", true, 0},
        {"B", "abcb", false, 2},
        {"ÄU", "Mäuse", false, 2},
        {"SE", "Straße", false, 0},       // ß is never "SS"
        {"SSE", "STRASSE", false, 5},
        {"E", "Straße", false, 6},        // positions do not shift behind ß
        {"x", "", true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PosText(c.sub, c.s, c.cs), c.pos) << qPrintable(c.sub + " in " + c.s);
    // Upper-casing leaves ß as it is instead of expanding it to SS. The text keeps its length, so
    // positions found in the upper-case form still index the original.
    EXPECT_EQ(UpperCaseText("Straße äöü"), "STRAßE ÄÖÜ");
    EXPECT_EQ(LowerCaseText("STRAßE ÄÖÜ"), "straße äöü");
    EXPECT_TRUE(SameTextAnyCase("Größe", "GRÖßE"));
    // Umlauts and ß are not matched against spelled-out forms such as OE or SS.
    EXPECT_FALSE(SameTextAnyCase("Größe", "GROESSE"));
}

TEST(TextUtils, CountOccurrencesWithoutOverlap)
{
    // Matches are counted from the left, and each match uses up its characters. 'aa' in 'aaaaa'
    // fits at 1 and 3, which leaves the last 'a' over, so the count is 2.
    EXPECT_EQ(CountOccurrences("a", "aaaa"), 4);
    EXPECT_EQ(CountOccurrences("aa", "aaaaa"), 2);
    EXPECT_EQ(CountOccurrences("ab", ""), 0);
    EXPECT_EQ(CountOccurrences(FT, "a" + FT + "b" + FT), 2);
}

TEST(TextUtils, CopyTextAroundSeparators)
{
    // The three columns are what CopyTextBefore, CopyTextAfter and CopyTextBetween return, with
    // '=' as first and '#' as second separator.
    struct Case { QString s; bool cs; QString before; QString after; QString between; };
    // Separator "=", second separator "#" (case-dependent: "X" vs "x").
    const Case cases[] = {
        {"key=val#rest", true, "key", "val#rest", "val"},
        {"noseparator", true, "", "", ""},
        {"a=b=c#", true, "a", "b=c#", "b=c"},
        {"=x#", true, "", "x#", "x"},
        {"a=no second", true, "a", "no second", ""},
    };
    for (const Case& c : cases) {
        // The first '=' is the split point, as 'a=b=c#' shows. Without any '=' all three functions
        // return empty, not the whole text.
        EXPECT_EQ(CopyTextBefore("=", c.s, c.cs), c.before) << qPrintable(c.s);
        EXPECT_EQ(CopyTextAfter("=", c.s, c.cs), c.after) << qPrintable(c.s);
        // Between needs both separators; if no '#' follows the '=', it returns empty.
        EXPECT_EQ(CopyTextBetween("=", "#", c.s, c.cs), c.between) << qPrintable(c.s);
    }
    // Case-insensitive search finds 'ENDE:' and returns what follows it; case-sensitive search
    // finds nothing and returns empty.
    EXPECT_EQ(CopyTextAfter("ende:", "Schuljahr ENDE:2025", false), "2025");
    EXPECT_EQ(CopyTextAfter("ende:", "Schuljahr ENDE:2025", true), "");
    EXPECT_EQ(CopyTextBetween("[", "]", "x]a[b]c", true), "b"); // Sep2 after Sep1 only
}

TEST(TextUtils, QuotedFieldsKeepTheirSeparators)
{
    // n counts fields from 1. Separators inside quote characters belong to the field, and the
    // quotes are dropped from the result.
    struct Case { int n; QChar sep; QChar quote; QString s; QString field; };
    const QChar q('"');
    const Case cases[] = {
        {2, ';', q, "a;\"b;c\";d", "b;c"},
        {3, ';', q, "a;\"b;c\";d", "d"},
        {1, ';', q, "\"x\"", "x"},
        {4, ';', q, "a;\"b;c\";d", ""},
        {2, ';', q, "#~\\;\"1;2\"", "1"},     // all three mask characters used: no masking
        {2, ',', q, "a#,\"b,c\"", "b,c"},      // '#' taken, '~' masks
        {1, ' ', q, "a b", ""},
        {2, '\t', q, "a\t\"b\tc\"", "b\tc"},
        {0, ';', q, "a;b", ""},
        {2, ';', q, "   ", ""},
    };
    // Quoted separators are masked with a character the text lacks, with '#' tried before '~'.
    // When '#', '~' and '\\' all occur, quotes protect nothing: field 2 ends at the inner ';' and
    // yields '1'.
    for (const Case& c : cases)
        EXPECT_EQ(GetQuotedField(c.n, c.sep, c.quote, c.s), c.field) << qPrintable(c.s) << " n=" << c.n;
}

TEST(TextUtils, GuessListSeparator)
{
    struct Case { QString s; QString sep; };
    const Case cases[] = {
        {"a;b,c", ";"},       // tie: the earlier candidate
        {"a|b|c;d", "|"},
        {"abc", ";"},
        {"a,b,c", ","},
        {"a\tb\tc|d", "\t"},
        {"", ";"},
    };
    // The candidate that occurs most often wins; in 'a\tb\tc|d' the tab occurs twice against one
    // '|'. With no candidate present, as in 'abc' or the empty text, ';' is returned.
    for (const Case& c : cases)
        EXPECT_EQ(GuessListSeparator(c.s), c.sep) << qPrintable(c.s);
}

TEST(TextUtils, ItemsInLists)
{
    struct Case { QString item; QString list; bool cs; QString sep; bool in; };
    const Case cases[] = {
        {"M", "D;M;E", true, ";", true},
        {"m", "D;M;E", true, ";", false},
        {"m", "D;M;E", false, ";", true},
        {"M", "D;MA;E", true, ";", false},     // whole items only
        {"E", "D|M|E", true, " ", true},       // blank: separator guessed
        {"D", "D", true, " ", true},
        {"Ph", "D,Ph", true, " ", true},
    };
    // A guessed separator also splits at ',' as in 'D,Ph', and a one-item list without any
    // separator still matches its item.
    for (const Case& c : cases)
        EXPECT_EQ(IsItemInList(c.item, c.list, c.cs, c.sep), c.in) << qPrintable(c.item + " in " + c.list);
}

TEST(TextUtils, AppendWithSeparator)
{
    struct Case { QString s; QString add; bool trim; bool skip; QString out; };
    const Case cases[] = {
        {"D", "M", false, false, "D|M"},
        {"D", "", false, false, "D"},          // empty addition: no separator
        {"", "M", false, false, "M"},
        {" D ", " M ", true, false, "D|M"},
        {"D|M", "m", true, true, "D|M"},       // already an item, any case
        {"D|MA", "M", true, true, "D|MA|M"},
        {"D", "D", true, true, "D"},
        {"", "", true, true, ""},
    };
    // trim strips both parts before joining. With skip, only a whole-item match suppresses the
    // addition, so 'M' is still appended to 'D|MA'.
    for (const Case& c : cases)
        EXPECT_EQ(AppendWithSeparator(c.s, c.add, "|", c.trim, c.skip), c.out) << qPrintable(c.s + "+" + c.add);
}

TEST(TextUtils, SplitAndJoin)
{
    struct Case { QString s; QStringList list; };
    const Case cases[] = {
        {"a;b;c", {"a", "b", "c"}},
        {"a;b;", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"\"x;y\";z", {"x;y", "z"}},
        {"\"x;y\"junk;z", {"x;y", "z"}},      // text after the closing quote is skipped
        {"a;\"b\"", {"a", "b"}},              // a quoted last field loses its quotes too
        {"", {}},
    };
    // A trailing separator adds no empty last item, but an empty item between two separators is
    // kept. An empty text gives an empty list.
    for (const Case& c : cases)
        EXPECT_EQ(SplitToStringList(";", '"', c.s), c.list) << qPrintable(c.s);
    // An empty separator gives an empty list, not one item holding the whole text.
    EXPECT_TRUE(SplitToStringList("", '"', "a;b").isEmpty());
    // A null QChar is passed where no quote character is wanted, and the multi-character FT still
    // splits.
    EXPECT_EQ(SplitToStringList(FT, QChar(), "a" + FT + "b"), QStringList({"a", "b"}));
    EXPECT_EQ(JoinStringList(", ", {"a", "b", "c"}), "a, b, c");
    // An empty separator gives an empty text, not the items run together.
    EXPECT_EQ(JoinStringList("", {"a", "b"}), "");
}

TEST(TextUtils, ReplaceAndDelete)
{
    // ReplaceAllText ignores case and replaces every match. With both flags false, ReplaceText
    // replaces only the first match and ignores case.
    EXPECT_EQ(ReplaceAllText("ab", "X", "abABaB"), "XXX");
    EXPECT_EQ(ReplaceText("ab", "X", "abABaB", false, false), "XABaB");
    // With both flags true, only the exact-case 'AB' is replaced, and 'ab' and 'aB' stay.
    EXPECT_EQ(ReplaceText("AB", "X", "abABaB", true, true), "abXaB");
    // The search goes on after the inserted text, so the 'a's it adds are not matched again: 'aXa'
    // becomes 'aaXaa'.
    EXPECT_EQ(ReplaceText("a", "aa", "aXa", true, true), "aaXaa");   // no endless growth
    // ß never matches 'SS', even when case is ignored; only the literal 'SS' of 'STRASSE' is
    // replaced, giving 'STRAsE'.
    EXPECT_EQ(ReplaceAllText("SS", "s", "Straße STRASSE"), "Straße STRAsE");
    // Deletion is case-sensitive: both 'ab' go and 'Ab' stays.
    EXPECT_EQ(DeleteOccurrences("ab", "abAbab"), "Ab");
}

TEST(TextUtils, WildcardMatching)
{
    struct Case { QString s; QString pattern; bool cs; bool match; };
    const Case cases[] = {
        {"kaltor_2025_1.rzt", "*.RZT", false, true},
        {"kaltor_2025_1.rzt", "*.RZT", true, false},
        {"", "*", true, true},
        {"", "", true, true},
        {"a", "", true, false},
        {"", "?", true, false},                // "?" never matches an empty rest
        {"ab", "a?", true, true},
        {"a", "a?", true, false},
        {"abc", "a*c", true, true},
        {"abcbc", "*bc", true, true},
        {"abcbd", "*bc", true, false},
        {"abc", "a**", true, true},
        {"straße.txt", "STRAßE.*", false, true},
        {"noten.ba1", "*.ba?", true, true},
        {QString(40, 'a'), QString(20, '*') + "b", true, false}, // no exponential back-tracking
    };
    // '*' matches any run of characters, including none, and '?' exactly one. The whole text must
    // match, so '*bc' fails on 'abcbd' although 'bc' occurs inside it.
    for (const Case& c : cases)
        EXPECT_EQ(MatchesWildcard(c.s, c.pattern, c.cs), c.match) << qPrintable(c.s + " ~ " + c.pattern);
}

TEST(TextUtils, SmallTextHelpers)
{
    // Control characters count as white space, so the trailing \x01 goes along with the tab, CR
    // and LF.
    EXPECT_EQ(TrimText("\t\r\n a b \x01"), "a b");
    // With the flag set, the text is trimmed first: ' a ' becomes 'a' and then gets '/'. A suffix
    // that is already there is not added again.
    EXPECT_EQ(EnsureSuffix("/", " a ", true), "a/");
    EXPECT_EQ(EnsureSuffix("/", "a/", false), "a/");
    EXPECT_EQ(EnsurePrefix("$", "x", false), "$x");
    EXPECT_EQ(EnsurePrefix("$", " $x", true), "$x");
    EXPECT_EQ(RepeatChar('-', 3), "---");
    // Zero and negative counts both give an empty text.
    EXPECT_EQ(RepeatChar('-', 0), "");
    EXPECT_EQ(RepeatChar('-', -2), "");
    // Umlauts and ß become named HTML entities, and the field separator appears as ' - ' in the
    // result.
    EXPECT_EQ(ConvertToHtmlEntities("Größe Äußere Übung" + FT + "ü"),
              "Gr&ouml;&szlig;e &Auml;u&szlig;ere &Uuml;bung - &uuml;");
    EXPECT_EQ(IfThenStr(true, "a", "b"), "a");
    EXPECT_EQ(IfThenInt(false, 1, 2), 2);
}

TEST(TextUtils, CharacterClasses)
{
    // Only ASCII letters and digits, the upper-case umlauts and ß count; lower-case umlauts, é,
    // blank, '_' and '.' do not.
    for (QChar c : QStringLiteral("09AZazÄÖÜß"))
        EXPECT_TRUE(IsAlphaNumChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("äöü _.é"))
        EXPECT_FALSE(IsAlphaNumChar(c)) << int(c.unicode());
    // IsWordChar also accepts % & ( ) * + - and §, but not ä, '/', '.', ',', ';' or blank.
    for (QChar c : QStringLiteral("%&()*+-§Ab"))
        EXPECT_TRUE(IsWordChar(c)) << int(c.unicode());
    for (QChar c : QStringLiteral("ä/.,; "))
        EXPECT_FALSE(IsWordChar(c)) << int(c.unicode());
}

TEST(TextUtils, FirstLine)
{
    const QString s50(50, 'x');
    struct Case { QString s; QString out; };
    const Case cases[] = {
        {"kurz", "kurz"},
        {"eins\r\nzwei", "eins ..."},
        {"eins\nzwei", "eins ..."},
        {s50, s50},
        {s50 + "y", s50 + " ..."},
        {"", ""},
    };
    // The text is cut at its first line break (CR LF or LF) and after 50 characters, and every cut
    // adds ' ...'. So 51 'x's give 50 'x's plus ' ...', while exactly 50 come back unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(GetFirstLine(c.s), c.out) << qPrintable(c.s);
}

TEST(TextUtils, Numbers)
{
    // The literal is written as the maximum plus one, negated, minus one, because
    // 9223372036854775808 alone does not fit in a long long.
    EXPECT_EQ(IntToText(-9223372036854775807LL - 1), "-9223372036854775808");
    EXPECT_EQ(IntToTextOrEmpty(0), "");
    EXPECT_EQ(IntToTextOrEmpty(7), "7");
    struct IntCase { QString s; qint64 v; };
    // Leading blanks and one sign are allowed, and '$' or '0x' introduce hex. Trailing blanks,
    // inner blanks, a comma, a second sign or one past the qint64 maximum all give the default.
    const IntCase ints[] = {
        {"42", 42}, {"-42", -42}, {"  +7", 7}, {"$FF", 255}, {"0x10", 16},
        {"", -1}, {"4 2", -1}, {"42 ", -1}, {"1,5", -1}, {"abc", -1}, {"--1", -1},
        {"9223372036854775807", 9223372036854775807LL}, {"9223372036854775808", -1},
    };
    for (const IntCase& c : ints)
        EXPECT_EQ(TextToInt64Def(c.s, -1), c.v) << qPrintable(c.s);

    // prec is the number of significant digits kept before rounding to digits decimals, with a
    // comma as the decimal mark. 1.23456 with prec 3 becomes 1.23 and prints as '1,2300'. A
    // negative value that rounds to zero loses its minus sign.
    struct FloatCase { double v; int prec; int digits; QString out; };
    const FloatCase floats[] = {
        {1.5, 15, 2, "1,50"},
        {2.0 / 3.0, 15, 2, "0,67"},
        {9e-14, 15, 2, "0,00"},
        {-9e-14, 15, 4, "0,0000"},
        {1.23456, 3, 4, "1,2300"},
        {-0.004, 15, 2, "0,00"},
        {-12.345, 15, 1, "-12,3"},
        {1234567.0, 15, 0, "1234567"},
    };
    for (const FloatCase& c : floats)
        EXPECT_EQ(FloatToText(c.v, c.prec, c.digits), c.out) << c.v;
}

TEST(TextUtils, DateTextsUseFixedFormatsAndParseBack)
{
    // The fixed clock makes the current date and time predictable. It is reset at once, so the
    // parsing below runs on the real clock.
    Clock::setFixed(QDateTime(QDate(2025, 3, 7), QTime(8, 5, 9)));
    EXPECT_EQ(GetDateText(), "07.03.2025");
    EXPECT_EQ(GetTimeText(false), "08:05:09");
    EXPECT_EQ(GetTimeText(true), "08:05");
    Clock::reset();

    // The date number 0.0 and an invalid QDateTime both mean no date and print as 'n.d.'.
    EXPECT_EQ(GetDateTimeText(0.0), "n.d.");
    EXPECT_EQ(GetDateTimeText(QDateTime()), "n.d.");
    const QDateTime dt(QDate(2031, 1, 2), QTime(0, 0, 0));
    EXPECT_EQ(GetDateTimeText(toWinDate(dt)), "02.01.2031 00:00:00");
    EXPECT_EQ(TextToDateTime(GetDateTimeText(dt)), dt);
    // 45351.75 is 29.02.2024 18:00, so this round trip through text also shows that the time of
    // day survives.
    EXPECT_EQ(TextToDateTime(GetDateTimeText(45351.75)), fromWinDate(45351.75));

    struct Case { QString s; QDateTime dt; };
    // Day and month may have one digit, but the year needs four. A time alone lands on day 0,
    // 30.12.1899, and ISO dates with '-' are read too.
    const Case cases[] = {
        {"1.2.2024", QDateTime(QDate(2024, 2, 1), QTime(0, 0))},
        {" 29.02.2024 13:45 ", QDateTime(QDate(2024, 2, 29), QTime(13, 45))},
        {"29.02.2024 13:45:07", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7))},
        {"2024-02-29 13:45:07", QDateTime(QDate(2024, 2, 29), QTime(13, 45, 7))},
        {"7:30", QDateTime(QDate(1899, 12, 30), QTime(7, 30))},
        {"29.02.2023", QDateTime()},      // no such day
        {"01.02.24", QDateTime()},        // never a two-digit year
        {"24.13.2024", QDateTime()},
        {"25:00", QDateTime()},
        {"n.d.", QDateTime()},
        {"", QDateTime()},
    };
    for (const Case& c : cases) {
        const auto parsed = TextToDateTime(c.s);
        // TextToDateTime and IsDateTimeText must agree on which texts are valid.
        EXPECT_EQ(parsed.has_value(), c.dt.isValid()) << qPrintable(c.s);
        EXPECT_EQ(IsDateTimeText(c.s), c.dt.isValid()) << qPrintable(c.s);
        if (parsed && c.dt.isValid()) {
            EXPECT_EQ(*parsed, c.dt) << qPrintable(c.s);
        }
    }
}

TEST(TextUtils, LocalDateTimeTextFromUtc)
{
    const QDateTime utc(QDate(2025, 7, 1), QTime(10, 0), QTimeZone::utc());
    // The expectation converts with the machine's own zone, so the test holds in any time zone.
    EXPECT_EQ(GetLocalDateTimeText(utc), DateTimeToText(utc.toLocalTime()));
    EXPECT_EQ(GetLocalDateTimeText(QDateTime()), "n.d.");
}

TEST(TextUtils, DateRanges)
{
    // The two flags decide whether the bounds 10 and 20 themselves count. 15 is inside with
    // neither included, and 9.99 and 20.01 are outside with both.
    struct Case { bool inclLow; bool inclHigh; double v; bool in; };
    const Case cases[] = {
        {false, false, 10, false}, {true, false, 10, true},
        {false, false, 20, false}, {false, true, 20, true},
        {false, false, 15, true},  {true, true, 9.99, false}, {true, true, 20.01, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDateInRange(c.inclLow, c.inclHigh, c.v, 10.0, 20.0), c.in) << c.v;
}

TEST(TextUtils, BufferComparison)
{
    // Only the first n characters are compared: 'abcX' and 'abcY' agree over 3 and differ over 4.
    EXPECT_FALSE(AreBuffersDifferent("abcX", "abcY", 3));
    EXPECT_TRUE(AreBuffersDifferent("abcX", "abcY", 4));
    EXPECT_FALSE(AreBuffersDifferent("", "", 0));
    // Over 3 characters 'ab' and 'abc' differ, because the third one is compared too.
    EXPECT_TRUE(AreBuffersDifferent("ab", "abc", 3));
}

TEST(TextUtils, ListLookups)
{
    // Each entry holds a short form, a long text and a point value, separated by FT; the last
    // entry has no third field.
    const QStringList grades = {
        "1+" + FT + "sehr gut plus" + FT + "15",
        "1" + FT + "sehr gut" + FT + "14",
        "2" + FT + "gut" + FT + "11",
        "E3" + FT + "befriedigend (E)" + FT + "8",
        "ab" + FT + "Abgemeldet",
    };
    // mode picks the compared part: 0 the whole entry, 1 to 3 the first to third field, and other
    // modes find nothing. The value is trimmed, and '1' matches entry 1 exactly rather than the
    // '1+' at index 0.
    struct Case { QString v; int mode; bool cs; int idx; };
    const Case cases[] = {
        {"1", 1, true, 1},
        {" 1 ", 1, true, 1},
        {"gut", 2, true, 2},
        {"11", 3, true, 2},
        {"AB", 1, false, 4},
        {"AB", 1, true, -1},
        {"3", 1, true, -1},
        {"", 1, true, -1},
        {"ab" + FT + "Abgemeldet", 0, true, 4},
        {"x", 9, true, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindInList(c.v, grades, c.mode, c.cs), c.idx) << qPrintable(c.v);
    EXPECT_EQ(FindInList("1", {}, 1, true), -1);

    // The fourth argument selects case-sensitive comparison. With the fifth true the value must
    // start the field; with it false it may occur anywhere. So '3' is found in 'E3' only with
    // false, and 'gut' then matches 'sehr gut plus' at 0.
    EXPECT_EQ(FindInListPartial("E", grades, 1, true, true), 3);
    EXPECT_EQ(FindInListPartial("3", grades, 1, true, true), -1);
    EXPECT_EQ(FindInListPartial("3", grades, 1, true, false), 3);
    EXPECT_EQ(FindInListPartial("BEFR", grades, 2, false, true), 3);
    EXPECT_EQ(FindInListPartial("gut", grades, 2, true, false), 0);

    // When cs is false, LookupListValue trims v and upper-cases it. A match replaces v with the
    // entry's whole first field. With prefix false the value may occur anywhere in the field, and
    // with minus2 an empty value returns -2 instead of -1.
    struct Lookup { QString in; bool cs; bool prefix; bool minus2; int idx; QString out; };
    const Lookup lookups[] = {
        {" 2 ", false, true, false, 2, "2"},
        {"e", false, true, false, 3, "E3"},     // start of field 1 becomes the whole field
        {"1", false, true, false, 1, "1"},      // exact match wins over "1+"
        {"", false, true, true, -2, ""},
        {"", false, true, false, -1, ""},
        {"x", false, true, true, -1, "X"},     // trimmed and upper-cased even when not found
        {"3", false, true, false, -1, "3"},
        {"3", false, false, false, 3, "E3"},
        {"ab", true, true, false, 4, "ab"},
    };
    for (const Lookup& c : lookups) {
        QString v = c.in;
        EXPECT_EQ(LookupListValue(v, grades, c.cs, c.prefix, c.minus2), c.idx) << qPrintable(c.in);
        EXPECT_EQ(v, c.out) << qPrintable(c.in);
    }
    QString empty;
    // An empty value passes unchanged. A value matched by its start is completed, 'e' to 'E3'. An
    // unknown value, or any value checked against an empty list, fails.
    EXPECT_TRUE(CheckListValue(empty, grades, false, true));
    EXPECT_EQ(empty, "");
    QString start = "e";
    EXPECT_TRUE(CheckListValue(start, grades, false, true));
    EXPECT_EQ(start, "E3");
    QString none = "7";
    EXPECT_FALSE(CheckListValue(none, grades, false, true));
    QString any = "1";
    EXPECT_FALSE(CheckListValue(any, {}, false, true));
}

TEST(TextUtils, GradeWords)
{
    // Grades 1 and 2 are green, 3 and 4 blue, and 5 and 6 red; any grade outside 1..6 gives empty
    // texts and black.
    struct Case { int g; QString text; QString shortText; QColor color; };
    const Case cases[] = {
        {1, "sehr gut", "sehr gut", QColor(0, 128, 0)},
        {2, "gut", "gut", QColor(0, 128, 0)},
        {3, "befriedigend", "befr.", QColor(0, 0, 255)},
        {4, "ausreichend", "ausr.", QColor(0, 0, 255)},
        {5, "mangelhaft", "man.", QColor(255, 0, 0)},
        {6, "ungenügend", "ung.", QColor(255, 0, 0)},
        {0, "", "", QColor(0, 0, 0)},
        {7, "", "", QColor(0, 0, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetNotenText(c.g), c.text);
        EXPECT_EQ(GetNotenTextKurz(c.g), c.shortText);
        EXPECT_EQ(GetNotenFarbe(c.g), c.color);
    }
}

} // namespace
