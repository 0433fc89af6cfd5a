#pragma once

// The options the development tools share.

#include <optional>
#include <string_view>

// The helper count a tool's --helpers takes: a whole number from 0 to 64
// (the walk caps it further); empty for anything else.
std::optional<int> HelperCount(std::string_view text);

// A tool's "--helpers N" at argv[i]: the walk's read-ahead helper count N,
// `i` stepped over it; empty when N is missing or not a count.
std::optional<int> TakeHelpersOption(int argc, char** argv, int& i);
