#include "platform/system/DescriptorTable.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>

namespace platform {

bool UsePrivateDescriptorTable() {
    return ::unshare(CLONE_FILES) == 0;
}

pid_t ThisThreadId() {
    return ::gettid();
}

UniqueFd OpenFolderOfThread(pid_t thread, int fd) {
    // Room for both numbers at their longest.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/fd/%d", static_cast<int>(thread), fd);
    // The link in /proc is followed to the open folder itself: nothing is
    // resolved by name, and nothing but a folder is accepted.
    return UniqueFd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

} // namespace platform
