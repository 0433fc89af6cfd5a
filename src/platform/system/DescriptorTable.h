#pragma once

#include "platform/system/UniqueFd.h"

#include <sys/types.h>

#include <cstddef>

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

// The folder in /proc that lists the descriptors of thread `thread` of this
// process; invalid without /proc.
UniqueFd OpenDescriptorsOfThread(pid_t thread);

// Opens, for use with the *at calls only, the folder that descriptor `fd`
// stands for in the table `descriptors` lists (from OpenDescriptorsOfThread):
// the same folder, even if a name on its path has changed since. Invalid
// when it is not a folder.
UniqueFd OpenFolderOf(int descriptors, int fd);

// Descriptors to be closed together: each run of consecutive numbers goes
// in one close_range call, where closing them one by one would cost a
// system call each. Every number it closes is one it was handed and still
// holds, so it never closes anyone else's descriptor, whoever shares the
// table.
class DescriptorBatch {
public:
    static constexpr std::size_t kMost = 64;

    DescriptorBatch() = default;
    DescriptorBatch(const DescriptorBatch&) = delete;
    DescriptorBatch& operator=(const DescriptorBatch&) = delete;
    ~DescriptorBatch() { CloseAll(); }

    // Takes `fd` to close with the others (all of them at once when full).
    void Hold(int fd) {
        if (count_ == kMost) CloseAll();
        fds_[count_++] = fd;
    }
    void Hold(UniqueFd fd) {
        if (fd.valid()) Hold(fd.release());
    }
    void CloseAll();

private:
    int fds_[kMost] = {};
    std::size_t count_ = 0;
};

} // namespace platform
