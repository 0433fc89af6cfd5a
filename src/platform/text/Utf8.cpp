/*
 * Checks, decodes and writes UTF-8 one character at a time. Utf8SequenceLength does all the
 * validation and DecodeUtf8 does none, so the length must come from the first, and a 0 must be
 * handled before decoding. AppendUtf8 goes the other way and replaces what cannot be encoded.
 */
#include "platform/text/Utf8.h"

namespace platform {

namespace {
// An index past the end counts as no continuation, so a cut-off sequence gets length 0.
bool Continuation(std::string_view s, std::size_t i) {
    return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
}
} // namespace

// `pos` must be inside `s`: the first byte is read unchecked.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) return Continuation(s, pos + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!Continuation(s, pos + 1) || !Continuation(s, pos + 2)) return 0;
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 >= 0xA0) return 0; // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!Continuation(s, pos + 1) || !Continuation(s, pos + 2) || !Continuation(s, pos + 3))
            return 0;
        const auto b1 = static_cast<unsigned char>(s[pos + 1]);
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 >= 0x90) return 0; // beyond U+10FFFF
        return 4;
    }
    return 0;
}

char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t length) {
    auto b = [&](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(s[pos + i]));
    };
    switch (length) {
    case 1:
        return b(0);
    case 2:
        return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
        // E2 82 AC gives 0x2000 | 0x80 | 0x2C, which is U+20AC.
        return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
        return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    }
}

void AppendUtf8(std::string& out, char32_t cp) {
    // Surrogates and codes beyond U+10FFFF become U+FFFD, so the output stays valid UTF-8.
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;
    auto put = [&](char32_t bits) { out += static_cast<char>(bits); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        // U+00E9 is written as C3 A9.
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

} // namespace platform
