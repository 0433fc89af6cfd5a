/*
 * Checks a file name mask matcher against tables of mask, name and expected answer. Each table is
 * an instantiation of one parameterized test, which builds a matcher from the mask and compares
 * its answer for the name. Two plain tests at the end cover what the tables leave out: a matcher
 * built without a mask, and the query that tells whether a mask accepts everything. No case shares
 * state with another, so they can run in any order.
 */
#include "platform/text/Wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both strings are raw bytes and need not be valid UTF-8, since some cases pass lone bytes such as
// 0xFF on purpose.
struct MatchCase {
    std::string mask;
    std::string name;
    bool expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MatchCase; otherwise a failure would not show mask and name in this form. PrintToString quotes
// the strings and escapes unprintable bytes.
void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << "mask " << testing::PrintToString(c.mask) << " name " << testing::PrintToString(c.name);
}

// The prefix of each instantiation must be unique for this suite, as it starts the test name:
// Literals/WildcardMatch.MatchesAsExpected/0 is the first case of Literals. The number is the
// position in the table, so a case inserted in the middle renumbers those after it.
class WildcardMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(WildcardMatch, MatchesAsExpected) {
    const MatchCase& c = GetParam();
    EXPECT_EQ(platform::Wildcard(c.mask).Matches(c.name), c.expected);
}

// A star may take nothing, so "*.txt" accepts ".txt" and "a*" accepts "a", while "?" needs exactly
// one character, so "?.txt" rejects ".txt". The mask must cover the whole name: "report" rejects
// both "reports" and "repor". A leading dot gets no special treatment.
INSTANTIATE_TEST_SUITE_P(
    StarAndQuestion, WildcardMatch,
    testing::Values(MatchCase{"*", "a.txt", true}, MatchCase{"*", ".hidden", true},
                    MatchCase{"*.txt", "a.txt", true}, MatchCase{"*.txt", ".txt", true},
                    MatchCase{"*.txt", "a.txt.bak", false}, MatchCase{"*.txt", "atxt", false},
                    MatchCase{"a*", "a", true}, MatchCase{"?.txt", "a.txt", true},
                    MatchCase{"?.txt", "ab.txt", false}, MatchCase{"?.txt", ".txt", false},
                    MatchCase{"??", "ab", true}, MatchCase{"??", "abc", false},
                    MatchCase{"?*", "a", true}, MatchCase{"*?", "ab", true},
                    MatchCase{"a?c", "ac", false}, MatchCase{"report", "report", true},
                    MatchCase{"report", "reports", false}, MatchCase{"report", "repor", false}));

// Star runs that must give back characters they first took.
INSTANTIATE_TEST_SUITE_P(
    Backtracking, WildcardMatch,
    testing::Values(MatchCase{"a*b*c", "abc", true}, MatchCase{"a*b*c", "aXbYc", true},
                    MatchCase{"a*b*c", "abcbc", true}, MatchCase{"a*b*c", "aabbcc", true},
                    MatchCase{"a*b*c", "abcb", false}, MatchCase{"a*b*c", "acb", false},
                    MatchCase{"a*b*c", "ab", false}, MatchCase{"*a*a*a", "aaa", true},
                    MatchCase{"*a*a*a", "aXaYaZ", false}, MatchCase{"*ab", "aab", true},
                    MatchCase{"*ab", "abab", true}, MatchCase{"*ab", "aba", false},
                    MatchCase{"*.*.gz", "x.tar.gz", true}, MatchCase{"*?.gz", ".gz", false}));

// "*.*" and any mask ending in ".*" also accept a name without a dot part.
INSTANTIATE_TEST_SUITE_P(
    DotStar, WildcardMatch,
    testing::Values(MatchCase{"*.*", "noext", true}, MatchCase{"*.*", ".bashrc", true},
                    MatchCase{"*.*", "a.b.c", true}, MatchCase{"*.*", "trailing.", true},
                    MatchCase{"*.*", "\xff", true}, MatchCase{"abc.*", "abc", true},
                    MatchCase{"abc.*", "ABC.txt", true}, MatchCase{"abc.*", "abc.", true},
                    MatchCase{"abc.*", "abc.tar.gz", true}, MatchCase{"abc.*", "abcd", false},
                    MatchCase{"abc.*", "ab", false}, MatchCase{"abc.*", "xabc", false},
                    MatchCase{"a?.*", "ab", true}, MatchCase{"a?.*", "a", false},
                    // The dotless reading is only for a name without a dot.
                    MatchCase{"a*b.*", "a.b", false}, MatchCase{"a*b.*", "axb", true}));

