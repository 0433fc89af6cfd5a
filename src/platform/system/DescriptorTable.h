#pragma once

#include "platform/system/UniqueFd.h"

#include <sys/types.h>

namespace platform {

// Gives the calling thread a table of descriptors of its own, a copy of the
// one it shared with the process's other threads. Opening and closing many
// files from two threads of one table makes them wait on each other (the
// table is locked for each, and every use of a shared folder descriptor
// counts it up and down); with a table each they do not. What the thread
// opens from then on, the others cannot see, and the table closes with the
// thread. Returns false when the system refuses (the thread then keeps
// sharing).
bool UsePrivateDescriptorTable();

// The calling thread's id, as the kernel numbers threads.
pid_t ThisThreadId();

// Opens, for use with the *at calls only, the folder that descriptor `fd`
// of thread `thread` of this process stands for: the same folder, even if a
// name on its path has changed since. Invalid when it is not a folder or the
// system cannot say (no /proc).
UniqueFd OpenFolderOfThread(pid_t thread, int fd);

} // namespace platform
