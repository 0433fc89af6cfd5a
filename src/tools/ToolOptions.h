#pragma once

// The options the development tools share.

#include <optional>
#include <string_view>

// The helper count a tool's --helpers takes: a whole number from 0 to 64
// (the walk caps it further); empty for anything else.
std::optional<int> HelperCount(std::string_view text);

// A tool's "--helpers N" at argv[i]: sets the walk's read-ahead helper
// count and steps `i` over N; false when N is missing or not a count.
bool TakeHelpersOption(int argc, char** argv, int& i);
