#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Length of the valid UTF-8 sequence that starts at `pos` (1 to 4), or 0
// when the byte there does not start one (overlong forms and surrogates
// count as invalid).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t pos);
// The code point of a sequence Utf8SequenceLength accepted.
char32_t DecodeUtf8(std::string_view s, std::size_t pos, std::size_t length);

} // namespace platform
