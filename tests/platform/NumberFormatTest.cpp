/*
 * Checks how integers are written with a thousands separator and where that separator comes from.
 * The first tables pass value and separator directly to the formatter. The next table turns the
 * raw text of a locale's separator into one character, and the last tests go through the
 * environment: they set locale variables, load the separator and read it back. The loaded
 * separator outlives the test that set it, so the locale fixtures load it again on the way out.
 */
#include "support/TestSupport.h"

#include "platform/text/NumberFormat.h"

#include <gtest/gtest.h>

#include <QString>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using testsupport::UseLocale;

constexpr char32_t kNarrowNoBreakSpace = 0x202F;

struct GroupCase {
    std::int32_t value;
    // 0 means that the digits are written without grouping.
    char32_t separator;
    QString expected;
};

void PrintTo(const GroupCase& c, std::ostream* os) {
    *os << c.value << " sep U+" << std::hex << static_cast<std::uint32_t>(c.separator);
}

// The grouped digits as text, appended after a prefix that must stay.
QString Grouped(std::int32_t value, char32_t separator) {
    std::string text = "<";
    platform::AppendGroupedUtf8(text, value, separator);
    return QString::fromStdString(text);
}

class GroupedDigits : public testing::TestWithParam<GroupCase> {};

TEST_P(GroupedDigits, GroupsByThreeFromTheRight) {
    const GroupCase& c = GetParam();
    // Compares UTF-16 code units. The "<" put before the expected digits matches the prefix that
    // Grouped starts with, so lost earlier text fails as well.
    EXPECT_EQ(Grouped(c.value, c.separator).toStdU16String(),
              (QStringLiteral("<") + c.expected).toStdU16String());
}

// Zero writes nothing at all, not "0". The sign does not count as a digit, so -999 gets no
// separator and -1234 becomes "-1,234". The minimum has no positive counterpart in 32 bits;
// negating it as an int32 would overflow before the digits are taken.
INSTANTIATE_TEST_SUITE_P(
    Comma, GroupedDigits,
    testing::Values(GroupCase{0, U',', ""}, GroupCase{7, U',', "7"}, GroupCase{12, U',', "12"},
                    GroupCase{999, U',', "999"}, GroupCase{1000, U',', "1,000"},
                    GroupCase{100000, U',', "100,000"}, GroupCase{1000000, U',', "1,000,000"},
                    GroupCase{1234567, U',', "1,234,567"},
                    GroupCase{2147483647, U',', "2,147,483,647"}, GroupCase{-7, U',', "-7"},
                    GroupCase{-999, U',', "-999"}, GroupCase{-1234, U',', "-1,234"},
                    GroupCase{-1000000, U',', "-1,000,000"},
                    GroupCase{std::numeric_limits<std::int32_t>::min(), U',', "-2,147,483,648"}));

// With separator 0 the digits run together, and zero still gives an empty text. The narrow
// no-break space takes three bytes in UTF-8, so these rows also show that the separator is
// appended as a character and not cut to one byte.
INSTANTIATE_TEST_SUITE_P(
    OtherSeparators, GroupedDigits,
    testing::Values(GroupCase{1234567, U'.', "1.234.567"}, GroupCase{0, U'.', ""},
                    GroupCase{1234567, 0, "1234567"}, GroupCase{0, 0, ""},
                    GroupCase{-1234567, 0, "-1234567"}, GroupCase{1234, U'\'', "1'234"},
                    GroupCase{1234, kNarrowNoBreakSpace, QString::fromUtf16(u"1\u202F234")},
                    GroupCase{1234567, kNarrowNoBreakSpace,
                              QString::fromUtf16(u"1\u202F234\u202F567")}));

// Byte-order marks, which some text conversions drop, and a character
// beyond 16 bits: each is written as it is.
INSTANTIATE_TEST_SUITE_P(ByteOrderMarks, GroupedDigits,
                         testing::Values(GroupCase{1234, 0xFEFF, QString::fromUtf16(u"1\uFEFF234")},
                                         GroupCase{1234, 0xFFFE, QString::fromUtf16(u"1\uFFFE234")},
                                         GroupCase{1234, 0x1F600,
                                                   QString::fromUtf16(u"1\U0001F600234")}));

TEST(GroupedDigits, NarrowNoBreakSpaceIsOneCodeUnit) {
    const QString text = Grouped(1234, kNarrowNoBreakSpace);
    // "<", "1", the separator and "234" make 6 code units. Had the separator's three UTF-8 bytes
    // become separate characters, there would be 8.
    ASSERT_EQ(text.size(), 6);
    EXPECT_EQ(text.at(2).unicode(), 0x202F);
}

// The raw separator text, whether it is to be read as UTF-8, and the character that must result,
// where 0 stands for no separator.
struct SeparatorCase {
    const char* raw;
    bool utf8;
    char32_t expected;
};

// A null pointer is printed as a word, since building a std::string from it is undefined.
void PrintTo(const SeparatorCase& c, std::ostream* os) {
    *os << (c.raw ? testing::PrintToString(std::string(c.raw)) : std::string("null"))
        << (c.utf8 ? " utf8" : " not-utf8");
}

class ThousandSeparatorFrom : public testing::TestWithParam<SeparatorCase> {};

TEST_P(ThousandSeparatorFrom, FollowsTheOneCharacterRule) {
    const SeparatorCase& c = GetParam();
    EXPECT_EQ(static_cast<std::uint32_t>(platform::ThousandSeparatorFrom(c.raw, c.utf8)),
              static_cast<std::uint32_t>(c.expected));
}

