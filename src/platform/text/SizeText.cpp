/*
 * Turns file sizes into the 32-bit values that are shown, reads such values from text, and writes
 * them out with grouped digits.
 */
#include "platform/text/SizeText.h"

#include "platform/text/IntegerText.h"
#include "platform/text/NumberFormat.h"

#include <limits>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kSizeSuffix = " Bytes";

} // namespace

std::optional<std::int32_t> ShownFileSize(std::int64_t size) {
    // Negative: the file could not be read.
    if (size < 0 || size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(size);
}

std::optional<std::int32_t> SizeValue(const std::string& sizeText) {
    return ReadInteger(sizeText);
}

void AppendSizeCellText(std::string& out, std::int32_t value) {
    // Zero adds no digits, so 0 gives only the suffix; 1234567 with a comma separator gives
    // "1,234,567 Bytes".
    AppendGroupedUtf8(out, value, ThousandSeparator());
    out += kSizeSuffix;
}

QString SizeCellText(std::int32_t value) {
    std::string text;
    AppendSizeCellText(text, value);
    return QString::fromStdString(text);
}

} // namespace platform
