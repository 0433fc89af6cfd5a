/*
 * Reads an optional helper count, 0 to 64, from a command line.
 */
#include "tools/ToolOptions.h"

#include <charconv>

std::optional<int> TakeHelpersOption(int argc, char** argv, int& i) {
    const std::optional<int> count = i + 1 < argc ? HelperCount(argv[i + 1]) : std::nullopt;
    // Steps onto the count only when it was valid; otherwise the next argument stays unread for
    // the caller.
    if (count) ++i;
    return count;
}

std::optional<int> HelperCount(std::string_view text) {
    constexpr int kMostAsked = 64; // far beyond any useful count, still a small number
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    // Checking `end` refuses "8x", from which from_chars would take 8.
    if (error != std::errc() || end != text.data() + text.size() || count < 0 || count > kMostAsked)
        return std::nullopt;
    return count;
}
