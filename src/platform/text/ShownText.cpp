// How names and paths are shown: marks for what draws as nothing, isolates
// for right-to-left components (see Utf8.h).
#include "platform/text/Utf8.h"

#include <QChar>

#include <algorithm>
#include <span>

namespace platform {

namespace {

// The marks' brackets: mathematical angle brackets, which no keyboard
// types and few names hold, unlike "<" and "[".
constexpr char16_t kMarkOpen = u'\u27E8';
constexpr char16_t kMarkClose = u'\u27E9';
// FIRST STRONG ISOLATE and POP DIRECTIONAL ISOLATE: the component inside
// takes the direction of its own first letter and stays in one piece.
constexpr char16_t kIsolateStart = u'\u2068';
constexpr char16_t kIsolateEnd = u'\u2069';
constexpr char32_t kSpace = U' ';
// Where a view cuts a text short.
constexpr char16_t kEllipsis = u'\u2026';
// Joins what follows into the emoji or word before it.
constexpr char32_t kZeroWidthJoiner = 0x200D;
constexpr char32_t kZeroWidthNonJoiner = 0x200C;
// Text and emoji presentation selectors.
constexpr char32_t kTextStyle = 0xFE0E;
constexpr char32_t kEmojiStyle = 0xFE0F;
// Makes a keycap emoji of a digit, "#" or "*" and the emoji selector.
constexpr char32_t kKeycap = 0x20E3;

// One thing of a name: a code point, or a byte that starts no UTF-8
// sequence.
struct Unit {
    char32_t code = 0;
    bool byte = false;
};

enum class Look : unsigned char {
    Plain, // shown as itself
    Mark,  // shown as a mark with its code
    Quiet, // shown as itself, but draws as nothing or like another character
};

std::vector<Unit> UnitsOf(std::string_view bytes) {
    std::vector<Unit> units;
    units.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) {
            units.push_back({static_cast<unsigned char>(bytes[i]), true});
            ++i;
        } else {
            units.push_back({DecodeUtf8(bytes, i, length), false});
            i += length;
        }
    }
    return units;
}

std::vector<Unit> UnitsOf(QStringView text) {
    std::vector<Unit> units;
    units.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            units.push_back({QChar::surrogateToUcs4(c, text[i + 1]), false});
            ++i;
        } else {
            // A lone surrogate is no character: shown as one that is.
            units.push_back({c.isSurrogate() ? char32_t{0xFFFD} : char32_t{c.unicode()}, false});
        }
    }
    return units;
}

bool IsSpace(const Unit& u) {
    return !u.byte && QChar::category(u.code) == QChar::Separator_Space;
}

bool IsLetterOrMark(char32_t cp) {
    return QChar::isLetter(cp) || QChar::isMark(cp);
}

