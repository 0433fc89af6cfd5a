#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Kernel pseudo file systems (proc, sysfs, ...): they hold no user files, and
// walking them is slow or never ends. The drive list (Drives.h) leaves their
// mounts out, and the walk's folder opens leave their folders unopened, so a
// walk finds them empty.
bool IsPseudoFileSystemType(std::string_view fsType);

// Re-reads /proc/self/mountinfo for the devices of the pseudo file systems
// mounted now. Cheap; the search worker (hilo) calls it at the start of every
// search, and the first IsOnPseudoFileSystem reads it if nothing has yet.
void RefreshPseudoMounts();
// Whether `device` is one of those file systems', as last read. OpenFolderPath
// and OpenSubfolder (HeldFolder.h) ask it about every folder they open;
// OpenParentFolder does not: it reopens a folder the walk was in before, which
// the walk keeps only when it is that same folder.
bool IsOnPseudoFileSystem(dev_t device);

} // namespace platform
