#include "platform/text/NumberFormat.h"

#include "platform/text/Utf8.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cstring>
#include <string_view>

namespace platform {

namespace {

constexpr char32_t kFallbackSeparator = U',';
std::atomic<char32_t> gSeparator{kFallbackSeparator};

} // namespace

char32_t ThousandSeparator() {
    return gSeparator.load(std::memory_order_relaxed);
}

char32_t ThousandSeparatorFrom(const char* raw, bool utf8Codeset) {
    if (!raw) return kFallbackSeparator;
    const std::size_t len = std::strlen(raw);
    if (len == 0) return 0;
    const auto first = static_cast<unsigned char>(raw[0]);
    if (len == 1 && (first < 0x80 || !utf8Codeset)) return first; // one byte, one character
    if (!utf8Codeset) return kFallbackSeparator;
    // One valid UTF-8 sequence spanning the whole text, whatever character it
    // spells (U+FFFD too); a stray or cut-off byte means it cannot be read.
    const std::string_view text(raw, len);
    if (Utf8SequenceLength(text, 0) != len) return kFallbackSeparator;
    return DecodeUtf8(text, 0, len);
}

void LoadThousandSeparator() {
    // A locale object of its own: reads the environment afresh without
    // touching the process-wide locale that other threads may be using.
    // LC_CTYPE too: the codeset that says how to read the separator's bytes
    // belongs to it.
    locale_t loc = ::newlocale(LC_NUMERIC_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) {
        gSeparator.store(kFallbackSeparator);
        return;
    }
    const char* codeset = ::nl_langinfo_l(CODESET, loc);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0);
    gSeparator.store(ThousandSeparatorFrom(::nl_langinfo_l(THOUSEP, loc), utf8));
    ::freelocale(loc);
}

void AppendGroupedUtf8(std::string& out, std::int32_t value, char32_t separator) {
    if (value == 0) return;
    std::string sep;
    if (separator != 0) AppendUtf8(sep, separator);
    std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    char digits[16];
    int count = 0;
    while (magnitude > 0) {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (value < 0) out += '-';
    for (int i = count - 1; i >= 0; --i) {
        out += digits[i];
        if (i > 0 && i % 3 == 0) out += sep;
    }
}

} // namespace platform
