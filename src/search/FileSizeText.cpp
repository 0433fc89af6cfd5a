#include "search/FileSizeText.h"

#include "platform/system/FileSize.h"
#include "platform/text/IntegerText.h"
#include "platform/text/NumberFormat.h"

#include <charconv>

namespace {

// What an unreadable file reports: all 32 bits set.
constexpr std::int64_t kUnreadableSize = 4294967295;

} // namespace

std::string FileSizeDigits(std::int64_t size) {
    if (size < 0) size = kUnreadableSize;
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, size).ptr;
    return std::string(buf, end);
}

std::string FileSizeText(const platform::EntryRecord& entry) {
    return FileSizeDigits(platform::ReadableFileSize(entry));
}

std::optional<std::int32_t> SizeValue(const std::string& sizeText) {
    return platform::ReadInteger(sizeText);
}

namespace {
constexpr std::string_view kSizeSuffix = " Bytes";
}

void AppendSizeCellText(std::string& out, std::int32_t value) {
    platform::AppendGroupedUtf8(out, value, platform::ThousandSeparator());
    out += kSizeSuffix;
}

QString SizeCellText(std::int32_t value) {
    std::string text;
    AppendSizeCellText(text, value);
    return QString::fromStdString(text);
}
