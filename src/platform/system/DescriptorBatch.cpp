#include "platform/system/DescriptorBatch.h"

#include <unistd.h>

#include <algorithm>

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

// ThreadSanitizer does not see close_range close anything, so a number
// closed in a run and opened again looks to it like two files at once.
// Under it each descriptor is closed on its own, which only costs speed.
constexpr bool kCloseRuns = !kUnderThreadSanitizer;

} // namespace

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