// Scripts whose letters join or form conjuncts, where a joiner between two
// letters changes how the word is drawn (Persian words need the non-joiner).
bool IsShapedScript(QChar::Script script) {
    switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Mandaic:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Gujarati:
    case QChar::Script_Oriya:
    case QChar::Script_Tamil:
    case QChar::Script_Telugu:
    case QChar::Script_Kannada:
    case QChar::Script_Malayalam:
    case QChar::Script_Sinhala:
    case QChar::Script_Tibetan:
    case QChar::Script_Myanmar:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

bool IsSkinTone(char32_t cp) {
    return cp >= 0x1F3FB && cp <= 0x1F3FF;
}

// A joiner is kept between two pictographs (an emoji sequence: the family,
// the flag with a rainbow) and between two letters of one shaped script.
bool KeepsJoiner(std::span<const Unit> units, std::size_t i) {
    if (i == 0 || i + 1 >= units.size() || units[i + 1].byte) return false;
    const char32_t after = units[i + 1].code;
    if (units[i].code == kZeroWidthJoiner) {
        std::size_t base = i - 1;
        while (base > 0 && !units[base].byte &&
               (units[base].code == kEmojiStyle || IsSkinTone(units[base].code)))
            --base;
        if (!units[base].byte && QChar::category(units[base].code) == QChar::Symbol_Other &&
            QChar::category(after) == QChar::Symbol_Other)
            return true;
    }
    // The letter before, under whatever vowel signs sit on it.
    std::size_t base = i - 1;
    while (base > 0 && !units[base].byte &&
           QChar::script(units[base].code) == QChar::Script_Inherited)
        --base;
    if (units[base].byte || !IsLetterOrMark(units[base].code) || !IsLetterOrMark(after))
        return false;
    const QChar::Script script = QChar::script(units[base].code);
    return script == QChar::script(after) && IsShapedScript(script);
}

// A variation selector is kept where it picks a drawing: text or emoji
// style after a symbol or a keycap's digit, an ideograph's variant, a
// Mongolian letter's form.
bool KeepsSelector(std::span<const Unit> units, std::size_t i) {
    if (i == 0 || units[i - 1].byte) return false;
    const char32_t cp = units[i].code;
    const char32_t base = units[i - 1].code;
    if (cp == kTextStyle || cp == kEmojiStyle) {
        const QChar::Category category = QChar::category(base);
        if (category == QChar::Symbol_Other || category == QChar::Symbol_Math) return true;
        const bool keycapBase = (base >= U'0' && base <= U'9') || base == U'#' || base == U'*';
        return keycapBase && i + 1 < units.size() && units[i + 1].code == kKeycap;
    }
    if ((cp >= 0xFE00 && cp <= 0xFE0D) || (cp >= 0xE0100 && cp <= 0xE01EF))
        return QChar::script(base) == QChar::Script_Han;
    return QChar::script(base) == QChar::Script_Mongolian; // U+180B..180D, U+180F
}

bool IsVariationSelector(char32_t cp) {
    return (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xE0100 && cp <= 0xE01EF) ||
           (cp >= 0x180B && cp <= 0x180D) || cp == 0x180F;
}

// Letters and marks that draw as nothing: the Hangul fillers, the combining
// grapheme joiner, the Khmer inherent vowels (all ignorable by default), and
// the blank Braille pattern.
bool IsBlankCharacter(char32_t cp) {
    return cp == 0x034F || cp == 0x115F || cp == 0x1160 || cp == 0x17B4 || cp == 0x17B5 ||
           cp == 0x3164 || cp == 0xFFA0 || cp == 0x2800;
}

Look LookOf(std::span<const Unit> units, std::size_t i) {
    const Unit& u = units[i];
    if (u.byte || u.code == kMarkOpen) return Look::Mark;
    const char32_t cp = u.code;
    switch (QChar::category(cp)) {
    case QChar::Other_Format:
        if (cp == kZeroWidthJoiner || cp == kZeroWidthNonJoiner)
            return KeepsJoiner(units, i) ? Look::Quiet : Look::Mark;
        return Look::Mark;
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return Look::Mark;
    case QChar::Separator_Space:
        return cp == kSpace ? Look::Plain : Look::Quiet;
    default:
        break;
    }
    if (IsVariationSelector(cp)) return KeepsSelector(units, i) ? Look::Quiet : Look::Mark;
    if (IsBlankCharacter(cp)) return Look::Mark;
    return Look::Plain;
}

// How each unit of one component (no "/" in it) is shown.
void LookAtComponent(std::span<const Unit> units, std::span<Look> looks) {
    const auto first = std::find_if_not(units.begin(), units.end(), IsSpace);
    const auto last = std::find_if_not(units.rbegin(), units.rend(), IsSpace).base();
    for (std::size_t i = 0; i < units.size(); ++i) {
        const bool edge = units.begin() + static_cast<std::ptrdiff_t>(i) < first ||
                          units.begin() + static_cast<std::ptrdiff_t>(i) >= last;
        looks[i] = edge ? Look::Mark : LookOf(units, i);
    }
}

bool IsSlash(const Unit& u) {
    return !u.byte && u.code == U'/';
}

std::vector<Look> LooksOf(std::span<const Unit> units) {
    std::vector<Look> looks(units.size(), Look::Plain);
    for (std::size_t start = 0; start <= units.size();) {
        std::size_t end = start;
        while (end < units.size() && !IsSlash(units[end]))
            ++end;
        LookAtComponent(units.subspan(start, end - start),
                        std::span<Look>(looks).subspan(start, end - start));
        start = end + 1;
    }
    return looks;
}

void AppendCodePoint(QString& out, char32_t cp) {
    if (QChar::requiresSurrogates(cp)) {
        out += QChar(QChar::highSurrogate(cp));
        out += QChar(QChar::lowSurrogate(cp));
    } else {
        out += QChar(static_cast<char16_t>(cp));
    }
}

// "⟨U+202E⟩" for a code point, "⟨\xE9⟩" for a stray byte.
void AppendMark(QString& out, const Unit& u) {
    out += kMarkOpen;
    out += u.byte ? QStringLiteral("\\x") : QStringLiteral("U+");
    out += QString::number(static_cast<uint>(u.code), 16)
               .toUpper()
               .rightJustified(u.byte ? 2 : 4, u'0');
    out += kMarkClose;
}

bool IsRightToLeft(char32_t cp) {
    const QChar::Direction d = QChar::direction(cp);
    return d == QChar::DirR || d == QChar::DirAL || d == QChar::DirAN;
}

QString Shown(std::span<const Unit> units) {
    const std::vector<Look> looks = LooksOf(units);
    QString out;
    out.reserve(static_cast<qsizetype>(units.size()) + 2);
    for (std::size_t start = 0; start <= units.size();) {
        std::size_t end = start;
        bool rightToLeft = false;
        while (end < units.size() && !IsSlash(units[end])) {
            rightToLeft =
                rightToLeft || (looks[end] != Look::Mark && IsRightToLeft(units[end].code));
            ++end;
        }
        if (rightToLeft) out += kIsolateStart;
        for (std::size_t i = start; i < end; ++i) {
            if (looks[i] == Look::Mark) {
                AppendMark(out, units[i]);
            } else {
                AppendCodePoint(out, units[i].code);
            }
        }
        if (rightToLeft) out += kIsolateEnd;
        if (end < units.size()) out += QLatin1Char('/');
        start = end + 1;
    }
    return out;
}

// Most names: printable ASCII, with no space at either end of a component.
// They are shown as they are.
bool IsPlainAscii(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == ' ') {
            if (i == 0 || i + 1 == bytes.size() || bytes[i - 1] == '/' || bytes[i + 1] == '/')
                return false;
        } else if (c < 0x21 || c > 0x7E) {
            return false;
        }
    }
    return true;
}

} // namespace

