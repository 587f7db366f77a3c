/*
 * These tests check the column-state text: a count, then widths, display order and visibility
 * flags, with each part separated by '#' and each entry followed by a comma that the last entry
 * may omit. A table of good and bad strings drives a parameterised test, in which a string is
 * accepted only when every part has exactly count entries, the order is a permutation of 0 to
 * count-1, and each visibility is 0 or 1. Two plain tests pin the written form and the rewriting
 * of the visibility part alone.
 */
#include "core/config/columnstates.h"

#include <gtest/gtest.h>

using namespace wlq;

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    bool ok;
    int n;
};

const ParseCase kParseCases[] = {
    {"terminated", "3#40,50,60,#0,1,2,#1,0,1,", true, 3},
    {"final separator missing", "3#40,50,60#2,0,1#1,1,0", true, 3},
    {"zero columns", "0###", true, 0},
    {"empty", "", false, 0},
    {"too few widths", "3#40,50,#0,1,2,#1,1,1,", false, 0},
    {"too many visibility entries", "3#40,50,60,#0,1,2,#1,1,1,1,", false, 0},
    {"order missing a column", "3#40,50,60,#0,1,1,#1,1,1,", false, 0},
    {"order out of range", "3#40,50,60,#0,1,3,#1,1,1,", false, 0},
    {"not a number", "3#40,x,60,#0,1,2,#1,1,1,", false, 0},
    {"count not a number", "drei#40,50,60,#0,1,2,#1,1,1,", false, 0},
    {"part missing", "3#40,50,60,#0,1,2,", false, 0},
    {"visibility other than 0/1", "2#40,50,#0,1,#1,2,", false, 0},
};

// Lets gtest print a failing case as its text rather than as raw struct bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }

class ParseColumnStatesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseColumnStatesTest, AcceptsOnlyConsistentStrings)
{
    const ParseCase& c = GetParam();
    const auto cs = ParseColumnStates(QString::fromLatin1(c.text));
    ASSERT_EQ(cs.has_value(), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(cs->count(), c.n);
        EXPECT_EQ(cs->order.size(), c.n);
        EXPECT_EQ(cs->visible.size(), c.n);
    }
}

// gtest test names allow only letters, digits and underscores, so every other character of the
// case name becomes '_'.
INSTANTIATE_TEST_SUITE_P(Cases, ParseColumnStatesTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) {
                             std::string s = info.param.name;
                             for (char& ch : s)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return s;
                         });

TEST(ColumnStates, FormatWritesEveryEntryTerminated)
{
    const auto cs = ParseColumnStates(QStringLiteral("3#40,50,60#2,0,1#1,1,0"));
    ASSERT_TRUE(cs);
    // Writing terminates every entry with a comma, even when the parsed text left out the final
    // separators.
    EXPECT_EQ(FormatColumnStates(*cs), QStringLiteral("3#40,50,60,#2,0,1,#1,1,0,"));
    EXPECT_EQ(cs->order, (QList<int>{2, 0, 1}));
    EXPECT_EQ(cs->visible, (QList<bool>{true, true, false}));
}

TEST(ColumnStates, SetVisibleReplacesOnlyTheVisibilityPart)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"3#40,50,60,#2,0,1,#0,0,1,", "3#40,50,60,#2,0,1,#1,1,1,"},
        {"3#40,50,60#2,0,1#0,1,0", "3#40,50,60#2,0,1#1,1,1,"},
        {"1#99,#0,#0,", "1#99,#0,#1,"},
        {"", ""},
    };
    // Every visibility becomes 1 while widths and order stay as written; only the rewritten part
    // gains terminators, as the second case shows, and empty text stays empty.
    for (const auto& c : cases)
        EXPECT_EQ(SetColumnStatesVisible(QString::fromLatin1(c.in)), QString::fromLatin1(c.out)) << c.in;
}

} // namespace
