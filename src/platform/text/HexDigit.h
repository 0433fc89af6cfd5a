#pragma once

namespace platform {

// The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other
// character. No locale is asked.
constexpr int HexDigitValue(char c) {
    constexpr int kTen = 10;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + kTen;
    if (c >= 'A' && c <= 'F') return c - 'A' + kTen;
    return -1;
}

} // namespace platform
