#pragma once

#include "platform/system/UniqueFd.h"

#include <cstddef>

namespace platform {

// Descriptors to be closed together: each run of consecutive numbers goes
// in one close_range call, where closing them one by one would cost a
// system call each. Every number it closes is one it was handed and still
// holds, so it never closes anyone else's descriptor, whoever shares the
// table.
class DescriptorBatch {
public:
    static constexpr std::size_t kMost = 64;

    DescriptorBatch() = default;
    // Closes them once `most` (at most kMost) are held.
    explicit DescriptorBatch(std::size_t most) : most_(most < kMost ? most : kMost) {}
    DescriptorBatch(const DescriptorBatch&) = delete;
    DescriptorBatch& operator=(const DescriptorBatch&) = delete;
    ~DescriptorBatch() { CloseAll(); }

    // Takes `fd` to close with the others (all of them at once when full).
    void Hold(int fd) {
        if (count_ >= most_) CloseAll();
        fds_[count_++] = fd;
    }
    void Hold(UniqueFd fd) {
        if (fd.valid()) Hold(fd.release());
    }
    void CloseAll();

private:
    int fds_[kMost] = {};
    std::size_t most_ = kMost;
    std::size_t count_ = 0;
};

} // namespace platform