QString ShownText(std::string_view bytes) {
    if (IsPlainAscii(bytes))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return Shown(UnitsOf(bytes));
}

QString ShownText(QStringView text) {
    return Shown(UnitsOf(text));
}

QString DecodedText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::vector<TextRange> MarkRanges(QStringView shown) {
    std::vector<TextRange> ranges;
    for (qsizetype i = shown.indexOf(QChar(kMarkOpen)); i >= 0;
         i = shown.indexOf(QChar(kMarkOpen), i)) {
        qsizetype end = i + 1;
        while (end < shown.size()) {
            const char16_t c = shown[end].unicode();
            // A line break ends a mark cut short; its ellipsis belongs to it.
            if (c == QChar::LineSeparator || c == u'\n' || c == kMarkOpen) break;
            ++end;
            if (c == kMarkClose || c == kEllipsis) break;
        }
        ranges.push_back({i, end - i});
        i = end;
    }
    return ranges;
}

QString ExactText(std::string_view bytes) {
    if (IsPlainAscii(bytes)) return {};
    const std::vector<Unit> units = UnitsOf(bytes);
    const std::vector<Look> looks = LooksOf(units);
    const bool hidden =
        std::any_of(looks.begin(), looks.end(), [](Look l) { return l != Look::Plain; });
    const QString decoded = DecodedText(bytes);
    if (!hidden && decoded.normalized(QString::NormalizationForm_C) == decoded) return {};
    QString out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& u = units[i];
        const bool printable = !u.byte && u.code >= 0x21 && u.code <= 0x7E;
        const bool innerSpace = !u.byte && u.code == kSpace && looks[i] != Look::Mark;
        if (printable || innerSpace) {
            out += QChar(static_cast<char16_t>(u.code));
        } else {
            AppendMark(out, u);
        }
    }
    return out;
}

} // namespace platform
