/*
 * Reads the text once from left to right: blanks, sign, prefix, then digits in a hexadecimal or a
 * decimal loop. Both loops gather into 64 bits and test the bound after each digit, so a long text
 * stops early instead of overflowing.
 */
#include "platform/text/IntegerText.h"

#include "platform/text/HexDigit.h"

namespace platform {

std::optional<std::int32_t> ReadInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    std::string_view rest = text.substr(i);
    bool hex = false;
    if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X')) {
        rest.remove_prefix(1);
        hex = true;
    } else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
        hex = true;
    }
    // Stops empty text, a lone sign or a bare "0x", which would otherwise run no loop and read as
    // 0.
    if (rest.empty()) return std::nullopt;

    if (hex) {
        std::uint64_t value = 0;
        for (char c : rest) {
            const int d = HexDigitValue(c);
            if (d < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFu) return std::nullopt; // a ninth significant digit
        }
        // The 32-bit pattern is signed; the sign then applies with wrap-around.
        auto bits = static_cast<std::uint32_t>(value);
        // "-$1" gives -1, and "-$FFFFFFFF" gives 1.
        if (negative) bits = 0u - bits;
        return static_cast<std::int32_t>(bits);
    }

    // The negative side reaches one further: "-2147483648" is read, "2147483648" is not.
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    std::uint64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > limit) return std::nullopt;
    }
    // Negated as unsigned, since 2147483648 has no positive std::int32_t.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value))
                    : static_cast<std::int32_t>(value);
}

} // namespace platform
