#include "platform/system/DescriptorTable.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>

namespace platform {

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kUnderThreadSanitizer = true;
#else
constexpr bool kUnderThreadSanitizer = false;
#endif
#else
constexpr bool kUnderThreadSanitizer = false;
#endif

// ThreadSanitizer takes a descriptor number to name one file throughout the
// process, so two tables that reuse a number look like a race to it, and it
// does not see close_range close anything. Under it the threads keep
// sharing one table and close each descriptor on its own, which only costs
// speed.
constexpr bool kTablesOfTheirOwn = !kUnderThreadSanitizer;
constexpr bool kCloseRuns = !kUnderThreadSanitizer;

} // namespace

bool UsePrivateDescriptorTable() {
    return kTablesOfTheirOwn && ::unshare(CLONE_FILES) == 0;
}

pid_t ThisThreadId() {
    return ::gettid();
}

UniqueFd OpenDescriptorsOfThread(pid_t thread) {
    // Room for the number at its longest.
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/fd", static_cast<int>(thread));
    return UniqueFd(::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

UniqueFd OpenFolderOf(int descriptors, int fd) {
    char number[std::numeric_limits<int>::digits10 + 2];
    const auto end = std::to_chars(number, number + sizeof number - 1, fd).ptr;
    *end = '\0';
    // The link in /proc is followed to the open folder itself: nothing is
    // resolved by name, and nothing but a folder is accepted.
    return UniqueFd(::openat(descriptors, number, O_PATH | O_DIRECTORY | O_CLOEXEC));
}

void DescriptorBatch::CloseAll() {
    std::sort(fds_, fds_ + count_);
    for (std::size_t i = 0; i < count_;) {
        std::size_t j = i + 1;
        while (j < count_ && fds_[j] == fds_[j - 1] + 1)
            ++j;
        const auto first = static_cast<unsigned>(fds_[i]);
        const auto last = static_cast<unsigned>(fds_[j - 1]);
        // Without close_range (before Linux 5.9) each is closed on its own.
        if (j - i == 1 || !kCloseRuns || ::close_range(first, last, 0) != 0) {
            for (std::size_t k = i; k < j; ++k)
                ::close(fds_[k]);
        }
        i = j;
    }
    count_ = 0;
}

} // namespace platform
