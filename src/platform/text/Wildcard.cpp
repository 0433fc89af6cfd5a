#include "platform/text/Wildcard.h"

#include "platform/text/Utf8.h"

#include <QChar>

namespace platform {

namespace {

// Bytes that are not part of valid UTF-8 are kept as units of their own,
// above every code point, so they only ever match themselves or "?".
constexpr char32_t kRawByteBase = 0x110000;
constexpr char32_t kStar = 0xFFFFFFFF; // stands for "*" in a compiled mask
constexpr char32_t kQuestion = 0xFFFFFFFE;

// One character of a name: a code point of valid UTF-8, or a lone byte that
// is not valid UTF-8 (kept apart from every code point), case-folded.
char32_t FoldedUnit(char32_t unit) {
    if (unit < 0x80) return (unit >= U'a' && unit <= U'z') ? unit - 32 : unit;
    if (unit >= kRawByteBase) return unit;
    const char32_t folded = QChar::toCaseFolded(unit);
    // Folding can land on ASCII (the Kelvin sign gives "k"): keep ASCII upper.
    return (folded >= U'a' && folded <= U'z') ? folded - 32 : folded;
}

// Decodes one unit of a name at `pos`, advancing it.
char32_t NextUnit(std::string_view s, std::size_t& pos) {
    const std::size_t length = Utf8SequenceLength(s, pos);
    if (length == 0) return kRawByteBase + static_cast<unsigned char>(s[pos++]);
    const char32_t cp = DecodeUtf8(s, pos, length);
    pos += length;
    return cp;
}

std::vector<char32_t> Compile(std::string_view mask) {
    std::vector<char32_t> out;
    for (std::size_t pos = 0; pos < mask.size();) {
        const char32_t unit = NextUnit(mask, pos);
        if (unit == U'*') {
            if (out.empty() || out.back() != kStar) out.push_back(kStar); // "**" is "*"
        } else if (unit == U'?') {
            out.push_back(kQuestion);
        } else {
            out.push_back(FoldedUnit(unit));
        }
    }
    return out;
}

} // namespace

Wildcard::Wildcard(std::string_view mask) {
    if (mask.empty() || mask.find('/') != std::string_view::npos) return;
    pattern_ = Compile(mask);
    if (pattern_.size() == 1 && pattern_[0] == kStar) {
        kind_ = Kind::Everything;
        return;
    }
    if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*") {
        withoutDot_ = Compile(mask.substr(0, mask.size() - 2));
        // "*.*" and "**.*": the name without a dot part is matched by "*".
        if (withoutDot_.size() == 1 && withoutDot_[0] == kStar) {
            kind_ = Kind::Everything;
            return;
        }
    }
    kind_ = Kind::Pattern;
}

bool Wildcard::Matches(std::string_view name) const {
    switch (kind_) {
    case Kind::Nothing:
        return false;
    case Kind::Everything:
        return true;
    case Kind::Pattern:
        break;
    }
    if (MatchUnits(pattern_, name)) return true;
    // "abc.*" also stands for "abc" with no dot part at all.
    return !withoutDot_.empty() && name.find('.') == std::string_view::npos &&
           MatchUnits(withoutDot_, name);
}

// Iterative glob with single-star backtracking: linear in practice, never
// exponential whatever the mask.
bool Wildcard::MatchUnits(const std::vector<char32_t>& pattern, std::string_view name) const {
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        std::size_t next = n;
        const char32_t unit = FoldedUnit(NextUnit(name, next));
        if (p < pattern.size() && pattern[p] == kStar) {
            starP = ++p;
            starN = n;
            continue;
        }
        if (p < pattern.size() && (pattern[p] == kQuestion || pattern[p] == unit)) {
            ++p;
            n = next;
            continue;
        }
        if (starP == std::string_view::npos) return false;
        // Let the last "*" swallow one more unit and try again from there.
        p = starP;
        NextUnit(name, starN);
        n = starN;
    }
    while (p < pattern.size() && pattern[p] == kStar)
        ++p;
    return p == pattern.size();
}

} // namespace platform
