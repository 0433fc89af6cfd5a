// Checks the file-name mask against a plain recursive matcher.
//
// Input: the mask, a NUL byte, then the name. Inputs whose name could not be
// a file name (empty, or holding "/" or NUL) are skipped.

#include "Reference.h"

#include "platform/text/Wildcard.h"

#include <QChar>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using reference::Character;

bool IsPlain(const Character& c, char32_t ascii) {
    return !c.rawByte && c.value == ascii;
}

// Letters compare without regard to case by Unicode's simple case folding.
// A raw byte is a character of its own: it equals only the same raw byte.
bool SameCharacter(const Character& a, const Character& b) {
    if (a.rawByte || b.rawByte) return a.rawByte == b.rawByte && a.value == b.value;
    return QChar::toCaseFolded(a.value) == QChar::toCaseFolded(b.value);
}

// "*" is any run of characters (also none), "?" exactly one character, any
// other character itself. Memoised, so a mask full of stars stays cheap.
class Glob {
public:
    Glob(const std::vector<Character>& mask, const std::vector<Character>& name)
        : mask_(mask), name_(name), memo_((mask.size() + 1) * (name.size() + 1), kUnknown) {}

    bool Matches() { return From(0, 0); }

private:
    static constexpr signed char kUnknown = -1;

    bool From(std::size_t m, std::size_t n) {
        signed char& known = memo_[m * (name_.size() + 1) + n];
        if (known == kUnknown) known = Compute(m, n) ? 1 : 0;
        return known == 1;
    }

    bool Compute(std::size_t m, std::size_t n) {
        if (m == mask_.size()) return n == name_.size();
        if (IsPlain(mask_[m], U'*')) return From(m + 1, n) || (n < name_.size() && From(m, n + 1));
        if (n == name_.size()) return false;
        if (IsPlain(mask_[m], U'?')) return From(m + 1, n + 1);
        return SameCharacter(mask_[m], name_[n]) && From(m + 1, n + 1);
    }

    const std::vector<Character>& mask_;
    const std::vector<Character>& name_;
    std::vector<signed char> memo_;
};

bool GlobMatches(std::string_view mask, std::string_view name) {
    const std::vector<Character> maskChars = reference::Characters(mask);
    const std::vector<Character> nameChars = reference::Characters(name);
    return Glob(maskChars, nameChars).Matches();
}

// An empty mask, or one holding "/", matches nothing. A mask whose text ends
// in ".*" also matches a name with no "." at all when the mask without those
// two characters matches it.
bool ReferenceMatches(std::string_view mask, std::string_view name) {
    if (mask.empty() || mask.find('/') != std::string_view::npos) return false;
    if (GlobMatches(mask, name)) return true;
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        const std::string_view stem = mask.substr(0, mask.size() - 2);
        return !stem.empty() && GlobMatches(stem, name);
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos) return 0;
    const std::string_view mask = input.substr(0, split);
    const std::string_view name = input.substr(split + 1);
    if (name.empty() || name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
        return 0;

    const platform::Wildcard wildcard(mask);
    const bool expected = ReferenceMatches(mask, name);
    reference::Require(wildcard.Matches(name) == expected);
    // A mask that says it matches everything must match this name too.
    if (wildcard.MatchesEverything()) reference::Require(expected);
    return 0;
}
