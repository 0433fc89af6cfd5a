#pragma once

// Name and path bytes written on one line of plain text output, with
// escapes for what would break the line, be lost or steer what shows it.
// An escaped byte is written \xHH (upper-case digits), a tab \t, a newline
// \n and a backslash \\, so the bytes can always be read back.

#include <string>
#include <string_view>

namespace platform {

// For the development tools' rows: tab, newline and backslash are escaped,
// and each byte that is not part of valid UTF-8; everything else is written
// as it is.
void AppendLineEscaped(std::string& out, std::string_view bytes);

// For a terminal: as AppendLineEscaped, and also every byte of the
// characters that steer a terminal or make a name read as another where it
// is drawn: C0 and C1 controls, DEL, format characters (bidirectional
// controls, zero-width ones) and line and paragraph separators.
std::string TerminalEscaped(std::string_view bytes);

} // namespace platform