// Exactly one character is taken as it is, an empty text gives 0, and everything else, null
// included, falls back to a comma. What counts as one character depends on the flag: "\xa0" is
// U+00A0 when read as Latin-1 but an invalid byte in UTF-8, while "\xe2\x80\xaf" is one character
// in UTF-8 and three in Latin-1.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThousandSeparatorFrom,
    testing::Values(SeparatorCase{".", true, U'.'}, SeparatorCase{".", false, U'.'},
                    SeparatorCase{",", true, U','}, SeparatorCase{"'", false, U'\''},
                    SeparatorCase{" ", true, U' '}, SeparatorCase{"", true, 0},
                    SeparatorCase{"", false, 0}, SeparatorCase{"ab", true, U','},
                    SeparatorCase{"..", false, U','},
                    SeparatorCase{"\xe2\x80\xaf", true, kNarrowNoBreakSpace},
                    SeparatorCase{"\xc2\xa0", true, 0x00A0},
                    SeparatorCase{"\xa0", false, 0x00A0}, // Latin-1 no-break space
                    SeparatorCase{"\xa0", true, U','},    // a stray byte in UTF-8
                    SeparatorCase{"\xe2\x80\xaf\xe2\x80\xaf", true, U','},
                    SeparatorCase{"\xe2\x80\xaf.", true, U','},
                    SeparatorCase{"\xe2\x80\xaf", false, U','},  // three characters here
                    SeparatorCase{"\xef\xbf\xbd", true, 0xFFFD}, // U+FFFD is a character too
                    SeparatorCase{"\xc3", true, U','},           // cut off
                    SeparatorCase{"\xed\xa0\x80", true, U','},   // a surrogate
                    SeparatorCase{"\xc0\xae", true, U','},       // overlong "."
                    SeparatorCase{nullptr, true, U','}, SeparatorCase{nullptr, false, U','}));

// Each test leaves the separator as the unchanged environment gives it.
class LocaleSeparator : public testing::Test {
protected:
    // Runs after the locals of the test body are gone, even when an ASSERT ended it early, so the
    // reload happens once UseLocale has been destroyed.
    void TearDown() override { platform::LoadThousandSeparator(); }
};

struct LocaleCase {
    std::string locale;
    char32_t expected;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    *os << c.locale;
}

class LocaleThousandSeparator : public testing::TestWithParam<LocaleCase> {
protected:
    // The same reload as in LocaleSeparator, needed again because this fixture derives from
    // TestWithParam.
    void TearDown() override { platform::LoadThousandSeparator(); }
};

TEST_P(LocaleThousandSeparator, ComesFromTheEnvironment) {
    const LocaleCase& c = GetParam();
    {
        // Limited to the inner block, so the locale object is gone before TearDown loads the
        // separator again.
        UseLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        // The separator is read from the stored value, so without this call the check below would
        // see the one loaded before.
        platform::LoadThousandSeparator();
        EXPECT_EQ(static_cast<std::uint32_t>(platform::ThousandSeparator()),
                  static_cast<std::uint32_t>(c.expected));
    }
}

// The C and POSIX locales define no thousands separator, which comes out as 0 and so turns
// grouping off.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleThousandSeparator,
                         testing::Values(LocaleCase{"es_ES.UTF-8", U'.'},
                                         LocaleCase{"en_US.UTF-8", U','},
                                         LocaleCase{"fr_FR.UTF-8", kNarrowNoBreakSpace},
                                         LocaleCase{"C", 0}, LocaleCase{"POSIX", 0},
                                         LocaleCase{"C.UTF-8", 0}),
                         [](const testing::TestParamInfo<LocaleCase>& param) {
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // "es_ES.UTF-8" becomes "es_ES_UTF_8". The names must stay distinct
                             // after this replacement.
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values
                             // other than EOF.
                             for (const char ch : param.param.locale)
                                 name += (std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_');
                             return name;
                         });

// Without LC_ALL, LC_NUMERIC decides over LANG.
TEST_F(LocaleSeparator, NumericCategoryWinsOverLang) {
    // A null LC_NUMERIC means the variable is unset, so LANG decides. The rows use both languages
    // in both roles, so a fixed answer or swapped precedence cannot pass.
    const struct {
        const char* lang;
        const char* numeric;
        char32_t expected;
    } cases[] = {
        {"es_ES.UTF-8", "en_US.UTF-8", U','},
        {"en_US.UTF-8", "es_ES.UTF-8", U'.'},
        {"en_US.UTF-8", nullptr, U','},
        {"es_ES.UTF-8", nullptr, U'.'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("LANG=") + c.lang +
                     " LC_NUMERIC=" + (c.numeric ? c.numeric : "-"));
        UseLocale locale("es_ES.UTF-8");
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        // UseLocale was given only the Spanish locale, but the rows need the American one as well;
        // an empty result means it is available.
        ASSERT_EQ(testsupport::EnsureLocale("en_US.UTF-8"), "");
        // LC_ALL outranks both other variables, so it has to be unset or no row would test
        // anything else.
        locale.Env().Set("LC_ALL", std::nullopt);
        locale.Env().Set("LANG", c.lang);
        // Set or unset in every row, so no row depends on what the one before it left in this
        // variable.
        locale.Env().Set("LC_NUMERIC",
                         c.numeric ? std::optional<std::string>(c.numeric) : std::nullopt);
        // Must come after all three variables are in place, because later changes to them do not
        // alter a separator already loaded.
        platform::LoadThousandSeparator();
        EXPECT_EQ(static_cast<std::uint32_t>(platform::ThousandSeparator()),
                  static_cast<std::uint32_t>(c.expected));
    }
}

} // namespace
