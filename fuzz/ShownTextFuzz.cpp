// Checks how names and paths are shown: the shown text reads back to the
// very bytes it was made from (so no two names are shown alike), and
// outside its marks it holds nothing that draws as nothing or steers the
// drawing, except the isolates around whole components.
//
// Input: a name or path, any bytes.

#include "Reference.h"

#include "platform/text/Utf8.h"

#include <QChar>
#include <QList>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using reference::Require;

constexpr char32_t kOpen = 0x27E8;
constexpr char32_t kClose = 0x27E9;
constexpr char32_t kFirstStrongIsolate = 0x2068;
constexpr char32_t kPopIsolate = 0x2069;

std::vector<char32_t> CodePoints(const QString& text) {
    std::vector<char32_t> out;
    for (const uint cp : text.toUcs4())
        out.push_back(cp);
    return out;
}

int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
}

// The hexadecimal number in [from, to), upper-case digits only.
char32_t Hex(const std::vector<char32_t>& text, std::size_t from, std::size_t to) {
    Require(from < to && to - from <= 6);
    char32_t value = 0;
    for (std::size_t i = from; i < to; ++i) {
        const int digit = HexValue(text[i]);
        Require(digit >= 0);
        value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
}

// Characters a name may show only inside a mark: those that draw as nothing
// or steer the drawing of others. The joiners may stay where they join.
bool MustBeMarked(char32_t cp) {
    switch (QChar::category(cp)) {
    case QChar::Other_Control:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    case QChar::Other_Format:
        return cp != 0x200C && cp != 0x200D;
    default:
        return cp == kOpen;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString shown = platform::ShownText(bytes);
    const std::vector<char32_t> text = CodePoints(shown);

    // Read back: a mark gives its code point or byte, an isolate nothing,
    // anything else itself.
    std::string back;
    bool isolated = false;
    bool componentStart = true;
    std::size_t marks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (c == kOpen) {
            std::size_t close = i + 1;
            while (close < text.size() && text[close] != kClose)
                ++close;
            Require(close < text.size());
            Require(close - i > 3);
            if (text[i + 1] == 'U' && text[i + 2] == '+') {
                back += reference::EncodeUtf8(Hex(text, i + 3, close));
            } else {
                Require(text[i + 1] == '\\' && text[i + 2] == 'x' && close - i == 5);
                back += static_cast<char>(Hex(text, i + 3, close));
            }
            ++marks;
            i = close;
            componentStart = false;
            continue;
        }
        if (c == kFirstStrongIsolate) {
            // Only around a whole component, never nested.
            Require(!isolated && componentStart);
            isolated = true;
            continue;
        }
        if (c == kPopIsolate) {
            Require(isolated && (i + 1 == text.size() || text[i + 1] == '/'));
            isolated = false;
            continue;
        }
        Require(!MustBeMarked(c));
        const bool space = QChar::category(c) == QChar::Separator_Space;
        // The spaces at a component's ends are marks.
        Require(!(space && componentStart));
        Require(
            !(space && (i + 1 == text.size() || text[i + 1] == '/' || text[i + 1] == kPopIsolate)));
        back += reference::EncodeUtf8(c);
        componentStart = c == '/';
    }
    Require(!isolated);
    Require(back == bytes);

    // The marks the delegate colours are exactly these.
    const std::vector<platform::TextRange> ranges = platform::MarkRanges(shown);
    Require(ranges.size() == marks);
    for (const platform::TextRange& r : ranges) {
        Require(r.length > 0 && shown[r.start] == QChar(kOpen));
        Require(shown[r.start + r.length - 1] == QChar(kClose));
    }
    return 0;
}
