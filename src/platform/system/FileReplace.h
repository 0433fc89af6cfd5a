#pragma once

#include <string>
#include <string_view>

namespace platform {

// Puts `content` in the file at `path`, whole or not at all: it is written
// to a new file in the same folder, flushed to the disk, and only then given
// the name, so a failure at any step leaves the file that had the name
// before (or none) in place, and no new file behind. A link at `path` stays
// a link: the file it points at is the one replaced. A replaced file keeps
// its permission bits; a new one gets the usual ones (0666 less the umask).
// Returns 0, or the errno of the step that failed. May wait as long as the
// file system does: never call it on the window's thread.
int ReplaceFileContents(const std::string& path, std::string_view content);

} // namespace platform
