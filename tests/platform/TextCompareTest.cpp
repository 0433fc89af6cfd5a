// The text comparison behind every sort of the result list, and its sort key.
#include "platform/text/TextCompare.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

int Sign(int v) {
    return (v > 0) - (v < 0);
}

struct CompareCase {
    std::string a;
    std::string b;
    int expected; // sign
};

void PrintTo(const CompareCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
}

class CompareTextTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(CompareTextTest, FoldsOnlyAToZAndComparesCodes) {
    const auto& c = GetParam();
    EXPECT_EQ(Sign(platform::CompareText(c.a, c.b)), c.expected);
    EXPECT_EQ(Sign(platform::CompareText(c.b, c.a)), -c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompareTextTest,
    ::testing::Values(CompareCase{"a.txt", "B.txt", -1}, CompareCase{"B.txt", "c.txt", -1},
                      CompareCase{"abc", "ABC", 0}, CompareCase{"ab", "abc", -1},
                      CompareCase{"", " Bytes", -1},               // a missing cell is empty
                      CompareCase{" Bytes", "0 Bytes", -1},        // an empty file's size first
                      CompareCase{"1.000 Bytes", "999 Bytes", -1}, // text, not number
                      CompareCase{"10 Bytes", "9 Bytes", -1},
                      CompareCase{"_a", "Ba", 1}, // '_' is above the upper-case letters
                      CompareCase{"[", "a", 1},   // so is '['
                      CompareCase{"Z", "a", 1},
                      CompareCase{"\xc3\xa1", "b", 1},        // á (UTF-8) after every ASCII letter
                      CompareCase{"\xc3\xa4", "\xc3\x84", 1}, // ä vs Ä: not folded
                      CompareCase{"\xff", "\x7f", 1}));       // bytes compare unsigned

// A sort key folds all its bytes at once: every byte value, in every place of
// the key, must order exactly as CompareText orders it. Each text is a
// common start of 0 to 7 bytes and one byte that differs.
TEST(CompareTextKeyTest, EveryByteInEveryPlaceOrdersAsTheCompare) {
    const std::string start = "aZ_`{@\xe1";
    for (std::size_t place = 0; place < 8; ++place) {
        SCOPED_TRACE(place);
        for (int x = 1; x < 256; ++x) {
            for (int y = 1; y < 256; ++y) {
                const std::string a = start.substr(0, place) + static_cast<char>(x);
                const std::string b = start.substr(0, place) + static_cast<char>(y);
                const std::uint64_t ka = platform::CompareTextKey(a);
                const std::uint64_t kb = platform::CompareTextKey(b);
                const int byKey = (ka > kb) - (ka < kb);
                if (byKey != Sign(platform::CompareText(a, b)))
                    FAIL() << "bytes " << x << " and " << y;
            }
        }
    }
    // Beyond eight bytes the key is silent; a shorter text keys as if padded.
    EXPECT_EQ(platform::CompareTextKey("abcdefghX"), platform::CompareTextKey("ABCDEFGHy"));
    EXPECT_LT(platform::CompareTextKey("abc"), platform::CompareTextKey("abc\x01"));
    EXPECT_EQ(platform::CompareTextKey(""), 0u);
}

} // namespace
