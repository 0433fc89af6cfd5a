#pragma once

// The result rows as the development tools print them, one line each:
// caption, folder and size cell, separated by tabs; a row without a size
// cell has no third field. Tab, newline and backslash are escaped, and bytes
// that are not UTF-8 are written as \xHH, so every row is one line.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

void AppendRowLine(std::string& out, std::string_view name, std::string_view folder,
                   std::optional<std::int32_t> size);
