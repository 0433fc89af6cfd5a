#pragma once

#include "platform/EntryListing.h"

#include <cstdint>
#include <string>

namespace platform {

// Size, in bytes, of a file the user can read, or -1 when it cannot be read.
// Only regular files are opened (a FIFO would block, some devices act on
// open); a FIFO, socket or device node has size 0 when the user may read it.
std::int64_t ReadableFileSize(const std::string& path);
// The same for the entry in hand of a listing, opened relative to its folder.
std::int64_t ReadableFileSize(const EntryRecord& entry);

} // namespace platform
