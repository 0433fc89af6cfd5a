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

// The helper count a tool's --helpers takes: a whole number from 0 to 64
// (the walk caps it further); empty for anything else.
std::optional<int> HelperCount(std::string_view text);

// A tool's "--helpers N" at argv[i]: sets the walk's read-ahead helper
// count and steps `i` over N; false when N is missing or not a count.
bool TakeHelpersOption(int argc, char** argv, int& i);
