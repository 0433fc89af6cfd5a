#pragma once

#include <cstdint>

namespace platform {

// Size, in bytes, of `name` in the open folder `folder` when the user can
// read it, or -1 when it cannot be read. Nothing is opened: the kernel is
// asked for the file's status and whether the user may read it (the
// permission check of an open for reading: effective ids, mode, ACLs, the
// security modules' read check; not what only an actual open meets, such as
// another program's lease). So a FIFO or device node is never opened (a FIFO
// would block, some devices act on open), nor is a regular file, whatever the
// name stands for by the time it is read (what a listing said it was is not
// trusted: it may have been replaced since). A FIFO, socket or device node
// has size 0 when the user may read it; a folder, a broken link or a name
// that is gone is unreadable.
std::int64_t ReadableFileSizeAt(int folder, const char* name);

// Whether nothing is named `name` in the open folder `folder` any more (a
// link is there whatever it leads to): asked of a file whose size could not
// be read, to tell one that went since it was listed.
bool EntryGoneAt(int folder, const char* name);

} // namespace platform
