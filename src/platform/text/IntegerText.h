#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Reads a signed 32-bit integer: leading blanks (spaces only), one optional
// sign directly before the number, then decimal digits to the end of the text
// (in range with the sign), or a hexadecimal number after "$", "x", "X", "0x"
// or "0X" that fits in 32 bits and is read as a signed pattern before the sign
// is applied. Anything else gives no value.
std::optional<std::int32_t> ReadInteger(std::string_view text);

} // namespace platform
