#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The size a file shows, from the size read of it (ReadableFileSizeAt: -1
// when it cannot be read): a signed 32-bit value, so a file of 2 GiB or more,
// or one that cannot be read, has none. Sizes are read in full, so a file of
// 4 GiB or more has none either, whatever its low 32 bits.
std::optional<std::int32_t> ShownFileSize(std::int64_t size);

// The integer reading of a threshold text; empty when the text is not a
// signed 32-bit integer.
std::optional<std::int32_t> SizeValue(const std::string& sizeText);

// A size value as the size column shows it: grouped digits and " Bytes".
QString SizeCellText(std::int32_t value);
// The same text appended to `out` as UTF-8.
void AppendSizeCellText(std::string& out, std::int32_t value);

} // namespace platform
