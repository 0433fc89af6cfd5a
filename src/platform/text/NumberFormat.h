#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The digit-grouping character of the user's numbers; 0 means none.
char32_t ThousandSeparator();
// Reads it again from the user's locale (LC_ALL, LC_NUMERIC, LANG), as the C
// library sees it.
void LoadThousandSeparator();
// The rule for a locale's raw grouping text in its own codeset: exactly one
// character is used as it is, empty means none, anything else a comma.
char32_t ThousandSeparatorFrom(const char* raw, bool utf8Codeset);

// Appends to `out`, in UTF-8, only the significant digits of `value`
// (nothing for zero), grouped by three from the right.
void AppendGroupedUtf8(std::string& out, std::int32_t value, char32_t separator);

} // namespace platform
