#pragma once

#include <sys/types.h>

#include <string_view>

namespace platform {

// Kernel pseudo file systems (proc, sysfs, ...): they hold no user files, and
// walking them is slow or never ends, so listings treat their folders as empty.
bool IsPseudoFileSystemType(std::string_view fsType);

// Re-reads /proc/self/mountinfo; the listing consults the result for every
// folder it opens. Cheap; call it at the start of every walk.
void RefreshPseudoMounts();
bool IsOnPseudoFileSystem(dev_t device);

} // namespace platform