// Folding reaches beyond ASCII but keeps accents: Á (C3 81) equals á (C3 A1), yet á is not a. The
// literal for Ñandú is split after \x91 because a hex escape takes every hex digit that follows,
// and the "a" of "and" is one.
INSTANTIATE_TEST_SUITE_P(
    CaseInsensitive, WildcardMatch,
    testing::Values(MatchCase{"*.TXT", "a.txt", true}, MatchCase{"*.txt", "A.TXT", true},
                    MatchCase{"ReAdMe", "README", true},
                    MatchCase{"\xc3\x81rbol.txt", "\xc3\xa1rbol.txt", true}, // Árbol / árbol
                    MatchCase{"\xc3\xa1rbol.txt", "\xc3\x81RBOL.TXT", true}, // árbol / ÁRBOL
                    MatchCase{"\xc3\xb1*",
                              "\xc3\x91"
                              "and\xc3\xba",
                              true},                                  // ñ* / Ñandú
                    MatchCase{"*\xc3\x91O", "a\xc3\xb1o", true},      // *ÑO / año
                    MatchCase{"*\xc3\x9c*", "ping\xc3\xbcino", true}, // *Ü* / pingüino
                    MatchCase{"\xd0\x96\xd1\x83\xd0\xba.*", "\xd0\xb6\xd1\x83\xd0\xba",
                              true},                     // Жук / жук
                    MatchCase{"\xc3\xb1", "n", false},   // ñ is not n
                    MatchCase{"\xc3\xa1", "a", false})); // á is not a

// "?" is one character: one code point of valid UTF-8, one byte otherwise.
INSTANTIATE_TEST_SUITE_P(
    Characters, WildcardMatch,
    testing::Values(MatchCase{"?.txt", "\xc3\xb1.txt", true},         // ñ: two bytes
                    MatchCase{"?.txt", "\xe2\x82\xac.txt", true},     // €: three bytes
                    MatchCase{"?.txt", "\xf0\x9f\x93\x81.txt", true}, // U+1F4C1: four bytes
                    MatchCase{"??.txt", "\xc3\xb1.txt", false},
                    MatchCase{"a?b",
                              "a\xc3\xb1\xc3\xb1"
                              "b",
                              false},
                    MatchCase{"?.txt", "\xff.txt", true}, MatchCase{"*.txt", "\xff.txt", true},
                    MatchCase{"?.txt", "\xc3.txt", true}, // lone lead byte
                    MatchCase{"??.txt", "\xff\xfe.txt", true},
                    MatchCase{"?.txt", "\xff\xfe.txt", false},
                    MatchCase{"\xff.txt", "\xff.txt", true},
                    MatchCase{"\xc3\xbf.txt", "\xff.txt", false}, // ÿ is not byte 0xFF
                    MatchCase{"\xff*", "\xc3\xbf", false}));

// Brackets, parentheses, "+", "^", "$" and the backslash stand for themselves. The mask written
// "\\*" is a backslash and then a star, not an escaped star: it accepts "\abc", where the star
// takes "abc", and rejects "abc".
INSTANTIATE_TEST_SUITE_P(
    Literals, WildcardMatch,
    testing::Values(MatchCase{"[a].txt", "[a].txt", true}, MatchCase{"[a].txt", "a.txt", false},
                    MatchCase{"[ab]*", "a1", false}, MatchCase{"[ab]*", "[ab]1", true},
                    MatchCase{"a+b(1).txt", "a+b(1).txt", true}, MatchCase{"a.c", "abc", false},
                    MatchCase{"^x$", "^x$", true}, MatchCase{"\\*", "\\abc", true},
                    MatchCase{"\\*", "abc", false}, MatchCase{"~a b", "~A B", true}));

INSTANTIATE_TEST_SUITE_P(MatchesNothing, WildcardMatch,
                         testing::Values(MatchCase{"", "", false}, MatchCase{"", "a", false},
                                         MatchCase{"a/b", "a/b", false},
                                         MatchCase{"*/*", "a/b", false},
                                         MatchCase{"*/", "a", false}, MatchCase{"/", "/", false},
                                         MatchCase{"*.*/", "noext", false}));

// A default-built matcher can be queried at once and answers as the empty mask does.
TEST(Wildcard, DefaultMaskMatchesNothing) {
    const platform::Wildcard none;
    EXPECT_FALSE(none.Matches("a.txt"));
    EXPECT_FALSE(none.Matches(""));
    EXPECT_FALSE(none.MatchesEverything());
}

TEST(Wildcard, OnlyTheEverythingMaskSaysSo) {
    EXPECT_TRUE(platform::Wildcard("*.*").MatchesEverything());
    EXPECT_FALSE(platform::Wildcard("*.txt").MatchesEverything());
    // Begins like the everything mask, so a check of the first three characters alone would get
    // this wrong.
    EXPECT_FALSE(platform::Wildcard("*.*/").MatchesEverything());
    EXPECT_FALSE(platform::Wildcard("").MatchesEverything());
}

} // namespace
