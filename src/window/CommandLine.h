#pragma once

// The program's command line: `buscador [CARPETA]`, with --help and
// --version. Texts are Spanish, as the window's are.

#include <optional>
#include <string>

namespace startup {

// True when the command line asks for help or the version (before any
// "--"): those are answered before a display is opened, so they work in a
// terminal without one.
bool AsksOnlyForText(int argc, const char* const* argv);

// Reads the command line. Help, version and a wrong command line are
// answered here on standard output or standard error, and end the program
// (exit status 0, 0 and 1). Otherwise returns the start folder, as the bytes
// given, when there is one. Needs a QCoreApplication.
std::optional<std::string> ParseCommandLine(int argc, const char* const* argv);

// `bytes` fit to be printed on one line of a terminal: control characters,
// backslashes and bytes that are not UTF-8 are written as escapes (\n, \\,
// \xHH), so no name can move the cursor, change colours or add a line.
std::string PrintableName(const std::string& bytes);

} // namespace startup
