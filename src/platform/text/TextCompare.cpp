#include "platform/text/TextCompare.h"

#include <algorithm>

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
    // keys equal, CompareText decides.
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i) {
        const unsigned char c = i < text.size() ? Fold(static_cast<unsigned char>(text[i])) : 0;
        key = (key << 8) | c;
    }
    return key;
}

} // namespace platform
