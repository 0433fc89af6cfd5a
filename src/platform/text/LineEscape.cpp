#include "platform/text/LineEscape.h"

#include "platform/text/Utf8.h"

#include <QChar>

#include <algorithm>

namespace platform {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr unsigned kNibble = 4;
constexpr unsigned kLowNibble = 0xF;

// C0 and C1 controls and DEL steer a terminal; format characters (a
// right-to-left override, a zero-width space) and line separators make a
// name read as another where the terminal draws them.
bool SteersATerminal(char32_t code) {
    if (code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) return true;
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Format || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

void AppendByteEscape(std::string& out, unsigned char b) {
    if (b == '\n') {
        out += "\\n";
    } else if (b == '\t') {
        out += "\\t";
    } else {
        out += "\\x";
        out += kHexDigits[b >> kNibble];
        out += kHexDigits[b & kLowNibble];
    }
}

// The one rule under both: a character is escaped byte by byte when it is
// no UTF-8, a tab or a newline, or (`forTerminal`) steers a terminal; a
// backslash is doubled; anything else is copied.
void AppendEscaped(std::string& out, std::string_view bytes, bool forTerminal) {
    // Most names need no escaping at all: copy them in one go.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) {
            const auto b = static_cast<unsigned char>(c);
            return b >= 0x20 && b < 0x7F && c != '\\';
        })) {
        out.append(bytes);
        return;
    }
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = Utf8SequenceLength(bytes, i);
        const char32_t code = length ? DecodeUtf8(bytes, i, length) : 0;
        const bool escaped =
            length == 0 || code == '\t' || code == '\n' || (forTerminal && SteersATerminal(code));
        if (escaped) {
            const std::size_t count = length ? length : 1;
            for (std::size_t k = 0; k < count; ++k)
                AppendByteEscape(out, static_cast<unsigned char>(bytes[i + k]));
            i += count;
            continue;
        }
        if (bytes[i] == '\\') out += '\\';
        out.append(bytes, i, length);
        i += length;
    }
}

} // namespace

void AppendLineEscaped(std::string& out, std::string_view bytes) {
    AppendEscaped(out, bytes, false);
}

std::string TerminalEscaped(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    AppendEscaped(out, bytes, true);
    return out;
}

} // namespace platform
