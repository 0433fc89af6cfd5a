#pragma once

#include "platform/system/EntryListing.h"

#include <cstdint>
#include <string>

namespace platform {

// Size, in bytes, of a file the user can read, or -1 when it cannot be read.
// The name is looked up once, without opening anything; only a regular file
// is then opened, through that lookup, never by its name again. So a FIFO or
// device node is never opened (a FIFO would block, some devices act on
// open), even one swapped in after a listing said "regular file". A FIFO,
// socket or device node has size 0 when the user may read it.
std::int64_t ReadableFileSize(const std::string& path);
// The same for the entry in hand of a listing, opened relative to its folder.
std::int64_t ReadableFileSize(const EntryRecord& entry);

} // namespace platform
