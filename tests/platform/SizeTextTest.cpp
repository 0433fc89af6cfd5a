#include "support/TestSupport.h"

#include "platform/text/NumberFormat.h"
#include "platform/text/SizeText.h"

#include <gtest/gtest.h>

#include <QString>

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using testsupport::UseLocale;

constexpr std::int64_t kTwo31 = std::int64_t{1} << 31;
constexpr std::int64_t kTwo32 = std::int64_t{1} << 32;

// The shown size the long way, as the slow reference: the size as plain
// decimal digits (those of 4294967295, all 32 bits set, for a file that
// cannot be read), read back as a size value.
std::optional<std::int32_t> SizeThroughDigits(std::int64_t size) {
    constexpr std::int64_t kUnreadableSize = kTwo32 - 1;
    if (size < 0) size = kUnreadableSize;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, size).ptr;
    return platform::SizeValue(std::string(buf, end));
}

TEST(ShownFileSize, NoneFromTwoGiBOnOrForAFileThatCannotBeRead) {
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::int64_t size;
        std::optional<std::int32_t> shown;
    } cases[] = {
        {-1, std::nullopt}, // cannot be read
        {-2, std::nullopt},
        {std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {0, 0},
        {1, 1},
        {999, 999},
        {1000, 1000},
        {kTwo31 - 2, kMost - 1},
        {kTwo31 - 1, kMost},
        {kTwo31, std::nullopt},
        {kTwo31 + 1, std::nullopt},
        {kTwo32 - 1, std::nullopt},
        {kTwo32, std::nullopt},
        {kTwo32 + 1, std::nullopt}, // not its low 32 bits
        {kTwo32 + 100, std::nullopt},
        {kTwo32 + kTwo31 - 1, std::nullopt},
        {std::numeric_limits<std::int64_t>::max(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(platform::ShownFileSize(c.size), c.shown);
        EXPECT_EQ(SizeThroughDigits(c.size), c.shown);
    }
}

TEST(SizeValue, ReadsSignedThirtyTwoBitText) {
    const struct {
        std::string text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"10", 10},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"4294967295", std::nullopt}, // all 32 bits set
        {"$1F4", 500},
        {"", std::nullopt},
        {"1.000", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::SizeValue(c.text), c.value) << c.text;
}

// Each test leaves the separator as the unchanged environment gives it.
class SizeCell : public testing::Test {
protected:
    void TearDown() override { platform::LoadThousandSeparator(); }
};

TEST_F(SizeCell, UsesTheLocaleSeparator) {
    const struct {
        const char* locale;
        std::int32_t value;
        const char16_t* expected;
    } cases[] = {
        {"es_ES.UTF-8", 1234567, u"1.234.567 Bytes"},
        {"es_ES.UTF-8", 0, u" Bytes"},
        {"es_ES.UTF-8", 999, u"999 Bytes"},
        {"en_US.UTF-8", 2147483647, u"2,147,483,647 Bytes"},
        {"C", 1234567, u"1234567 Bytes"},
        {"fr_FR.UTF-8", 1234, u"1\u202F234 Bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.value));
        UseLocale locale(c.locale);
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        platform::LoadThousandSeparator();
        EXPECT_EQ(platform::SizeCellText(c.value).toStdU16String(), std::u16string(c.expected));
    }
}

// A locale whose codeset is not UTF-8 and whose separator is one byte above
// ASCII: the byte is the character of that codeset (no-break space here). No
// system ships one, so the test writes its own.
TEST_F(SizeCell, OneByteSeparatorOfALatin1Locale) {
    testsupport::TempTree sources;
    std::string text = "comment_char %\nescape_char /\n"
                       "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U00A0>\"\n"
                       "grouping 3;3\nEND LC_NUMERIC\n";
    for (const char* category : {"CTYPE", "COLLATE", "MONETARY", "TIME", "MESSAGES", "PAPER",
                                 "NAME", "ADDRESS", "TELEPHONE", "MEASUREMENT", "IDENTIFICATION"})
        text += std::string("LC_") + category + "\ncopy \"es_ES\"\nEND LC_" + category + "\n";
    const std::string source = sources.FileWith("es_NB", text);
    {
        UseLocale locale("es_NB.ISO-8859-1", source);
        ASSERT_TRUE(locale.Ok()) << locale.Error();
        platform::LoadThousandSeparator();
        EXPECT_EQ(static_cast<std::uint32_t>(platform::ThousandSeparator()), 0x00A0u);
        EXPECT_EQ(platform::SizeCellText(1234567).toStdU16String(),
                  std::u16string(u"1\u00A0234\u00A0567 Bytes"));
    }
}

} // namespace
