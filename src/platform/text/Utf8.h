#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Length of the valid UTF-8 sequence that starts at `pos` (1 to 4), or 0
// when the byte there does not start one (overlong forms and surrogates
// count as invalid).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos);
// The code point of a sequence Utf8SequenceLength accepted.
char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t length);
// Appends `cp` in UTF-8; a surrogate or a value beyond U+10FFFF, which UTF-8
// cannot spell, appends U+FFFD instead.
void AppendUtf8(std::string& out, char32_t cp);
// Name or path bytes as text to show: bytes that are not valid UTF-8 show as
// U+FFFD; the bytes themselves are kept by whoever holds them.
inline QString ShownText(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace platform
