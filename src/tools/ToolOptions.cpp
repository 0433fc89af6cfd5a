#include "tools/ToolOptions.h"

#include "search/FolderWalk.h"

#include <charconv>

bool TakeHelpersOption(int argc, char** argv, int& i) {
    const std::optional<int> count = i + 1 < argc ? HelperCount(argv[i + 1]) : std::nullopt;
    if (!count) return false;
    SetReadAheadHelpers(*count);
    ++i;
    return true;
}

std::optional<int> HelperCount(std::string_view text) {
    constexpr int kMostAsked = 64; // far beyond any useful count, still a small number
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (error != std::errc() || end != text.data() + text.size() || count < 0 || count > kMostAsked)
        return std::nullopt;
    return count;
}
