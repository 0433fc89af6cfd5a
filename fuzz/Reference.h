#pragma once

// Slow, plainly written helpers that the fuzz targets check the program's
// code against. They share nothing with the code under test.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

// A wrong answer from the code under test: stop here so that libFuzzer saves
// the input that shows it.
[[noreturn]] inline void Mismatch() {
    __builtin_trap();
}

inline void Require(bool ok) {
    if (!ok) Mismatch();
}

// One character of a text: a code point spelled in valid UTF-8, or a single
// byte that begins no valid UTF-8 sequence.
struct Character {
    bool rawByte = false;
    char32_t value = 0; // the code point, or the byte
};

// Splits bytes into characters by the textbook definition of UTF-8: a lead
// byte announces the length, every further byte is 10xxxxxx, and the code
// point must need exactly that length, be at most U+10FFFF and not be a
// surrogate. Anything else is one raw byte, and reading goes on at the next.
inline std::vector<Character> Characters(std::string_view text) {
    std::vector<Character> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t value = 0;
        if (lead < 0x80) {
            length = 1;
            value = lead;
        } else if ((lead >> 5) == 0b110) {
            length = 2;
            value = lead & 0x1F;
        } else if ((lead >> 4) == 0b1110) {
            length = 3;
            value = lead & 0x0F;
        } else if ((lead >> 3) == 0b11110) {
            length = 4;
            value = lead & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next >> 6) == 0b10;
            value = (value << 6) | (next & 0x3F);
        }
        if (valid) {
            const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = value >= smallest[length] && value <= 0x10FFFF &&
                    !(value >= 0xD800 && value <= 0xDFFF);
        }
        if (valid) {
            out.push_back({false, value});
            i += length;
        } else {
            out.push_back({true, lead});
            i += 1;
        }
    }
    return out;
}

// A code point as UTF-8, by the table of bit layouts.
inline std::string EncodeUtf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

} // namespace reference
