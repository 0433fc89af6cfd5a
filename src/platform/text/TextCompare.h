#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

// The run-time's plain text comparison: byte by byte, folding only the
// letters a to z to upper case (no locale rules), comparing the codes as
// unsigned; at the first difference the lower code sorts first, and a text
// that is the start of the other sorts first. Negative, zero or positive.
// On UTF-8 text, byte order is code-point order.
int CompareText(std::string_view a, std::string_view b);

// The first eight bytes of a text, folded as CompareText folds them, packed
// so that integer order is text order: when the keys of two texts differ,
// they order the texts as CompareText does; when they are equal, only
// CompareText can tell. Lets a sort decide most pairs with one comparison.
std::uint64_t CompareTextKey(std::string_view text);

} // namespace platform
