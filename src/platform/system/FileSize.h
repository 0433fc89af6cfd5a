#pragma once

#include "platform/system/EntryListing.h"

#include <cstdint>

namespace platform {

// Size, in bytes, of the entry in hand of a listing when the user can read
// it, or -1 when it cannot be read. The name is looked up once in the
// listing's folder, without opening anything; only a regular file is then
// opened, through that lookup, never by its name again. So a FIFO or device
// node is never opened (a FIFO would block, some devices act on open), even
// one swapped in after the listing said "regular file". A FIFO, socket or
// device node has size 0 when the user may read it.
std::int64_t ReadableFileSize(const EntryRecord& entry);

} // namespace platform
