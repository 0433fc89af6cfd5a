#include "platform/text/TextCompare.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

constexpr unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

} // namespace

int CompareText(std::string_view a, std::string_view b) {
    // Rows of one folder share one text: equal without a look at the bytes.
    if (a.data() == b.data() && a.size() == b.size()) return 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::uint64_t CompareTextKey(std::string_view text) {
    // Missing bytes count as 0, below every byte but NUL; where that makes two
    // keys equal, CompareText decides. The eight bytes are folded together,
    // as one word: a sort makes a key for every row, often more than once.
    unsigned char bytes[8] = {};
    if (!text.empty())
        std::memcpy(bytes, text.data(), std::min<std::size_t>(text.size(), sizeof bytes));
    std::uint64_t word = 0;
    for (const unsigned char c : bytes) // first byte highest; compiles to one byte swap
        word = (word << 8) | c;
    constexpr std::uint64_t kEach = 0x0101010101010101; // one in every byte
    constexpr std::uint64_t kHigh = 0x80 * kEach;
    // Per byte, in the low seven bits: the top bit of `low + 0x80 - c` is set
    // when low >= c. No byte carries into the next, as low is at most 0x7f.
    const std::uint64_t low = word & ~kHigh;
    const std::uint64_t fromA = low + (0x80 - 'a') * kEach;
    const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kEach;
    // A byte with its own top bit set is no ASCII letter.
    const std::uint64_t isLower = fromA & ~pastZ & ~word & kHigh;
    return word - (isLower >> 2); // 0x80 >> 2 is 'a' - 'A'
}

} // namespace platform
