#include "search/FileSizeText.h"

#include "platform/system/FileSize.h"

#include <charconv>
#include <cstdint>

namespace {

// All 32 bits set: what an unreadable file's size reads as.
constexpr std::int64_t kUnreadableSize = 4294967295;

} // namespace

std::string FileSizeText(int folder, const char* name) {
    std::int64_t size = platform::ReadableFileSizeAt(folder, name);
    if (size < 0) size = kUnreadableSize;
    char digits[24]; // the digits of any 64-bit count
    const auto end = std::to_chars(digits, digits + sizeof digits, size).ptr;
    return {digits, end};
}
