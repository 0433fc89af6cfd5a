#pragma once

// The program's command line: `buscador [CARPETA]`, with --help and
// --version. Texts are Spanish, as the window's are.

#include <optional>
#include <string>

namespace startup {

// What the command line asks of the window.
struct StartRequest {
    // argv[0, toolkitArgc) is what the toolkit is handed: all that stands
    // before "--", so that no folder name is ever taken for one of its
    // options (-reverse, -platform, ...).
    int toolkitArgc = 1;
    // The start folder, as the bytes given.
    std::optional<std::string> startFolder;
};

// Reads the command line before any display is opened. Help, version and a
// wrong command line (an unknown option, a second folder) are answered here
// on standard output or standard error, and end the program (exit status
// 0, 0 and 1), whether or not a display can be had. The toolkit's own
// options before "--" (-platform NAME, -style NAME, -reverse, ...) are left
// for the toolkit. Needs no application object, and leaves none.
StartRequest ReadCommandLine(int argc, char** argv);

} // namespace startup
