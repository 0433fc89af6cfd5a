/*
 * Table tests for two parsers: one turns a whole text into a 32-bit signed integer or nothing, the
 * other gives the value of a single hexadecimal digit. Each row of the three integer tables passes
 * through the same parameterised test, which compares the returned optional with the expected one,
 * so a wrong value and a wrong refusal both fail. The digit parser has its own loop and reports a
 * non-digit as -1. The tests share no state and can run in any order.
 */
#include "platform/text/HexDigit.h"
#include "platform/text/IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

struct IntegerCase {
    std::string text;
    // An empty optional means the text must be refused, which keeps a refusal apart from a valid 0
    // or -1.
    std::optional<std::int32_t> expected;
};

// PrintToString quotes the text and escapes control bytes, so rows that differ only in a tab, a
// newline or a NUL can be told apart in a failure message.
void PrintTo(const IntegerCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.text);
}

class ReadInteger : public testing::TestWithParam<IntegerCase> {};

TEST_P(ReadInteger, GivesExpectedValue) {
    const IntegerCase& c = GetParam();
    EXPECT_EQ(platform::ReadInteger(c.text), c.expected);
}

// The range depends on the sign: 2147483648 is refused while -2147483648 is the minimum, so a
// parser cannot read the magnitude into an int32 and negate it afterwards. 4294967296 would wrap
// to 0 in 32 bits and must be refused too. Leading zeros do not count against the range, however
// many there are.
INSTANTIATE_TEST_SUITE_P(
    Decimal, ReadInteger,
    testing::Values(IntegerCase{"500", 500}, IntegerCase{"  500", 500}, IntegerCase{"+500", 500},
                    IntegerCase{"-5", -5}, IntegerCase{"  -5", -5}, IntegerCase{"0", 0},
                    IntegerCase{"-0", 0}, IntegerCase{"007", 7},
                    IntegerCase{"000000000000000000000001", 1}, IntegerCase{"2147483647", kMax},
                    IntegerCase{"+2147483647", kMax}, IntegerCase{"-2147483648", kMin},
                    IntegerCase{"-2147483647", -kMax}, IntegerCase{"2147483648", std::nullopt},
                    IntegerCase{"-2147483649", std::nullopt},
                    IntegerCase{"4294967295", std::nullopt},
                    IntegerCase{"4294967296", std::nullopt},
                    IntegerCase{"99999999999999999999999", std::nullopt}));

// Hexadecimal digits give a 32-bit pattern, not a magnitude: $80000000 is the minimum and
// $FFFFFFFF is -1. A minus sign then negates that result, so -$FFFFFFFF is 1. The limit is on the
// value and not on the number of digits: $00000000FFFFFFFF passes, $100000000 does not.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, ReadInteger,
    testing::Values(IntegerCase{"$1F4", 500}, IntegerCase{"$1f4", 500}, IntegerCase{"0x1F4", 500},
                    IntegerCase{"0X1f4", 500}, IntegerCase{"x1f4", 500}, IntegerCase{"X1F4", 500},
                    IntegerCase{"  $1F4", 500}, IntegerCase{"+$10", 16}, IntegerCase{"-0x10", -16},
                    IntegerCase{"-x10", -16}, IntegerCase{"$0", 0},
                    IntegerCase{"$000000001F4", 500}, IntegerCase{"$00000000FFFFFFFF", -1},
                    IntegerCase{"$7FFFFFFF", kMax}, IntegerCase{"$80000000", kMin},
                    IntegerCase{"$FFFFFFFF", -1}, IntegerCase{"$ffffffff", -1},
                    IntegerCase{"-$1", -1}, IntegerCase{"-$FFFFFFFF", 1},
                    IntegerCase{"$100000000", std::nullopt},
                    IntegerCase{"$1FFFFFFFF", std::nullopt},
                    IntegerCase{"0x123456789", std::nullopt}));

// Only leading spaces are skipped; tabs, newlines and anything after the last digit refuse the
// text. The rows with a NUL pass an explicit length, since a plain literal would end there, and
// "\0" stands apart from "5" because "\05" would be one octal escape.
INSTANTIATE_TEST_SUITE_P(
    Rejected, ReadInteger,
    testing::Values(IntegerCase{"", std::nullopt}, IntegerCase{"   ", std::nullopt},
                    IntegerCase{"500 ", std::nullopt}, IntegerCase{"5e2", std::nullopt},
                    IntegerCase{"1.000", std::nullopt}, IntegerCase{"1,000", std::nullopt},
                    IntegerCase{"500.", std::nullopt}, IntegerCase{"1 000", std::nullopt},
                    IntegerCase{"1_000", std::nullopt}, IntegerCase{"\t500", std::nullopt},
                    IntegerCase{"\n500", std::nullopt}, IntegerCase{"500\n", std::nullopt},
                    IntegerCase{"- 5", std::nullopt}, IntegerCase{"+ 5", std::nullopt},
                    IntegerCase{"--5", std::nullopt}, IntegerCase{"+-5", std::nullopt},
                    IntegerCase{"-", std::nullopt}, IntegerCase{"+", std::nullopt},
                    IntegerCase{"$", std::nullopt}, IntegerCase{"x", std::nullopt},
                    IntegerCase{"0x", std::nullopt}, IntegerCase{"0X", std::nullopt},
                    IntegerCase{"-$", std::nullopt}, IntegerCase{"$ 1", std::nullopt},
                    IntegerCase{"$-1", std::nullopt}, IntegerCase{"0x-1", std::nullopt},
                    IntegerCase{"$G", std::nullopt}, IntegerCase{"0x1G", std::nullopt},
                    IntegerCase{"$1F4 ", std::nullopt}, IntegerCase{"0$1F4", std::nullopt},
                    IntegerCase{"0b101", std::nullopt}, IntegerCase{"1F4", std::nullopt},
                    IntegerCase{"a1", std::nullopt}, IntegerCase{"12abc", std::nullopt},
                    IntegerCase{"\xef\xbc\x95", std::nullopt}, // fullwidth digit five
                    IntegerCase{std::string("5\0", 2), std::nullopt},
                    IntegerCase{std::string("\0"
                                            "5",
                                            2),
                                std::nullopt}));

// The neighbours of each digit range are no digits.
TEST(HexDigitValue, DigitsAndTheirNeighbours) {
    // The characters just outside '0'-'9', 'A'-'F' and 'a'-'f' catch a comparison that is off by
    // one. '\xff' and '\xc0' are negative where char is signed, so a table indexed by plain char
    // would be read before its start.
    const std::pair<char, int> cases[] = {
        {'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},    {'A', 10},    {'F', 15},
        {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},    {'`', -1},    {'g', -1},
        {'x', -1}, {' ', -1}, {'\0', -1}, {'\x7f', -1}, {'\xff', -1}, {'\xc0', -1},
    };
    // The character's code is printed because several rows, such as '\0' and '\x7f', have no
    // visible form.
    for (const auto& [c, value] : cases)
        EXPECT_EQ(platform::HexDigitValue(c), value) << static_cast<int>(c);
}

} // namespace
