#pragma once

#include <string>

namespace platform {

// Opens the file at `path` (the file system's bytes) with the desktop's
// default program for its content type. The program is started directly
// with the file as one argument: no shell and no command line is ever built
// from the name. False when the file cannot be read, no program handles its
// type, or the program could not be started.
bool ShellOpen(const std::string& path);

} // namespace platform
