#pragma once

// The result rows as the development tools print them, one line each:
// caption, folder and size cell, separated by tabs; a row without a size
// cell has no third field. Tab, newline and backslash are escaped, and bytes
// that are not UTF-8 are written as \xHH, so every row is one line.

#include "search/WalkReport.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

void AppendRowLine(std::string& out, std::string_view name, std::string_view folder,
                   std::optional<std::int32_t> size);

// What a walk could not do, as the tools say it on standard error, one line
// with its folders escaped as the rows' are: "cannot open folder FOLDER:
// REASON" or "file system loop: FOLDER is FOLDER again, not entered".
void AppendProblemLine(std::string& out, const WalkProblem& problem);
