// Checks the size column's text (grouped digits and " Bytes") and the choice
// of the grouping character from a locale's raw setting against plain
// references.
//
// Input: 4 bytes of size value (little-endian), 4 bytes choosing a grouping
// character, 1 byte whose low bit says whether the locale's codeset is UTF-8,
// then a locale's raw grouping text (up to the first NUL). Missing bytes are 0.

#include "Reference.h"

#include "platform/text/NumberFormat.h"
#include "platform/text/SizeText.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char32_t kComma = U',';
constexpr char32_t kUnicodeEnd = 0x110000;

std::uint32_t TakeWord(std::string_view& input) {
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t byte = input.empty() ? 0 : static_cast<unsigned char>(input.front());
        if (!input.empty()) input.remove_prefix(1);
        word |= byte << (8 * i);
    }
    return word;
}

// The value's significant digits, a grouping character between groups of
// three counted from the right, a "-" before a negative value, nothing at all
// for zero.
std::string ReferenceGrouped(std::int32_t value, char32_t separator) {
    if (value == 0) return {};
    std::string digits = std::to_string(static_cast<std::int64_t>(value));
    const bool negative = digits.front() == '-';
    if (negative) digits.erase(0, 1);
    const std::string sep = separator == 0 ? std::string() : reference::EncodeUtf8(separator);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        const std::size_t left = digits.size() - i; // digits from here to the end
        if (i > 0 && left % 3 == 0) grouped += sep;
        grouped += digits[i];
    }
    return negative ? "-" + grouped : grouped;
}

// A locale's grouping text: empty means none; exactly one character (in the
// locale's codeset: one byte, or one valid UTF-8 character) is used as it
// is; anything else gives a comma.
char32_t ReferenceSeparator(std::string_view raw, bool utf8Codeset) {
    if (raw.empty()) return 0;
    if (!utf8Codeset) return raw.size() == 1 ? static_cast<unsigned char>(raw.front()) : kComma;
    const std::vector<reference::Character> chars = reference::Characters(raw);
    if (chars.size() == 1 && !chars.front().rawByte) return chars.front().value;
    return kComma;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto value = static_cast<std::int32_t>(TakeWord(input));
    // Any Unicode scalar value, or none.
    char32_t separator = TakeWord(input) % kUnicodeEnd;
    if (separator >= 0xD800 && separator <= 0xDFFF) separator = 0;
    const bool utf8Codeset = !input.empty() && (static_cast<unsigned char>(input.front()) & 1);
    if (!input.empty()) input.remove_prefix(1);
    const std::string raw(input.substr(0, input.find('\0')));

    const std::string grouped = ReferenceGrouped(value, separator);
    std::string appended = "prefix";
    platform::AppendGroupedUtf8(appended, value, separator);
    reference::Require(appended == "prefix" + grouped);

    // The cell as the list shows it, with the grouping character in use.
    const std::string cell = ReferenceGrouped(value, platform::ThousandSeparator()) + " Bytes";
    std::string cellAppended = "x";
    platform::AppendSizeCellText(cellAppended, value);
    reference::Require(cellAppended == "x" + cell);
    reference::Require(platform::SizeCellText(value) == QString::fromStdString(cell));

    reference::Require(platform::ThousandSeparatorFrom(raw.c_str(), utf8Codeset) ==
                       ReferenceSeparator(raw, utf8Codeset));
    return 0;
}
