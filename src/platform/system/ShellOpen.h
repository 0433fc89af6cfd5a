#pragma once

#include <string>

namespace platform {

// Why the file could not be opened, when ShellOpen has nothing more precise
// to say than "no program could open it".
inline constexpr int kNoProgram = -1;

// Opens the file at `path` (the file system's bytes) with the desktop's
// default program for its content type. The program is started directly
// with the file as one argument: no shell and no command line is ever built
// from the name. Returns 0 once the program is started; ENAMETOOLONG when
// the path is too long for any program to be handed it (a file deeper than
// PATH_MAX); kNoProgram when the file cannot be read, no program handles its
// type, or the program could not be started.
int ShellOpen(const std::string& path);

} // namespace platform
