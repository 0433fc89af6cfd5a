#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A file-name mask as the listing matches it: "*" is any run of characters
// (also none), "?" exactly one character, letters compare without regard to
// case (non-ASCII letters of valid UTF-8 too), every other character is
// literal. A mask ending in ".*" also matches a name without a dot part, so
// "*.*" matches every name. An empty mask, or one holding "/", matches nothing.
class Wildcard {
public:
    Wildcard() = default;
    explicit Wildcard(std::string_view mask);

    bool Matches(std::string_view name) const;
    bool MatchesEverything() const { return kind_ == Kind::Everything; }

private:
    enum class Kind { Nothing, Everything, Pattern };
    bool MatchUnits(const std::vector<char32_t>& pattern, std::string_view name) const;

    Kind kind_ = Kind::Nothing;
    std::vector<char32_t> pattern_;    // case-folded units of the mask
    std::vector<char32_t> withoutDot_; // the mask less a final ".*", when it has one
};

} // namespace platform
