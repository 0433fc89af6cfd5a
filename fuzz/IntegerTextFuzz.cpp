// Checks the integer reading of size and threshold texts against a reading
// done digit by digit on the text itself.
//
// Input: the text, any bytes.

#include "Reference.h"

#include "platform/text/IntegerText.h"
#include "platform/text/SizeText.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

int DigitValue(char c, int base) {
    const std::string_view digits = "0123456789abcdef";
    const std::string_view upper = "0123456789ABCDEF";
    for (int d = 0; d < base; ++d)
        if (c == digits[d] || c == upper[d]) return d;
    return -1;
}

// Blanks (spaces only), one optional sign, then either decimal digits whose
// signed value lies in [-2^31, 2^31 - 1], or "$", "x", "X", "0x" or "0X" and at
// most eight significant hexadecimal digits, read as a signed 32-bit pattern
// before the sign is applied (with wrap-around). Digits run to the end.
std::optional<std::int32_t> ReferenceRead(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::int64_t sign = 1;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    int base = 10;
    for (std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    if (text.empty()) return std::nullopt;
    for (char c : text)
        if (DigitValue(c, base) < 0) return std::nullopt;

    // Leading zeros add nothing; after them the digit count alone bounds the
    // value, so no step below can overflow 64 bits.
    while (text.size() > 1 && text.front() == '0')
        text.remove_prefix(1);
    const std::size_t maxDigits = base == 10 ? 10 : 8;
    if (text.size() > maxDigits) return std::nullopt;
    std::int64_t magnitude = 0;
    for (char c : text)
        magnitude = magnitude * base + DigitValue(c, base);

    constexpr std::int64_t kTwo31 = std::int64_t{1} << 31;
    constexpr std::int64_t kTwo32 = std::int64_t{1} << 32;
    if (base == 10) {
        const std::int64_t value = sign * magnitude;
        if (value < -kTwo31 || value > kTwo31 - 1) return std::nullopt;
        return static_cast<std::int32_t>(value);
    }
    const std::int64_t pattern = magnitude >= kTwo31 ? magnitude - kTwo32 : magnitude;
    std::int64_t value = sign * pattern;
    if (value >= kTwo31) value -= kTwo32; // only -(-2^31) gets here
    return static_cast<std::int32_t>(value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> expected = ReferenceRead(text);
    reference::Require(platform::ReadInteger(text) == expected);
    reference::Require(platform::SizeValue(text) == expected);
    return 0;
}
